// Preference pages reading and writing their settings.
#include "tests/projectdialogs/DialogsFixture.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>

#include "widgets/DialogUtil.h"
#include "projects/dialogs/PrefPages.h"
#include "model/AppContext.h"
#include "base/Profile.h"
#include "app/OtdrApp.h"
#include "app/OtdrDoc.h"

using namespace kalviro;

namespace {

// Drives preference pages inside a property sheet and checks what reaches the application object,
// the document and the profile. Each test builds pages on the fixture's application object, adds
// them to a sheet, creates it, works the controls by id and presses OK, then reads the stored
// values back. The pages write through to that object, so it has to exist before them and outlive
// them. A page takes part in storing once it has been shown, and leaving a page or pressing OK
// checks its input first.
class PrefsTest : public DialogsTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first, so the application and the document are constructed in the
    // environment it prepares.
    DialogsTest::SetUp();
    app = std::make_unique<COtdrApp>();
    doc = std::make_unique<COtdrDoc>();
  }
  void TearDown() override {
    // Teardown runs in the reverse order of SetUp: the document goes before the application, and
    // the base fixture last.
    doc.reset();
    app.reset();
    DialogsTest::TearDown();
  }
  std::unique_ptr<COtdrApp> app;
  std::unique_ptr<COtdrDoc> doc;
};

TEST_F(PrefsTest, OnlyShownPagesStore) {
  // Both zoom flags start set, so the page has to settle the conflict: the first choice shows as
  // checked, and OK leaves the other flag false.
  app->m_bZoomFromFile = true;
  app->m_bKeepZoom = true;
  app->m_nCurrentTraceThickness = 2;
  CPrefGeneral general(doc.get());
  CPrefZoomMkr zoom(*app);
  CPrefTrace trace(*app);
  CPrefEventTable table(*app);
  CPrefAuxMarkers markers(*app);
  CPropertySheet sheet(QString::fromUtf8("Centro de preferências"), nullptr);
  // The order here fixes the indexes given to SetActivePage: general is 0, zoom 1, trace 2, event
  // table 3 and auxiliary markers 4. The last two are never activated in this test.
  for (CPropertyPage* p : std::initializer_list<CPropertyPage*>{&general, &zoom, &trace, &table, &markers})
    sheet.AddPage(p);
  ASSERT_TRUE(sheet.Create());
  Ctl<QRadioButton>(&general, 1003)->click();  // miles
  // The click only marks the page as modified here; the document's length unit is checked after
  // OK, where this choice arrives as 2.
  EXPECT_TRUE(general.IsModified());
  ASSERT_TRUE(sheet.SetActivePage(1));
  EXPECT_TRUE(Ctl<QRadioButton>(&zoom, 4546)->isChecked());
  ASSERT_TRUE(sheet.SetActivePage(2));
  Ctl<QLineEdit>(&trace, 4550)->setText("7");  // above the spin's 5, within 1..10
  // One click toggles the box, and m_bGrid is expected true at the end, so the box has to start
  // unchecked.
  Ctl<QCheckBox>(&trace, 1045)->click();
  Picture(&sheet, "preferences_trace");
  ASSERT_TRUE(sheet.PressButton(PSBTN_OK));
  EXPECT_EQ(doc->LengthUnit(), 2);
  EXPECT_TRUE(app->m_bZoomFromFile);
  EXPECT_FALSE(app->m_bKeepZoom);  // the first choice clears keep-zoom
  EXPECT_EQ(app->m_nCurrentTraceThickness, 7);
  EXPECT_TRUE(app->m_bGrid);
  // The level-marker page was never opened: nothing written.
  EXPECT_EQ(Profile::App().GetInt("Aux. Markers", "Default Values", -1), -1);
}

TEST_F(PrefsTest, ThicknessOutsideItsRangeKeepsThePage) {
  CPrefTrace trace(*app);
  CPrefEventTable table(*app);
  CPropertySheet sheet(QStringLiteral("P"), nullptr);
  sheet.AddPage(&trace);
  sheet.AddPage(&table);
  ASSERT_TRUE(sheet.Create());
  // 11 is the first value above the range, so leaving the page fails its check: the switch returns
  // false and the prompt names both limits.
  Ctl<QLineEdit>(&trace, 4550)->setText("11");
  EXPECT_FALSE(sheet.SetActivePage(1));
  EXPECT_EQ(prompts.boxes.back().text, "Digite um número inteiro entre 1 e 10.");
  // The return value is not used; a sheet that is still visible shows that OK was refused too.
  sheet.PressButton(PSBTN_OK);
  EXPECT_TRUE(sheet.isVisible());
}

