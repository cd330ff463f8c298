/*
 * Runs the socket calls against a real listener on the loopback address, in one process and one
 * thread. connectAndAccept yields both ends of a connection: the test drives peer_ with the plain
 * system calls and checks what the sock functions return at the other end. Nominal time is scaled
 * by 0.01, so a wait of 30000 ms takes about 0.3 s.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

#include "otdr/io/clock.h"
#include "otdr/io/socket.h"

using namespace otdr::io;

namespace {

class IoSocket : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = timeScale();
    setTimeScale(0.01);
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener_, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener_, 4), 0);
    socklen_t len = sizeof a;
    // The zero port in the address lets the system choose a free one; this call reads which it
    // chose.
    getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = std::to_string(ntohs(a.sin_port));
  }
  void TearDown() override {
    setIdleFunction(nullptr, nullptr);
    setTimeScale(saved_);
    if (peer_ >= 0) close(peer_);
    close(listener_);
  }
  // Works without a second thread because the system completes the handshake for a listening
  // socket before accept is called.
  int connectAndAccept() {
    int s = sockConnect("127.0.0.1", port_.c_str());
    peer_ = accept(listener_, nullptr, nullptr);
    return s;
  }

  double saved_ = 1.0;
  int listener_ = -1;
  // Tests that close the peer themselves set this back to -1, so that TearDown does not close the
  // number again.
  int peer_ = -1;
  std::string port_;
};

}  // namespace

TEST_F(IoSocket, ConnectsSendsAndReceives) {
  int s = connectAndAccept();
  ASSERT_GE(s, 0);
  ASSERT_GE(peer_, 0);
  // More than one send chunk of 1460 bytes: it goes out as at least four sends.
  std::string big(5000, 'x');
  EXPECT_EQ(sockSend(s, reinterpret_cast<const uint8_t*>(big.data()), big.size()), 5000);
  std::string got;
  char buf[8192];
  // TCP keeps no message borders, so the data may come in pieces of other sizes than were sent.
  while (got.size() < big.size()) {
    ssize_t n = recv(peer_, buf, sizeof buf, 0);
    ASSERT_GT(n, 0);
    got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_EQ(got, big);

  ASSERT_EQ(send(peer_, "OK\n", 3, 0), 3);
  EXPECT_EQ(sockReadable(s, 1000), 1);
  EXPECT_EQ(sockGetByte(s, 1000), 'O');
  uint8_t rest[8] = {};
  EXPECT_EQ(sockReceive(s, rest, 2, 1000), 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(rest), 2), "K\n");
  EXPECT_EQ(sockGetByte(s, 100), -8);  // nothing more
  ASSERT_EQ(send(peer_, "stale", 5, 0), 5);
  EXPECT_EQ(sockDrain(s), 0);
  EXPECT_EQ(sockGetByte(s, 100), -8);
  close(peer_);
  peer_ = -1;
  EXPECT_EQ(sockClose(s), 0);
  EXPECT_FALSE(sockIsKnown(s));
}

TEST_F(IoSocket, ReceiveKeepsWhatCameBeforeATimeOut) {
  int s = connectAndAccept();
  ASSERT_GE(s, 0);
  ASSERT_EQ(send(peer_, "abc", 3, 0), 3);
  uint8_t buf[16];
  EXPECT_EQ(sockReceive(s, buf, sizeof buf, 200), 3);
  sockClose(s);
}

TEST_F(IoSocket, ResolutionFailuresFailTheConnect) {
  EXPECT_EQ(sockConnect("127.0.0.1", "no-such-service-otdr"), -1);
  EXPECT_EQ(sockConnect("", port_.c_str()), -1);
  // "0" is handled by the service lookup, while "70000" below fails the range check for numbers.
  EXPECT_EQ(sockConnect("127.0.0.1", "0"), -1);
  EXPECT_EQ(sockConnect("127.0.0.1", "70000"), -1);
  EXPECT_EQ(sockConnect("255.255.255.255", port_.c_str(), 500), -1);
}

TEST_F(IoSocket, SendingToAClosedPeerFailsWithoutASignal) {
  int s = connectAndAccept();
  ASSERT_GE(s, 0);
  close(peer_);
  peer_ = -1;
  std::string data(100000, 'z');
  int r = 0;
  // The first sends may succeed, as the system merely queues the data; later ones fail once the
  // peer's reset has come. Hence up to 20 tries.
  for (int i = 0; i < 20 && r >= 0; ++i) r = sockSend(s, reinterpret_cast<const uint8_t*>(data.data()), data.size());
  EXPECT_EQ(r, -1);
  sockClose(s);
}

TEST_F(IoSocket, UnknownSocketsAreRefused) {
  uint8_t b = 0;
  EXPECT_EQ(sockSend(12345, &b, 1), 0);
  EXPECT_EQ(sockReceive(12345, &b, 1, 10), 0);
  EXPECT_EQ(sockReadable(12345, 10), 0);
  EXPECT_EQ(sockClose(12345), -1);
}

TEST_F(IoSocket, IdleFunctionCancelsAWait) {
  int s = connectAndAccept();
  ASSERT_GE(s, 0);
  static int calls;
  calls = 0;
  setIdleFunction([](void*) { return ++calls >= 4 ? -5 : 0; }, nullptr);
  // The result of the idle function comes through unchanged, so a cancelled wait differs from a
  // time-out, which gives -8.
  EXPECT_EQ(sockGetByte(s, 30000), -5);
  // Left in place, the function would go on returning -5 and cut short the wait inside sockClose.
  setIdleFunction(nullptr, nullptr);
  sockClose(s);
}

TEST_F(IoSocket, CloseIsBoundedWhenThePeerNeverCloses) {
  int s = connectAndAccept();
  ASSERT_GE(s, 0);
  // The wait calls the idle function once a 10 ms slice; a busy machine makes slices longer,
  // so fewer calls, never more.
  static int calls;
  calls = 0;
  setIdleFunction([](void*) { return ++calls, 0; }, nullptr);
  int64_t t0 = nowMs();
  EXPECT_EQ(sockClose(s), 0);
  // The peer stays open, so the close runs to its own limit; one slice of 10 ms is allowed for.
  EXPECT_GE(nowMs() - t0, kCloseTimeoutMs - 10);
  EXPECT_GE(calls, 1);
  EXPECT_LE(calls, kCloseTimeoutMs / 10 + 2);
}
