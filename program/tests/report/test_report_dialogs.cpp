// The report's dialogs: print setup, trace information and event mask, driven offscreen.
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "tests/report/ReportTestSupport.h"
#include "report/ReportCommands.h"
#include "report/ReportDialogs.h"
#include "base/Profile.h"
#include "base/StringTable.h"
#include "app/OtdrApp.h"

namespace kalviro::test {
namespace {

// Answers a modal dialog that the next command opens. It has to be called before that command,
// which blocks until the dialog closes; the timer then fires inside the dialog's own event loop.
// The action must close the dialog, or the command does not return. If no dialog appears, the
// timer keeps waiting and would act on a later one.
void OnNextDialog(std::function<void(QDialog*)> action) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
      // Stopped before the action runs, since a click may process events and let the timer fire a
      // second time. The timer is deleted later because its own signal is still being handled.
      timer->stop();
      timer->deleteLater();
      action(d);
    }
  });
  timer->start(10);
}

// The text must match exactly, with the "&" of the shortcut, as in "Visuali&zar". Gives null when
// no button has it.
QAbstractButton* Button(QWidget* d, const QString& text) {
  for (auto* b : d->findChildren<QAbstractButton*>())
    if (b->text() == text) return b;
  return nullptr;
}

void SavePicture(QWidget* w, const char* name) {
  w->adjustSize();
  w->grab().save(QString::fromStdString(OutputDir() + "/" + name));
}

class ReportDialogs : public ReportTest {
 protected:
  // A logo folder with a bitmap, a file named as one that is not, and another file.
  std::string LogoFolder() {
    const std::string folder = Path("logos");
    std::filesystem::create_directories(folder);
    // 62 bytes that start with "BM" and are otherwise zero. That is enough to pass, so the check
    // looks at the mark and the length and not at the picture data.
    WriteBytes(folder + "/firma.bmp", std::string("BM") + std::string(60, '\0'));
    WriteBytes(folder + "/falso.bmp", "not a bitmap at all");
    WriteBytes(folder + "/leia.txt", "x");
    return folder;
  }
  // Counts the messages that begin with the given string, so one with a file name added at the end
  // is counted too.
  int Boxes(int stringId) const {
    int n = 0;
    for (const auto& b : prompts_.boxes) n += b.text.rfind(LoadStr(stringId), 0) == 0;
    return n;
  }
};

TEST_F(ReportDialogs, CheckBitmapFile) {
  const std::string folder = LogoFolder();
  EXPECT_TRUE(CheckBitmapFileClosed(folder + "/firma.bmp"));
  EXPECT_FALSE(CheckBitmapFileClosed(folder + "/falso.bmp"));
  EXPECT_EQ(Boxes(638), 1);
  WriteBytes(folder + "/curto.bmp", "BM");
  EXPECT_FALSE(CheckBitmapFileClosed(folder + "/curto.bmp")) << "fewer than 14 bytes";
  EXPECT_FALSE(CheckBitmapFileClosed(folder + "/nenhum.bmp"));
  // The missing file alone raises message 636; the file that is too short does not.
  EXPECT_EQ(Boxes(636), 1);
  EXPECT_EQ(prompts_.boxes.back().text, LoadStr(636) + folder + "/nenhum.bmp");
}

