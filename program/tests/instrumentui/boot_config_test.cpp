// The boot configuration record and the configuration sheet's pages.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

#include <cstring>
#include <vector>

#include "tests/instrumentui/InstrumentUiFixture.h"
#include "instrument/ui/BootConfig.h"
#include "instrument/ui/InstrConfigSheet.h"

using namespace kalviro;

namespace {

std::vector<uint8_t> Record(uint32_t magic, size_t size) {
  std::vector<uint8_t> bytes(size, 0xEE);
  std::memcpy(bytes.data(), &magic, 4);
  bytes[boot::kStartScreen] = 1;
  bytes[boot::kSerial1Parity] = 2;
  bytes[boot::kSerial1Handshake] = 3;
  const uint32_t backlight = 60, power = 180;
  std::memcpy(bytes.data() + boot::kBacklightOff, &backlight, 4);
  std::memcpy(bytes.data() + boot::kPowerOff, &power, 4);
  std::memcpy(bytes.data() + boot::kOperator, "Ana\0", 4);
  return bytes;
}

CBootConfig Parsed(const std::vector<uint8_t>& bytes) {
  CBootConfig r;
  EXPECT_TRUE(r.Parse(bytes.data(), bytes.size()));
  return r;
}

class ConfigSheet : public InstrumentUiTest {
 protected:
  // Runs the sheet on values with action, and answers its result.
  int RunSheet(InstrConfigValues& values, size_t size, bool fbl, std::function<void(CInstrConfigSheet*)> action) {
    CInstrConfigSheet sheet(values, size, fbl, Frame());
    WhenDialog<CInstrConfigSheet>(std::move(action));
    return sheet.DoModal();
  }
};

}  // namespace

TEST(BootRecord, KindsAreToldByFirstWordAndSize) {
  struct Case {
    uint32_t magic;
    size_t size;
    bool accepted;
  };
  for (const Case& c : {Case{kBootMagic1444, 1444, true}, Case{kBootMagic1384, 1384, true},
                        Case{kBootMagic1376, 1376, true}, Case{0x12345678, 1444, false},
                        Case{kBootMagic1444, 1000, false}, Case{kBootMagic1444, 1376, false}}) {
    const auto bytes = Record(c.magic, c.size);
    CBootConfig r;
    EXPECT_EQ(r.Parse(bytes.data(), bytes.size()), c.accepted) << std::hex << c.magic << " " << std::dec << c.size;
  }
}

TEST(BootRecord, TheSmallestRecordKeepsPortOneWithoutParity) {
  CBootConfig r = Parsed(Record(kBootMagic1376, 1376));
  InstrConfigValues v = ValuesFromRecord(r, false);
  EXPECT_EQ(v.serial1Parity, 2);  // odd
  EXPECT_EQ(v.serial1Handshake, 1);
  EXPECT_EQ(v.serial2Baud, "0");
  EXPECT_EQ(v.checks[11], 0);  // reflection height lies beyond this record
  v.serial1Parity = 1;
  v.serial2Baud = "9600";
  v.checks[11] = 1;
  ValuesToRecord(v, r);
  EXPECT_EQ(r.Size(), 1376u);
  EXPECT_EQ(r.U8(boot::kSerial1Parity), 1);
  EXPECT_EQ(r.U8(boot::kSerial1StopBits), 1);
  EXPECT_EQ(r.U8(boot::kSerial1DataBits), 8);
  EXPECT_EQ(r.U8(boot::kCleared72), 0);
  EXPECT_EQ(r.U8(100), 0xEE);  // bytes the pages do not edit stay
}

TEST(BootRecord, TextsFillTheirFieldsWithoutRunningOver) {
  CBootConfig r = Parsed(Record(kBootMagic1444, 1444));
  InstrConfigValues v = ValuesFromRecord(r, false);
  EXPECT_EQ(v.operatorName, "Ana");
  v.operatorName = std::string(42, 'x');
  v.labels[4] = "Rótulo";
  v.bootConfig = 3;
  ValuesToRecord(v, r);
  EXPECT_EQ(std::memcmp(r.Data() + boot::kOperator, std::string(42, 'x').data(), 42), 0);
  EXPECT_EQ(r.U8(boot::kBootConfig), 3);
  EXPECT_EQ(std::memcmp(r.Data() + boot::kLabels + 64, "R\xF3tulo\0", 7), 0);  // Windows-1252
  EXPECT_EQ(ValuesFromRecord(r, false).operatorName, std::string(42, 'x'));
}

