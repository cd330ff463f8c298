// Dispatch interface and saved properties.
#include "sweeplot_test_support.h"

#include <QDataStream>
#include <QIODevice>
#include <QMetaMethod>
#include <QMetaObject>

namespace {

// Holds one complete set of the saved entries. Apply puts a set into a control, ExpectValues
// compares a control with a set, and the tests between them send the values through a stream or a
// property bag. The sets are initialised by position, so a new or moved field has to be matched in
// kDefaults, kChanged and the set written inline in the fixed order test.
struct SavedValues {
  int32_t enabled, showEventBar, showEventNumbering, ignore, grid, dotted, scrollBars, onlyCurrent,
      olePrinting, olePreview, scaleVisible;
  QString caption, file;
  int32_t overview;
  int16_t units, gridStyle;
  int32_t beforeOffset, keep;
};

const SavedValues kDefaults{1, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, QStringLiteral("Sweeplot"), QStringLiteral("(None)"),
                            0, 0, 2, 1, 0};
// Each value differs from the one in kDefaults, so an entry that is not saved or not read back
// shows up as its default. The caption has a character outside ASCII to test the text encoding.
const SavedValues kChanged{0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, QStringLiteral("Plot \u00e9"), QStringLiteral("/x/a.sor"),
                           1, 2, 4, 0, 1};

void Apply(CSweeplotCtrl& c, const SavedValues& v) {
  auto& d = SweeplotTestAccess::D(c);
  // The saved enabled flag and caption are set directly in the private data because they are
  // separate from the stock properties: SetCaption changes the stock caption, not savedCaption.
  d.savedEnabled = v.enabled;
  d.savedCaption = v.caption;
  c.SetShowEventBar(v.showEventBar);
  c.SetShowEventNumbering(v.showEventNumbering);
  c.SetIgnoreTraceLimitation(v.ignore);
  c.SetGrid(v.grid);
  c.SetDotted(v.dotted);
  c.SetScrollBar(v.scrollBars);
  c.SetShowOnlyCurrentTrace(v.onlyCurrent);
  c.SetPrepareOlePrinting(v.olePrinting);
  c.SetPrepareOlePreview(v.olePreview);
  c.SetScaleVisible(v.scaleVisible);
  c.SetCurrentTraceFile(v.file);
  c.SetOverViewType(v.overview);
  c.SetLengthUnits(v.units);
  c.SetGridStyle(v.gridStyle);
  c.SetShowEventsBeforeHOffset(v.beforeOffset);
  c.SetKeepTraceDisplaySettings(v.keep);
}

void ExpectValues(CSweeplotCtrl& c, const SavedValues& v) {
  auto& d = SweeplotTestAccess::D(c);
  EXPECT_EQ(d.savedEnabled, v.enabled);
  EXPECT_EQ(d.savedCaption, v.caption);
  EXPECT_EQ(c.GetShowEventBar(), v.showEventBar);
  EXPECT_EQ(c.GetShowEventNumbering(), v.showEventNumbering);
  EXPECT_EQ(c.GetIgnoreTraceLimitation(), v.ignore);
  EXPECT_EQ(c.GetGrid(), v.grid);
  EXPECT_EQ(c.GetDotted(), v.dotted);
  EXPECT_EQ(c.GetScrollBar(), v.scrollBars);
  EXPECT_EQ(c.GetShowOnlyCurrentTrace(), v.onlyCurrent);
  EXPECT_EQ(c.GetPrepareOlePrinting(), v.olePrinting);
  EXPECT_EQ(c.GetPrepareOlePreview(), v.olePreview);
  EXPECT_EQ(c.GetScaleVisible(), v.scaleVisible);
  EXPECT_EQ(c.GetCurrentTraceFile(), v.file);
  EXPECT_EQ(c.GetOverViewType(), v.overview);
  EXPECT_EQ(c.GetLengthUnits(), v.units);
  EXPECT_EQ(c.GetGridStyle(), v.gridStyle);
  EXPECT_EQ(c.GetShowEventsBeforeHOffset(), v.beforeOffset);
  EXPECT_EQ(c.GetKeepTraceDisplaySettings(), v.keep);
  // The units used for drawing are held separately and have to follow the property, also after a
  // load.
  EXPECT_EQ(d.lengthUnitsDraw, v.units);
}

// Writes a 32-bit byte count and the bare bytes, with no terminator. The stream's own operator
// would write the length of a null array as 0xFFFFFFFF instead of 0.
void WriteString(QDataStream& s, const QByteArray& b) {
  s << quint32(b.size());
  s.writeRawData(b.constData(), int(b.size()));
}

// A stream as another host would write it: version, extent, stock properties, then entries.
QByteArray StreamWithVersion(quint32 version, const std::function<void(QDataStream&)>& entries) {
  QByteArray out;
  QDataStream s(&out, QIODevice::WriteOnly);
  // QDataStream starts out big-endian, so the order has to be set before the first value is
  // written.
  s.setByteOrder(QDataStream::LittleEndian);
  s << version << qint32(300) << qint32(200) << quint32(0x80000005u) << quint32(0x80000008u);
  WriteString(s, QByteArray());  // font
  s << qint16(1) << qint16(0);
  WriteString(s, QByteArray("stock"));
  // The caller adds the entries after the common head, so a test can vary their order, types and
  // length alone.
  entries(s);
  return out;
}

}  // namespace