TEST_F(ReportDialogs, PrintSetupLogoListAndEnabling) {
  const std::string folder = LogoFolder();
  // The dialog must put the separator in itself when it joins folder and file name, which the logo
  // path is checked for at the end.
  Profile::App().WriteString("Printer", "Logo Dir", folder);  // no trailing separator
  CPrintSetupDlg dlg;
  EXPECT_EQ(dlg.m_strLogoDir, folder);
  // The members are set before Create, which carries them into the controls.
  dlg.m_nTraceBoxOption = 1;
  dlg.m_bEventGrid = dlg.m_bPassFailGrid = 0;
  dlg.m_bMicroBend = 1;
  dlg.m_nGridCols = 10;
  dlg.m_nMuffs = 2;
  dlg.m_nLocForParams = 0;
  dlg.m_strCustomLogo = folder + "/firma.bmp";
  ASSERT_TRUE(dlg.Create());
  // The default entry and the two ".bmp" files. The list goes by extension, so the false bitmap is
  // offered and turned down later, and the text file is left out.
  ASSERT_EQ(dlg.logoCombo->count(), 3);
  EXPECT_EQ(dlg.logoCombo->itemText(0), QStringLiteral("(default: Orvanta Logo)"));
  EXPECT_EQ(dlg.logoCombo->currentText(), QStringLiteral("firma.bmp"));
  EXPECT_FALSE(dlg.markerBox->isEnabled()) << "separate trace boxes print no marker block";
  // The number of columns belongs to the two grids, which are both off here; the muff count
  // follows the micro bend page, which is on.
  EXPECT_FALSE(dlg.gridColsSpin->isEnabled());
  EXPECT_TRUE(dlg.muffsSpin->isEnabled());
  EXPECT_EQ(dlg.muffsSpin->value(), 2);
  // Rules run on the clicks.
  dlg.traceBoxGroup->button(0)->click();
  EXPECT_TRUE(dlg.markerBox->isEnabled());
  dlg.microBendBox->click();
  EXPECT_FALSE(dlg.muffsSpin->isEnabled());
  dlg.passFailGridBox->click();
  EXPECT_TRUE(dlg.gridColsSpin->isEnabled());
  dlg.eventTableBox->click();
  // The click turns the event table off, and its options are greyed with it. The trace information
  // box below does the same to its choice of location.
  EXPECT_FALSE(dlg.eventTableGroup->button(2)->isEnabled());
  dlg.traceInfoBox->click();
  EXPECT_FALSE(dlg.locForParamsGroup->button(1)->isEnabled());
  SavePicture(&dlg, "dialog_print_setup.png");
  // A ".bmp" that is no bitmap keeps the dialog open; a real one is taken with its folder.
  dlg.logoCombo->setCurrentText(QStringLiteral("falso.bmp"));
  Button(&dlg, QStringLiteral("OK"))->click();
  // A result of 0 means that the dialog is still open.
  EXPECT_EQ(dlg.Result(), 0);
  EXPECT_EQ(Boxes(638), 1);
  dlg.logoCombo->setCurrentText(QStringLiteral("firma.bmp"));
  Button(&dlg, QStringLiteral("Visuali&zar"))->click();
  // The preview button closes with the same result as OK, so callers have to look at m_bPreview to
  // tell the two apart.
  EXPECT_EQ(dlg.Result(), otdr::ui::IDOK);
  EXPECT_EQ(dlg.m_bPreview, 1);
  EXPECT_EQ(dlg.m_strCustomLogo, folder + "/firma.bmp");
  EXPECT_EQ(dlg.m_nTraceBoxOption, 0);
  EXPECT_EQ(dlg.m_bPassFailGrid, 1);
  EXPECT_EQ(dlg.m_bEventTable, 0);
}

TEST_F(ReportDialogs, PrintSetupWithoutLogoFolder) {
  Profile::App().WriteString("Printer", "Logo Dir", Path("none"));
  CPrintSetupDlg dlg;
  ASSERT_TRUE(dlg.Create());
  // A folder that does not exist is no error: the list holds just the default entry.
  EXPECT_EQ(dlg.logoCombo->count(), 1);
  EXPECT_EQ(dlg.m_nLocForParams, -1);
  // In Qt a checkedId of -1 means that no button of the group is checked, which matches the
  // member's own -1.
  EXPECT_EQ(dlg.locForParamsGroup->checkedId(), -1) << "no source chosen by the dialog itself";
}

TEST_F(ReportDialogs, PrintSetupCommandTakesTheSettingsOver) {
  COtdrApp app;
  // With each part switched on, the single click on the logo box below is sure to turn it off.
  app.m_bReport.fill(true);
  app.m_nGridColsPerPage = 7;
  OnNextDialog([](QDialog* d) {
    auto* dlg = static_cast<CPrintSetupDlg*>(d);
    EXPECT_EQ(dlg->gridColsSpin->value(), 7);
    dlg->logoBox->click();
    dlg->passFailGroup->button(2)->click();
    dlg->gridColsSpin->setValue(12);
    Button(d, QStringLiteral("OK"))->click();
  });
  RunPrintSetupCommand(app);
  EXPECT_FALSE(app.m_bReport[COtdrApp::kLogo]);
  EXPECT_EQ(app.m_nPassFailTableOptions, 2);
  EXPECT_EQ(app.m_nGridColsPerPage, 12);
  OnNextDialog([](QDialog* d) {
    // This click would switch the logo back on, so a false value afterwards shows that Cancel
    // threw the change away.
    static_cast<CPrintSetupDlg*>(d)->logoBox->click();
    Button(d, QStringLiteral("Cancelar"))->click();
  });
  RunPrintSetupCommand(app);
  EXPECT_FALSE(app.m_bReport[COtdrApp::kLogo]) << "Cancel changes nothing";
}

