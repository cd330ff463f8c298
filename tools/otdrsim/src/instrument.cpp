/*
 * Plays the instrument side of a remote-control dialogue, turning one framed command into one
 * reply and a change of state. handle() deals with the silent period, keyboard mode and
 * application selection, then sends headers ending in '?' to query() and the others to command().
 * Both work on the same settings map, error queue, storage, settings block and current trace name,
 * so what a command stores a later query reports. Failures seldom show in the reply itself: they
 * are queued and read back with SYST:ERR?. Time comes in as the now argument, and no method here
 * waits.
 */
#include "instrument.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "ondrix.h"

namespace otdrsim {
namespace {

std::string upper(std::string s) {
  // toupper() is undefined for negative values, hence the cast for bytes above 0x7F.
  for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The text inside the first pair of double quotes; false when there is none.
bool quoted(const std::string& s, std::string* out) {
  // An empty pair of quotes succeeds with an empty string, which MMEM:LOAD:FILE? depends on. There
  // is no escape for a quote inside the text.
  size_t a = s.find('"');
  if (a == std::string::npos) return false;
  size_t b = s.find('"', a + 1);
  if (b == std::string::npos) return false;
  *out = s.substr(a + 1, b - a - 1);
  return true;
}

// Empty items are kept: "a,,b" gives three items and an empty string gives one empty item. The
// result therefore has at least one element, and callers check the count for themselves.
std::vector<std::string> splitList(const std::string& s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t p = s.find(sep, start);
    out.push_back(trim(s.substr(start, p == std::string::npos ? std::string::npos : p - start)));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return out;
}

// Accepts a whole decimal number and nothing after it, so "12x" is refused. A number too large for
// long comes back as the limit strtol() returns, so range checks belong to the caller.
bool toLong(const std::string& s, long* out) {
  std::string t = trim(s);
  if (t.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(t.c_str(), &end, 10);
  if (end == t.c_str() || *end != '\0') return false;
  *out = v;
  return true;
}

// A length with an optional unit (mm, cm, m, km, ft, kft, mi; default metres) in mm.
bool lengthToMm(const std::string& s, long long* out) {
  // Upper case makes units independent of case, so M is metres and MM millimetres however they are
  // typed. "20 km" gives 20 * 1e6 = 20000000 and "1.5kft" gives 457200. A negative length passes
  // here and is refused by the caller.
  std::string t = upper(trim(s));
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  if (end == t.c_str()) return false;
  std::string unit = trim(std::string(end));
  double f;
  if (unit.empty() || unit == "M") f = 1000.0;
  else if (unit == "MM") f = 1.0;
  else if (unit == "CM") f = 10.0;
  else if (unit == "KM") f = 1e6;
  else if (unit == "FT") f = 304.8;
  else if (unit == "KFT") f = 304800.0;
  else if (unit == "MI") f = 1609344.0;
  else return false;
  *out = std::llround(v * f);
  return true;
}

// The comparison is exact, so callers pass the word through upper() first.
bool oneOf(const std::string& v, std::initializer_list<const char*> allowed) {
  for (const char* a : allowed)
    if (v == a) return true;
  return false;
}

const char* const kApplications = "1 - MF,2 - OTDR,3 - PM";

// Settings that are stored and answered as they are; the query is the header with '?'.
const char* const kPlainSettings[] = {
    "DISP:BRIG", "DISP:ENAB", "DISP:GRAP:COL", "DISP:GRAP:LTYP", "DISP:X:PDIV", "DISP:Y:PDIV",
    "HCOPY:DEST", "HCOPY:ITEM:STAT", "HCOPY:ITEM:TEXT:STAT", "HCOPY:ITEM:TRACE:STAT",
    "HCOPY:ITEM:TRACE:GRAT:STAT", "HCOPY:PAGE:SIZE", "PROG:EXPL:STAT", "SENS:DET:AUTO",
    "SENS:AVER:COUN:AUTO", "SENS:DET:BAND", "SENS:DET:SAMP:DIST", "SYST:COMM:SER:BITS",
    "SYST:COMM:SER:PARITY:CHECK", "SYST:COMM:GPIB:ADDR"};

// Settings with a fixed set of words.
struct WordSetting {
  // An initializer_list does not own its words; they last here because the table is static.
  const char* header;
  std::initializer_list<const char*> words;
};
const WordSetting kWordSettings[] = {
    {"DISP:X:SCALE", {"FULLT", "ARO"}},
    {"SENS:DET", {"AVER", "REAL", "CONT", "RETL", "CW"}},
    {"SENS:DET:OPT", {"NONE", "RES", "DYN", "LIN"}},
    {"RANGE:LUN", {"M", "FT", "MI"}},
    {"SYST:COMM:SER:PACE", {"NONE", "XONX", "HARD"}},
    {"SYST:COMM:SER:PARITY", {"NONE", "ODD", "EVEN"}},
    {"SYST:COMM:SER:SBITS", {"ONE", "ONEH", "TWO"}},
};

}  // namespace

// Case does not matter. "unknown" is a valid kind of its own, while an unrecognised name returns
// false and leaves *out unchanged.
bool parseKind(const std::string& name, Kind* out) {
  std::string n = upper(name);
  if (n == "HANDHELD") *out = Kind::Handheld;
  else if (n == "BENCH") *out = Kind::Bench;
  else if (n == "FBL") *out = Kind::Fbl;
  else if (n == "MAINFRAME") *out = Kind::Mainframe;
  else if (n == "UNKNOWN") *out = Kind::Unknown;
  else return false;
  return true;
}

std::string defaultIdentity(Kind kind) {
  switch (kind) {
    case Kind::Handheld: return "DL R7210 OTDR,SN 100234,SW_Rev.:2.80";
    case Kind::Bench: return "DL 6390 OTDR Bench,SN 200117,SW_Rev.:3.05";
    case Kind::Fbl: return "Orvanta R7220 FBL,SN 300055,SW_Rev.:1.40";
    case Kind::Mainframe: return "DL NRD5000 Netrondel, Mainframe,SN 400001,SW_Rev.:3.20";
    case Kind::Unknown: return "ACME Power Meter 5,SN 1,SW_Rev.:1.00";
  }
  return {};
}

// A ramp that can be computed again from the index, so a reader can check each sample it gets. It
// starts at 1000 and rises by 7, wrapping at 16 bits: index 9219 gives 65533 and index 9220 gives
// 4.
uint16_t simulatedSample(int i) { return static_cast<uint16_t>((1000 + 7 * static_cast<long>(i)) & 0xFFFF); }

// The parameter has been moved from once config_ is built, so the other members read config_. That
// needs config_ to be declared before them in the class.
Instrument::Instrument(Config config)
    : config_(std::move(config)), storage_(config_.storageRoot, config_.devices), serialBaud_(config_.connectBaud) {
  identity_ = config_.idn.empty() ? defaultIdentity(config_.kind) : config_.idn;
  resetSettings();
  // The settings block is separate from values_: resetSettings() does not touch it, and setting
  // commands do not change its bytes.
  settingsBlob_ = "[Settings]\r\nWavelength=1550\r\nPulse=100\r\n";
}

// Replaces the whole map, so recorded keys and the last hardcopy command go as well. The error
// queue, storage, current trace and serial rate are kept. Values are held as text in the form the
// queries answer or convert: lengths in mm, pulse width in ns.
void Instrument::resetSettings() {
  values_ = {
      {"DISP:BRIG", "50"}, {"DISP:ENAB", "1"}, {"DISP:GRAP:COL", "2"}, {"DISP:GRAP:LTYP", "0"},
      {"DISP:X:PDIV", "1000"}, {"DISP:Y:PDIV", "5"}, {"DISP:X:SCALE", "FULLT"},
      {"HCOPY:DEST", "LPT1"}, {"HCOPY:ITEM:STAT", "1"}, {"HCOPY:ITEM:TEXT:STAT", "1"},
      {"HCOPY:ITEM:TRACE:STAT", "1"}, {"HCOPY:ITEM:TRACE:GRAT:STAT", "0"}, {"HCOPY:PAGE:SIZE", "A4"},
      {"PROG:EXPL:STAT", "0"}, {"NUMB:REFL", "500"}, {"NUMB:NONR", "100"}, {"NUMB:END", "3000"},
      {"SENS:DET:AUTO", "1"}, {"SENS:AVER:COUN", "30"}, {"SENS:AVER:COUN:AUTO", "0"},
      {"SENS:DET:BAND", "3"}, {"SENS:DET", "AVER"}, {"SENS:DET:OPT", "RES"},
      {"SENS:FIB:REFR", "1.46800"}, {"SENS:FIB:SCAT", "52.00"}, {"SENS:FIB:TYPE", "MONO"},
      {"SENS:DET:SAMP:DIST", "25"}, {"WAV", "1550"}, {"WAV:AVA", "1310,1550"}, {"PULS:WIDT", "100"},
      {"RANGE:LUN", "M"}, {"RANGE:SPAN", "20000000"}, {"RANGE:START", "0"},
      {"SYST:COMM:SER:BITS", "8"}, {"SYST:COMM:SER:PACE", "HARD"},
      {"SYST:COMM:SER:PARITY:CHECK", "0"}, {"SYST:COMM:SER:PARITY", "NONE"},
      {"SYST:COMM:SER:SBITS", "ONE"}, {"SYST:COMM:GPIB:ADDR", "12"}, {"SYST:DATE", "2024,5,17"},
      {"SYST:TIME", "10,20,30"}, {"HCOPY:LAST", ""}, {"KEYS", ""}};
  for (int m = 0; m < 3; ++m) {
    values_["MARK" + std::to_string(m) + ":STAT"] = "0";
    values_["MARK" + std::to_string(m) + ":POIN"] = "0.0000";
  }
  for (int l = 1; l <= 5; ++l) values_["DISP:TEXT:DATA" + std::to_string(l)] = "";
}

// Looks up without inserting, which operator[] would do, so const methods such as traceFile() can
// use it.
std::string Instrument::value(const std::string& key) const {
  auto it = values_.find(key);
  return it == values_.end() ? std::string() : it->second;
}

void Instrument::pushError(int number, const std::string& text) {
  // When 32 errors are waiting, a new one is dropped and the oldest are kept.
  if (errors_.size() < 32) errors_.emplace_back(number, text);
}

Reply Instrument::answer(const std::string& text) const {
  Reply r;
  r.bytes = text + "<END>\n";
  return r;
}

// Builds a definite-length block: #, the number of length digits, the length, then the data. For
// 1234 bytes the header is "#41234" and blockHeader is 6; for no data it is "#10". blockHeader and
// blockData let the caller find the data inside bytes without parsing it again.
Reply Instrument::block(const std::string& data, bool fileTrailer) const {
  std::string len = std::to_string(data.size());
  Reply r;
  r.bytes = "#" + std::to_string(len.size()) + len;
  r.blockHeader = r.bytes.size();
  r.blockData = data.size();
  r.isBlock = true;
  r.bytes += data;
  r.bytes += fileTrailer ? "\n<END>\n" : "<END>\n";
  return r;
}

// Only a mainframe divides its headers between applications. The match is by prefix, so "WAV" also
// covers "WAV:AVA?". A header in neither list, such as SYST:ERR? or MMEM:LOAD:FILE?, works in any
// application.
bool Instrument::allowedHere(const Session& s, const std::string& h) const {
  if (config_.kind != Kind::Mainframe) return true;
  static const char* const otdrOnly[] = {"ABOR", "CALC:", "SENS:", "INIT", "MARK", "PROG:", "PULS:",
                                         "RANGE:", "TRAC:", "WAV", "HCOPY:", "MMEM:LOAD:STAT",
                                         "MMEM:LOAD:TRAC", "MMEM:NAME", "MMEM:STOR:", "SYST:SET"};
  static const char* const mfOnly[] = {"DISP:BRIG", "DISP:ENAB", "KEYB", "MMEM:CAT", "MMEM:CDIR",
                                       "MMEM:DEL", "MMEM:FREE", "MMEM:MDIR", "MMEM:MSIS", "SYST:COMM:"};
  for (const char* p : otdrOnly)
    if (startsWith(h, p)) return s.app == kOtdrApp;
  for (const char* p : mfOnly)
    if (startsWith(h, p)) return s.app == kMfApp;
  return true;
}

std::string Instrument::eventTable() const {
  // The table ends with a line feed, so the <END> that answer() adds stands on a line of its own.
  return "1 R POS 0.0000 REFL -45.20 LOSS 0.50 ATT 0.000 CUM 0.000\n"
         "1 L POS 1.2000\n"
         "\tManhole 7\n"
         "2 N POS 2.5000 REFL 0.00 LOSS 0.12 ATT 0.350 CUM 1.300\n"
         "\tSplice tray 3\n"
         "3 E POS 5.0000 REFL -14.00 LOSS 0.00 ATT 0.340 CUM 2.100\n";
}

// Samples go out low byte first. Start 10, count 3, step 2 picks indexes 10, 12 and 14, with
// values 1070, 1084 and 1098, sent as 2E 04 3C 04 4A 04.
std::string Instrument::traceBytes(int start, int count, int step) const {
  std::string out;
  if (step < 1) step = 1;
  for (int k = 0; k < count; ++k) {
    int i = start + k * step;
    // Asking past the end gives a shorter result, not an error; the block header then states the
    // real size.
    if (i < 0 || i >= config_.points) break;
    uint16_t v = simulatedSample(i);
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  }
  return out;
}

// Builds a trace file through the library, which saves to a path, so the bytes take a detour over
// a temporary file. An empty result means that a step failed, and callers test for that.
std::string Instrument::traceFile() const {
  std::vector<uint16_t> samples;
  for (int i = 0; i < config_.points; ++i) samples.push_back(simulatedSample(i));
  int16_t error = 0;
  OTDRHANDLE h = OTDRInitLib(&error);
  if (!h) return {};
  OtdrParameters p{};
  p.StopValue = static_cast<int32_t>(std::clamp<long long>(std::atoll(value("RANGE:SPAN").c_str()), 1, 400000000));
  // The library structure takes scaled integers: "1.46800" becomes 146800 and, below, "52.00"
  // becomes 52000. Rounding matters because the product may land just under the whole number.
  p.RefrIndex = static_cast<int32_t>(std::lround(std::atof(value("SENS:FIB:REFR").c_str()) * 100000.0));
  p.ScatterCoeff = static_cast<int32_t>(std::lround(std::atof(value("SENS:FIB:SCAT").c_str()) * 1000.0));
  p.PulseWidth = static_cast<uint16_t>(std::atoi(value("PULS:WIDT").c_str()));
  p.WaveLength = static_cast<uint16_t>(std::atoi(value("WAV").c_str()));
  p.AutoMeas = 1;
  p.Optimization = 2;
  static int serial = 0;
  // The process id keeps simulators running side by side apart, and the counter separates the
  // files of one process.
  const auto path = std::filesystem::temp_directory_path() /
                    ("otdrsim-" + std::to_string(::getpid()) + "-" + std::to_string(++serial) + ".sor");
  std::string data;
  if (OTDRSetTrace(h, samples.data(), static_cast<uint32_t>(samples.size())) == 0 && OTDRSetParameters(h, &p) == 0 &&
      OTDRSaveTrace(h, path.c_str()) == 0) {
    std::ifstream in(path, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  OTDRFreeLib(h);
  std::error_code ec;
  // Removal is tried after a failed save too, and the error_code keeps a missing file from
  // throwing.
  std::filesystem::remove(path, ec);
  return data;
}

Reply Instrument::handle(Session& s, const Command& c, int64_t now) {
  Reply none;
  // Input that arrives in this period is lost: it is neither queued for later nor reported as an
  // error.
  if (now < silentUntil_) return none;  // reclaiming storage: deaf
  const std::string& text = c.text;
  // In keyboard mode lines are recorded, not run. A line containing Ctrl-Z, or one that is just #,
  // ends the mode and is not recorded itself.
  if (s.keyboard) {
    if (text.find('\x1a') != std::string::npos || text == "#") s.keyboard = false;
    else if (!text.empty()) values_["KEYS"] += text + "\n";
    return none;
  }
  if (text.empty()) return none;

  std::string line = text;
  const bool mainframe = config_.kind == Kind::Mainframe;
  // Only the header is put in upper case; the arguments keep their case for file names and texts.
  // Without a space, find() returns npos and the whole line is the header.
  std::string head = upper(line.substr(0, line.find(' ')));

  if (mainframe) {
    // APPL<n> selects an application; APPL<n>:<command> selects it for that command.
    if (startsWith(head, "APPL") && head.size() > 4 && std::isdigit(static_cast<unsigned char>(head[4]))) {
      // "APPL1:SENS:DET?" gives the number "1" and leaves "SENS:DET?" as the line to run.
      size_t colon = line.find(':');
      std::string number = line.substr(4, colon == std::string::npos ? std::string::npos : colon - 4);
      long n;
      if (!toLong(number, &n) || n < 0 || n > 9) {
        pushError(-113, "Undefined header");
        return none;
      }
      // Stored in the session, so the choice still holds for later commands, also after the
      // prefixed form.
      s.app = static_cast<int>(n);
      if (colon == std::string::npos) return none;
      line = trim(line.substr(colon + 1));
      if (line.empty()) return none;
      head = upper(line.substr(0, line.find(' ')));
    }
    // Handled before the check for a holding interface, so a client can sign off and ask for APPL?
    // while the mainframe is held.
    if (head == "BYE") {
      Reply r;
      r.close = true;
      s.app = kMfApp;
      return r;
    }
    if (head == "APPL?") {
      if (!config_.held.empty()) return answer("ERR_NRD_" + upper(config_.held) + "_ACTIVE");
      return answer(kApplications);
    }
    // No error is queued here, so a held mainframe simply stays quiet.
    if (!config_.held.empty() && head != "*IDN?") return none;  // another interface holds it
  }

  std::string args = line.find(' ') == std::string::npos ? std::string() : trim(line.substr(line.find(' ') + 1));
  // The check comes before the split into query and command, so both follow the same application
  // rules.
  if (!allowedHere(s, head)) {
    pushError(-113, "Undefined header");
    return none;
  }
  if (!head.empty() && head.back() == '?') return query(s, head, args, now);
  // command() returns false only for a header it does not take; a bad parameter has already queued
  // its own error and returns true.
  if (!command(s, head, args, c, now)) pushError(-113, "Undefined header");
  return none;
}

// Answers one header that ends in '?'. Matching runs from top to bottom, and a header that nothing
// takes falls to the last lines, which queue -113 and send no reply.
Reply Instrument::query(Session& s, const std::string& h, const std::string& args, int64_t now) {
  const std::string base = h.substr(0, h.size() - 1);
  char buf[128];
  if (h == "*IDN?") return answer(identity_);
  if (h == "*OPC?") return answer(measuring(now) ? "0" : "1");
  if (h == "*OPT?") return answer("BASE");
  if (h == "SYST:VERS?") return answer("1999.0");
  if (h == "SYST:ERR?") {
    if (errors_.empty()) return answer("0,\"No error\"");
    // Each query removes one entry, oldest first, so a client repeats it until the answer is 0.
    auto e = errors_.front();
    errors_.pop_front();
    return answer(std::to_string(e.first) + ",\"" + e.second + "\"");
  }
  // Must come before the loop over plain settings, which would otherwise answer the address for
  // other kinds too.
  if (h == "SYST:COMM:GPIB:ADDR?" && config_.kind != Kind::Bench) {
    pushError(-113, "Undefined header");
    return {};
  }
  for (const char* p : kPlainSettings)
    if (base == p) return answer(values_[base]);
  for (const auto& w : kWordSettings)
    if (base == w.header) return answer(values_[base]);
  if (base == "SYST:DATE" || base == "SYST:TIME" || base == "WAV" || base == "WAV:AVA" ||
      base == "SENS:FIB:TYPE" || base == "SENS:FIB:REFR" || base == "SENS:FIB:SCAT")
    return answer(values_[base]);
  if (h == "DISP:TEXT:DATA?") {
    long line;
    if (!toLong(args, &line) || line < 1 || line > 5) {
      pushError(-222, "Data out of range");
      return {};
    }
    return answer("\"" + values_["DISP:TEXT:DATA" + std::to_string(line)] + "\"");
  }
  if (h == "SENS:AVER:COUN?") return answer(values_["SENS:AVER:COUN"]);
  if (h == "PROG:EXPL:NUMB?") {
    std::string which = upper(args);
    if (!oneOf(which, {"REFL", "NONR", "END"})) {
      pushError(-224, "Illegal parameter value");
      return {};
    }
    return answer(values_["NUMB:" + which]);
  }
  if (h == "CALC:MATH:EXPR:NAME?") {
    std::string which = upper(args);
    if (which == "LOSS") return answer("2100");
    if (which == "LSA") return answer("2050");
    return answer("340");
  }
  if (h == "CALC:MATH:EXPR:SPL?") return answer("0.12 0.34 0.56 0.78 0.90");
  if (h == "CALC:MATH:EXPR:REFL?") return answer("-45.20 -44.80 -46.00 -45.50");
  if (h == "PULS:WIDT?") {
    long ns = std::atol(values_["PULS:WIDT"].c_str());
    // Whole microseconds are shown as such: 1000 gives "1US" and 20000 gives "20US", while 1500
    // stays "1500NS".
    if (ns >= 1000 && ns % 1000 == 0) std::snprintf(buf, sizeof buf, "%ldUS", ns / 1000);
    else std::snprintf(buf, sizeof buf, "%ldNS", ns);
    return answer(buf);
  }
  // The two limits repeat the range 3 to 20000 ns that the PULS:WIDT command accepts; change them
  // together.
  if (h == "PULS:WIDT:ULIM?") return answer("20US");
  if (h == "PULS:WIDT:LLIM?") return answer("3NS");
  if (h == "RANGE:SPAN?" || h == "RANGE:START?") {
    // Stored in mm and converted to the unit chosen with RANGE:LUN. The default span of 20000000
    // reads "20.0000km", or "65.6168kft" with FT.
    double mm = std::atof(values_[base].c_str());
    const std::string& lun = values_["RANGE:LUN"];
    if (lun == "FT") std::snprintf(buf, sizeof buf, "%.4fkft", mm / 304800.0);
    else if (lun == "MI") std::snprintf(buf, sizeof buf, "%.4fmi", mm / 1609344.0);
    else std::snprintf(buf, sizeof buf, "%.4fkm", mm / 1e6);
    return answer(buf);
  }
  // The length check leaves base at least 5 characters long, so substr(5) cannot throw. A marker
  // without a stored value, such as MARK7, falls through to the undefined header at the end.
  if (startsWith(h, "MARK") && h.size() > 5 && (base.substr(5) == ":STAT" || base.substr(5) == ":POIN")) {
    std::string key = base;
    if (values_.count(key)) return answer(values_[key]);
  }
  if (h == "SYST:COMM:SER:BAUD?") return answer(std::to_string(serialBaud_));
  if (h == "MMEM:CAT?") return block(storage_.catalogue(), false);
  if (h == "MMEM:CDIR?") return answer("\"" + storage_.currentDir() + "\"");
  if (h == "MMEM:MSIS?") return answer(storage_.device());
  if (h == "MMEM:NAME?") return answer("\"" + currentTrace_ + "\"");
  if (h == "MMEM:FREE?") {
    const uint64_t total = 8000000;
    uint64_t used = storage_.usedBytes();
    // Compared before subtracting because the values are unsigned: with more used than the total,
    // the difference would wrap to a huge number.
    uint64_t free = used >= total ? 0 : total - used;
    std::snprintf(buf, sizeof buf, " %llu, %llu", static_cast<unsigned long long>(free),
                  static_cast<unsigned long long>(total));
    return answer(buf);
  }
  if (h == "MMEM:LOAD:FILE?") {
    std::string name, data;
    // An empty name asks for the current trace: its stored file, else the measurement.
    if (quoted(args, &name) && name.empty()) {
      if (!storage_.readFile(currentTrace_, &data)) data = traceFile();
      if (data.empty()) {
        pushError(-250, "Mass storage error");
        // The empty block follows the queued error so that a client waiting for a block still gets
        // a complete one, "#10" and the trailer.
        return block("", true);
      }
      return block(data, true);
    }
    if (!quoted(args, &name) || !storage_.readFile(name, &data)) {
      pushError(-256, "File name not found");
      return block("", true);
    }
    return block(data, true);
  }
  if (h == "SYST:SET?") return block(settingsBlob_, true);
  if (h == "TRAC:POIN?") return answer(std::to_string(config_.points));
  if (h == "TRAC:CAT?") return answer("\"" + currentTrace_ + "\"");
  if (h == "TRAC:DATA?") return block(traceBytes(0, config_.points, 1), false);
  if (h == "TRAC:DATA:LINE?") {
    auto parts = splitList(args, ',');
    long start = 0, count = 0, step = 1;
    // The size test comes first because the || chain stops there, before parts that do not exist
    // are read.
    if (parts.size() < 3 || !toLong(parts[0], &start) || !toLong(parts[1], &count) || !toLong(parts[2], &step) ||
        start < 0 || count < 0 || step < 1) {
      pushError(-224, "Illegal parameter value");
      return {};
    }
    // The count is capped at 1000000 while still a long, so it fits the int that traceBytes()
    // takes.
    return block(traceBytes(static_cast<int>(start), static_cast<int>(std::min(count, 1000000L)),
                            static_cast<int>(step)), false);
  }
  if (h == "TRAC:DATA:TABL?") return answer(eventTable());
  pushError(-113, "Undefined header");
  return {};
}

// Carries out one header without '?'. The result tells whether the header was taken, not whether
// it worked: false makes handle() queue -113. A branch that queues its own error must therefore
// return true, or the client would read two errors for one command.
bool Instrument::command(Session& s, const std::string& h, const std::string& args, const Command& c, int64_t now) {
  // Queues the error and returns true, so a branch can report and leave in one statement.
  auto bad = [this](int n, const char* t) {
    pushError(n, t);
    return true;
  };
  if (h == "*CLS") {
    errors_.clear();
    return true;
  }
  if (h == "*RST") {
    resetSettings();
    // A reset also ends a running measurement.
    measureEnd_ = 0;
    return true;
  }
  if (h == "*SAV" || h == "*RCL") {
    long reg;
    if (!toLong(args, &reg) || reg < 0 || reg > 9) return bad(-222, "Data out of range");
    // Register 3 is "SET3.SET" on a handheld and "3.SET" on the other kinds. The file holds the
    // settings block, not values_.
    std::string file = (config_.kind == Kind::Handheld ? "SET" : "") + std::to_string(reg) + ".SET";
    if (h == "*SAV") {
      if (!storage_.writeFile(file, settingsBlob_)) return bad(-250, "Mass storage error");
    } else if (!storage_.readFile(file, &settingsBlob_)) {
      return bad(-256, "File name not found");
    }
    return true;
  }
  if (h == "KEYB") {
    s.keyboard = true;
    return true;
  }
  if (h == "SYST:COMM:GPIB:ADDR" && config_.kind != Kind::Bench) return false;
  for (const char* p : kPlainSettings) {
    if (h == p) {
      // A plain setting takes whatever text follows, but an empty one is refused so that the query
      // keeps something to answer.
      if (args.empty()) return bad(-109, "Missing parameter");
      values_[h] = args;
      return true;
    }
  }
  for (const auto& w : kWordSettings) {
    if (h == w.header) {
      std::string v = upper(args);
      bool ok = false;
      for (const char* word : w.words) ok = ok || v == word;
      if (!ok) return bad(-224, "Illegal parameter value");
      values_[h] = v;
      return true;
    }
  }
  if (h == "DISP:TEXT:DATA") {
    long line;
    std::string t;
    size_t sp = args.find(' ');
    if (sp == std::string::npos || !toLong(args.substr(0, sp), &line) || line < 1 || line > 5 ||
        !quoted(args, &t))
      return bad(-224, "Illegal parameter value");
    values_["DISP:TEXT:DATA" + std::to_string(line)] = t;
    return true;
  }
  if (h == "SENS:AVER:COUN") {
    long n;
    if (!toLong(args, &n) || n < 0) return bad(-224, "Illegal parameter value");
    values_[h] = std::to_string(n);
    return true;
  }
  if (h == "PROG:EXPL:NUMB") {
    auto parts = splitList(args, ',');
    long v;
    std::string which = parts.empty() ? "" : upper(parts[0]);
    if (parts.size() != 2 || !oneOf(which, {"REFL", "NONR", "END"}) || !toLong(parts[1], &v) || v < 0)
      return bad(-224, "Illegal parameter value");
    // "REFL,500" is stored under NUMB:REFL, the key that PROG:EXPL:NUMB? looks up.
    values_["NUMB:" + which] = std::to_string(v);
    return true;
  }
  if (h == "PROG:EXPL:EXEC") {
    std::string what;
    if (!quoted(args, &what)) return bad(-224, "Illegal parameter value");
    what = upper(what);
    if (what == "SCAN") {
      values_["PROG:EXPL:STAT"] = "1";
      return true;
    }
    // Goes further than *RST, as the serial rate returns to connectBaud too. Stored files, the
    // settings block and queued errors survive it.
    if (what == "REBOOT") {
      resetSettings();
      measureEnd_ = 0;
      serialBaud_ = config_.connectBaud;
      return true;
    }
    return bad(-224, "Illegal parameter value");
  }
  if (h == "SENS:FIB:REFR" || h == "SENS:FIB:SCAT") {
    char* end = nullptr;
    double v = std::strtod(args.c_str(), &end);
    std::string unit = upper(trim(end ? std::string(end) : std::string()));
    // strtod() leaves end at the start when it finds no number. A refractive index takes no unit,
    // while the scatter value may carry dB.
    if (end == args.c_str() || (h == "SENS:FIB:REFR" && !unit.empty()) ||
        (h == "SENS:FIB:SCAT" && !unit.empty() && unit != "DB"))
      return bad(-224, "Illegal parameter value");
    char buf[64];
    // Stored with fixed decimals, so "1.468" reads back as "1.46800" and "52 dB" as "52.00".
    std::snprintf(buf, sizeof buf, h == "SENS:FIB:REFR" ? "%.5f" : "%.2f", v);
    values_[h] = buf;
    return true;
  }
  if (h == "PULS:WIDT") {
    long ns;
    if (!toLong(args, &ns) || ns < 3 || ns > 20000) return bad(-222, "Data out of range");
    values_[h] = std::to_string(ns);
    return true;
  }
  if (h == "WAV") {
    long nm;
    if (!toLong(args, &nm)) return bad(-224, "Illegal parameter value");
    bool ok = false;
    // The number is turned back into text before comparing, so "01310" matches the listed 1310.
    // The list itself comes from WAV:AVA, the value its query reports.
    for (const auto& w : splitList(values_["WAV:AVA"], ',')) ok = ok || w == std::to_string(nm);
    if (!ok) return bad(-222, "Data out of range");
    values_[h] = std::to_string(nm);
    return true;
  }
  if (h == "RANGE:SPAN" || h == "RANGE:START") {
    long long mm = 0;
    if (!lengthToMm(args, &mm) || mm < 0) return bad(-224, "Illegal parameter value");
    // Kept in mm whatever unit was sent, so a later change of RANGE:LUN affects only how the query
    // shows it.
    values_[h] = std::to_string(mm);
    return true;
  }
  if (startsWith(h, "MARK") && h.size() > 5 && std::isdigit(static_cast<unsigned char>(h[4]))) {
    std::string m = h.substr(4, 1);
    std::string rest = h.substr(5);
    // One digit against one digit, so comparing text orders them as numbers.
    if (m > "2") return bad(-222, "Data out of range");
    if (rest == ":AOFF") {
      values_["MARK" + m + ":STAT"] = "0";
      return true;
    }
    if ((rest == ":STAT" || rest == ":POIN") && !args.empty()) {
      values_[h] = args;
      return true;
    }
    return false;
  }
  if (h == "SYST:COMM:SER:BAUD") {
    long baud;
    if (!toLong(args, &baud) || !oneOf(std::to_string(baud), {"1200", "2400", "4800", "9600", "19200",
                                                              "38400", "57600", "115200"}))
      return bad(-222, "Data out of range");
    // Held outside values_, which is why *RST leaves the rate alone.
    serialBaud_ = static_cast<int32_t>(baud);
    return true;
  }
  if (h == "SYST:DATE" || h == "SYST:TIME") {
    auto parts = splitList(args, ',');
    long a, b, d;
    if (parts.size() != 3 || !toLong(parts[0], &a) || !toLong(parts[1], &b) || !toLong(parts[2], &d))
      return bad(-224, "Illegal parameter value");
    // The same three numbers are year, month, day for the date and hour, minute, second for the
    // time.
    bool ok = h == "SYST:DATE" ? (a >= 1980 && a <= 2099 && b >= 1 && b <= 12 && d >= 1 && d <= 31)
                               : (a >= 0 && a <= 23 && b >= 0 && b <= 59 && d >= 0 && d <= 59);
    if (!ok) return bad(-222, "Data out of range");
    // Written back from the numbers, so "2024,05,17" is stored as "2024,5,17", the form of the
    // default.
    values_[h] = std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(d);
    return true;
  }
  if (h == "SYST:SET") {
    // The data comes from the block that Framer kept apart from the line; without one there is
    // nothing to store.
    if (!c.hasBlock) return bad(-160, "Block data error");
    settingsBlob_ = c.block;
    return true;
  }
  if (h == "HCOPY:ITEM:ALL" || h == "HCOPY:" || h == "HCOPY:ITEM:TEXT" || h == "HCOPY:ITEM:TRACE" ||
      h == "HCOPY:ABORT") {
    // Nothing is printed; only the last hardcopy header is remembered.
    values_["HCOPY:LAST"] = h;
    return true;
  }
  if (h == "INIT") {
    // Only the end time is noted, and the call returns at once. A client follows the measurement
    // with *OPC?.
    measureEnd_ = now + config_.measureMs;
    return true;
  }
  if (h == "ABOR") {
    measureEnd_ = 0;
    return true;
  }
  if (h == "MMEM:MSIS") {
    if (!storage_.selectDevice(args)) return bad(-224, "Illegal parameter value");  // not fitted
    return true;
  }
  if (h == "MMEM:FREE") {
    // Starts the silent period that handle() checks first, so this is the last command taken until
    // reclaimMs has passed.
    silentUntil_ = now + config_.reclaimMs;
    return true;
  }
  std::string name;
  if (h == "MMEM:CDIR" || h == "MMEM:DEL" || h == "MMEM:MDIR" || h == "MMEM:LOAD:STAT" ||
      h == "MMEM:LOAD:TRAC" || h == "MMEM:STOR:STAT" || h == "MMEM:STOR:TRAC" || h == "MMEM:NAME" ||
      h == "MMEM:SAVE:FILE") {
    // These headers share the quoted file name, so it is checked once before they part ways.
    if (!quoted(args, &name)) return bad(-257, "File name error");
    bool ok = true;
    if (h == "MMEM:CDIR") ok = storage_.changeDir(name);
    else if (h == "MMEM:DEL") ok = storage_.remove(name);
    else if (h == "MMEM:MDIR") ok = storage_.makeDir(name);
    else if (h == "MMEM:LOAD:STAT") ok = storage_.readFile(name, &settingsBlob_);
    else if (h == "MMEM:LOAD:TRAC") {
      // Only the name is kept. The bytes are read when MMEM:LOAD:FILE? asks for them with an empty
      // name, and a trace that does not exist leaves the current one in place.
      ok = storage_.exists(name);
      if (ok) currentTrace_ = name;
    } else if (h == "MMEM:STOR:STAT") ok = storage_.writeFile(name, settingsBlob_);
    else if (h == "MMEM:STOR:TRAC") {
      std::string file = traceFile();
      // An empty result from traceFile() means that building it failed, so no empty file is
      // written.
      ok = !file.empty() && storage_.writeFile(name, file);
    }
    else if (h == "MMEM:NAME") currentTrace_ = name;
    else if (h == "MMEM:SAVE:FILE") {
      if (!c.hasBlock) return bad(-160, "Block data error");
      ok = storage_.writeFile(name, c.block);
    }
    // Whichever step failed, writing included, the client sees the same -256.
    if (!ok) return bad(-256, "File name not found");
    return true;
  }
  return false;
}

}  // namespace otdrsim
