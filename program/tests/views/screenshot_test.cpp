// A picture of the main window with real traces in the graph and table views.
#include <QImage>

#include "tests/views/ViewsFixture.h"
#include "base/CommandIds.h"
#include "app/MainFrame.h"
#include "viewbase/ViewHints.h"

using namespace kalviro;

using ViewsScreenshot = ViewsFixture;

TEST_F(ViewsScreenshot, MainWindowWithTraces) {
  StartViews();
  OPEN_OR_SKIP(files, {"noyes-ofl280-1550.sor", "hp-e6000-rev1.sor", "exfo-maxtester730c.sor"});
  CMainFrame* main = app->Frame();
  main->Actions().UpdateIdleWidgets();
  // The marker on the second event of the current trace, as a technician would look at it.
  Table()->EventTablePage().OnEventSelectionChange(2, files[2]->eventTableIndex, 2);
  Update(HINT_ALL, ACTIVATE_MISC_B_FIRST << 1);
  Update(0, ACTIVATE_GRAPH_TRACE);
  Pump(150);
  const QImage shot = main->grab().toImage();
  const QString file = QString(SCREENSHOT_DIR) + "/otdrkalviro-views.png";
  ASSERT_TRUE(shot.save(file));
  // The plot draws the traces: more than a handful of colours in its area.
  const QImage plot = Plot().Control()->grab().toImage();
  QSet<QRgb> colours;
  for (int y = 0; y < plot.height(); y += 3)
    for (int x = 0; x < plot.width(); x += 3) colours.insert(plot.pixel(x, y));
  EXPECT_GT(colours.size(), 8);
  std::printf("screenshot: %s\n", file.toLocal8Bit().constData());
}
