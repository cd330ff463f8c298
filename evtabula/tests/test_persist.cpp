// Saved properties, creation by class identifier, the dispatch names, the dialogs and a picture
// of the control listing a real trace.
#include <QDataStream>
#include <QDialog>
#include <QLabel>
#include <QMetaMethod>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include <memory>

#include "evtabula/evtabula_dialogs.h"
#include "support.h"

using evtest::CtrlTest;

namespace {

// Checks how a control's properties travel through a byte stream, and how the control is created,
// reached by name and drawn. Build and Parse share one layout, a mark, a version and a count
// followed by name and value pairs, so a test can save, change an entry or the version, and load
// the result. SetOthers moves properties off the values that ExpectDefaults demands, which makes a
// skipped reset show up. The later tests drive the control through its public calls, Qt's
// meta-object and a replaceable dialog runner.
class EvtabulaPersist : public CtrlTest {
 protected:
  struct Stream {
    quint32 version = 0;
    QStringList names;
    QVariantList values;
  };
  // Stream version and byte order must match those in Build. QDataStream is big-endian unless told
  // otherwise, so without the setting the count would be read with its bytes reversed. The mark is
  // read only to step over it and is not compared.
  static Stream Parse(const QByteArray& data) {
    QDataStream in(data);
    in.setVersion(QDataStream::Qt_6_4);
    in.setByteOrder(QDataStream::LittleEndian);
    quint32 mark = 0, count = 0;
    Stream s;
    in >> mark >> s.version >> count;
    // The status is tested before each entry, so a damaged count cannot keep the loop running past
    // the end of the data. The entry on which reading fails is still appended.
    for (quint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
      QString name;
      QVariant value;
      in >> name >> value;
      s.names << name;
      s.values << value;
    }
    return s;
  }
  static QByteArray Build(quint32 version, const QList<QPair<QString, QVariant>>& entries) {
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_4);
    out.setByteOrder(QDataStream::LittleEndian);
    out << quint32(0x58425445) << version << quint32(entries.size());
    for (const auto& [name, value] : entries) out << name << value;
    return data;
  }
  // Takes the control as a parameter because tests apply it to the fixture's control and to a
  // second one. The 13 titles separated by bars agree with the 13 columns. AutoReload and
  // MaxLoadedTraces are not looked at here.
  static void ExpectDefaults(evtabula::CEvtabulaCtrl& c) {
    EXPECT_EQ(c.GetShowOnlyCurrentTrace(), 0);
    EXPECT_EQ(c.GetAlwaysSortEvents(), 1);
    EXPECT_EQ(c.GetIgnoreTraceLimitation(), 0);
    EXPECT_EQ(c.GetCurrentTraceFile(), QStringLiteral("(None)"));
    EXPECT_EQ(c.GetLengthUnits(), 0);
    EXPECT_EQ(c.GetPrecision(), 3);
    EXPECT_EQ(c.GetColumns(), 13);
    EXPECT_EQ(c.GetShowEventsBeforeHOffset(), 1);
    EXPECT_EQ(c.GetShowTraceName(), 1);
    EXPECT_EQ(c.GetReportTitleList(),
              QStringLiteral("Trace Name|No.   |Event Type          |Location|Refl.|Ins.L.|Attn.|"
                             "Cum.L.|Comment|Information|Dist. Prev.|Splice-Box|Dist. End."));
  }
  // Each value differs from the one in ExpectDefaults, for example precision 5 against 3. A
  // property added there needs a different value here too, or a load that leaves it alone would go
  // unnoticed. Columns and the title list are not changed.
  void SetOthers(evtabula::CEvtabulaCtrl& c) {
    c.SetShowOnlyCurrentTrace(1);
    c.SetAlwaysSortEvents(0);
    c.SetIgnoreTraceLimitation(1);
    c.SetCurrentTraceFile(QStringLiteral("D:\\t.sor"));
    c.SetLengthUnits(2);
    c.SetPrecision(5);
    c.SetShowEventsBeforeHOffset(0);
    c.SetShowTraceName(0);
  }
};