TEST(BootRecord, PrintSectionsHoldExactlyTheEightBits) {
  CBootConfig r = Parsed(Record(kBootMagic1384, 1384));
  InstrConfigValues v = ValuesFromRecord(r, false);
  EXPECT_EQ(v.sections[7], 0);  // 0xEEEEEEEE: bit 12 clear
  v.sections = {1, 0, 0, 1, 0, 0, 1, 1};
  ValuesToRecord(v, r);
  EXPECT_EQ(r.U32(boot::kPrintContents), (1u << 0) | (1u << 4) | (1u << 7) | (1u << 12));
}

TEST_F(ConfigSheet, ShownPagesTakeTheirSelections) {
  StartProgram();
  CBootConfig r = Parsed(Record(kBootMagic1444, 1444));
  InstrConfigValues v = ValuesFromRecord(r, false);
  v.startScreen = 7;     // not offered: shows the application screen
  v.backlightOff = 180;  // not offered: shows "Disable"
  const int result = RunSheet(v, 1444, false, [](CInstrConfigSheet* s) {
    ASSERT_EQ(s->Pages().size(), 5u);
    EXPECT_EQ(DlgItem<QComboBox>(s->Pages()[0], 1036)->currentText(), "Tela do aplicativo");
    EXPECT_EQ(DlgItem<QLineEdit>(s->Pages()[0], 1035)->text(), "Ana");
    s->SetActivePage(3);
    EXPECT_EQ(DlgItem<QComboBox>(s->Pages()[3], 1048)->currentText(), "Disable");
    EXPECT_EQ(DlgItem<QComboBox>(s->Pages()[3], 1049)->currentText(), "Disable");  // 180 s
    DlgItem<QComboBox>(s->Pages()[3], 1049)->setCurrentIndex(1);
    SavePicture(s, "instrumentui_config_sheet.png");
    DlgItem<QPushButton>(s, otdr::ui::IDOK)->click();
  });
  EXPECT_EQ(result, otdr::ui::IDOK);
  EXPECT_EQ(v.startScreen, 3);
  EXPECT_EQ(v.backlightOff, 0);
  EXPECT_EQ(v.powerOff, 600);
  EXPECT_EQ(v.printer, static_cast<int32_t>(r.U32(boot::kPrinter)));  // printer page never shown
}

TEST_F(ConfigSheet, UnshownPagesKeepTheirValues) {
  StartProgram();
  InstrConfigValues v;
  v.startScreen = 7;
  v.backlightOff = 180;
  RunSheet(v, 1444, false, [](CInstrConfigSheet* s) {
    s->SetActivePage(2);
    DlgItem<QPushButton>(s, otdr::ui::IDOK)->click();
  });
  EXPECT_EQ(v.startScreen, 3);  // the first page is shown when the sheet opens
  EXPECT_EQ(v.backlightOff, 180);
}

TEST_F(ConfigSheet, FibreBreakLocatorGetsFourRestrictedPages) {
  StartProgram();
  InstrConfigValues v = ValuesFromRecord(Parsed(Record(kBootMagic1444, 1444)), true);
  v.startScreen = 6;
  RunSheet(v, 1444, true, [](CInstrConfigSheet* s) {
    ASSERT_EQ(s->Pages().size(), 4u);
    EXPECT_EQ(s->Tabs()->tabText(1), "Inf. padrão de traço");
    auto* screens = DlgItem<QComboBox>(s->Pages()[0], 1036);
    EXPECT_EQ(screens->count(), 3);
    EXPECT_EQ(screens->currentText(), "Modo Fonte");
    s->SetActivePage(3);
    EXPECT_FALSE(DlgItem<QCheckBox>(s->Pages()[3], 1055)->isEnabled());
    EXPECT_TRUE(DlgItem<QCheckBox>(s->Pages()[3], 1053)->isEnabled());
    EXPECT_EQ(DlgItem<QComboBox>(s->Pages()[3], 1049)->count(), 4);
    DlgItem<QPushButton>(s, otdr::ui::IDCANCEL)->click();
  });
  EXPECT_EQ(profile().GetString("Printers", "Printer0", ""), "Impressora laser 300 dpi");
}
