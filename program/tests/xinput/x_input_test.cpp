// The program on a private X server, driven by real X input (XTest through xdotool): a held
// Shift+Right with the server's own key repeat, the font command confirmed with a real key
// before and after a restart, and three distance zoom steps with two traces. The pictures are
// read back from the X server.
#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/views/ViewsFixture.h"
#include "app/MainFrame.h"
#include "base/CommandIds.h"
#include "sweeplot/sweeplot_ctrl.h"
#include "widgets/LogFont.h"

using namespace kalviro;

namespace {

// Xvfb on a display number it picks itself; DISPLAY and the xcb platform set for the program.
class XServer : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) return;
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      // The server ends with the test, and keeps none of its output streams open.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      const int null = open("/dev/null", O_RDWR);
      if (null >= 0) {
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
      }
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return;
    display_ = ":" + number;
    qputenv("DISPLAY", QByteArray::fromStdString(display_));
    qputenv("QT_QPA_PLATFORM", "xcb");
  }
  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  static const std::string& Display() { return display_; }

 private:
  pid_t pid_ = -1;
  static inline std::string display_;
};

[[maybe_unused]] ::testing::Environment* const xserver = ::testing::AddGlobalTestEnvironment(new XServer);

class XInputTest : public ViewsFixture {
 protected:
  void SetUp() override {
    if (XServer::Display().empty()) GTEST_SKIP() << "Xvfb is not installed";
    ViewsFixture::SetUp();
  }
  // Starts the program with its views; no dialog is dismissed behind the user's back.
  void StartOnX() {
    StartViews();
    dismisser.reset();
    app->Frame()->activateWindow();
    app->Frame()->raise();
    Pump(200);
  }
  // Runs xdotool with the arguments while the program keeps handling its events.
  void XDo(const QStringList& args, bool wait = true) {
    auto* p = new QProcess;
    p->setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    p->start(QStringLiteral("xdotool"), args);
    ASSERT_TRUE(p->waitForStarted(5000)) << "xdotool is missing";
    processes_.emplace_back(p);
    if (!wait) return;
    while (p->state() != QProcess::NotRunning) Pump(10);
    EXPECT_EQ(p->exitCode(), 0) << args.join(' ').toStdString();
  }
  void WaitForXDo() {
    for (auto& p : processes_)
      while (p->state() != QProcess::NotRunning) Pump(10);
  }
  void TearDown() override {
    WaitForXDo();
    processes_.clear();
    ViewsFixture::TearDown();
  }
  // Gives the plot the keyboard with a real click in its middle.
  void ClickPlot() {
    QWidget* plot = Plot().Control();
    const QPoint centre = plot->mapToGlobal(plot->rect().center());
    XDo({"mousemove", "--sync", QString::number(centre.x()), QString::number(centre.y()), "click", "1"});
    Pump(100);
    plot->setFocus(Qt::OtherFocusReason);
    Pump(50);
  }
  // The picture of a widget as the X server shows it.
  static QImage Shot(QWidget* w) {
    const QPoint origin = w->mapToGlobal(QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(0, origin.x(), origin.y(), w->width(), w->height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }
  // Pixels darker than mid grey: text and curves, not the white of an empty view.
  static int DarkPixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
      for (int x = 0; x < img.width(); ++x)
        if (qGray(img.pixel(x, y)) < 128) ++n;
    return n;
  }
  // Every view shows something: the plot its curve, the table and the panes their texts.
  void ExpectViewsDrawn(const char* when) {
    Pump(200);
    const QImage plot = Shot(Plot().Control());
    const QImage table = Shot(Events().Control());
    const QImage tabs = Shot(Table());
    EXPECT_GT(DarkPixels(plot), 500) << when << ": the plot";
    EXPECT_GT(DarkPixels(table), 300) << when << ": the event table";
    EXPECT_GT(DarkPixels(tabs), 500) << when << ": the table view";
  }
  // Ends the program as its exit does; the tool bars' idle updates end first, since the test
  // goes on handling events after the exit, which the program itself never does.
  void Restart() {
    app->Frame()->Actions().SetIdlePeriod(0);
    Stop();
    StartOnX();
  }
  std::vector<std::unique_ptr<QProcess>> processes_;
};

} // namespace

