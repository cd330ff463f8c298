// The USB transport against a scripted bus.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/instrument/fakes.h"
#include "instrument/link/UsbTransport.h"
#include "otdr/io/clock.h"

using namespace kalviro;
using kalviro::test::FakeUsbBackend;
using kalviro::test::FakeUsbBus;

namespace {

class UsbTransportTest : public ::testing::Test {
 protected:
  void SetUp() override { usb = std::make_unique<CUsbTransport>(std::make_unique<FakeUsbBackend>(&bus)); }

  void Open() {
    LinkOpenRecord r;
    r.connectionKind = kTransportUsb;
    r.usb.vendorId = bus.vendorId;
    r.usb.productId = bus.productId;
    r.usb.uniqueId = bus.devices.at(0);
    ASSERT_EQ(usb->Open(r), kTransportOk);
  }

  int32_t Answer(std::string* text, uint32_t* count, uint32_t capacity = 256) {
    std::vector<char> buffer(capacity, 'x');
    const int32_t code = usb->ReadAnswer(buffer.data(), capacity, count, 3000, 1000);
    *text = buffer.data();
    return code;
  }

  FakeUsbBus bus;
  std::unique_ptr<CUsbTransport> usb;
};

TEST_F(UsbTransportTest, WritesInPiecesOf2048Bytes) {
  Open();
  const std::string data(5000, 'a');
  EXPECT_EQ(usb->Write(data.data(), 5000, 0, -1), kTransportOk);
  EXPECT_EQ(bus.outPieces, (std::vector<uint32_t>{2048, 2048, 904}));
  EXPECT_EQ(bus.out, data);
}

TEST_F(UsbTransportTest, WriteFailures) {
  struct Case {
    bool alive;
    int failures;
    uint32_t shortWrites;
    int32_t timeout;
    int32_t expected;
  } cases[] = {
      {true, 2, 0, -1, kTransportUsbWriteFailed},  // two failed transfers, device answers
      {false, 1, 0, -1, kTransportLost},           // the device is gone
      {true, 1, 0, -1, kTransportOk},              // one failure is retried
      {true, 0, 4, 500, kTransportUsbWriteFailed}, // more short transfers than the allowance
      {true, 0, 3, 500, kTransportOk},
  };
  for (const Case& c : cases) {
    bus = FakeUsbBus{};
    SetUp();
    Open();
    bus.alive = c.alive;
    bus.failWrites = c.failures;
    bus.shortWrites = c.shortWrites;
    EXPECT_EQ(usb->Write("INIT\n", 5, 0, c.timeout), c.expected)
        << c.failures << " failures, " << c.shortWrites << " short";
  }
}

TEST_F(UsbTransportTest, EmptyWriteAndClosedTransport) {
  EXPECT_EQ(usb->Write("x", 1, 0, -1), kTransportLost);
  Open();
  EXPECT_EQ(usb->Write("x", 0, 0, -1), kTransportUsbWriteFailed);
}

TEST_F(UsbTransportTest, AnswerIsCutAtTheMarker) {
  struct Case {
    std::vector<std::string> chunks;
    std::string text;
    uint32_t count;
  } cases[] = {
      {{"1<END>\n"}, "1", 7},
      {{"OK", "<EN", "D>\n"}, "OK", 8},          // marker split over reads
      {{"12<END>\nREST"}, "12", 12},             // bytes behind the marker are counted
      {{"a<b\n"}, "a", 4},                       // a '<' that does not continue the marker
      {{"7<END>"}, "7", 6},                      // no line end comes: the marker is enough
  };
  for (const Case& c : cases) {
    bus = FakeUsbBus{};
    SetUp();
    Open();
    bus.in.assign(c.chunks.begin(), c.chunks.end());
    std::string text;
    uint32_t count = 0;
    EXPECT_EQ(Answer(&text, &count), kTransportOk) << c.chunks[0];
    EXPECT_EQ(text, c.text);
    EXPECT_EQ(count, c.count);
  }
}

TEST_F(UsbTransportTest, AnswerFailures) {
  Open();
  std::string text;
  uint32_t count = 0;
  bus.in = {"0123456789ABCDEF"};
  EXPECT_EQ(Answer(&text, &count, 8), kTransportOverrun);
  EXPECT_EQ(text, "0123456");  // room for the terminator kept
  EXPECT_EQ(count, 7u);

  bus.in.clear();
  EXPECT_EQ(Answer(&text, &count), kTransportTimeout);
  EXPECT_EQ(count, 0u);

  bus.alive = false;
  EXPECT_EQ(Answer(&text, &count), kTransportLost);
}

TEST_F(UsbTransportTest, BlockWithTrailer) {
  Open();
  const std::string data(512, 'd');
  bus.in = {"#3512" + data + "<END>\n"};
  std::vector<char> buffer(4096);
  uint32_t received = 0, declared = 0;
  EXPECT_EQ(usb->ReadBlock(buffer.data(), 4096, &received, &declared, 6, 3000, 1000), kTransportOk);
  EXPECT_EQ(declared, 512u);
  EXPECT_EQ(received, 518u);
  EXPECT_EQ(std::string(buffer.data()), data);

  bus.in = {"#3512" + data + "<END>"};  // one trailer byte missing
  EXPECT_EQ(usb->ReadBlock(buffer.data(), 4096, &received, &declared, 6, 3000, 1000),
            kTransportLengthMismatch);
  EXPECT_EQ(received, 517u);
}

TEST_F(UsbTransportTest, BlockHeaderCases) {
  struct Case {
    std::vector<std::string> chunks;
    uint32_t capacity;
    int32_t expected;
    std::string data;
  } cases[] = {
      {{std::string(64, 'j'), "#14abcd<END>\n"}, 256, kTransportOk, "abcd"},  // junk before '#'
      {{"#", "2", "1", "0", "0123456789<END>\n"}, 256, kTransportOk, "0123456789"},  // header split
      {{"#9123"}, 256, kTransportTooSmall, ""},                              // digit out of range
      {{"#3999" + std::string(60, 'z')}, 256, kTransportTooSmall, ""},      // too large for the room
      {{std::vector<std::string>(17, std::string(64, 'j'))}, 256, kTransportBadArgument, ""},
  };
  for (const Case& c : cases) {
    bus = FakeUsbBus{};
    SetUp();
    Open();
    bus.in.assign(c.chunks.begin(), c.chunks.end());
    std::vector<char> buffer(c.capacity, 'x');
    uint32_t received = 0, declared = 0;
    EXPECT_EQ(usb->ReadBlock(buffer.data(), c.capacity, &received, &declared, 6, 3000, 1000), c.expected)
        << c.chunks[0];
    if (c.expected == kTransportOk) {
      EXPECT_EQ(std::string(buffer.data()), c.data);
    }
  }
}

TEST_F(UsbTransportTest, BlockNeverTakesMoreThanAnnounced) {
  Open();
  bus.in = {"#14abcd<END>\nNEXT<END>\n"};
  std::vector<char> buffer(64);
  uint32_t received = 0, declared = 0;
  ASSERT_EQ(usb->ReadBlock(buffer.data(), 64, &received, &declared, 6, 3000, 1000), kTransportOk);
  std::string text;
  uint32_t count = 0;
  EXPECT_EQ(Answer(&text, &count), kTransportOk);  // the rest waited in the ring
  EXPECT_EQ(text, "NEXT");
}

TEST_F(UsbTransportTest, ReadsAreWholePackets) {
  Open();
  bus.in = {"5<END>\n"};
  std::string text;
  uint32_t count = 0;
  ASSERT_EQ(Answer(&text, &count), kTransportOk);
  for (uint32_t n : bus.inRequests) EXPECT_EQ(n, CUsbTransport::kReadBufferSize);
}

TEST_F(UsbTransportTest, Scan) {
  bus.devices.clear();
  for (uint32_t i = 1; i <= 31; ++i) bus.devices.push_back(i);
  LinkScanRecord r;
  r.vendorId = bus.vendorId;
  r.productId = bus.productId;
  EXPECT_EQ(usb->ScanDevices(&r), kTransportOk);
  EXPECT_EQ(r.deviceCount, 31u);
  EXPECT_EQ(r.uniqueIds[29], 30u);
  EXPECT_EQ(bus.openDrivers, 0);  // the scan opens and closes the driver itself

  bus.version = 10015;
  EXPECT_EQ(usb->ScanDevices(&r), kTransportUsbDriverTooOld);
  bus.driverPresent = false;
  EXPECT_EQ(usb->ScanDevices(&r), kTransportUsbNoDriver);
  r.connectionKind = kTransportTcp;
  EXPECT_EQ(usb->ScanDevices(&r), kTransportBadArgument);
}

TEST_F(UsbTransportTest, OpenAndClose) {
  LinkOpenRecord r;
  r.connectionKind = kTransportUsb;
  r.usb.vendorId = bus.vendorId;
  r.usb.productId = bus.productId;
  r.usb.uniqueId = 0x999;
  EXPECT_EQ(usb->Open(r), kTransportUsbDeviceGone);
  EXPECT_EQ(bus.openDrivers, 0);
  r.usb.uniqueId = bus.devices[0];
  bus.attachFails = true;
  EXPECT_EQ(usb->Open(r), 2);
  bus.attachFails = false;
  EXPECT_EQ(usb->Open(r), kTransportOk);
  EXPECT_EQ(usb->IsAlive(), 0);
  EXPECT_EQ(usb->Close(), kTransportOk);
  EXPECT_EQ(bus.attached, 0);
  EXPECT_EQ(bus.openDrivers, 0);
  EXPECT_EQ(usb->Close(), kTransportBadArgument);
  EXPECT_EQ(usb->IsAlive(), 1);
}

TEST_F(UsbTransportTest, Flush) {
  Open();
  bus.in = {"late answer"};
  EXPECT_EQ(usb->FlushInput(), kTransportOk);
  EXPECT_TRUE(bus.in.empty());
  bus.in.assign(12, std::string(10, 's'));  // data keeps arriving
  EXPECT_EQ(usb->FlushInput(), kTransportFlushBusy);
}

// A late answer is seen waiting and read whole; what else waits is dropped, so the next
// answer read is the next command's own.
TEST_F(UsbTransportTest, PendingInputIsSeenAndDropped) {
  EXPECT_FALSE(usb->WaitPending(10));  // not open
  Open();
  EXPECT_FALSE(usb->WaitPending(10));
  bus.in = {"late<END>\n", "stale"};
  EXPECT_TRUE(usb->WaitPending(10));
  EXPECT_EQ(bus.in.size(), 1u);  // the packet read waits in the transport
  std::string text;
  uint32_t count = 0;
  EXPECT_EQ(Answer(&text, &count), kTransportOk);
  EXPECT_EQ(text, "late");
  usb->DropPending();
  EXPECT_TRUE(bus.in.empty());
  bus.in = {"next<END>\n"};
  EXPECT_EQ(Answer(&text, &count), kTransportOk);
  EXPECT_EQ(text, "next");
}

// A read waits in slices with the idle procedure between them; the user's cancel (a negative
// idle result) ends it as a time-out long before the instrument's time is up.
TEST_F(UsbTransportTest, ReadWaitIsPumpedAndCancellable) {
  Open();
  bus.waitsOut = true;
  static int idles = 0;
  idles = 0;
  otdr::io::setIdleFunction([](void*) { return ++idles >= 3 ? -1 : 0; }, nullptr);
  std::string text;
  uint32_t count = 0;
  EXPECT_EQ(Answer(&text, &count), kTransportTimeout);
  otdr::io::setIdleFunction(nullptr, nullptr);
  // Uncancelled it waits 3000 + 2 x 1000 ms nominal in 100 ms slices, one idle call each: 50.
  EXPECT_GE(idles, 3);
  EXPECT_LT(idles, 20);
}

TEST(UsbRingBuffer, WrapsAndRefusesWhatDoesNotFit) {
  auto ring = std::make_unique<CUsbRingBuffer>();
  std::vector<uint8_t> a(16000, 1), out(16384);
  EXPECT_EQ(ring->Put(16000, a.data()), 16000u);
  EXPECT_EQ(ring->Get(15000, out.data()), 15000u);
  std::vector<uint8_t> b(2000);
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i);
  EXPECT_EQ(ring->Put(2000, b.data()), 2000u);  // wraps at the end
  EXPECT_EQ(ring->Count(), 3000u);
  EXPECT_EQ(ring->Get(1000, out.data()), 1000u);
  EXPECT_EQ(ring->Get(5000, out.data()), 2000u);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 2000), b);
  EXPECT_EQ(ring->Put(CUsbRingBuffer::kCapacity, a.data()), 0u);  // n >= Free empties
  EXPECT_EQ(ring->Count(), 0u);
}

} // namespace

