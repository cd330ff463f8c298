// The TCP transport against a loopback peer that the test drives.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "instrument/link/TcpTransport.h"

using namespace kalviro;

namespace {

// Connects the TCP transport to a listening socket in the same process and plays the instrument by
// hand on the accepted end. After Connect, a test puts bytes on the wire with Send, or in separate
// pieces with SendApart, and then reads them through ReadAnswer, ReadBlock or FlushInput. Answers
// end with <END> and a newline; blocks start with '#' and a length header. Much of the checking is
// about where one message stops, since whatever is left unread becomes the beginning of the next.
class TcpTransportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    listener = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still 0 here, so the system picks a free one; getsockname reads it back for
    // Connect.
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    socklen_t len = sizeof a;
    getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len);
    port = std::to_string(ntohs(a.sin_port));
  }
  void TearDown() override {
    // Joined before the socket is closed, because the thread writes to it, and because destroying
    // a thread that is still joinable ends the program.
    if (writer.joinable()) writer.join();
    if (peer >= 0) close(peer);
    close(listener);
  }

  void Connect(const char* host = "127.0.0.1") {
    // Works on one thread although accept comes later: the system completes the connection from
    // the listen queue.
    ASSERT_EQ(tcp.Connect(host, port.c_str()), kTransportOk);
    peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
  }
  void Send(const std::string& s) { ASSERT_EQ(write(peer, s.data(), s.size()), static_cast<ssize_t>(s.size())); }
  // Sends the pieces from another thread, a little apart, so that each is its own receive.
  void SendApart(std::vector<std::string> pieces) {
    // The pieces are captured by copy since the thread outlives this call. Use it once per test:
    // assigning over a thread that is still joinable ends the program.
    writer = std::thread([this, pieces] {
      for (const auto& p : pieces) {
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        (void)!write(peer, p.data(), p.size());
      }
    });
  }
  std::string Received() {
    char buffer[256];
    // Does not wait, so a test must give the bytes time to arrive; nothing there, a closed peer
    // and an error all yield an empty string.
    const ssize_t n = recv(peer, buffer, sizeof buffer, MSG_DONTWAIT);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
  }

  int listener = -1, peer = -1;
  std::string port;
  std::thread writer;
  CTcpTransport tcp;
};

TEST_F(TcpTransportTest, ConnectArguments) {
  EXPECT_EQ(tcp.Connect("127.0.0.1", ""), kTransportBadArgument);
  // A numeric port has to lie within 1 to 65535, and a word must be a known service name.
  EXPECT_EQ(tcp.Connect("127.0.0.1", "0"), kTransportBadArgument);
  EXPECT_EQ(tcp.Connect("127.0.0.1", "70000"), kTransportBadArgument);
  EXPECT_EQ(tcp.Connect("127.0.0.1", "no-such-service-here"), kTransportBadArgument);
  EXPECT_EQ(tcp.Connect("", port.c_str()), kTransportBadArgument);
  EXPECT_EQ(tcp.Connect(nullptr, port.c_str()), kTransportBadArgument);
  EXPECT_FALSE(tcp.IsConnected());
  Connect("localhost");  // a name is looked up
  EXPECT_TRUE(tcp.IsConnected());
  // 0 means alive here; a connection closed by the peer gives 1.
  EXPECT_EQ(tcp.IsAlive(), 0);
}

TEST_F(TcpTransportTest, WriteAndPeerClose) {
  Connect();
  EXPECT_EQ(tcp.Write("INIT\n", 5, 0, -1), kTransportOk);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(Received(), "INIT\n");
  close(peer);
  // Keeps TearDown from closing the same descriptor again.
  peer = -1;
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(tcp.IsAlive(), 1);
  char buffer[64];
  uint32_t count = 0;
  // A closed peer is reported as lost and not as a timeout, which lets callers tell a dead
  // connection from a slow one.
  EXPECT_EQ(tcp.ReadAnswer(buffer, sizeof buffer, &count, 3000, 1000), kTransportLost);
  EXPECT_EQ(tcp.Close(), kTransportOk);
  EXPECT_EQ(tcp.Write("X", 1, 0, -1), kTransportNotConnected);
  // Closing is not repeatable: the second call finds no connection and says so.
  EXPECT_EQ(tcp.Close(), kTransportBadArgument);
}

TEST_F(TcpTransportTest, AnswerSplitOverReceives) {
  Connect();
  SendApart({"OK", "<END>\n"});
  char buffer[64];
  uint32_t count = 0;
  EXPECT_EQ(tcp.ReadAnswer(buffer, sizeof buffer, &count, 3000, 1000), kTransportOk);
  EXPECT_STREQ(buffer, "OK");
  // The count includes the end marker, 2 + 6 bytes, although the text in the buffer stops before
  // it.
  EXPECT_EQ(count, 8u);
}