TEST_F(ReportDialogs, TraceInformationDialog) {
  CTraceInfoDlg dlg;
  dlg.m_strMainframe = "E6000A, 3617G00108, 3.0";
  dlg.m_strModule = "E6008A, DE37300051";
  dlg.m_strComment = {"K1 AB", "", "", "", ""};
  dlg.m_strLabel = {"Cable ID", "", "", "", ""};
  ASSERT_TRUE(dlg.Create());
  dlg.show();
  EXPECT_FALSE(dlg.okButton->isEnabled());
  EXPECT_FALSE(dlg.clearButton->isEnabled());
  EXPECT_FALSE(dlg.editLabelsButton->isEnabled());
  EXPECT_FALSE(dlg.labelEdit[0]->isEnabled());
  EXPECT_EQ(dlg.commentEdit[0]->maxLength(), 41);
  EXPECT_EQ(dlg.labelEdit[0]->maxLength(), 15);
  SavePicture(&dlg, "dialog_trace_info.png");
  // Typing makes OK, clearing and label editing available; Enter moves on without closing.
  dlg.commentEdit[1]->setFocus();
  QTest::keyClicks(dlg.commentEdit[1], QStringLiteral("Emenda 3"));
  EXPECT_TRUE(dlg.okButton->isEnabled());
  // In a QDialog, Enter normally presses the default button. Here it must move the focus on and
  // leave the dialog open with a result of 0.
  QTest::keyClick(dlg.commentEdit[1], Qt::Key_Return);
  EXPECT_EQ(dlg.Result(), 0);
  EXPECT_TRUE(dlg.isVisible());
  // The typed text reaches the member without OK being pressed.
  EXPECT_EQ(dlg.m_strComment[1], "Emenda 3");
  EXPECT_NE(QApplication::focusWidget(), dlg.commentEdit[1]);
  // The clipboard text; labels stay when the comments are cleared.
  std::string copied;
  // The writer is a static member shared by all dialogs of this class. It refers to a local string
  // here, so it is set back to null before the test ends.
  CTraceInfoDlg::clipboardWriter = [&](const std::string& t) {
    copied = t;
    return true;
  };
  dlg.copyButton->click();
  // Each line is a label, a colon, a blank, a tab and the text, ended by CR LF. The five comment
  // lines are written even when label and text are both empty.
  EXPECT_EQ(copied, "Mainframe: \tE6000A, 3617G00108, 3.0\r\nMódulo: \tE6008A, DE37300051\r\n"
                    "Cable ID: \tK1 AB\r\n: \tEmenda 3\r\n: \t\r\n: \t\r\n: \t\r\n");
  dlg.clearButton->click();
  EXPECT_EQ(dlg.commentEdit[0]->text(), QString());
  EXPECT_EQ(dlg.labelEdit[0]->text(), QStringLiteral("Cable ID"));
  dlg.editLabelsButton->click();
  EXPECT_TRUE(dlg.labelEdit[4]->isEnabled());
  // At most 1,023 characters; a busy clipboard is reported.
  dlg.m_strMainframe = std::string(2000, 'x');
  // The limit covers the whole text, so the long mainframe line is cut and the lines after it drop
  // out.
  EXPECT_EQ(dlg.ClipboardText().size(), 1023u);
  CTraceInfoDlg::clipboardWriter = [](const std::string&) { return false; };
  dlg.copyButton->click();
  // A writer that returns false leads to message 300 with its help number instead of a silent
  // loss.
  ASSERT_EQ(Boxes(300), 1);
  EXPECT_EQ(prompts_.boxes.back().helpId, 200018);
  CTraceInfoDlg::clipboardWriter = nullptr;
  dlg.okButton->click();
  EXPECT_EQ(dlg.Result(), otdr::ui::IDOK);
}

TEST_F(ReportDialogs, TraceInformationCommandWritesTheTextsBack) {
  CKLFile* f = AddTrace("hp-e6000-rev1.sor");
  if (!f) GTEST_SKIP() << "test file absent";
  OnNextDialog([](QDialog* d) {
    auto* dlg = static_cast<CTraceInfoDlg*>(d);
    EXPECT_EQ(dlg->commentEdit[0]->text(), QStringLiteral("K1 AB"));
    dlg->commentEdit[2]->setText(QStringLiteral("Caixa 7"));
    // setText is not typing, so OK is enabled by hand; click() on a disabled button does nothing.
    dlg->okButton->setEnabled(true);
    dlg->okButton->click();
  });
  RunTraceInfoCommand();
  OtdrTraceInfo info{};
  // Read back from the trace library and not from the dialog, which shows that the command stored
  // the texts. The untouched first comment must survive the write.
  ASSERT_EQ(OTDRGetTraceInfo(f->Handle(), &info), 0);
  EXPECT_STREQ(info.Comments[2], "Caixa 7");
  EXPECT_STREQ(info.Comments[0], "K1 AB");
  EXPECT_TRUE(f->IsModified());
  AppContext::Get().currentTrace = nullptr;
  RunTraceInfoCommand();  // nothing without a current trace (no dialog to answer)
}