namespace {

// The real backend on this machine's bus: no instrument of an unused maker id is there.
TEST(UsbLibusbBackend, ScansTheRealBus) {
  auto backend = CreateLibusbBackend();
  if (!backend->OpenDriver()) GTEST_SKIP() << "libusb cannot start here (no USB file system)";
  EXPECT_GE(backend->DriverVersion(), kUsbMinDriverVersion);
  uint32_t ids[kScanMaxIds] = {};
  EXPECT_EQ(backend->Scan(0xFFFE, 0xFFFE, ids, kScanMaxIds), 0u);
  EXPECT_EQ(backend->Attach(0xFFFFFF, 0, 0), 0u);
  backend->CloseDriver();

  CUsbTransport usb(CreateLibusbBackend());
  LinkScanRecord r;
  r.vendorId = 0xFFFE;
  r.productId = 0xFFFE;
  EXPECT_EQ(usb.ScanDevices(&r), kTransportOk);
  EXPECT_EQ(r.deviceCount, 0u);
  LinkOpenRecord open;
  open.connectionKind = kTransportUsb;
  open.usb.vendorId = 0xFFFE;
  open.usb.productId = 0xFFFE;
  open.usb.uniqueId = 1;
  EXPECT_EQ(usb.Open(open), kTransportUsbDeviceGone);
}

} // namespace