TEST_F(TcpTransportTest, AnswerOfSeveralLines) {
  Connect();
  // A newline alone does not end an answer, only the marker does. The first answer counts 12 + 11
  // + 6 = 29 bytes.
  Send("1 R POS 0.0\n2 E POS 5.0<END>\nnext<END>\n");
  char buffer[64];
  uint32_t count = 0;
  EXPECT_EQ(tcp.ReadAnswer(buffer, sizeof buffer, &count, 3000, 1000), kTransportOk);
  EXPECT_STREQ(buffer, "1 R POS 0.0\n2 E POS 5.0");
  EXPECT_EQ(count, 29u);
  EXPECT_EQ(tcp.ReadAnswer(buffer, sizeof buffer, &count, 3000, 1000), kTransportOk);
  EXPECT_STREQ(buffer, "next");  // bytes behind an answer start the next one
}

TEST_F(TcpTransportTest, AnswerFailures) {
  Connect();
  char buffer[2048];
  uint32_t count = 0;
  EXPECT_EQ(tcp.ReadAnswer(buffer, sizeof buffer, &count, 100, 100), kTransportTimeout);
  // The caller's 2048 bytes would hold this line, so the failure comes from the transport's own
  // receive buffer. The flush below clears what remains of it.
  Send(std::string(600, 'x') + "<END>\n");  // a line longer than the receive buffer
  EXPECT_EQ(tcp.ReadAnswer(buffer, sizeof buffer, &count, 3000, 1000), kTransportTooSmall);
  EXPECT_EQ(tcp.FlushInput(), kTransportOk);
  Send("abc\ndef\n");
  // With a capacity of 5, abc and its newline take 4 bytes and the last one is left for the
  // terminator, so the second line has no room.
  EXPECT_EQ(tcp.ReadAnswer(buffer, 5, &count, 100, 100), kTransportBadArgument);  // no room left
  EXPECT_EQ(count, 4u);
}

TEST_F(TcpTransportTest, BlockInThreeReceives) {
  Connect();
  // The first piece holds the header and the start of the data: 2 length digits, length 10, then
  // 012. The second brings the other seven bytes and the third the marker.
  SendApart({"#210012", "3456789", "<END>\n"});
  char buffer[64];
  uint32_t received = 0, declared = 0;
  EXPECT_EQ(tcp.ReadBlock(buffer, sizeof buffer, &received, &declared, 6, 3000, 1000), kTransportOk);
  EXPECT_EQ(declared, 10u);
  EXPECT_EQ(received, 10u);
  EXPECT_STREQ(buffer, "0123456789");
}

TEST_F(TcpTransportTest, BlockCases) {
  Connect();
  struct Case {
    std::string bytes;
    uint32_t capacity;
    int32_t code;
    std::string data;
  } cases[] = {
      {"#13a<b\n<END>\n", 64, kTransportOk, "a<b"},          // a '<' inside the data
      {"junk#14abcd<END>\n", 64, kTransportOk, "abcd"},
      {"#15abcde<END>\n", 4, kTransportTooSmall, ""},        // read away, too large
      {"#9x<END>\n", 64, kTransportBadArgument, ""},         // no length digit count
      {"#2x1abc<END>\n", 64, kTransportBadArgument, ""},     // length not in digits
  };
  for (const Case& c : cases) {
    // The extra answer is a probe. It must be the next thing read in each case, so ReadBlock has
    // to consume the block and its marker even when it fails.
    Send(c.bytes + "Y<END>\n");
    std::vector<char> buffer(c.capacity);
    uint32_t received = 0, declared = 0;
    // The trailer length is 7 throughout, yet only the first block has a newline before its
    // marker. For the others the seventh byte would be the Y, which must stay unread.
    EXPECT_EQ(tcp.ReadBlock(buffer.data(), c.capacity, &received, &declared, 7, 3000, 1000), c.code)
        << c.bytes;
    if (c.code == kTransportOk) {
      EXPECT_EQ(std::string(buffer.data(), declared), c.data);
    }
    char next[64];
    uint32_t count = 0;
    EXPECT_EQ(tcp.ReadAnswer(next, sizeof next, &count, 3000, 1000), kTransportOk) << c.bytes;
    EXPECT_STREQ(next, "Y") << "the block's end marker was skipped";
  }
}

TEST_F(TcpTransportTest, FlushDiscardsWaitingInput) {
  Connect();
  Send("late<END>\n");
  // Lets the late bytes reach the socket first; a flush can only discard what has arrived.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(tcp.FlushInput(), kTransportOk);
  Send("now<END>\n");
  char buffer[64];
  uint32_t count = 0;
  EXPECT_EQ(tcp.ReadAnswer(buffer, sizeof buffer, &count, 3000, 1000), kTransportOk);
  EXPECT_STREQ(buffer, "now");
}

} // namespace