TEST_F(EvtabulaPersist, NewControlHasTheDefaults) {
  ExpectDefaults(*ctrl_);
  EXPECT_EQ(ctrl_->GetAutoReload(), 1);
  EXPECT_EQ(ctrl_->GetMaxLoadedTraces(), 999);
  EXPECT_EQ(ctrl_->GetCurrentTraceIndex(), -1);
  EXPECT_EQ(ctrl_->GetBackColor(), 0x80000005u);
}

TEST_F(EvtabulaPersist, SavedPropertiesKeepTheirOrderAndComeBack) {
  SetOthers(*ctrl_);
  // 100 is cut to the upper limit of 64. That also differs from the default of 13, so the later
  // check on the second control can tell a restored default from a value taken out of the stream.
  ctrl_->SetColumns(100);
  EXPECT_EQ(ctrl_->GetColumns(), 64);
  // These two get values other than their defaults, 1 and 999, so that finding the defaults in the
  // second control proves they did not travel.
  ctrl_->SetAutoReload(0);
  ctrl_->SetMaxLoadedTraces(5);
  ctrl_->SetBackColor(0x00336699);
  ctrl_->SetCaption(QStringLiteral("Eventos"));
  // Must be asked before saving, because SaveProperties clears the modified mark.
  EXPECT_TRUE(ctrl_->IsModified());
  const QByteArray data = ctrl_->SaveProperties();
  EXPECT_FALSE(ctrl_->IsModified());

  const Stream s = Parse(data);
  EXPECT_EQ(s.version, 0x00010000u);
  // Comparing whole lists fixes the order and number of the entries as well as their names.
  // ShowTraceName is stored under the name DisplayTraceName, so renaming either side alone breaks
  // the pairing.
  EXPECT_EQ(s.names, QStringList({"_ExtentX", "_ExtentY", "BackColor", "ForeColor", "Font",
                                  "Caption", "Enabled", "BorderStyle", "ShowOnlyCurrentTrace",
                                  "AlwaysSortEvents", "IgnoreTraceLimitation", "CurrentTraceFile",
                                  "LengthUnits", "Precision", "Columns",
                                  "ShowEventsBeforeHOffset", "DisplayTraceName"}));

  evtabula::CEvtabulaCtrl other;
  ASSERT_TRUE(other.LoadProperties(data));
  EXPECT_EQ(other.GetShowOnlyCurrentTrace(), 1);
  EXPECT_EQ(other.GetAlwaysSortEvents(), 0);
  EXPECT_EQ(other.GetIgnoreTraceLimitation(), 1);
  EXPECT_EQ(other.GetCurrentTraceFile(), QStringLiteral("D:\\t.sor"));
  EXPECT_EQ(other.GetLengthUnits(), 2);
  EXPECT_EQ(other.GetPrecision(), 5);
  EXPECT_EQ(other.GetShowEventsBeforeHOffset(), 0);
  EXPECT_EQ(other.GetShowTraceName(), 0);
  EXPECT_EQ(other.GetColumns(), 13) << "loading sets Columns back";
  EXPECT_EQ(other.GetBackColor(), 0x00336699u);
  EXPECT_EQ(other.GetCaption(), QStringLiteral("Eventos"));
  EXPECT_EQ(other.GetAutoReload(), 1) << "not saved";
  EXPECT_EQ(other.GetMaxLoadedTraces(), 999) << "not saved";
  EXPECT_EQ(other.size(), ctrl_->size());
  other.Repaint(1);
  // Unit 2 has to reach the column heading, not just the getter.
  EXPECT_EQ(other.findChild<QTreeWidget*>()->headerItem()->text(3), QStringLiteral("Location (mi)"));
}