TEST_F(ReportDialogs, EventMask) {
  CKLFile* f = AddTrace("hp-e6000-rev1.sor");
  if (!f) GTEST_SKIP() << "test file absent";
  table_->SetCurrentTraceIndex(int16_t(f->eventTableIndex));
  table_->SetHorizontalOffset(1000000);  // the first event (0 km) lies before it
  // Taken from the control rather than from the value set above, since the expected locations are
  // counted from the offset in use.
  const int32_t offset = table_->GetHorizontalOffset(int16_t(f->eventTableIndex));
  ASSERT_GT(offset, 0);
  table_->SetShowEventsBeforeHOffset(0);
  {
    CEventMaskDlg dlg(nullptr, table_.get(), 0);
    // Marks are indexed from 0 by event, hidden ones included, so this marks the fourth event.
    dlg.eventMarks[3] = 1;
    ASSERT_TRUE(dlg.Create());
    ASSERT_EQ(dlg.list->topLevelItemCount(), 4);
    EXPECT_EQ(dlg.eventMarks[0], 1) << "hidden before the offset: masked";
    EXPECT_EQ(dlg.list->topLevelItem(0)->text(0), QStringLiteral("1"));
    // The hidden first event has no row, so row 0 stands for event index 1, which the item carries
    // as user data. Row 2 is then index 3, the one marked above.
    EXPECT_EQ(dlg.list->topLevelItem(0)->data(0, Qt::UserRole).toInt(), 1);
    EXPECT_EQ(dlg.list->topLevelItem(2)->checkState(0), Qt::Checked);
    EXPECT_EQ(dlg.list->topLevelItem(0)->text(2),
              CEventMaskDlg::LocationText(table_->GetEventPosition(int16_t(f->eventTableIndex), 1) - offset, 0));
    SavePicture(&dlg, "dialog_event_mask.png");
    dlg.OnSelectAll();
    EXPECT_EQ(dlg.eventMarks[1], 0) << "the marks change only at OK";
    dlg.OnSelectNone();
    Button(&dlg, QStringLiteral("OK"))->click();
    // Clearing the selection leaves just the forced mark of the hidden event, and that one does
    // not make anyMarked true.
    EXPECT_EQ(dlg.anyMarked, 0);
    EXPECT_EQ(dlg.eventMarks[0], 1) << "a hidden event stays masked and does not count";
    EXPECT_EQ(dlg.eventMarks[3], 0);
  }
  table_->SetShowEventsBeforeHOffset(1);
  {
    CEventMaskDlg dlg(nullptr, table_.get(), 1);
    ASSERT_TRUE(dlg.Create());
    ASSERT_EQ(dlg.list->topLevelItemCount(), 5);
    // With events before the offset shown, the first one has a row as well. It lies at 0 km, so
    // its location counted from the offset is negative.
    EXPECT_TRUE(dlg.list->topLevelItem(0)->text(2).startsWith(QLatin1Char('-')));
    EXPECT_TRUE(dlg.list->topLevelItem(0)->text(2).endsWith(QStringLiteral("kft")));
    dlg.OnSelectAll();
    Button(&dlg, QStringLiteral("OK"))->click();
    EXPECT_EQ(dlg.anyMarked, 1);
    // Exactly the five events are marked; the rest of the array, which is longer, stays clear.
    EXPECT_EQ(std::count(dlg.eventMarks.begin(), dlg.eventMarks.end(), 1), 5);
  }
  {
    CEventMaskDlg dlg(nullptr, nullptr, 0);  // no event table control
    dlg.eventMarks[7] = 1;
    ASSERT_TRUE(dlg.Create());
    EXPECT_EQ(dlg.list->topLevelItemCount(), 0);
    Button(&dlg, QStringLiteral("OK"))->click();
    EXPECT_EQ(dlg.anyMarked, 0);
    // Without a table control there are no rows to read back, so OK leaves the existing marks
    // alone and anyMarked stays 0.
    EXPECT_EQ(dlg.eventMarks[7], 1);
  }
}

TEST_F(ReportDialogs, EventMaskTexts) {
  const struct {
    int16_t type;
    int id;
  } types[] = {{1, 225}, {2, 222}, {3, 226}, {4, 227}, {5, 228}, {64, 224}, {0, 229}, {9, 229}};
  // Types without a text of their own, such as 0 and 9, share string 229.
  for (const auto& t : types) EXPECT_EQ(CEventMaskDlg::TypeText(t.type), QString::fromStdString(LoadStr(t.id)));
  const struct {
    int16_t unit;
    const char* text;
  } units[] = {{0, "1.6093km"}, {1, "5.2800kft"}, {2, "1.0000mi"}, {7, "1.6093km"}};
  // 1609340 mm are 1.60934 km; divided by 0.3048 that is 5.2800 kft. An unknown unit falls back to
  // kilometres here, whereas FormatDistanceRange gives an empty text for one.
  for (const auto& u : units) EXPECT_EQ(CEventMaskDlg::LocationText(1609340, u.unit), QString::fromLatin1(u.text));
}

}  // namespace
}  // namespace kalviro::test
