// The measurement settings dialog without an instrument: value checks, settings files and the
// limits kept in the profile.
#include <QComboBox>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <ondrix.h>

#include "tests/instrumentui/InstrumentUiFixture.h"
#include "instrument/ui/MeasurementControl.h"
#include "instrument/ui/MeasurementSetupDlg.h"
#include "base/CommandIds.h"
#include "app/OtdrDoc.h"

using namespace kalviro;

namespace {

// Opens the settings dialog through its menu command and works it from inside, then checks field
// texts, recorded message boxes and the values left behind. A dialog test starts the program
// first, queues any file answer, and passes RunDialog an action that must end by closing the
// dialog. The fixture's prompts stand in for message boxes and file dialogs, so tests count and
// clear them. The document's measurement control outlives the dialog, which lets limits and
// settings be read after it closes. The text conversions are static and are tested without
// starting the program.
class SetupDialog : public InstrumentUiTest {
 protected:
  CMeasurementControl& Control() { return *MeasurementOf(app->m_pDoc); }
  // Runs the settings command with action while the dialog is up.
  void RunDialog(std::function<void(CMeasurementSetupDlg*)> action) {
    // The action is registered before the command because the command brings the dialog up.
    // Callers read the results as soon as RunDialog returns, and their actions capture locals by
    // reference.
    WhenDialog<CMeasurementSetupDlg>(std::move(action));
    Command(cmd::kMeasureRun);
  }
  // Fields are checked when they lose focus, and setText alone does not cause that. Sending the
  // event directly is synchronous and does not depend on which window really has the focus, so the
  // corrected text can be read on the next line.
  static void Leave(QWidget* edit) {
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
  }
  static void Type(CMeasurementSetupDlg* d, int id, const char* text) { DlgItem<QLineEdit>(d, id)->setText(text); }
  static QString Text(CMeasurementSetupDlg* d, int id) { return DlgItem<QLineEdit>(d, id)->text(); }
};

}  // namespace

TEST(SetupTexts, AveragingAndPulseTexts) {
  struct Averaging {
    const char* text;
    uint16_t seconds;
  };
  // The number is scaled by its unit, so 1.5 min gives 1.5 x 60 = 90 s. Unlimited is 0, while an
  // empty text falls back to 60 and must not be mistaken for unlimited.
  for (const Averaging& a : {Averaging{"2 h", 7200}, Averaging{"1.5 min", 90}, Averaging{"30 sec", 30},
                             Averaging{"Ilimitado", 0}, Averaging{"", 60}})
    EXPECT_EQ(CMeasurementSetupDlg::ParseAveraging(QString::fromUtf8(a.text)), a.seconds) << a.text;
  EXPECT_EQ(CMeasurementSetupDlg::AveragingText(90), "1.5 min");
  EXPECT_EQ(CMeasurementSetupDlg::AveragingText(180), "3 min");
  struct Pulse {
    const char* text;
    bool ok;
    uint16_t ns;
  };
  // Widths are returned in nanoseconds in 16 bits: 20 µs is 20000, but 70 µs would be 70000, above
  // 65535, and is refused instead of wrapping to 4464. A number without a unit is refused too.
  for (const Pulse& p : {Pulse{"20 µs", true, 20000}, Pulse{"300 ns", true, 300}, Pulse{"3 us", true, 3000},
                         Pulse{"20", false, 0}, Pulse{"70 µs", false, 0}}) {
    bool ok = false;
    EXPECT_EQ(CMeasurementSetupDlg::ParsePulse(QString::fromUtf8(p.text), &ok), p.ns) << p.text;
    EXPECT_EQ(ok, p.ok) << p.text;
  }
}