TEST(SweeplotProperties, DefaultsOfANewControl) {
  // The application has to exist before the control, which is a widget, is constructed.
  SweeplotTestApp();
  CSweeplotCtrl c;
  ExpectValues(c, kDefaults);
  EXPECT_EQ(c.GetAutoRedraw(), 1);
  EXPECT_EQ(c.GetMaxLoadedTraces(), 72);
  EXPECT_EQ(c.GetAllowMarkerEdits(), 0);
}

TEST(SweeplotProperties, StreamAndBagRoundTripAllSavedEntries) {
  SweeplotTestApp();
  CSweeplotCtrl source;
  Apply(source, kChanged);
  // The stock colour and caption travel in the stream next to the entries and are checked on their
  // own after loading.
  source.SetBackColor(0x00336699);
  source.SetCaption(QStringLiteral("stock caption"));
  {
    CSweeplotCtrl target;
    // The target is new and holds the defaults, so the changed values can only come from the
    // stream.
    ASSERT_TRUE(target.LoadProperties(source.SaveProperties()));
    ExpectValues(target, kChanged);
    EXPECT_EQ(target.GetBackColor(), 0x00336699u);
    EXPECT_EQ(target.GetCaption(), QStringLiteral("stock caption"));
    // Loading sets many properties but must not leave the control marked as modified.
    EXPECT_FALSE(target.IsModified());
  }
  {
    CSweeplotCtrl target;
    target.LoadPropertyBag(source.SavePropertyBag());
    ExpectValues(target, kChanged);
  }
}

TEST(SweeplotProperties, StreamEntriesAreReadInTheirFixedOrder) {
  SweeplotTestApp();
  // Entries written by hand in the table's order, each a distinct value.
  const QByteArray stream = StreamWithVersion(SWEEPLOT_PROPSET_VERSION, [](QDataStream& s) {
    s << qint32(0);
    WriteString(s, "cap");
    for (qint32 v : {0, 0, 1, 0, 1, 0, 1, 1, 1, 1}) s << v;  // ShowEventBar .. ScaleVisible
    WriteString(s, "/t/trace.sor");
    // The widths matter as much as the order: the length units and the grid style take 16 bits,
    // the others 32. A wrong width would shift whatever follows it.
    s << qint32(1) << qint16(1) << qint16(3) << qint32(0) << qint32(1);
  });
  CSweeplotCtrl c;
  ASSERT_TRUE(c.LoadProperties(stream));
  ExpectValues(c, SavedValues{0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, QStringLiteral("cap"), QStringLiteral("/t/trace.sor"),
                              1, 1, 3, 0, 1});
  // The stream holds two captions. The stock one ends up in GetCaption, while the entry "cap" goes
  // to savedCaption.
  EXPECT_EQ(c.GetCaption(), QStringLiteral("stock"));
}

