// Property page, About box and Length Units dialog.
#include "sweeplot_test_support.h"

#include "dialogs.h"
#include "sweeplot/sweeplot_proppage.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

using namespace sweeplot;

// SetObject loads the control's properties into the page's members, and edits made in the widgets
// reach the control through Apply. Widgets are looked up by object name, which here is a numeric
// id.
TEST(SweeplotDialogs, PropertyPageExchangesByName) {
  SweeplotTestApp();
  CSweeplotCtrl c;
  c.SetCaption(QStringLiteral("Main plot"));
  c.SetGrid(0);
  CSweeplotPropPage page;
  page.SetObject(&c);
  EXPECT_EQ(page.m_caption, QStringLiteral("Main plot"));
  EXPECT_EQ(page.m_grid, 0);
  EXPECT_EQ(page.m_eventBar, 1);
  EXPECT_EQ(page.m_border, 1);
  EXPECT_EQ(page.m_enabled, 1) << "the control has no Enabled property; the page keeps its own";
  EXPECT_EQ(page.windowTitle(), QStringLiteral("General"));
  page.findChild<QCheckBox*>(QStringLiteral("205"))->setChecked(true);   // Marker Edits
  page.findChild<QCheckBox*>(QStringLiteral("206"))->setChecked(false);  // Border
  page.findChild<QCheckBox*>(QStringLiteral("203"))->setChecked(false);  // Enabled
  page.findChild<QCheckBox*>(QStringLiteral("208"))->setChecked(true);   // Dotted
  page.findChild<QLineEdit*>(QStringLiteral("202"))->setText(QStringLiteral("Renamed"));
  page.Apply();
  EXPECT_EQ(c.GetAllowMarkerEdits(), 1);
  EXPECT_EQ(c.GetBorderStyle(), 0);
  EXPECT_EQ(c.GetDotted(), 1);
  EXPECT_EQ(c.GetCaption(), QStringLiteral("Renamed"));
  // Clearing box 203 before Apply must change neither the widget's enabled state nor the saved
  // flag.
  EXPECT_TRUE(c.isEnabled());
  EXPECT_EQ(SweeplotTestAccess::D(c).savedEnabled, 1);
}

TEST(SweeplotDialogs, AboutBoxShowsTheVersionAndClosesWithOk) {
  SweeplotTestApp();
  CSweeplotCtrl c;
  QString version, title;
  // AboutBox blocks in its modal loop, so the reading and the OK click are queued before it; the
  // zero timer fires once that loop runs.
  QTimer::singleShot(0, [&] {
    QWidget* w = QApplication::activeModalWidget();
    ASSERT_NE(w, nullptr);
    title = w->windowTitle();
    version = w->findChild<QLabel*>(QStringLiteral("209"))->text();
    w->findChild<QPushButton*>(QStringLiteral("1"))->click();
  });
  c.AboutBox();
  EXPECT_EQ(title, QStringLiteral("About Orvanta Sweeplot Control"));
  EXPECT_EQ(version, QStringLiteral("Version 1,0,7"));
}

TEST(SweeplotDialogs, LengthUnitsDialogReadsTheChoiceOnlyOnOk) {
  SweeplotTestApp();
  // Ids do not follow the selection order: 1001 gives 0, 1004 gives 1 and 1003 gives 2. In the
  // third case button 2 ends the dialog, so preset 1 survives although 1001 was checked.
  struct Case {
    int preset;
    const char* choose;
    const char* button;
    int result, selection;
  } cases[] = {{2, "1004", "1", 1, 1}, {0, "1003", "1", 1, 2}, {1, "1001", "2", 2, 1}, {-1, "1001", "1", 1, 0}};
  for (const Case& k : cases) {
    CLengthUnitsDlg dlg(nullptr);
    dlg.m_selection = k.preset;
    bool noneChecked = true;
    QTimer::singleShot(0, [&] {
      // Runs before the choice below, so it sees what the preset alone checked; a preset of -1
      // leaves them all clear.
      for (QRadioButton* r : dlg.findChildren<QRadioButton*>()) noneChecked = noneChecked && !r->isChecked();
      dlg.findChild<QRadioButton*>(QString::fromLatin1(k.choose))->setChecked(true);
      dlg.findChild<QPushButton*>(QString::fromLatin1(k.button))->click();
    });
    EXPECT_EQ(dlg.DoModal(), k.result);
    EXPECT_EQ(dlg.m_selection, k.selection);
    EXPECT_EQ(noneChecked, k.preset == -1);
  }
}
