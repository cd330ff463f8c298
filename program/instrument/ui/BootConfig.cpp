/*
 * Checks and holds a boot record as raw bytes and converts it to page values and back. Parse must
 * succeed first: until then the first word is 0, so the size is 0, getters give 0 or an empty text
 * and setters do nothing. The size is derived from the first word at each access, so one set of
 * offsets serves the three record sizes. Values should go back into the record they came from,
 * which keeps the bytes that no field covers.
 */
#include "instrument/ui/BootConfig.h"

#include <cstdlib>
#include <cstring>

#include "base/Cp1252.h"

namespace kalviro {

// The position in this table is the index into InstrConfigValues::checks, so reordering it changes
// which byte each check is read from and written to. kLoadMarkerZoom and kAutoTest lie beyond the
// end of the two smaller records, where these checks read 0.
const SettingsCheck kSettingsChecks[13] = {
    {1041, "Barra de eventos", boot::kEventBar},
    {1042, "Tabela de eventos", boot::kEventTable},
    {1048, "Eventos antes desvio", boot::kEventsBeforeOffset},
    {1043, "Fixar no evento", boot::kSnapToEvent},
    {1044, "Exame automático de traço", boot::kAutoScan},
    {1049, "Teste de traço automático", boot::kAutoTest},
    {1067, "Detecção de tráfego", boot::kTraffic},
    {1045, "Grade", boot::kGrid},
    {1046, "Traço pontilhado", boot::kDotted},
    {1047, "Marcador AB", boot::kMarkerAB},
    {1050, "Carreg. marcador/zoom", boot::kLoadMarkerZoom},
    {1124, "Exibir altura da reflexão", boot::kReflectionHeight},
    {1125, "Número de médias", boot::kAverages},
};

// The third value is a bit position in the print word: the first three rows alone have bits 0, 2
// and 3, which give 1 + 4 + 8 = 13.
const PrintSection kPrintSections[8] = {
    {1051, "Cabeçalho", 0, false},          {1052, "Parâmetros medição", 2, false},
    {1042, "Tabela de eventos", 3, true},   {1053, "Traço", 4, false},
    {1045, "Grade", 5, false},              {1056, "Inf. marcador", 6, true},
    {1055, "Barra de eventos", 7, true},    {1046, "Result. exame de traço", 12, true},
};

bool CBootConfig::Parse(const uint8_t* data, size_t count) {
  if (!data || (count != 1444 && count != 1384 && count != 1376)) return false;
  uint32_t magic = 0;
  std::memcpy(&magic, data, sizeof magic);
  // The first word decides how much is written back: it must describe what was read.
  if (SizeOfMagic(magic) != count) return false;
  // Clears the tail, so a 1,376-byte record loaded after a 1,444-byte one leaves none of the older
  // one's last 68 bytes behind.
  bytes_.fill(0);
  std::memcpy(bytes_.data(), data, count);
  return true;
}

size_t CBootConfig::SizeOfMagic(uint32_t magic) {
  switch (magic) {
    case kBootMagic1444: return 1444;
    case kBootMagic1384: return 1384;
    case kBootMagic1376: return 1376;
    default: return 0;
  }
}

uint8_t CBootConfig::U8(size_t offset) const { return Has(offset, 1) ? bytes_[offset] : 0; }

int16_t CBootConfig::I16(size_t offset) const {
  int16_t v = 0;
  if (Has(offset, 2)) std::memcpy(&v, bytes_.data() + offset, 2);
  return v;
}

uint32_t CBootConfig::U32(size_t offset) const {
  uint32_t v = 0;
  if (offset + 4 <= kMaxSize) std::memcpy(&v, bytes_.data() + offset, 4);
  // Offset 0 bypasses Has, because Has asks Size, which reads the first word through this method
  // and would recurse without end.
  return offset == 0 || Has(offset, 4) ? v : 0;
}

std::string CBootConfig::Text(size_t offset, size_t width) const {
  if (!Has(offset, width)) return std::string();
  const char* field = reinterpret_cast<const char*>(bytes_.data() + offset);
  return Cp1252ToUtf8(std::string_view(field, strnlen(field, width)));
}

void CBootConfig::SetU8(size_t offset, uint8_t value) {
  if (Has(offset, 1)) bytes_[offset] = value;
}

void CBootConfig::SetI16(size_t offset, int16_t value) {
  if (Has(offset, 2)) std::memcpy(bytes_.data() + offset, &value, 2);
}

void CBootConfig::SetU32(size_t offset, uint32_t value) {
  if (Has(offset, 4)) std::memcpy(bytes_.data() + offset, &value, 4);
}

void CBootConfig::SetText(size_t offset, size_t width, const std::string& utf8) {
  if (!Has(offset, width)) return;
  const std::string bytes = Utf8ToCp1252(utf8);
  // The cut is made after the conversion: Windows-1252 has one byte per character, so it cannot
  // split one, and accented letters count once rather than by their UTF-8 length.
  const size_t n = std::min(bytes.size(), width);
  std::memcpy(bytes_.data() + offset, bytes.data(), n);
  std::memset(bytes_.data() + offset + n, 0, width - n);
}

namespace {

// Code 3 is index 1 and code 1 is index 0. An unknown code reads as index 0 and is therefore
// written back as 1.
int32_t HandshakeIndex(uint8_t code) { return code == 3 ? 1 : 0; }
uint8_t HandshakeCode(int32_t index) { return index == 1 ? 3 : 1; }
// Codes 1, 2 and 3 become indexes 0, 2 and 1; the page's order differs from the record's, so
// subtracting 1 would swap even and odd.
int32_t ParityIndex(uint8_t code) { return code == 3 ? 1 : code == 2 ? 2 : 0; }
uint8_t ParityCode(int32_t index) { return index == 1 ? 3 : index == 2 ? 2 : 1; }

}  // namespace

InstrConfigValues ValuesFromRecord(const CBootConfig& r, bool fbl) {
  using namespace boot;
  InstrConfigValues v;
  v.lengthUnit = r.I16(kLengthUnit);
  v.startScreen = r.U8(kStartScreen);
  v.bootConfig = r.U8(kBootConfig);
  v.fileFormat = r.U8(kFileFormat);
  v.reducedStartScreens = fbl ? 1 : 0;
  v.operatorName = r.Text(kOperator, kOperatorWidth);
  for (size_t i = 0; i < v.checks.size(); ++i) v.checks[i] = r.U8(kSettingsChecks[i].offset);
  for (size_t i = 0; i < kTraceTexts; ++i) {
    v.labels[i] = r.Text(kLabels + i * kLabelWidth, kLabelWidth);
    v.comments[i] = r.Text(kComments + i * kCommentWidth, kCommentWidth);
  }
  v.backlightOff = static_cast<int32_t>(r.U32(kBacklightOff));
  v.powerOff = static_cast<int32_t>(r.U32(kPowerOff));
  v.lighting = r.U8(kLighting);
  v.serial1Baud = std::to_string(r.U32(kSerial1Baud));
  // The 1,376-byte record ends before this field, so the text is then "0".
  v.serial2Baud = std::to_string(r.U32(kSerial2Baud));
  v.colourMode = r.U8(kColourMode);
  v.tone = r.U8(kTone);
  v.contrast = r.U8(kContrast);
  v.serial1Handshake = HandshakeIndex(r.U8(kSerial1Handshake));
  v.serial2Handshake = HandshakeIndex(r.U8(kSerial2Handshake));
  v.serial1Parity = ParityIndex(r.U8(kSerial1Parity));
  v.serial2Parity = ParityIndex(r.U8(kSerial2Parity));
  v.printer = static_cast<int32_t>(r.U32(kPrinter));
  v.restricted = fbl ? 1 : 0;
  const uint32_t word = r.U32(kPrintContents);
  for (size_t i = 0; i < v.sections.size(); ++i) v.sections[i] = (word >> kPrintSections[i].bit) & 1u;
  return v;
}

void ValuesToRecord(const InstrConfigValues& v, CBootConfig& r) {
  using namespace boot;
  r.SetI16(kLengthUnit, static_cast<int16_t>(v.lengthUnit));
  r.SetU8(kStartScreen, static_cast<uint8_t>(v.startScreen));
  r.SetU8(kBootConfig, static_cast<uint8_t>(v.bootConfig));
  r.SetU8(kFileFormat, static_cast<uint8_t>(v.fileFormat));
  r.SetText(kOperator, kOperatorWidth, v.operatorName);
  // Any nonzero check is stored as 1, while reading passes the byte through unchanged.
  for (size_t i = 0; i < v.checks.size(); ++i) r.SetU8(kSettingsChecks[i].offset, v.checks[i] ? 1 : 0);
  for (size_t i = 0; i < kTraceTexts; ++i) {
    r.SetText(kLabels + i * kLabelWidth, kLabelWidth, v.labels[i]);
    r.SetText(kComments + i * kCommentWidth, kCommentWidth, v.comments[i]);
  }
  r.SetU32(kBacklightOff, static_cast<uint32_t>(v.backlightOff));
  r.SetU32(kPowerOff, static_cast<uint32_t>(v.powerOff));
  r.SetU8(kLighting, static_cast<uint8_t>(v.lighting));
  // atol gives 0 for a text that does not begin with a number.
  r.SetU32(kSerial1Baud, static_cast<uint32_t>(std::atol(v.serial1Baud.c_str())));
  r.SetU32(kSerial2Baud, static_cast<uint32_t>(std::atol(v.serial2Baud.c_str())));
  r.SetU8(kColourMode, v.colourMode ? 1 : 0);
  r.SetU8(kTone, v.tone ? 1 : 0);
  r.SetU8(kContrast, static_cast<uint8_t>(v.contrast));
  r.SetU8(kSerial1Handshake, HandshakeCode(v.serial1Handshake));
  r.SetU8(kSerial2Handshake, HandshakeCode(v.serial2Handshake));
  // Only the larger records carry a port 1 parity of the user's choice.
  r.SetU8(kSerial1Parity, r.Size() == 1376 ? 1 : ParityCode(v.serial1Parity));
  r.SetU8(kSerial2Parity, ParityCode(v.serial2Parity));
  r.SetU32(kPrinter, static_cast<uint32_t>(v.printer));
  // Rebuilt from zero, so only bits listed in kPrintSections can be set afterwards.
  uint32_t word = 0;
  for (size_t i = 0; i < v.sections.size(); ++i)
    if (v.sections[i]) word |= 1u << kPrintSections[i].bit;
  r.SetU32(kPrintContents, word);
  r.SetU8(kSerial1StopBits, 1);
  r.SetU8(kSerial1DataBits, 8);
  r.SetU8(kCleared72, 0);
}

}  // namespace kalviro