TEST(SweeplotProperties, AnotherVersionLeavesEveryEntryAtItsDefault) {
  SweeplotTestApp();
  const QByteArray stream = StreamWithVersion(0x00020000u, [](QDataStream& s) {
    s << qint32(0);
    WriteString(s, "cap");
    // Here eleven numbers stand before the file name instead of ten, so reading them in the
    // current order would take a number for the string's length.
    for (int i = 0; i < 11; ++i) s << qint32(1);  // ... OverViewType before CurrentTraceFile
    WriteString(s, "/t/trace.sor");
    s << qint16(2) << qint16(4) << qint32(0) << qint32(1);
  });
  CSweeplotCtrl c;
  // Starts from changed values, so the defaults found afterwards were set by the load and are not
  // just left over.
  Apply(c, kChanged);
  c.LoadProperties(stream);
  ExpectValues(c, kDefaults);
}

TEST(SweeplotProperties, TruncatedStreamsTakeDefaultsWithoutReadingPastTheData) {
  SweeplotTestApp();
  CSweeplotCtrl source;
  Apply(source, kChanged);
  const QByteArray full = source.SaveProperties();
  {
    CSweeplotCtrl c;
    Apply(c, kChanged);
    // Three bytes cannot hold the 32-bit version, so not even the first field can be read.
    EXPECT_FALSE(c.LoadProperties(full.left(3)));  // no version: every entry at its default
    ExpectValues(c, kDefaults);
  }
  {
    CSweeplotCtrl c;
    // One byte short leaves three of the four bytes of the last entry. The load reports failure,
    // yet entries before the cut keep their values, such as the grid style of 4.
    EXPECT_FALSE(c.LoadProperties(full.left(full.size() - 1)));
    EXPECT_EQ(c.GetGridStyle(), kChanged.gridStyle);
    EXPECT_EQ(c.GetKeepTraceDisplaySettings(), 0);  // the cut entry takes its default
  }
  // A string count larger than the bytes present is not trusted.
  QByteArray bad = StreamWithVersion(SWEEPLOT_PROPSET_VERSION, [](QDataStream& s) {
    s << qint32(1) << quint32(0x7FFFFFFF);
  });
  CSweeplotCtrl c;
  EXPECT_FALSE(c.LoadProperties(bad));
  EXPECT_EQ(SweeplotTestAccess::D(c).savedCaption, QStringLiteral("Sweeplot"));
}

TEST(SweeplotProperties, EveryDispatchMemberIsReachableByName) {
  SweeplotTestApp();
  const QMetaObject& mo = CSweeplotCtrl::staticMetaObject;
  for (const SweeplotMemberName& m : kSweeplotMembers) {
    const QByteArray name(m.Name);
    bool found = mo.indexOfProperty(name.constData()) >= 0;
    for (int i = 0; !found && i < mo.methodCount(); ++i)
      found = mo.method(i).name() == name && mo.method(i).methodType() == QMetaMethod::Method;
    EXPECT_TRUE(found) << m.DispId << " " << m.Name;
  }
  EXPECT_STREQ(SweeplotMemberByDispId(DISPID_SWP_SETONDRIXPOINTER), "SetOndrixPointer");
  EXPECT_EQ(SweeplotMemberByDispId(94), nullptr);
}

TEST(SweeplotProperties, NotificationsOnlyMarkModifiedUntilThePictureIsStale) {
  SweeplotTestApp();
  BuiltTrace a = BuildTrace(false), b = BuildTrace(false);
  {
    // The inner block destroys the control before the two trace handles are freed.
    CSweeplotCtrl c;
    c.SetOndrixPointer(-1, int32_t(a.handle), QStringLiteral("a"));
    c.SetOndrixPointer(-1, int32_t(b.handle), QStringLiteral("b"));
    c.SetVerticalOffsetEx(0, -10000);  // keep the two curves apart
    c.Repaint();
    ShowAndPaint(c, 400, 300);
    const QImage before = Grab(c);
    // Clears the flag so that the check after the next call sees only what that call did.
    c.SetModified(false);
    c.SetShowOnlyCurrentTrace(1);
    EXPECT_TRUE(c.IsModified());
    // The property has changed, but the control still shows its kept picture; hiding the other
    // curve takes effect only after Repaint.
    EXPECT_EQ(Grab(c), before);
    c.Repaint();
    EXPECT_NE(Grab(c), before);
    // Grid marks the picture stale at once.
    const QImage noOther = Grab(c);
    c.SetGrid(0);
    EXPECT_NE(Grab(c), noOther);
  }
  OTDRFreeLib(a.handle);
  OTDRFreeLib(b.handle);
}