TEST_F(EvtabulaPersist, AnotherFormatVersionGivesTheDefaults) {
  SetOthers(*ctrl_);
  const QByteArray saved = ctrl_->SaveProperties();
  Stream s = Parse(saved);
  QList<QPair<QString, QVariant>> entries;
  for (int i = 0; i < s.names.size(); ++i) entries.append({s.names[i], s.values[i]});
  entries.append({QStringLiteral("ReportTitleList"), QStringLiteral("A|B")});
  // The second control starts away from the defaults, so the load has to reset it actively. The
  // stream is readable and the call succeeds, yet its values are dropped, including the extra
  // title list, which ExpectDefaults would reveal as A|B.
  evtabula::CEvtabulaCtrl other;
  SetOthers(other);
  ASSERT_TRUE(other.LoadProperties(Build(0x00020000, entries)));
  ExpectDefaults(other);
}

TEST_F(EvtabulaPersist, UnreadableDataGivesTheDefaults) {
  SetOthers(*ctrl_);
  EXPECT_FALSE(ctrl_->LoadProperties(QByteArray("not a property stream")));
  ExpectDefaults(*ctrl_);
  // The failed load has already put the defaults back, so the values are changed again to give
  // ResetProperties something to undo.
  SetOthers(*ctrl_);
  ctrl_->ResetProperties();
  ExpectDefaults(*ctrl_);
}

TEST_F(EvtabulaPersist, OutOfRangePrecisionIsKeptInRangeOnLoad) {
  Stream s = Parse(ctrl_->SaveProperties());
  QList<QPair<QString, QVariant>> entries;
  // Copies the saved entries and swaps only Precision for 40, which the setter's own limit could
  // not have let into the stream. Loading must bring it down to 8.
  for (int i = 0; i < s.names.size(); ++i)
    entries.append({s.names[i], s.names[i] == QLatin1String("Precision")
                                    ? QVariant::fromValue<int16_t>(40)
                                    : s.values[i]});
  ASSERT_TRUE(ctrl_->LoadProperties(Build(0x00010000, entries)));
  EXPECT_EQ(ctrl_->GetPrecision(), 8);
}

TEST_F(EvtabulaPersist, CurrentTraceFileIsLoadedWhenTheControlIsFirstShown) {
  EVTABULA_REQUIRE_FILE(path, "noyes-ofl280-1550.sor");
  ctrl_->SetCurrentTraceFile(path);
  const QByteArray data = ctrl_->SaveProperties();
  evtabula::CEvtabulaCtrl shown;
  shown.LoadProperties(data);
  // Loading only records the file name. The file itself is read at the first show, so the count
  // goes from 0 to 1 there.
  EXPECT_EQ(shown.GetTraceCount(), 0);
  shown.show();
  EXPECT_EQ(shown.GetTraceCount(), 1);
  // A second show must not load the file again, which would make the count 2.
  shown.hide();
  shown.show();
  EXPECT_EQ(shown.GetTraceCount(), 1);

  evtabula::CEvtabulaCtrl filled;
  filled.LoadProperties(data);
  int32_t h = static_cast<int32_t>(evtest::MakeTableTrace({{1000000, 2, 300, 100}}));
  filled.SetOndrixPointer(-1, &h, QStringLiteral("mine"));
  filled.show();
  EXPECT_EQ(filled.GetTraceCount(), 1) << "a trace given before the first show stays";
  // The count alone is 1 whether the file or the given trace is present. The name tells which of
  // them it is.
  EXPECT_EQ(filled.GetTraceNameByIndex(0), QStringLiteral("mine"));
}

