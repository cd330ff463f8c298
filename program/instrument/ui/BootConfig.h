// The instrument's boot configuration record "BOOT.CFG": a little-endian byte layout in three
// sizes told apart by its first word, and the values the five configuration pages show of it.
// Fields a record does not contain read as 0 and are never written; every byte the pages do
// not edit is written back as it was read.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace kalviro {

enum : uint32_t {
  kBootMagic1444 = 0xA1FC0598,
  kBootMagic1384 = 0xA1FC1097,
  kBootMagic1376 = 0xA1FC0497,
};

class CBootConfig {
 public:
  static constexpr size_t kMaxSize = 1444;

  // Takes the bytes read from the file. False when the count or the first word is not one of
  // the three kinds, or when they belong to different kinds.
  bool Parse(const uint8_t* data, size_t count);
  // The record's length by its first word.
  static size_t SizeOfMagic(uint32_t magic);
  uint32_t Magic() const { return U32(0); }
  size_t Size() const { return SizeOfMagic(Magic()); }
  const uint8_t* Data() const { return bytes_.data(); }
  bool Has(size_t offset, size_t width) const { return offset + width <= Size(); }

  uint8_t U8(size_t offset) const;
  int16_t I16(size_t offset) const;
  uint32_t U32(size_t offset) const;
  // A text of a fixed-width field: up to its terminator or the field's end (Windows-1252 in
  // the record, UTF-8 here).
  std::string Text(size_t offset, size_t width) const;
  // Setters ignore a field the record does not contain.
  void SetU8(size_t offset, uint8_t value);
  void SetI16(size_t offset, int16_t value);
  void SetU32(size_t offset, uint32_t value);
  // A text that fills its field carries no terminator; a shorter one is padded with zeros.
  void SetText(size_t offset, size_t width, const std::string& utf8);

 private:
  std::array<uint8_t, kMaxSize> bytes_{};
};

// Record offsets of the fields the pages edit.
namespace boot {
enum : size_t {
  kLengthUnit = 4, kGrid = 12, kDotted = 13, kEventTable = 14, kSnapToEvent = 16, kEventBar = 17,
  kAutoScan = 18, kMarkerAB = 19, kEventsBeforeOffset = 20, kStartScreen = 21, kLighting = 22,
  kContrast = 23, kColourMode = 24, kTraffic = 26, kTone = 27, kBacklightOff = 32, kPowerOff = 36,
  kPrintContents = 40, kPrinter = 44, kSerial1Baud = 48, kSerial1StopBits = 52, kSerial1DataBits = 53,
  kSerial1Parity = 54, kSerial1Handshake = 55, kCleared72 = 72, kLabels = 88, kComments = 168,
  kOperator = 458, kBootConfig = 500, kSerial2Baud = 1376, kSerial2Handshake = 1380,
  kSerial2Parity = 1381, kReflectionHeight = 1382, kAverages = 1383, kLoadMarkerZoom = 1440,
  kAutoTest = 1441, kFileFormat = 1442,
};
constexpr size_t kLabelWidth = 16, kCommentWidth = 42, kOperatorWidth = 42, kTraceTexts = 5;
}  // namespace boot

// The values of the five pages.
struct InstrConfigValues {
  // General page.
  int32_t lengthUnit = 0;   // 0 m, 1 ft, 2 mi
  int32_t startScreen = 3;  // 1 OTDR, 3 application, 5 fibre-break locator, 6 source, 9 easy OTDR
  int32_t bootConfig = 1;   // 1 user, 2 last, 3 default
  int32_t fileFormat = 10;  // 10, 11, 20
  uint8_t reducedStartScreens = 0;
  std::string operatorName;
  // Settings page: the thirteen checks in the order of kSettingsChecks.
  std::array<int32_t, 13> checks{};
  // Default trace information page.
  std::array<std::string, boot::kTraceTexts> comments, labels;
  // Instrument configuration page.
  int32_t backlightOff = 0, powerOff = 0;  // seconds, 0 never
  int32_t lighting = 0;                    // 0 off, 1 low, 2 high
  std::string serial1Baud, serial2Baud;
  int32_t colourMode = 0, tone = 0, contrast = 0;
  int32_t serial1Handshake = 0, serial2Handshake = 0;  // 0 none, 1 RTS/CTS
  int32_t serial1Parity = 0, serial2Parity = 0;        // 0 none, 1 even, 2 odd
  // Printer page.
  int32_t printer = 1;  // 1-based
  uint8_t restricted = 0;
  std::array<int32_t, 8> sections{};  // in the order of kPrintSectionBits
};

// A check of the settings page: its control, text and record offset.
struct SettingsCheck {
  int id;
  const char* text;
  size_t offset;
};
extern const SettingsCheck kSettingsChecks[13];
// The print-section bits of the printer page's eight checks, with their controls and texts.
struct PrintSection {
  int id;
  const char* text;
  int bit;
  bool restricted;  // disabled for a fibre-break locator
};
extern const PrintSection kPrintSections[8];

// The page values of a record; fbl marks a fibre-break locator.
InstrConfigValues ValuesFromRecord(const CBootConfig& record, bool fbl);
// Writes the page values back with the record's codings (stop bits 1, data bits 8, offset 72
// cleared, port 1 parity none in the 1,376-byte record).
void ValuesToRecord(const InstrConfigValues& values, CBootConfig& record);

}  // namespace kalviro
