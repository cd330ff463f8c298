// The TCP transport of the link: one connection, a 512-byte receive buffer from which lines,
// answers and definite-length blocks are cut.
#pragma once
#include <cstdint>

#include "instrument/link/LinkTransport.h"

namespace kalviro {

class CTcpTransport : public CLinkTransport {
 public:
  static constexpr uint32_t kBufferSize = 512;
  static constexpr uint32_t kWritePiece = 1024;
  static constexpr int64_t kConnectTimeoutMs = 10000;

  CTcpTransport();
  ~CTcpTransport() override;

  // host: dotted IPv4 address or a name; port: decimal digits or a service name. 0 or 1.
  int32_t Connect(const char* host, const char* port);

  int32_t FlushInput() override;
  void DropPending() override;
  bool WaitPending(int32_t ms) override;
  int32_t IsAlive() override;
  int32_t Open(const LinkOpenRecord& record) override;
  int32_t Close() override;
  int32_t Write(const void* data, uint32_t length, uint32_t flags, int32_t timeoutMs) override;
  int32_t ReadAnswer(char* buffer, uint32_t capacity, uint32_t* count, int32_t firstMs,
                     int32_t gapMs) override;
  int32_t ReadBlock(char* buffer, uint32_t capacity, uint32_t* received, uint32_t* declared,
                    uint32_t trailer, int32_t firstMs, int32_t gapMs) override;

  // Reads up to *count unread or received bytes into buffer; *count becomes the number read.
  int32_t ReadCount(char* buffer, uint32_t* count, int32_t firstMs, int32_t gapMs);
  // One line with its line feed; capacity must leave room for it.
  int32_t ReadLine(char* buffer, uint32_t capacity, uint32_t* count, int32_t firstMs, int32_t gapMs);
  // Skips the input through the next "<END>" and the line feeds behind it.
  int32_t SkipEndMarker(int32_t firstMs);

  bool IsConnected() const { return m_bConnected; }

 private:
  int32_t ConnectAddress(uint32_t addressNetOrder, uint16_t portNetOrder);
  int32_t Receive(int32_t timeoutMs);
  int32_t ReadUntil(char byte, uint32_t* count, int32_t firstMs, int32_t gapMs);
  uint32_t Unread() const { return m_nFill - m_nReadPos; }

  int m_socket = -1;
  int32_t m_nLastError = 0;
  bool m_bConnected = false;
  char m_buffer[kBufferSize] = {};
  uint32_t m_nReadPos = 0, m_nFill = 0;
};

} // namespace kalviro
