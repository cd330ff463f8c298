// The connection object over the USB link, with the fake bus playing the test instrument's
// mainframe model (tools/otdrsim) in this process.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "instrument/OtdrConnection.h"
#include "tests/instrument/fakes.h"
#include "framer.h"
#include "instrument.h"
#include "base/Prompts.h"

using namespace kalviro;
using kalviro::test::FakeUsbBus;
using kalviro::test::FakeUsbScope;
namespace fs = std::filesystem;

namespace {

// Runs the connection object over the USB link with no hardware: a fake bus stands in for the
// driver and an instrument model answers within the same process. Each write to the bus goes
// through a framer that cuts it into commands, the model handles them, and its replies are queued
// as bus input for the link's next read. The fixture has to wire up this loop before Open, because
// opening already asks for the identity. Message boxes go to a scripted prompt object, where tests
// can count them.
constexpr uint32_t kVendor = 0x1D50, kProduct = 0x6109;

class UsbConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("usbsim-" + std::to_string(::getpid()));
    fs::create_directories(root / "local");
    otdrsim::Config config;
    config.kind = otdrsim::Kind::Mainframe;
    config.storageRoot = (root / "storage").string();
    config.points = 1000;
    instrument = std::make_unique<otdrsim::Instrument>(config);
    bus.onWrite = [this](FakeUsbBus& b) {
      // The output only grows, and fed marks how much of it the framer has seen. Whoever clears
      // bus.out must set fed back to 0, or substr would start beyond the end and throw.
      framer.feed(b.out.substr(fed));
      fed = b.out.size();
      otdrsim::Command command;
      // One write may hold several commands or only part of one, so this takes as many as are
      // complete and leaves the rest in the framer.
      while (framer.next(&command)) {
        const auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch()).count();
        otdrsim::Reply reply = instrument->handle(session, command, now);
        if (!reply.bytes.empty()) b.in.push_back(reply.bytes);
      }
    };
    SetPrompts(&prompts);
  }
  // Closing comes first because it still writes to the bus and the model. The prompts are unset
  // because the object they point to dies with the fixture.
  void TearDown() override {
    g_otdrConnection.Close(0);
    SetPrompts(nullptr);
    fs::remove_all(root);
  }
  std::string Local(const char* name) const { return (root / "local" / name).string(); }

  // Also checks that the result and the status agree: 1 comes with status 0, a failure with a
  // nonzero status. The text is handed out in both cases.
  int32_t Open(std::string* text = nullptr) {
    int32_t status = 1;
    char line[256];
    const int32_t r = g_otdrConnection.OpenUsb(kVendor, kProduct, &status, line);
    if (text) *text = line;
    if (r == 1) {
      EXPECT_EQ(status, 0);
    } else {
      EXPECT_NE(status, 0);
    }
    return r;
  }

  fs::path root;
  FakeUsbBus bus;
  // Declared after the bus whose address it takes, so it is also destroyed before it.
  FakeUsbScope scope{&bus};
  std::unique_ptr<otdrsim::Instrument> instrument;
  otdrsim::Framer framer;
  otdrsim::Session session;
  size_t fed = 0;
  ScriptedPrompts prompts;
};