TEST_F(SetupDialog, OpensWithTheDefaultsOfAnEmptyGraph) {
  StartProgram();
  RunDialog([](CMeasurementSetupDlg* d) {
    EXPECT_EQ(Text(d, 1134), "0.00");
    EXPECT_EQ(Text(d, 1019), "10.00");
    EXPECT_EQ(DlgItem<QComboBox>(d, 1020)->currentText(), "100 ns");
    EXPECT_EQ(DlgItem<QComboBox>(d, 1021)->currentText(), "1550 nm");
    EXPECT_EQ(DlgItem<QComboBox>(d, 1012)->currentText(), "30 sec");
    // A point count the list lacks goes to its top.
    EXPECT_EQ(DlgItem<QComboBox>(d, 1023)->itemText(0), "64000");
    EXPECT_EQ(DlgItem<QComboBox>(d, 1023)->currentIndex(), 0);
    EXPECT_EQ(Text(d, 1024), "1.47110");
    // This text stands for zero; typing 0 into the field shows it as well.
    EXPECT_EQ(Text(d, 1026), "-.--");
    EXPECT_EQ(DlgItem<QComboBox>(d, 1013)->count(), 3);  // no linearity without an instrument
    EXPECT_FALSE(DlgItem<QPushButton>(d, CMeasurementSetupDlg::kStart)->isEnabled());
    SavePicture(d, "instrumentui_settings.png");
    DlgItem<QPushButton>(d, otdr::ui::IDCANCEL)->click();
  });
}

TEST_F(SetupDialog, FieldsAreCheckedWhenLeft) {
  StartProgram();
  struct Case {
    int id;
    const char* typed;
    const char* shown;
    int message;
  };
  // Message 0 means the entry is accepted without a box. Field 1026 takes 14 to 65, with 0 as an
  // accepted exception below that range; other values move to the nearer limit. The last row shows
  // that an accepted entry stays as typed, "3" and not "3.00".
  const Case cases[] = {
      {1024, "2.5", "2.000", 476}, {1026, "70", "65.0", 714}, {1026, "0", "-.--", 0},
      {1026, "5", "14.0", 714},    {1027, "6", "5.00", 713},  {1028, "-1", "0.00", 712},
      {1018, "80", "70.0", 715},   {1028, "3", "3", 0},
  };
  RunDialog([this, &cases](CMeasurementSetupDlg* d) {
    for (const Case& c : cases) {
      // Cleared for every case, so that the count below covers this field alone.
      prompts.boxes.clear();
      Type(d, c.id, c.typed);
      Leave(DlgItem(d, c.id));
      EXPECT_EQ(Text(d, c.id), c.shown) << c.id << " " << c.typed;
      EXPECT_EQ(prompts.boxes.size(), c.message ? 1u : 0u) << c.id << " " << c.typed;
      if (c.message) {
        EXPECT_EQ(prompts.boxes.back().stringId, c.message);
      }
    }
    DlgItem<QPushButton>(d, otdr::ui::IDCANCEL)->click();
  });
}

TEST_F(SetupDialog, RangeAndPulseWidthAreCheckedBeforeOk) {
  StartProgram();
  for (int16_t unit : {int16_t{0}, int16_t{2}}) {
    app->m_pDoc->SetLengthUnit(unit);
    RunDialog([this, unit](CMeasurementSetupDlg* d) {
      EXPECT_EQ(DlgItem<QLabel>(d, 1034)->text(), unit == 0 ? "[km]" : "[mi]");
      prompts.boxes.clear();
      Type(d, 1134, "0");
      // A range from 0 to 0.05 is below the minimum of 0.1 in both units. The upper limit is
      // converted: 400 km is about 248.5 miles.
      Type(d, 1019, "0.05");
      DlgItem<QPushButton>(d, otdr::ui::IDOK)->click();
      ASSERT_EQ(prompts.boxes.size(), 1u);
      EXPECT_EQ(prompts.boxes[0].text, unit == 0 ? "Faixa inválida.\nA faixa deve estar entre 0.1 e 400km."
                                                 : "Faixa inválida.\nA faixa deve estar entre 0.1 e 248.5.");
      // The range is now valid, so OK gets as far as the pulse width, whose missing unit keeps the
      // dialog open.
      Type(d, 1019, "5");
      DlgItem<QComboBox>(d, 1020)->setEditText("20");
      DlgItem<QPushButton>(d, otdr::ui::IDOK)->click();
      EXPECT_EQ(prompts.boxes.back().stringId, 511);
      EXPECT_TRUE(d->isVisible());
      DlgItem<QComboBox>(d, 1020)->setEditText("300 ns");
      DlgItem<QPushButton>(d, otdr::ui::IDOK)->click();
      EXPECT_FALSE(d->isVisible());
      EXPECT_EQ(d->m_nPulseWidth, 300);
      // The stop value is kept in millimetres whatever the display unit: 5 km is 5000000, and 5
      // miles at 1.60934 km each is 8046700.
      EXPECT_EQ(d->m_lStop, unit == 0 ? 5000000 : 8046700);
    });
  }
}

