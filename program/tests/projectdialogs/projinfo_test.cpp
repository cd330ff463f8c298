// The project-information sheet: values in and out with units, the date check and the fibre
// grouping dialog.
#include "tests/projectdialogs/DialogsFixture.h"

#include <QDateTimeEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "model/Project.h"
#include "widgets/DialogUtil.h"
#include "projects/dialogs/ProjInfoSheet.h"
#include "model/AppContext.h"

using namespace kalviro;

namespace {

// Follows project information from a CProject into the page objects, through the controls and
// back. FillProjInfoPages converts stored values to the display unit, the sheet or dialog edits
// the page members, and StoreProjInfoPages converts them back into the project after OK. The
// length unit in the application context has to be set before filling, because it decides the
// scaling. Modal dialogs are driven by a handler queued with OnNextModal before DoModal, which
// runs while the dialog is open.
class ProjInfoTest : public DialogsTest {};

TEST_F(ProjInfoTest, ValuesTravelWithTheDocumentsUnit) {
  AppContext::Get().lengthUnit = 0;  // km
  CProject project;
  project.SetDefaults();
  project.info.ProjectName = "Rede";
  // One kilometre is 1000000 stored units, so the page shows 12500000 / 1000000 = 12.5.
  project.info.CableLength = 12500000;  // 12.5 km
  project.info.LeadInLength = 1000000;
  // Attenuation is stored per stored length unit, so it scales the other way: 0.22e-6 * 1000000 =
  // 0.22 per km. The float is not exact, hence the tolerance below.
  project.info.FiberAttn1550 = 0.22e-6f;
  project.info.NumSplices = 4;
  project.info.LooseFibers = 1;
  project.info.NumTotalFibers = 48;
  CProjInfoMain main;
  CProjInfoCustomer customer;
  CProjInfoCable cable;
  // The pages are filled before the sheet creates their controls, so the edits show these values
  // when a page opens.
  FillProjInfoPages(project, main, customer, cable);
  EXPECT_DOUBLE_EQ(cable.CableLength, 12.5);
  EXPECT_DOUBLE_EQ(cable.lead.LeadInLength, 1.0);
  EXPECT_NEAR(cable.limitsDlg.FiberAttn1550, 0.22, 1e-4);
  CPropertySheet sheet(QString::fromUtf8("Informações do projeto"), nullptr);
  sheet.AddPage(&main);
  sheet.AddPage(&customer);
  sheet.AddPage(&cable);
  ASSERT_TRUE(sheet.Create());
  ASSERT_TRUE(sheet.SetActivePage(2));
  // Jumping straight to page 2 leaves the customer page without controls. Storing must still work
  // with such a page.
  EXPECT_FALSE(customer.IsCreated());
  EXPECT_EQ(Ctl<QLineEdit>(&cable, 1151)->text(), "12.5");
  Ctl<QLineEdit>(&cable, 1151)->setText("20");
  Ctl<QLineEdit>(&cable, 4317)->setText("101");  // above the range: the page stays
  EXPECT_FALSE(sheet.SetActivePage(0));
  EXPECT_EQ(prompts.boxes.back().text, "Digite um número inteiro entre 0 e 100.");
  // The value has to be back in range before OK, which would otherwise be refused like the page
  // switch above.
  Ctl<QLineEdit>(&cable, 4317)->setText("7");
  Picture(&sheet, "project_information_cable");
  ASSERT_TRUE(sheet.PressButton(PSBTN_OK));
  ASSERT_EQ(sheet.Result(), IDOK);
  // OK only updates the page objects; this separate step changes the project. The typed 20 becomes
  // 20 * 1000000 = 20000000.
  StoreProjInfoPages(project, main, customer, cable);
  EXPECT_EQ(project.info.CableLength, 20000000);
  EXPECT_EQ(project.info.NumSplices, 7);
  // The lead-in length was not edited, so 1000000 to 1.0 and back must give the same integer.
  EXPECT_EQ(project.info.LeadInLength, 1000000);
  EXPECT_NEAR(project.info.FiberAttn1550, 0.22e-6f, 1e-10);
  EXPECT_EQ(project.info.ProjectName, "Rede");
  EXPECT_EQ(project.info.NumTotalFibers, 48);
}

TEST_F(ProjInfoTest, EndBeforeStartIsRefused) {
  CProjInfoMain main;
  main.StartTime = 1700000000;
  main.EndTime = 1700000000;  // equal times pass
  CPropertySheet sheet(QStringLiteral("Info"), nullptr);
  CProjInfoCustomer customer;
  sheet.AddPage(&main);
  sheet.AddPage(&customer);
  ASSERT_TRUE(sheet.Create());
  // Leaving the page runs the date check. The test then returns to the page, because the edit
  // below must be refused from there.
  EXPECT_TRUE(sheet.SetActivePage(1));
  EXPECT_TRUE(sheet.SetActivePage(0));
  // The same day, an hour earlier.
  Ctl<QDateTimeEdit>(&main, 4299)->setDateTime(QDateTime::fromSecsSinceEpoch(1700000000 - 3600));
  // The end time is now 3600 seconds before the start, so the page holds and the prompt carries
  // its string and help ids.
  EXPECT_FALSE(sheet.SetActivePage(1));
  EXPECT_EQ(prompts.boxes.back().stringId, 98);
  EXPECT_EQ(prompts.boxes.back().helpId, 200113);
  // Either a false return or a result other than IDOK counts as refusal; the visible sheet
  // confirms it.
  EXPECT_FALSE(sheet.PressButton(PSBTN_OK) && sheet.Result() == IDOK);
  EXPECT_TRUE(sheet.isVisible());
  Picture(&sheet, "project_information_general");
}

// The cable data page shows the values the project keeps as floats with their own
// digits, and OK without a change stores the same floats.
TEST_F(ProjInfoTest, CableDataShowsStoredFloatsAsTyped) {
  AppContext::Get().lengthUnit = 0;  // km
  struct Case {
    double attenuationPerKm, spliceLoss;
    const char *attenuationText, *spliceText;
  };
  // 0.1 has no exact float: widened to double it reads about 0.1000000015, and those extra digits
  // must not reach the edit. The zero case must give a plain 0.
  const Case cases[] = {{0.25, 0.1, "0.25", "0.1"}, {0.19, 0.251, "0.19", "0.251"}, {0, 0.05, "0", "0.05"}};
  for (const Case& c : cases) {
    CProject project;
    project.SetDefaults();
    // The stored float is the value per km divided by 1e6, so showing it needs a multiplication
    // whose rounding must not appear either.
    project.info.FiberAttn1550 = static_cast<float>(c.attenuationPerKm / 1e6);
    project.info.MaxSpliceLoss = static_cast<float>(c.spliceLoss);
    // The copy is taken before filling and keeps the exact floats for the comparison at the end.
    const CProjInfo before = project.info;
    CProjInfoMain main;
    CProjInfoCustomer customer;
    CProjInfoCable cable;
    FillProjInfoPages(project, main, customer, cable);
    // This has to be a reference: the dialog is a member of the cable page, and StoreProjInfoPages
    // reads its result from there.
    CCableSpecDlg& dlg = cable.limitsDlg;
    // The handler is queued first because DoModal blocks until the dialog closes. The captured
    // references stay valid, since the handler runs within this pass of the loop.
    OnNextModal([&](QWidget*) {
      EXPECT_EQ(Ctl<QLineEdit>(&dlg, 4327)->text().toStdString(), c.attenuationText);
      EXPECT_EQ(Ctl<QLineEdit>(&dlg, 4329)->text().toStdString(), c.spliceText);
      Ctl<QPushButton>(&dlg, 1)->click();
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    StoreProjInfoPages(project, main, customer, cable);
    // The comparison is exact, without a tolerance, so opening the dialog and pressing OK must not
    // shift even the last bit.
    EXPECT_EQ(project.info.FiberAttn1550, before.FiberAttn1550) << c.attenuationText;
    EXPECT_EQ(project.info.MaxSpliceLoss, before.MaxSpliceLoss) << c.spliceText;
  }
}

TEST_F(ProjInfoTest, FibreGroupingEnablingKeepsTheValues) {
  CFiberGroupingDlg dlg(nullptr);
  // With 0 the fibres-per-bundle edit is enabled and the total is disabled; the click on the other
  // choice swaps the two.
  dlg.LooseFibers = 0;
  dlg.NumFibersBundle = 12;
  dlg.NumBundles = 4;
  dlg.NumTotalFibers = 48;
  OnNextModal([&](QWidget*) {
    EXPECT_TRUE(Ctl<QLineEdit>(&dlg, 4310)->isEnabled());
    EXPECT_FALSE(Ctl<QLineEdit>(&dlg, 4312)->isEnabled());
    Ctl<QRadioButton>(&dlg, 1004)->click();
    EXPECT_FALSE(Ctl<QLineEdit>(&dlg, 4310)->isEnabled());
    EXPECT_TRUE(Ctl<QLineEdit>(&dlg, 4312)->isEnabled());
    // Disabling the edit keeps its text, and OK still stores the 12 although the other choice is
    // active.
    EXPECT_EQ(Ctl<QLineEdit>(&dlg, 4310)->text(), "12");
    Ctl<QLineEdit>(&dlg, 4312)->setText("96");
    Ctl<QPushButton>(&dlg, 1)->click();
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.LooseFibers, 1);
  EXPECT_EQ(dlg.NumTotalFibers, 96);
  EXPECT_EQ(dlg.NumFibersBundle, 12);
}

}  // namespace