TEST_F(UsbConnectionTest, OpensIdentifiesAndWorks) {
  std::string text;
  ASSERT_EQ(Open(&text), 1);
  EXPECT_EQ(text, "USB Opened to " + otdrsim::defaultIdentity(otdrsim::Kind::Mainframe));
  EXPECT_EQ(g_otdrConnection.m_bViaLink, 1);
  EXPECT_EQ(g_otdrConnection.m_nKind, OTDR_KIND_MAINFRAME);
  EXPECT_EQ(g_otdrConnection.IsPelorinMF(), 1);
  EXPECT_EQ(g_otdrConnection.IsTivaOtdr(), 0);
  EXPECT_EQ(g_otdrConnection.IsFirmwareAtLeast(2.5), 1);
  EXPECT_EQ(bus.out.substr(0, 4), "\r\n\r\n");

  EXPECT_EQ(g_otdrConnection.GetNumberOfTracePoints(), 1000);
  std::vector<uint16_t> samples(10);
  uint16_t count = 10;
  EXPECT_EQ(g_otdrConnection.ReadTraceData(&count, 5, 2, samples.data()), 0);
  EXPECT_EQ(count, 10);
  // Starting at 5 in steps of 2, the sample at index 3 is point 5 + 3 * 2 = 11.
  EXPECT_EQ(samples[3], otdrsim::simulatedSample(5 + 3 * 2));

  const std::string up = Local("up.sor");
  // The addition binds tighter than <<, so one string of 3003 bytes is written. Its different
  // ending shows whether the tail of the file made the trip.
  std::ofstream(up, std::ios::binary) << std::string(3000, 'u') + "END";
  EXPECT_EQ(g_otdrConnection.SendFile(up.c_str(), "UP.SOR"), 0);
  const std::string down = Local("down.sor");
  EXPECT_EQ(g_otdrConnection.GetFile("UP.SOR", down.c_str()), 0);
  std::ifstream in(down, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), std::string(3000, 'u') + "END");

  char list[4096];
  uint32_t length = sizeof list;
  EXPECT_EQ(g_otdrConnection.GetDirectoryList(list, &length), 0);
  EXPECT_NE(std::string(list, length).find("UP.SOR"), std::string::npos);

  g_otdrConnection.StartMeasurement();
  EXPECT_EQ(g_otdrConnection.IsMeasurementComplete(), 0);
  g_otdrConnection.StopMeasurement();
  EXPECT_EQ(g_otdrConnection.IsMeasurementComplete(), 1);
  EXPECT_EQ(g_otdrConnection.CheckAlive(), 1);

  uint16_t lower = 0, upper = 0;
  EXPECT_EQ(g_otdrConnection.GetPulseWidthLimits(&lower, &upper), 0);
  EXPECT_EQ(lower, 3);
  EXPECT_EQ(upper, 20000);

  const std::string settings = Local("get.set");
  EXPECT_EQ(g_otdrConnection.ReceiveSettings(settings.c_str()), 0);
  std::ifstream s(settings, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(s), {}).substr(0, 10), "[Settings]");

  bus.out.clear();
  // Goes with the clear above: the handler would otherwise cut the new output at the old position.
  fed = 0;
  EXPECT_EQ(g_otdrConnection.Close(0), 1);
  EXPECT_EQ(bus.out, "BYE\n");
  EXPECT_EQ(g_otdrConnection.IsOpen(), 0);
  EXPECT_EQ(bus.attached, 0);
  EXPECT_EQ(g_otdrConnection.StartMeasurement(), -1);
}

TEST_F(UsbConnectionTest, ScanOutcomesShownToTheUser) {
  // Each row is a bus state that keeps the opening from finding one usable device, with the
  // message expected for it.
  struct Case {
    bool driver;
    uint32_t version;
    std::vector<uint32_t> devices;
    int message;
  } cases[] = {
      {true, 10026, {}, 61219},
      {true, 10000, {1}, 61217},
      {false, 10026, {1}, 61218},
      {true, 10026, {1, 2}, 61220},  // several instruments and nobody to choose
  };
  for (const Case& c : cases) {
    bus.driverPresent = c.driver;
    bus.version = c.version;
    bus.devices = c.devices;
    prompts.boxes.clear();
    EXPECT_EQ(Open(), 0);
    // Exactly one box per failed opening, and no link is left behind, so the next row starts from
    // the same state.
    ASSERT_EQ(prompts.boxes.size(), 1u);
    EXPECT_EQ(prompts.boxes[0].stringId, c.message);
    EXPECT_FALSE(prompts.boxes[0].text.empty());
    EXPECT_EQ(g_otdrConnection.m_pLink, nullptr);
    EXPECT_EQ(g_otdrConnection.m_bViaLink, 0);
  }
}

TEST_F(UsbConnectionTest, ChoosesAmongSeveralInstruments) {
  bus.devices = {0x0101, 0x0203};
  int lowest = 0, highest = 0;
  // The chooser works with device numbers counted from 1, so 2 picks the second entry, 0x0203.
  // Returning true confirms the choice.
  g_otdrConnection.SetUsbDeviceChooser([&](int lo, int hi, int* chosen) {
    lowest = lo;
    highest = hi;
    *chosen = 2;
    return true;
  });
  ASSERT_EQ(Open(), 1);
  // The callback refers to local variables and the connection object is global, so it must be
  // removed before this test returns.
  g_otdrConnection.SetUsbDeviceChooser(nullptr);
  EXPECT_EQ(lowest, 1);
  EXPECT_EQ(highest, 2);
  EXPECT_EQ(g_otdrConnection.m_pLink->usbDevice, 0x0203u);
}

TEST_F(UsbConnectionTest, MainframeHeldByAnotherInterface) {
  instrument->setHeld("lan");
  std::string text;
  EXPECT_EQ(Open(&text), 0);
  EXPECT_EQ(text, InstrumentText(486));
  EXPECT_EQ(g_otdrConnection.m_pLink, nullptr);
  // The model is found and attached before it reports who holds it, so the failed opening has to
  // release the device again.
  EXPECT_EQ(bus.attached, 0);
}

} // namespace
