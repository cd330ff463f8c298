// A picture of the main window (frame, menus, tool bars, status bar, view windows) for review.
#include <QImage>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>

#include "tests/app/AppFixture.h"
#include "base/CommandIds.h"
#include "app/MainFrame.h"

using namespace kalviro;

using AppScreenshot = AppFixture;

TEST_F(AppScreenshot, MainWindowPicture) {
  QStringList args;
  const std::string trace = SampleTrace();
  if (!trace.empty()) args << QString::fromStdString(trace);
  ASSERT_TRUE(Start(args));
  CMainFrame* main = app->Frame();
  main->showNormal();
  main->setGeometry(0, 0, 1280, 800);
  Pump(50);
  main->Router().Execute(cmd::kArrange);
  main->Actions().UpdateIdleWidgets();
  Pump(100);
  EXPECT_TRUE(main->menuBar()->isVisible());
  EXPECT_TRUE(main->MainToolBar()->isVisible());
  EXPECT_TRUE(main->statusBar()->isVisible());
  EXPECT_EQ(main->ChildFrames().size(), 5u);

  const QImage shot = main->grab().toImage();
  const QString file = QString(SCREENSHOT_DIR) + "/otdrkalviro-main.png";
  ASSERT_TRUE(shot.save(file));
  EXPECT_EQ(shot.size(), main->size() * shot.devicePixelRatio());
  // Not a blank picture: the menu bar row differs from the client area.
  EXPECT_NE(shot.pixel(shot.width() / 2, shot.height() / 2), shot.pixel(4, main->menuBar()->height() / 2));
  std::printf("screenshot: %s\n", file.toLocal8Bit().constData());
}