TEST_F(EvtabulaPersist, ObjectsAreCreatedByClassIdentifier) {
  using evtabula::CreateEvtabulaObject;
  // The caller owns the returned object, so each one goes straight into a unique_ptr.
  std::unique_ptr<QWidget> a(CreateEvtabulaObject(QString::fromLatin1(evtabula::kControlClassId)));
  EXPECT_NE(qobject_cast<evtabula::CEvtabulaCtrl*>(a.get()), nullptr);
  std::unique_ptr<QWidget> b(CreateEvtabulaObject(QStringLiteral("evtabula.evtabulactrl.1")));
  EXPECT_NE(qobject_cast<evtabula::CEvtabulaCtrl*>(b.get()), nullptr);
  // Skips the first character and keeps the next 36, the length of a GUID's text without braces,
  // then lowers the case. Both spellings have to find the control.
  std::unique_ptr<QWidget> c(
      CreateEvtabulaObject(QString::fromLatin1(evtabula::kControlClassId).mid(1, 36).toLower()));
  EXPECT_NE(qobject_cast<evtabula::CEvtabulaCtrl*>(c.get()), nullptr);
  std::unique_ptr<QWidget> page(CreateEvtabulaObject(QString::fromLatin1(evtabula::kPropPageProgId)));
  auto* general = qobject_cast<evtabula::CEvtabulaPropPage*>(page.get());
  ASSERT_NE(general, nullptr);
  EXPECT_EQ(general->Caption(), QStringLiteral("General"));
  EXPECT_EQ(CreateEvtabulaObject(QStringLiteral("Sweeplot.SweeplotCtrl.1")), nullptr);
}

TEST_F(EvtabulaPersist, DispatchMembersAreReachableByName) {
  const QMetaObject* meta = ctrl_->metaObject();
  for (const char* name : {"Columns", "ReportTitleList", "CurrentTraceFile", "Precision",
                           "LengthUnits", "ShowOnlyCurrentTrace", "ShowEventsBeforeHOffset",
                           "ShowTraceName", "AlwaysSortEvents", "IgnoreTraceLimitation",
                           "AutoReload", "MaxLoadedTraces", "ColumnOrder", "BackColor",
                           "BorderStyle", "Caption", "Enabled", "Font", "ForeColor"})
    EXPECT_GE(meta->indexOfProperty(name), 0) << name;
  // Walks the inherited methods too, and signals as well as slots. Only names are kept, so
  // overloads fall together and a changed signature does not fail this check.
  QSet<QByteArray> methods;
  for (int i = 0; i < meta->methodCount(); ++i) methods.insert(meta->method(i).name());
  for (const char* name :
       {"AddTrace", "SetCurrentTraceIndex", "DeleteAllTraces", "DeleteTrace", "GetTraceNameByIndex",
        "GetCurrentTraceIndex", "GetTraceCount", "SetOndrixPointer", "GetOndrixPointer", "Repaint",
        "SetHorizontalOffset", "GetHorizontalOffset", "SetPrecisionByColumn", "SetEditPending",
        "SetListItemSelected", "GetEventPosition", "DeleteAllLandmarks", "DeleteEventTable",
        "GetEventSpliceMarkers", "GetEventReflexMarkers", "GetEventType", "Size", "AddEvent",
        "SetEventComment", "DeleteEvent", "AddLandmark", "GetEventComment", "FindEvent",
        "ScanTrace", "SetScanTraceThresholds", "GetScanTraceThresholds", "AddCustomMenuEntry",
        "DeleteCustomMenuEntry", "SetContextMenuEntry", "SaveTrace", "GetNumberOfEventItems",
        "DeleteLandmark", "SetFocus", "CopyToClipBoard", "HighlightClosestEvent",
        "AddTraceIgnoreCRC", "SetTraceColourByIndex", "SetContextMenu", "GetColumnSizing",
        "SetColumnSizing", "GetSelectedItem", "GetEventLineCount", "RestoreSortMode",
        "GetSortingMethod", "SetSortingMethod", "GetTraceColorByIndex", "SetTraceLoadedState",
        "ReloadEvents", "AboutBox", "InitTrace", "EventSelectionChange", "EventSelected",
        "UnitsChanged", "CloseTrace", "MenuSelection", "ContextMenuHelp", "EventDblClck",
        "TraceModified"})
    EXPECT_TRUE(methods.contains(name)) << name;

  // Writing through the property system runs the setter, so the limit of 64 holds on this path as
  // well.
  ctrl_->setProperty("Columns", QVariant::fromValue<int16_t>(100));
  EXPECT_EQ(ctrl_->property("Columns").value<int16_t>(), 64);
  int16_t count = -1;
  ASSERT_TRUE(QMetaObject::invokeMethod(ctrl_.get(), "GetTraceCount", Q_RETURN_ARG(int16_t, count)));
  EXPECT_EQ(count, 0);
  // Starts at -1, which the expected 7 and 0 cannot be confused with, so a call that writes
  // nothing back fails. The type names in Q_ARG have to match the declared parameters.
  int16_t column = -1;
  int32_t ascending = -1;
  ctrl_->SetSortingMethod(7, 0);
  ASSERT_TRUE(QMetaObject::invokeMethod(ctrl_.get(), "GetSortingMethod", Q_ARG(int16_t*, &column),
                                        Q_ARG(int32_t*, &ascending)));
  EXPECT_EQ(column, 7);
  EXPECT_EQ(ascending, 0);
}