TEST_F(XInputTest, HeldShiftRightMovesMarkerAUntilReleased) {
  StartOnX();
  OPEN_OR_SKIP(files, {"emulator-200000-points.sor"});
  ClickPlot();
  Plot().MoveMarker(1, OTDRGetPositionFromIndex(files[0]->Handle(), 100));
  Plot().SetActiveMarker(1);
  Pump(50);
  const int32_t before = Plot().Control()->GetMarkerIndex(1);
  XDo({"keydown", "shift", "keydown", "Right", "sleep", "2", "keyup", "Right", "keyup", "shift"});
  const int32_t released = Plot().Control()->GetMarkerIndex(1);
  EXPECT_GE(released - before, 1000) << "a 2 s hold accelerates to 50 samples a repeat";
  Pump(500);
  EXPECT_EQ(Plot().Control()->GetMarkerIndex(1), released) << "the marker stops on release";
}

TEST_F(XInputTest, FontConfirmedWithRealKeysKeepsEveryViewDrawnAcrossRestarts) {
  StartOnX();
  OPEN_OR_SKIP(files, {"anritsu-mt1000a-1310.sor"});
  ExpectViewsDrawn("before");
  // Opções > Fonte..., then OK with the dialog's default button, as the user presses Enter.
  XDo({"sleep", "1", "key", "--clearmodifiers", "Return"}, false);
  app->Frame()->Actions().Action(cmd::kFont)->trigger();
  WaitForXDo();
  EXPECT_TRUE(IsDrawable(app->m_lfApp)) << app->m_lfApp.lfHeight;
  ExpectViewsDrawn("after OK");
  // Every stored view font can be drawn, and a restart shows every view again.
  Restart();
  OPEN_OR_SKIP(again, {"anritsu-mt1000a-1310.sor"});
  ExpectViewsDrawn("after a restart");
  // A stored font that cannot be drawn is passed over at start.
  LogFont huge{};
  huge.lfHeight = -1639;
  std::vector<uint8_t> bytes(sizeof huge);
  std::memcpy(bytes.data(), &huge, sizeof huge);
  for (const char* section : {"Graph View", "Tab View", "MiscViewA", "MiscViewB", "ProjectView"})
    profile().WriteBinary(section, "Font Info", bytes);
  Restart();
  OPEN_OR_SKIP(third, {"anritsu-mt1000a-1310.sor"});
  ExpectViewsDrawn("after a restart with fonts that cannot be drawn");
}

TEST_F(XInputTest, ThreeZoomStepsKeepBothCurvesInsideThePlot) {
  StartOnX();
  OPEN_OR_SKIP(files, {"anritsu-mt1000a-1310.sor", "emulator-200000-points.sor"});
  ClickPlot();
  Plot().ZoomOutFull();
  Plot().Repaint();
  Pump(100);
  for (int step = 1; step <= 3; ++step) {
    XDo({"key", "Right"});
    Pump(150);
    int32_t zoomed = 0, start = 0, stop = 0, bottom = 0, top = 0;
    Plot().GetZoomRegion(&zoomed, &start, &stop, &bottom, &top);
    ASSERT_EQ(zoomed, 1) << step;
    int drawn = 0;
    for (CKLFile* f : files) {
      const OTDRHANDLE h = f->Handle();
      std::vector<uint16_t> v(size_t(OTDRGetNumberOfPoints(h)));
      ASSERT_EQ(OTDRGetTrace(h, v.data()), int32_t(v.size()));
      const int32_t from = std::max(start, f->parameters.StartValue), to = std::min(stop, f->parameters.StopValue);
      if (from >= to) continue;
      const int32_t a = std::max(0, OTDRGetIndexFromPosition(h, from));
      const int32_t b = std::min<int32_t>(int32_t(v.size()) - 1, OTDRGetIndexFromPosition(h, to));
      if (a > b) continue;
      ++drawn;
      const int32_t offset = Plot().GetVerticalOffset(int16_t(f->plotId));
      const auto [lo, hi] = std::minmax_element(v.begin() + a, v.begin() + b + 1);
      EXPECT_GE(int64_t(*lo) + offset, bottom) << f->path << " step " << step;
      EXPECT_LE(int64_t(*hi) + offset, top) << f->path << " step " << step;
    }
    EXPECT_GE(drawn, 1) << step;
  }
  // The curves are on the screen: the plot's picture holds far more than its grid.
  EXPECT_GT(DarkPixels(Shot(Plot().Control())), 500);
}