TEST_F(SetupDialog, SaveWritesASettingsFileAndTheLimits) {
  StartProgram();
  const std::string path = Folder().toStdString() + "/saved.set";
  prompts.fileAnswers.push_back(FileDialogResult{path});
  RunDialog([](CMeasurementSetupDlg* d) {
    DlgItem<QComboBox>(d, 1020)->setEditText("1 µs");
    DlgItem<QComboBox>(d, 1012)->setCurrentText("3 min");
    Type(d, 1033, "0.35");
    DlgItem<QPushButton>(d, CMeasurementSetupDlg::kSave)->click();
    // Cancel comes after Save on purpose: the limits checked below stay in the control and the
    // profile.
    DlgItem<QPushButton>(d, otdr::ui::IDCANCEL)->click();
  });
  ASSERT_EQ(prompts.fileDialogs.size(), 1u);
  EXPECT_EQ(prompts.fileDialogs[0].initialName, "current.set");
  OtdrParameters read{};
  ASSERT_EQ(OTDRLoadSettings(&read, path.c_str()), 0);
  EXPECT_EQ(read.PulseWidth, 1000);
  EXPECT_EQ(read.AverageTime, 180);
  EXPECT_EQ(read.WaveLength, 1550);
  EXPECT_EQ(read.AutoMeas, 1);
  // The limit is held in thousandths, so 0.35 becomes 350, while the profile keeps it as decimal
  // text.
  EXPECT_EQ(Control().m_passFailLimits.LimitAttenuation, 350);
  EXPECT_EQ(Control().m_passFailLimits.LimitReflectiveEvents, 3000);  // a hundredfold
  EXPECT_EQ(profile().GetString("PFLimits", "Attn Lim.", ""), "0.350000");
}

TEST_F(SetupDialog, CancelAfterRecallRestoresTheOpeningValues) {
  StartProgram();
  // A settings file with other values to recall.
  OtdrParameters other{};
  // The pulse width, wavelength and averaging time differ from the opening values (100 ns, 1550
  // nm, 30 sec), so a recall that changed nothing would show.
  other.StopValue = 20000000;
  other.RefrIndex = 146800;
  other.ScatterCoeff = 52000;
  other.MaxSamples = 8000;
  other.PulseWidth = 3000;
  other.WaveLength = 1310;
  other.Optimization = 2;
  other.AutoMeas = 1;
  other.AverageTime = 60;
  other.MeasureMode = 16;
  OtdrPassFailTestParameters limits{};
  const std::string path = Folder().toStdString() + "/other.set";
  ASSERT_EQ(OTDRSaveSettings(&other, &limits, path.c_str()), 0);
  prompts.fileAnswers.push_back(FileDialogResult{path});
  uint16_t pulseAfterCancel = 0;
  RunDialog([](CMeasurementSetupDlg* d) {
    DlgItem<QPushButton>(d, CMeasurementSetupDlg::kRecall)->click();
    EXPECT_EQ(DlgItem<QComboBox>(d, 1020)->currentText(), "3 µs");
    EXPECT_EQ(DlgItem<QComboBox>(d, 1012)->currentText(), "1 min");
    EXPECT_EQ(DlgItem<QComboBox>(d, 1013)->currentText(), "Resolução");
    DlgItem<QPushButton>(d, otdr::ui::IDCANCEL)->click();
  });
  // Read from the control once the dialog has closed: the recalled 3000 must have given way to the
  // opening 100.
  pulseAfterCancel = Control().Setup().m_nPulseWidth;
  EXPECT_EQ(pulseAfterCancel, 100);
  EXPECT_EQ(Control().Setup().m_nWavelength, 1550);
}