TEST_F(EvtabulaPersist, AboutAndConfirmDialogs) {
  QStringList texts;
  int button = 0;
  // Stands in for running the dialog, so nothing waits for a user. It refers to texts and button
  // by reference, so changing button between runs changes which button is pressed.
  evtabula::SetModalRunner([&](QDialog& dialog) {
    texts << dialog.windowTitle();
    for (auto* label : dialog.findChildren<QLabel*>())
      if (!label->text().isEmpty()) texts << label->text();
    // Zero means press nothing and answer 1. Other values count the buttons from 1 in child order,
    // so 3 presses the button at index 2.
    if (button) {
      const QList<QPushButton*> buttons = dialog.findChildren<QPushButton*>();
      buttons.at(button - 1)->click();
      return dialog.result();
    }
    return 1;
  });
  ctrl_->AboutBox();
  EXPECT_EQ(texts, QStringList({"About Orvanta Evtabula Control",
                                "Orvanta Evtabula Control, Version 1.06"}));
  evtabula::CConfirmOperationDlg confirm;
  confirm.SetText(QStringLiteral("Overwrite?"));
  const int expected[] = {6, 7, 1, 2};  // Yes, No, Yes to All, Cancel
  // One dialog object serves all four runs, so each press has to set its own result and not leave
  // the previous one standing.
  for (int i = 0; i < 4; ++i) {
    button = i + 1;
    EXPECT_EQ(confirm.DoModal(), expected[i]) << i;
  }
}

TEST_F(EvtabulaPersist, PictureOfARealTrace) {
  EVTABULA_REQUIRE_FILE(path, "wavetek-mts5100-je.sor");
  ctrl_->SetBackColor(0x80000005);
  ASSERT_EQ(ctrl_->AddTraceIgnoreCRC(path), 0);
  ctrl_->SetTraceColourByIndex(0, 0x0000C0);
  ctrl_->SetTraceLoadedState(0, 2);
  ctrl_->SetEventComment(0, ctrl_->GetEventPosition(0, 3), QStringLiteral("caixa 4"));
  ctrl_->resize(1020, 340);
  ctrl_->show();
  ctrl_->Repaint(1);
  ctrl_->SetListItemSelected(0, 2, 1);
  ctrl_->HighlightClosestEvent(0, ctrl_->GetEventPosition(0, 6), 0);
  // Lets pending layout and paint events run before the picture is taken.
  QApplication::processEvents();
  const QPixmap picture = ctrl_->grab();
  // A grabbed pixmap is measured in device pixels, so this equality needs a device pixel ratio of
  // 1.
  EXPECT_EQ(picture.size(), QSize(1020, 340));
  EXPECT_TRUE(picture.save(QStringLiteral(EVTABULA_PICTURE_DIR "/evtabula_events.png")));
  QImage drawn(1020, 340, QImage::Format_RGB32);
  drawn.fill(Qt::white);
  {
    // The inner block ends the painter before the image is read.
    QPainter painter(&drawn);
    ctrl_->OnDraw(&painter, drawn.rect());
  }
  EXPECT_NE(drawn.pixel(300, 60), qRgb(255, 255, 255)) << "OnDraw paints the rows";
}

}  // namespace
