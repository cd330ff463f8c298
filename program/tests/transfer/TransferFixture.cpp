/*
 * Builds the surroundings of a copy test: one Qt application for the whole process, recorded
 * message boxes, a temporary local folder and a simulated instrument. A test calls StartSim before
 * Stored or Open, since both ask the running simulator for its storage folder or its port.
 */
#include "tests/transfer/TransferFixture.h"

#include <QWidget>

#include <clocale>
#include <fstream>

#include "instrument/OtdrConnection.h"
#include "instrument/transfer/TransferNames.h"
#include "portanel.h"

using namespace kalviro;
namespace fs = std::filesystem;

// Qt keeps references to argc and argv, so they are static like the application itself. A platform
// set in the environment wins over offscreen.
QApplication* TransferApp() {
  static int argc = 1;
  static char name[] = "transfer_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    auto* a = new QApplication(argc, argv);
    // Must follow the constructor, which may take the locale from the environment; a decimal comma
    // would then upset C number reading.
    std::setlocale(LC_NUMERIC, "C");
    return a;
  }();
  return app;
}

int RulePrompts::MessageBox(const MessageBoxRequest& request) {
  boxes.push_back(request);
  if (rule) return rule(request);
  // The mask drops the icon and default button bits, leaving the kind of buttons.
  switch (request.type & MB_TYPEMASK) {
    case MB_YESNO:
    case MB_YESNOCANCEL: return IDYES;
    default: return IDOK;
  }
}

int RulePrompts::Count(int stringId) const {
  int n = 0;
  for (const auto& b : boxes) n += b.stringId == stringId ? 1 : 0;
  return n;
}

std::string RulePrompts::Texts() const {
  std::string out;
  for (const auto& b : boxes) out += (out.empty() ? "" : " | ") + b.text;
  return out;
}

void TransferTest::SetUp() {
  TransferApp();
  SetPrompts(&prompts);
  ASSERT_TRUE(dir_.isValid());
  localRoot = fs::path(dir_.path().toStdString()) / "local";
  fs::create_directories(localRoot);
  ASSERT_TRUE(SetLocalCurrentFolder(localRoot.string()));
}

// The connection closes while the simulator still runs, and the prompts are withdrawn before this
// object dies.
void TransferTest::TearDown() {
  g_otdrConnection.Close(0);
  sim.stop();
  SetPrompts(nullptr);
}

void TransferTest::StartSim(const std::string& kind, bool pty) {
  otdrsim::SimProcess::Options o;
  o.kind = kind;
  o.tcp = !pty;
  o.pty = pty;
  pty_ = pty;
  std::string error;
  ASSERT_TRUE(sim.start(o, &error)) << error;
  if (pty) {
    // Ties port 3 to the pseudo-terminal; Open reaches it with the argument 2, so the two numbers
    // belong together.
    ASSERT_EQ(OTDRCOMSetPortDevice(3, sim.ptyPath().c_str()), 0);
  }
}

void TransferTest::Open() {
  char text[256] = {};
  int32_t status = 0;
  if (pty_) {
    ASSERT_EQ(g_otdrConnection.OpenSerial(2, 19200, 57600, 'N', 8, 1, 'R', &status, text), 1) << text;
  } else {
    ASSERT_EQ(g_otdrConnection.OpenTcp("127.0.0.1", sim.tcpPortText().c_str(), &status, text), 1) << text;
  }
}

// Writes straight to the simulator's disk folder, without using the connection.
fs::path TransferTest::Stored(const std::string& relative, const std::string& bytes) {
  const fs::path p = fs::path(sim.storage()) / "FLAS" / relative;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

fs::path TransferTest::Local(const std::string& relative, const std::string& bytes) {
  const fs::path p = localRoot / relative;
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
  return p;
}

// A missing file reads as an empty text, so comparing contents also shows that the file exists,
// unless empty text is expected.
std::string TransferTest::Read(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void TransferTest::SavePicture(QWidget* widget, const char* name) {
  widget->grab().save(QString::fromUtf8(SCREENSHOT_DIR) + "/" + QString::fromUtf8(name));
}