TEST_F(PrefsTest, LevelMarkersWriteTheirValues) {
  {
    // Each round has its own page and sheet in a block, so the next round starts with new controls
    // and has to fetch what the previous one stored.
    CPrefAuxMarkers markers(*app);
    CPropertySheet sheet(QStringLiteral("P"), nullptr);
    sheet.AddPage(&markers);
    ASSERT_TRUE(sheet.Create());
    // Missing values: defaults selected, the edits show the stored values.
    EXPECT_TRUE(Ctl<QRadioButton>(&markers, 4420)->isChecked());
    EXPECT_EQ(Ctl<QLineEdit>(&markers, 4569)->text(), "17.5");
    EXPECT_FALSE(Ctl<QLineEdit>(&markers, 4567)->isEnabled());
    ASSERT_TRUE(sheet.PressButton(PSBTN_OK));
  }
  Profile& p = Profile::App();
  // The fallback 0 differs from the expected 20, so the check passes only if OK really wrote the
  // key.
  EXPECT_EQ(p.GetInt("Aux. Markers", "Min. Spacing (Sample Pts.)", 0), 20);
  // The slope is kept as text with six decimals, so 17.5 reads back as 17.500000.
  EXPECT_EQ(p.GetString("Aux. Markers", "Rel. Slope Diff. (%)"), "17.500000");
  EXPECT_EQ(p.GetInt("Aux. Markers", "Default Values", 0), 1);
  {
    CPrefAuxMarkers markers(*app);
    CPropertySheet sheet(QStringLiteral("P"), nullptr);
    sheet.AddPage(&markers);
    ASSERT_TRUE(sheet.Create());
    // This choice enables the edit that was disabled under the defaults; the values typed below
    // belong to it.
    Ctl<QRadioButton>(&markers, 4568)->click();
    EXPECT_TRUE(Ctl<QLineEdit>(&markers, 4567)->isEnabled());
    Ctl<QLineEdit>(&markers, 4567)->setText("33");
    Ctl<QLineEdit>(&markers, 4569)->setText("12.25");
    ASSERT_TRUE(sheet.PressButton(PSBTN_OK));
  }
  EXPECT_EQ(app->m_nAuxMinSpacing, 33);
  EXPECT_DOUBLE_EQ(app->m_dAuxSlopeDiff, 12.25);
  EXPECT_EQ(p.GetString("Aux. Markers", "Rel. Slope Diff. (%)"), "12.250000");
  // The fallback is 1 here, the opposite of the expected 0, so a missing key cannot pass.
  EXPECT_EQ(p.GetInt("Aux. Markers", "Default Values", 1), 0);
  {
    CPrefAuxMarkers markers(*app);
    CPropertySheet sheet(QStringLiteral("P"), nullptr);
    sheet.AddPage(&markers);
    ASSERT_TRUE(sheet.Create());
    EXPECT_EQ(Ctl<QLineEdit>(&markers, 4567)->text(), "33");
    // In the first round the defaults were already selected and OK stored the edit's 17.5. The
    // 25.0 arrives after a click on the choice, so the click matters and not just the selected
    // state.
    Ctl<QRadioButton>(&markers, 4420)->click();  // defaults: 20 and 25.0
    ASSERT_TRUE(sheet.PressButton(PSBTN_OK));
  }
  EXPECT_EQ(app->m_nAuxMinSpacing, 20);
  EXPECT_DOUBLE_EQ(app->m_dAuxSlopeDiff, 25.0);
}

TEST_F(PrefsTest, EventTablePage) {
  app->m_bShowAllEventTables = true;
  CPrefEventTable table(*app);
  CPropertySheet sheet(QStringLiteral("P"), nullptr);
  sheet.AddPage(&table);
  ASSERT_TRUE(sheet.Create());
  // The box and the flag are opposites: a true flag shows as unchecked, and checking the box
  // stores false.
  EXPECT_FALSE(Ctl<QCheckBox>(&table, 4553)->isChecked());
  Ctl<QCheckBox>(&table, 4553)->click();
  ASSERT_TRUE(sheet.PressButton(PSBTN_OK));
  EXPECT_FALSE(app->m_bShowAllEventTables);
}

}  // namespace
