// CRC-16 of trace files: polynomial 0x1021, most significant bit first, no reflection, no final
// XOR (CRC-16/CCITT-FALSE with start 0xFFFF, CRC-16/XMODEM with start 0).
#pragma once

#include <cstdint>
#include <cstdio>

namespace ondrix {

void Crc16Update(const uint8_t* data, uint16_t* crc, uint32_t length);
uint16_t Crc16Over(const void* data, uint32_t length, uint16_t crc);

// Whole-file checksums; 0 when the file is too short or a seek or read fails. On success the
// stream is left at offset 0. wantKept non-zero returns the start-0 CRC of the last run instead.
uint16_t CalcFileCRCExceptLast2(FILE* stream, uint32_t wantKept);  // bytes 0 .. size-3
uint16_t CalcFileCRCExceptLast8(FILE* stream, uint32_t wantKept);  // bytes 0 .. size-9
uint16_t CalcFileCRCFromByte2(FILE* stream);  // bench file: bytes 2 .. size-3, then 0 and 1

// The same two checksums of a file held in memory, in one pass.
struct BufferChecksums {
  uint16_t ExceptLast2;  // 0 when the buffer has fewer than 2 bytes
  uint16_t ExceptLast8;  // 0 when the buffer has fewer than 8 bytes
  uint16_t ExceptLast2FromZero;  // the same bytes as ExceptLast2, started at 0 (XMODEM)
};
// True when the file's last two bytes (u16 little-endian, not 0) hold one of the checksums its
// readers accept: all but the last two bytes started at 0xFFFF or at 0, or, where lastEight,
// all but the last eight bytes (the library's earlier revision-2 files).
bool StoredChecksumAccepted(const uint8_t* data, size_t size, bool lastEight);
BufferChecksums CalcBufferChecksums(const uint8_t* data, size_t size);
// Variant C of a file held in memory; 0 for fewer than 2 bytes.
uint16_t CalcBufferCRCFromByte2(const uint8_t* data, size_t size);

// Revision-1 checksum block: optional "Cksum" name, then the u16 CRC.
class RawChecksumBlock {
 public:
  void SetChecksum(uint16_t crc) { crc_ = crc; }
  uint16_t GetChecksum() const { return crc_; }
  // Writes the name (flag 0, chained into the CRC first) and the CRC; 0 or 106.
  int16_t WriteBlock(FILE* stream, uint32_t flag);
  int16_t ReadBlock(FILE* stream);

 private:
  uint16_t crc_ = 0;
};

}  // namespace ondrix
