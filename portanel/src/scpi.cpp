// The SCPI command exports.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "guard.h"
#include "parse.h"

using namespace portanel;

namespace {

// runText adds 3 for CR, LF and the zero, which leaves 29 characters for the command itself.
constexpr size_t kTextCommandBuffer = 32;  // a command with a text argument, zero included
constexpr size_t kFileCommandBuffer = 512;
// Longest instrument file name OTDRCOMSendOTDRFile accepts, counted after its quotes are stripped.
constexpr size_t kMaxSendName = 31;

// The attribute lets the compiler check the arguments against the format string, as it does for
// printf.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...) {
  char buf[512];
  va_list ap;
  va_start(ap, fmt);
  int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
  va_end(ap);
  // vsnprintf returns the length the full text would have had, so anything above 511 is brought
  // down to what the buffer really holds; an encoding error gives an empty string.
  return std::string(buf, n < 0 ? 0 : (static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1));
}

// Names with a quote, CR or LF would end the command early or start another one.
bool safeText(const char* s) { return std::strpbrk(s, "\"\r\n") == nullptr; }

// Sends one command with its line end. The answer is then read through answerText and
// answerLength, so a caller has to take what it needs before running the next command.
int16_t run(Comdev& d, const std::string& command) { return executeCommand(d, command + "\r\n", kModeAuto, 0); }

// A command built around a text argument must fit its buffer whole.
int16_t runText(Comdev& d, const std::string& command, const char* text, size_t buffer = kTextCommandBuffer) {
  // Only the caller's text is tested, because the finished command may rightly contain quotes of
  // its own.
  if (!safeText(text)) return OTDRCOM_ERR_INVALID_COMMAND;
  // The 3 stands for CR, LF and the terminating zero. A command that is too long is refused as a
  // whole, because a cut one could name a different file or value.
  if (command.size() + 3 > buffer) return OTDRCOM_ERR_INVALID_COMMAND;
  return run(d, command);
}

// Past the end this yields a zero, which matches none of the letters callers compare with, so
// short answers need no length test of their own.
char answerAt(size_t i) { return i < answerLength() ? answerText()[i] : '\0'; }

// *out is written only on success. atoi gives 0 for an answer that does not start with a number.
int16_t askNumber(Comdev& d, const std::string& command, int32_t* out) {
  if (!out) return OTDRCOM_ERR_PORT_NAME;
  int16_t st = run(d, command);
  if (st == 0) *out = std::atoi(answerText());
  return st;
}

// A failed command leaves out untouched. An answer that does not fit is stored cut and terminated,
// and copyOut reports OTDRCOM_ERR_BUFFER_TOO_SMALL.
int16_t askText(Comdev& d, const std::string& command, char* out, uint32_t capacity) {
  if (!out || capacity == 0) return OTDRCOM_ERR_PORT_NAME;
  int16_t st = run(d, command);
  if (st != 0) return st;
  return copyOut(out, capacity, answerText(), answerLength());
}

// The answer's first character picks a value; anything else is an incomplete answer.
int16_t askLetter(Comdev& d, const std::string& command, int32_t* out, size_t index, const char* letters,
                  const int32_t* values) {
  if (!out) return OTDRCOM_ERR_PORT_NAME;
  int16_t st = run(d, command);
  if (st != 0) return st;
  // index chooses which character of the answer decides, for answers whose telling letter is not
  // the first.
  const char c = answerAt(index);
  // letters and values run in parallel, so values needs an entry for each letter.
  for (size_t i = 0; letters[i]; ++i)
    if (c == letters[i]) {
      *out = values[i];
      return 0;
    }
  return OTDRCOM_ERR_INCOMPLETE;
}

// Turns the answer of the last command into nanoseconds. "10US" loses its two unit characters and
// becomes 10 * 1000 = 10000, while "100NS" stays 100. With real set, "2.5US" gives 2500; without
// it the fraction is dropped and the result is 2000.
int16_t pulseAnswer(bool real, int32_t* ns) {
  std::string a(answerText(), answerLength());
  const bool micro = a.find("US") != std::string::npos;
  // An answer shorter than the two unit characters leaves no number and ends up as 0.
  std::string number = a.size() >= 2 ? a.substr(0, a.size() - 2) : std::string();
  double v = real ? std::atof(number.c_str()) : std::atoi(number.c_str());
  *ns = clampToInt32(cutWhole(v * (micro ? 1000.0 : 1.0)));
  return 0;
}

int16_t askPulse(Comdev& d, const std::string& command, bool real, int32_t* ns) {
  if (!ns) return OTDRCOM_ERR_PORT_NAME;
  int16_t st = run(d, command);
  return st != 0 ? st : pulseAnswer(real, ns);
}

// count is the room in out and needed the least number of values for a full answer; they are
// independent. With count 3 and needed 5, an answer of five numbers stores the first three and
// succeeds, while one of four stores three and returns OTDRCOM_ERR_INCOMPLETE.
int16_t askReals(Comdev& d, const std::string& command, double* out, uint32_t count, size_t needed) {
  if (!out) return OTDRCOM_ERR_PORT_NAME;
  int16_t st = run(d, command);
  if (st != 0) return st;
  std::string a(answerText(), answerLength());
  size_t pieces = 0, p = 0;
  while (p < a.size()) {
    while (p < a.size() && a[p] == ' ') ++p;
    size_t q = p;
    while (q < a.size() && a[q] != ' ') ++q;
    // Trailing blanks leave q equal to p, so they do not count as a piece.
    if (q > p) {
      if (pieces < count) out[pieces] = std::atof(a.substr(p, q - p).c_str());
      ++pieces;
    }
    p = q;
  }
  return pieces < needed ? OTDRCOM_ERR_INCOMPLETE : 0;
}

// The three outputs are set to -99 before the command runs, so after a failure a caller can tell
// which parts were not read. "12,30" stores 12 and 30, leaves the third at -99 and returns
// OTDRCOM_ERR_INCOMPLETE.
int16_t askTriple(Comdev& d, const std::string& command, int32_t* a, int32_t* b, int32_t* c) {
  if (!a || !b || !c) return OTDRCOM_ERR_PORT_NAME;
  *a = *b = *c = -99;
  int16_t st = run(d, command);
  if (st != 0) return st;
  int32_t* outs[3] = {a, b, c};
  const char* p = answerText();
  for (int i = 0; i < 3; ++i) {
    char* end = nullptr;
    long v = std::strtol(p, &end, 10);
    // strtol leaves end at the start when it finds no digits, which separates a missing number
    // from a real 0.
    if (end == p) return OTDRCOM_ERR_INCOMPLETE;
    *outs[i] = static_cast<int32_t>(v);
    p = end;
    // Blanks are allowed before a comma here and after it by strtol. Nothing is demanded after the
    // third number, so trailing text is ignored.
    if (i < 2) {
      while (*p == ' ') ++p;
      if (*p != ',') return OTDRCOM_ERR_INCOMPLETE;
      ++p;
    }
  }
  return 0;
}

// One leading and one trailing double quote go.
std::string strip(std::string_view t, char first, char last) {
  // Each end is tested on its own, so a mark on one side only is removed as well. The second empty
  // test covers text that consisted of a single mark.
  if (!t.empty() && t.front() == first) t.remove_prefix(1);
  if (!t.empty() && t.back() == last) t.remove_suffix(1);
  return std::string(t);
}
// A null pointer is read as an empty name.
std::string stripQuotes(const char* s) { return strip(s ? s : "", '"', '"'); }

// Runs f on a port opened for it when it was closed; a failure leaves the port as it is.
template <class F>
int16_t onOpenPort(Comdev& d, F&& f) {
  PortRecord& r = *d.record;
  bool opened = false;
  if (!r.open) {
    int16_t st = openIOPort(d);
    if (st != 0) {
      // openIOPort can report a line that is down while leaving the port marked open, so that
      // half-finished open is undone here.
      if (r.open) closeIOPort(d);
      return st;
    }
    opened = true;
  }
  int16_t st = f();
  // Only a port opened by this call is closed again; one the client had open stays open.
  if (st == 0 && opened) st = closeIOPort(d);
  return st;
}

// type indexes the table, so type 2 with 500 sends "PROG:EXPL:NUMB END, 500". A type outside 0 to
// 2 sends nothing and returns the handle's last status.
int16_t setScanThreshold(Comdev& d, int32_t type, uint32_t value) {
  static const char* const kTypes[] = {"REFL", "NONR", "END"};
  if (type < 0 || type > 2) return d.lastStatus;
  return run(d, format("PROG:EXPL:NUMB %s, %lu", kTypes[type], static_cast<unsigned long>(value)));
}

int16_t getScanThreshold(Comdev& d, int32_t type, int32_t* out) {
  static const char* const kTypes[] = {"REFL", "NONR", "END"};
  if (!out) return OTDRCOM_ERR_PORT_NAME;
  // An unknown type is answered with 0 and the last status, without a command.
  if (type < 0 || type > 2) {
    *out = 0;
    return d.lastStatus;
  }
  int16_t st = run(d, format("PROG:EXPL:NUMB? %s", kTypes[type]));
  if (st == 0) *out = static_cast<int32_t>(std::atol(answerText()));
  return st;
}

// Decodes the words OTDRCOMSetMeasurementMode sends: AVER 0, REAL 1, CONT 2, RETL 3, CW 4. Only as
// many characters are compared as are needed to tell them apart.
int16_t getMeasurementMode(Comdev& d, int32_t* out) {
  if (!out) return OTDRCOM_ERR_PORT_NAME;
  int16_t st = run(d, "SENS:DET?");
  if (st != 0) return st;
  switch (answerAt(0)) {
    case 'A': *out = 0; return 0;
    case 'C':
      // CONT and CW share their first letter, so the second decides.
      if (answerAt(1) == 'O') { *out = 2; return 0; }
      if (answerAt(1) == 'W') { *out = 4; return 0; }
      return OTDRCOM_ERR_INCOMPLETE;
    case 'R':
      // REAL and RETL differ only from the third letter. With any other third letter *out keeps
      // its value and the status is still 0, so a caller should set it beforehand.
      if (answerAt(2) == 'A') *out = 1;
      else if (answerAt(2) == 'T') *out = 3;
      return 0;
    default: return OTDRCOM_ERR_INCOMPLETE;
  }
}

// Maps NONE, RES, DYN and LIN to 1 to 4, the numbering OTDRCOMSetOptimizationMode uses.
int16_t getOptimizationMode(Comdev& d, int32_t* out) {
  static const int32_t v[] = {1, 2, 3, 4};
  return askLetter(d, "SENS:DET:OPT?", out, 0, "NRDL", v);
}

// fmt must hold exactly one %s, which takes the text. The text is checked before it is built into
// a command, and runText then applies the length limit.
int16_t setTextSetting(Comdev& d, const char* fmt, const char* text) {
  if (!safeText(text)) return OTDRCOM_ERR_INVALID_COMMAND;
  return runText(d, format(fmt, text), text);
}

// first is the number of the first word: with first 1, value 3 picks index 2, which is DYN in the
// optimization list. A value outside the list sends *RST, the standard reset command, in place of
// the setting.
int16_t selectWord(Comdev& d, const char* header, int32_t value, int32_t first, std::initializer_list<const char*> words) {
  int32_t i = value - first;
  if (i < 0 || i >= static_cast<int32_t>(words.size())) return executeCommand(d, "*RST\r\n", kModeAuto, 0);
  return run(d, format("%s %s", header, words.begin()[i]));
}

int16_t getCurrentStorageDevice(Comdev& d, char* out, uint32_t capacity) {
  return askText(d, "MMEM:MSIS?", out, capacity);
}

int16_t setCurrentStorageDevice(Comdev& d, const char* device) {
  if (!safeText(device)) return OTDRCOM_ERR_INVALID_COMMAND;
  std::string command = format("MMEM:MSIS %s", device);
  // The length is tested before anything is sent, so a refused name does not cost the instrument
  // its status through the *CLS below.
  if (command.size() + 3 > kTextCommandBuffer) return OTDRCOM_ERR_INVALID_COMMAND;
  int16_t st = run(d, "*CLS");
  if (st != 0) return st;
  char current[256];
  st = getCurrentStorageDevice(d, current, sizeof current);
  if (st != 0) return st;
  // Trailing blanks or line ends in the answer would make the comparison fail and the device be
  // selected again.
  std::string now(current);
  while (!now.empty() && std::isspace(static_cast<unsigned char>(now.back()))) now.pop_back();
  // The comparison ignores case, and a device that is already current is not selected a second
  // time.
  if (strcasecmp(now.c_str(), device) == 0) return 0;
  return run(d, command);
}

// The number is preset to -1 and the text to empty, so a failed query does not leave old values
// behind. The text receives the whole answer with its number: for -113,"Undefined header" the
// number is -113 and the text starts with "-113".
int16_t getLatestSystemError(Comdev& d, int32_t* number, char* text, uint32_t capacity) {
  if (!number || !text || capacity == 0) return OTDRCOM_ERR_PORT_NAME;
  *number = -1;
  text[0] = '\0';
  int16_t st = run(d, "SYST:ERR?");
  if (st != 0) return st;
  *number = std::atoi(answerText());
  return copyOut(text, capacity, answerText(), answerLength());
}

// Besides returning the count, this refreshes the figures kept in the handle.
// OTDRCOMRecommendedTraceDataArraySize and OTDRCOMGetTraceData take arraySize from there right
// after calling it.
int16_t getNumberOfPoints(Comdev& d, int32_t* out) {
  if (!out) return OTDRCOM_ERR_PORT_NAME;
  int16_t st = executeCommand(d, "TRAC:POIN?\r\n", kModeSilence, 0);
  if (st != 0) return st;
  int32_t n = std::atoi(answerText());
  *out = n;
  d.points = n;
  // Two bytes per point plus 20: 16000 points give 32020. The product is formed in 64 bits and
  // then clamped, so a huge count cannot overflow.
  d.arraySize = clampToInt32(2 * static_cast<int64_t>(n) + 20);
  d.pointsKnown = 1;
  return 0;
}

}  // namespace

extern "C" {

// ---- Display and hard copy ------------------------------------------------------------

OTDRCOM_API OtdrStatus OTDRCOMGetBrightness(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) { return askNumber(d, "DISP:BRIG?", out); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetBrightness(OTDRCOMHANDLE h, int32_t v) {
  return withHandle(h, [&](Comdev& d) { return run(d, format("DISP:BRIG %d", v)); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetDisplayEnable(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) { return askNumber(d, "DISP:ENAB?", out); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetDisplayEnable(OTDRCOMHANDLE h, int32_t v) {
  return withHandle(h, [&](Comdev& d) { return run(d, format("DISP:ENAB %i", v)); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetTraceColour(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) { return askNumber(d, "DISP:GRAP:COL?", out); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetTraceColour(OTDRCOMHANDLE h, int32_t v) {
  return withHandle(h, [&](Comdev& d) { return run(d, format("DISP:GRAP:COL %d", v)); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetTraceLinestyle(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) { return askNumber(d, "DISP:GRAP:LTYP?", out); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetTraceLinestyle(OTDRCOMHANDLE h, int32_t v) {
  return withHandle(h, [&](Comdev& d) { return run(d, format("DISP:GRAP:LTYP %i", v)); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetCommentString(OTDRCOMHANDLE h, int16_t line, char* out, uint32_t capacity) {
  return withHandle(h, [&](Comdev& d) { return askText(d, format("DISP:TEXT:DATA? %d", line), out, capacity); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetCommentString(OTDRCOMHANDLE h, int16_t line, const char* text) {
  return withText(h, text, [&](Comdev& d) {
    // The header, a one-digit line number, the blanks and both quotes take 19 of the 29
    // characters, which leaves 10 for the text.
    return runText(d, format("DISP:TEXT:DATA %d \"%s\"", line, text), text);
  });
}
OTDRCOM_API OtdrStatus OTDRCOMGetXScale(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) -> int16_t {
    if (!out) return OTDRCOM_ERR_PORT_NAME;
    int16_t st = run(d, "DISP:X:SCALE?");
    // An answer starting with 'A' reads as 0 and any other as 3. The setter treats each non-zero
    // flag as full trace, so a value read here can be passed back unchanged.
    if (st == 0) *out = answerAt(0) == 'A' ? 0 : 3;
    return st;
  });
}
OTDRCOM_API OtdrStatus OTDRCOMSetXScale(OTDRCOMHANDLE h, int32_t flag) {
  return withHandle(h, [&](Comdev& d) { return run(d, flag ? "DISP:X:SCALE FULLT" : "DISP:X:SCALE ARO"); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetXPdiv(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) { return askNumber(d, "DISP:X:PDIV?", out); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetXPdiv(OTDRCOMHANDLE h, int32_t v) {
  return withHandle(h, [&](Comdev& d) { return run(d, format("DISP:X:PDIV %d", v)); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetYPdiv(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) { return askNumber(d, "DISP:Y:PDIV?", out); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetYPdiv(OTDRCOMHANDLE h, int32_t v) {
  return withHandle(h, [&](Comdev& d) { return run(d, format("DISP:Y:PDIV %d", v)); });
}
OTDRCOM_API OtdrStatus OTDRCOMPrintAll(OTDRCOMHANDLE h) {
  return withHandle(h, [&](Comdev& d) { return run(d, "HCOPY:ITEM:ALL"); });
}
OTDRCOM_API OtdrStatus OTDRCOMPrintAllSelected(OTDRCOMHANDLE h) {
  return withHandle(h, [&](Comdev& d) { return executeCommand(d, "HCOPY:\r\n", kModeAuto, 0); });
}
OTDRCOM_API OtdrStatus OTDRCOMPrintSelectedText(OTDRCOMHANDLE h) {
  return withHandle(h, [&](Comdev& d) { return run(d, "HCOPY:ITEM:TEXT"); });
}
OTDRCOM_API OtdrStatus OTDRCOMPrintSelectedTrace(OTDRCOMHANDLE h) {
  return withHandle(h, [&](Comdev& d) { return run(d, "HCOPY:ITEM:TRACE"); });
}
OTDRCOM_API OtdrStatus OTDRCOMAbortPrinting(OTDRCOMHANDLE h) {
  return withHandle(h, [&](Comdev& d) { return run(d, "HCOPY:ABORT"); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetCurrentPrinterName(OTDRCOMHANDLE h, char* out, uint32_t capacity) {
  return withHandle(h, [&](Comdev& d) { return askText(d, "HCOPY:DEST?", out, capacity); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetCurrentPrinterName(OTDRCOMHANDLE h, const char* name) {
  // The name goes out without quotes. "HCOPY:DEST " takes 11 characters, so up to 18 fit.
  return withText(h, name, [&](Comdev& d) { return setTextSetting(d, "HCOPY:DEST %s", name); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetParameterWindowPrintStatus(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) { return askNumber(d, "HCOPY:ITEM:STAT?", out); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetTextWindowPrintStatus(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) { return askNumber(d, "HCOPY:ITEM:TEXT:STAT?", out); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetTraceWindowPrintStatus(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) { return askNumber(d, "HCOPY:ITEM:TRACE:STAT?", out); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetTraceGraticulePrintStatus(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) { return askNumber(d, "HCOPY:ITEM:TRACE:GRAT:STAT?", out); });
}
// items is a bit mask, and each set bit sends one command in table order: 5 switches the trace
// window (1) and then the text window (4). Bits outside the table are ignored, so a mask without a
// known bit returns 0 and sends nothing.
OTDRCOM_API OtdrStatus OTDRCOMSetPrintStatus(OTDRCOMHANDLE h, uint32_t items, int32_t value) {
  return withHandle(h, [&](Comdev& d) -> int16_t {
    static const struct {
      uint32_t bit;
      const char* header;
    } kItems[] = {{1, "HCOPY:ITEM:TRACE:STAT"}, {2, "HCOPY:ITEM:TRACE:GRAT:STAT"}, {4, "HCOPY:ITEM:TEXT:STAT"},
                  {8, "HCOPY:ITEM:STAT"}};
    int16_t st = 0;
    for (const auto& item : kItems) {
      if (!(items & item.bit)) continue;
      st = run(d, format("%s %i", item.header, value));
      // The first failure ends the loop; settings already sent stay in effect.
      if (st != 0) break;
    }
    return st;
  });
}
OTDRCOM_API OtdrStatus OTDRCOMGetCurrentPrintPaperSize(OTDRCOMHANDLE h, char* out, uint32_t capacity) {
  return withHandle(h, [&](Comdev& d) { return askText(d, "HCOPY:PAGE:SIZE?", out, capacity); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetCurrentPrintPaperSize(OTDRCOMHANDLE h, const char* size) {
  return withText(h, size, [&](Comdev& d) { return setTextSetting(d, "HCOPY:PAGE:SIZE %s", size); });
}

// ---- Mass memory and files ---------------------------------------------------------------

OTDRCOM_API OtdrStatus OTDRCOMGetCurrentDirectoryList(OTDRCOMHANDLE h, char* out, uint32_t capacity) {
  return withHandle(h, [&](Comdev& d) -> int16_t {
    if (!out || capacity == 0) return OTDRCOM_ERR_PORT_NAME;
    // The listing is fetched in kModeBlock, as file and trace data are, and not in the kModeAuto
    // of the short answers.
    int16_t st = executeCommand(d, "MMEM:CAT?\r\n", kModeBlock, 0);
    if (st != 0) return st;
    return copyOut(out, capacity, answerText(), answerLength());
  });
}
OTDRCOM_API OtdrStatus OTDRCOMGetCurrentDirectory(OTDRCOMHANDLE h, char* out, uint32_t capacity) {
  return withHandle(h, [&](Comdev& d) -> int16_t {
    if (!out || capacity == 0) return OTDRCOM_ERR_PORT_NAME;
    int16_t st = executeCommand(d, "MMEM:CDIR?\r\n", kModeAuto, 0);
    if (st != 0) return st;
    std::string dir = strip(std::string_view(answerText(), answerLength()), '"', '"');
    // An empty directory name is reported as "/", so the caller gets a usable path.
    return dir.empty() ? copyOut(out, capacity, "/", 1) : copyOut(out, capacity, dir);
  });
}
OTDRCOM_API OtdrStatus OTDRCOMSetCurrentDirectory(OTDRCOMHANDLE h, const char* folder) {
  return withText(h, folder, [&](Comdev& d) {
    // One pair of square brackets is dropped, so "[DATA]" is sent as "DATA" in quotes. The text
    // check and the length limit apply to the stripped name.
    std::string f = strip(folder, '[', ']');
    return runText(d, format("MMEM:CDIR \"%s\"", f.c_str()), f.c_str());
  });
}

// Defines one export for each command that takes a file name in quotes. A null name is answered
// with OTDRCOM_ERR_PORT_NAME before anything is built.
#define OTDRCOM_NAME_COMMAND(exportName, header)                                                     \
  OTDRCOM_API OtdrStatus exportName(OTDRCOMHANDLE h, const char* name) {                            \
    return withHandle(h, [&](Comdev& d) -> int16_t {                                                \
      if (!name) return OTDRCOM_ERR_PORT_NAME;                                                      \
      return runText(d, format("%s \"%s\"", header, name), name);                                   \
    });                                                                                             \
  }
// The header shares the 29 characters with the name: "MMEM:DEL" leaves 18 for it, the longer
// "MMEM:LOAD:STAT" only 12.
OTDRCOM_NAME_COMMAND(OTDRCOMDeleteFile, "MMEM:DEL")
OTDRCOM_NAME_COMMAND(OTDRCOMLoadSettingsFile, "MMEM:LOAD:STAT")
OTDRCOM_NAME_COMMAND(OTDRCOMLoadTraceFile, "MMEM:LOAD:TRAC")
OTDRCOM_NAME_COMMAND(OTDRCOMSaveCurrentSettings, "MMEM:STOR:STAT")
OTDRCOM_NAME_COMMAND(OTDRCOMSaveCurrentTrace, "MMEM:STOR:TRAC")
OTDRCOM_NAME_COMMAND(OTDRCOMRenameCurrentTrace, "MMEM:NAME")
#undef OTDRCOM_NAME_COMMAND

OTDRCOM_API OtdrStatus OTDRCOMGetCurrentTraceName(OTDRCOMHANDLE h, char* out, uint32_t capacity) {
  return withHandle(h, [&](Comdev& d) { return askText(d, "MMEM:NAME?", out, capacity); });
}

// The transfer is complete before the local file is opened, so a failed transfer does not empty a
// file that already exists at localPath.
OTDRCOM_API OtdrStatus OTDRCOMGetOTDRFile(OTDRCOMHANDLE h, const char* instrumentName, const char* localPath) {
  return withHandle(h, [&](Comdev& d) -> int16_t {
    if (!instrumentName || !localPath || !*localPath) return OTDRCOM_ERR_FILE_OPEN;
    std::string name = stripQuotes(instrumentName);
    if (!safeText(name.c_str())) return OTDRCOM_ERR_INVALID_COMMAND;
    std::string command = format("MMEM:LOAD:FILE? \"%s\"\r\n", name.c_str());
    if (command.size() + 1 > kFileCommandBuffer) return OTDRCOM_ERR_INVALID_COMMAND;
    char* answer = Library::get().answer();
    // n goes in as the room in the answer buffer and comes back as the number of bytes received,
    // which is what gets written.
    uint32_t n = kAnswerBufferSize;
    int16_t st = exchange(d, command.data(), command.size(), answer, &n, kModeBlock, true);
    if (st != 0) return st;
    // Binary mode keeps the bytes as the instrument sent them.
    FILE* f = std::fopen(localPath, "wb");
    if (!f) return OTDRCOM_ERR_FILE_OPEN;
    size_t w = std::fwrite(answer, 1, n, f);
    // A short write still closes the file before returning; the partial file stays on disk.
    if (w != n) {
      std::fclose(f);
      return OTDRCOM_ERR_FILE_WRITE;
    }
    // Buffered data may reach the disk only at fclose, so its result decides whether the file was
    // saved.
    return std::fclose(f) == 0 ? 0 : OTDRCOM_ERR_FILE_CLOSE;
  });
}

// Reads the whole file, packs it into one message, sends that and then asks the instrument for its
// error state. The local checks come before the port is touched, so a bad file or name causes no
// traffic.
OTDRCOM_API OtdrStatus OTDRCOMSendOTDRFile(OTDRCOMHANDLE h, const char* localPath, const char* instrumentName) {
  return withHandle(h, [&](Comdev& d) -> int16_t {
    if (!instrumentName || !localPath || !*localPath) return OTDRCOM_ERR_FILE_OPEN;
    std::vector<char> file, message;
    // Both buffers have the full answer size; running out of memory becomes a status code here.
    try {
      file.resize(kAnswerBufferSize);
      message.reserve(kAnswerBufferSize);
    } catch (const std::bad_alloc&) {
      return OTDRCOM_ERR_OUT_OF_MEMORY;
    }
    FILE* f = std::fopen(localPath, "rb");
    if (!f) return OTDRCOM_ERR_FILE_OPEN;
    size_t size = std::fread(file.data(), 1, file.size(), f);
    // The stream's error flag is read before fclose, after which the stream may no longer be used.
    // The errors are reported only after the close, so the file is not left open.
    const bool readError = std::ferror(f) != 0;
    // A completely filled buffer cannot be told from a file that is larger still, so it is
    // refused.
    const bool tooLarge = size >= file.size();
    if (std::fclose(f) != 0) return OTDRCOM_ERR_FILE_CLOSE;
    if (tooLarge) return OTDRCOM_ERR_BUFFER_TOO_SMALL;
    if (readError) return OTDRCOM_ERR_FILE_READ;

    std::string name = stripQuotes(instrumentName);
    if (name.size() > kMaxSendName || !safeText(name.c_str())) return OTDRCOM_ERR_INVALID_COMMAND;
    std::string length = std::to_string(size);
    // Builds the header of a definite-length block: '#', the number of digits in the length, then
    // the length. A file of 1234 bytes gives "#41234" and an empty one "#10". The instrument thus
    // knows where the data ends, whatever bytes it contains.
    std::string header = format("MMEM:SAVE:FILE \"%s\",#%1d%s", name.c_str(), static_cast<int>(length.size()), length.c_str());
    // The 2 is for the closing CR and LF.
    if (header.size() + size + 2 > kAnswerBufferSize) return OTDRCOM_ERR_BUFFER_TOO_SMALL;
    // The message is put together byte by byte because file data may contain zeros and is far
    // longer than format can hold.
    message.assign(header.begin(), header.end());
    message.insert(message.end(), file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
    message.push_back('\r');
    message.push_back('\n');

    PortRecord& r = *d.record;
    bool opened = false;
    // The port is opened before the transfer and stays open for the error query that follows, so
    // both use the same connection.
    if (!r.open) {
      int16_t st = openIOPort(d);
      if (st != 0) {
        if (r.open) closeIOPort(d);
        return st;
      }
      opened = true;
    }
    int16_t st = sendRoutine(d, message.data(), message.size());
    if (st != 0) return st;
    // sendRoutine only reports whether the bytes went out; this query tells whether the instrument
    // accepted the file.
    st = run(d, "SYST:ERR?");
    if (st != 0) return st;
    int error = std::atoi(answerText());
    // The instrument's own error number becomes the return status, clamped to 16 bits. On this
    // path, as after a failed send or query, a port opened here stays open.
    if (error != 0) return clampToInt16(error);
    if (opened) return closeIOPort(d);
    return 0;
  });
}

OTDRCOM_API OtdrStatus OTDRCOMGetCurrentStorageDevice(OTDRCOMHANDLE h, char* out, uint32_t capacity) {
  return withHandle(h, [&](Comdev& d) { return getCurrentStorageDevice(d, out, capacity); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetCurrentStorageDevice(OTDRCOMHANDLE h, const char* device) {
  return withText(h, device, [&](Comdev& d) { return setCurrentStorageDevice(d, device); });
}

// ---- Measurement, analysis and sense ------------------------------------------------------

OTDRCOM_API OtdrStatus OTDRCOMResetOTDR(OTDRCOMHANDLE h) {
  return withHandle(h, [&](Comdev& d) {
    int16_t st = executeCommand(d, "PROG:EXPL:EXEC \"REBOOT\"\r\n", kModeAuto, 0);
    // The connect settings are put back in force whether or not the command succeeded, and
    // openIOPort uses them at the next open.
    d.record->inForce = d.record->connect;
    return st;
  });
}
OTDRCOM_API OtdrStatus OTDRCOMStartMeasurement(OTDRCOMHANDLE h) {
  return withHandle(h, [&](Comdev& d) { return executeCommand(d, "INIT\r\n", kModeAuto, 0); });
}
OTDRCOM_API OtdrStatus OTDRCOMStopMeasurement(OTDRCOMHANDLE h) {
  return withHandle(h, [&](Comdev& d) { return executeCommand(d, "ABOR\r\n", kModeAuto, 0); });
}
OTDRCOM_API OtdrStatus OTDRCOMIsMeasurementInProgress(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) -> int16_t {
    if (!out) return OTDRCOM_ERR_PORT_NAME;
    int16_t st = executeCommand(d, "*OPC?\r\n", kModeAuto, 0);
    // *OPC? asks whether the operation is complete, so the answer is inverted: 0 means still
    // measuring and gives 1.
    if (st == 0) *out = std::atoi(answerText()) == 0 ? 1 : 0;
    return st;
  });
}
OTDRCOM_API OtdrStatus OTDRCOMScanCurrentTrace(OTDRCOMHANDLE h) {
  return withHandle(h, [&](Comdev& d) { return executeCommand(d, "PROG:EXPL:EXEC \"SCAN\"\r\n", kModeAuto, 0); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetTaskStatus(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) { return askNumber(d, "PROG:EXPL:STAT?", out); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetTaskStatus(OTDRCOMHANDLE h, int32_t v) {
  return withHandle(h, [&](Comdev& d) { return run(d, format("PROG:EXPL:STAT %d", v)); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetScanThreshold(OTDRCOMHANDLE h, int32_t type, int32_t* out) {
  return withHandle(h, [&](Comdev& d) { return getScanThreshold(d, type, out); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetScanThreshold(OTDRCOMHANDLE h, int32_t type, uint32_t value) {
  return withHandle(h, [&](Comdev& d) { return setScanThreshold(d, type, value); });
}
OTDRCOM_API OtdrStatus OTDRCOMCalculateAttenuation(OTDRCOMHANDLE h, int32_t type, int32_t* out) {
  return withHandle(h, [&](Comdev& d) {
    // Any type other than 0 and 1 asks for the attenuation.
    const char* what = type == 0 ? "LOSS" : type == 1 ? "LSA" : "ATT";
    return askNumber(d, format("CALC:MATH:EXPR:NAME? %s", what), out);
  });
}
OTDRCOM_API OtdrStatus OTDRCOMCalculateSpliceLoss(OTDRCOMHANDLE h, double* out, uint32_t count) {
  // Fewer than five values count as an incomplete answer, even when count asks for less.
  return withHandle(h, [&](Comdev& d) { return askReals(d, "CALC:MATH:EXPR:SPL?", out, count, 5); });
}
OTDRCOM_API OtdrStatus OTDRCOMCalculateReflectance(OTDRCOMHANDLE h, double* out, uint32_t count) {
  return withHandle(h, [&](Comdev& d) { return askReals(d, "CALC:MATH:EXPR:REFL?", out, count, 4); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetAveragingMode(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) {
    int16_t st = askNumber(d, "SENS:DET:AUTO?", out);
    // The instrument counts from 0 and the interface from 1, so an answer of 0 is returned as 1.
    // The setter subtracts the 1 again. A null out does not get this far, as askNumber fails on
    // it.
    if (st == 0) *out += 1;
    return st;
  });
}
OTDRCOM_API OtdrStatus OTDRCOMSetAveragingMode(OTDRCOMHANDLE h, int32_t mode) {
  return withHandle(h, [&](Comdev& d) { return run(d, format("SENS:DET:AUTO %d", mode - 1)); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetAveragingTime(OTDRCOMHANDLE h, uint16_t index, int32_t* out) {
  return withHandle(h, [&](Comdev& d) { return askNumber(d, format("SENS:AVER:COUN? %u", index), out); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetAveragingTime(OTDRCOMHANDLE h, uint32_t value) {
  return withHandle(h, [&](Comdev& d) { return run(d, format("SENS:AVER:COUN %u", value)); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetAveragingAutoMode(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) {
    int16_t st = askNumber(d, "SENS:AVER:COUN:AUTO?", out);
    // 2 - x maps 1 to 1 and 0 to 2. The formula is its own inverse, so the setter uses it too.
    if (st == 0) *out = 2 - *out;
    return st;
  });
}
OTDRCOM_API OtdrStatus OTDRCOMSetAveragingAutoMode(OTDRCOMHANDLE h, int32_t mode) {
  return withHandle(h, [&](Comdev& d) { return run(d, format("SENS:AVER:COUN:AUTO %d", 2 - mode)); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetBandwidth(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) { return askNumber(d, "SENS:DET:BAND?", out); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetMeasurementMode(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) { return getMeasurementMode(d, out); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetMeasurementMode(OTDRCOMHANDLE h, int32_t mode) {
  return withHandle(h, [&](Comdev& d) {
    // The position in the list is the mode number, and getMeasurementMode decodes the same
    // numbering; a change to one needs the same change in the other.
    return selectWord(d, "SENS:DET", mode, 0, {"AVER", "REAL", "CONT", "RETL", "CW"});
  });
}
OTDRCOM_API OtdrStatus OTDRCOMGetOptimizationMode(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) { return getOptimizationMode(d, out); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetOptimizationMode(OTDRCOMHANDLE h, int32_t mode) {
  return withHandle(h, [&](Comdev& d) { return selectWord(d, "SENS:DET:OPT", mode, 1, {"NONE", "RES", "DYN", "LIN"}); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetRefractiveIndex(OTDRCOMHANDLE h, double* out) {
  return withHandle(h, [&](Comdev& d) -> int16_t {
    if (!out) return OTDRCOM_ERR_PORT_NAME;
    int16_t st = run(d, "SENS:FIB:REFR?");
    if (st == 0) *out = std::atof(answerText());
    return st;
  });
}
OTDRCOM_API OtdrStatus OTDRCOMSetRefractiveIndex(OTDRCOMHANDLE h, double index) {
  // %f writes six decimals, so 1.4677 goes out as 1.467700.
  return withHandle(h, [&](Comdev& d) { return run(d, format("SENS:FIB:REFR %f", index)); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetScatterCoefficient(OTDRCOMHANDLE h, double* out) {
  return withHandle(h, [&](Comdev& d) -> int16_t {
    if (!out) return OTDRCOM_ERR_PORT_NAME;
    int16_t st = run(d, "SENS:FIB:SCAT?");
    if (st == 0) *out = std::atof(answerText());
    return st;
  });
}
OTDRCOM_API OtdrStatus OTDRCOMSetScatterCoefficient(OTDRCOMHANDLE h, double value, const char* unit) {
  return withHandle(h, [&](Comdev& d) -> int16_t {
    const char* u = unit ? unit : "";
    // The unit is limited to 16 characters and may be null for none. It follows the number without
    // a blank: 55 with "DB" sends "SENS:FIB:SCAT 55.000000DB".
    if (!safeText(u) || std::strlen(u) > 16) return OTDRCOM_ERR_INVALID_COMMAND;
    return run(d, format("SENS:FIB:SCAT %f%s", value, u));
  });
}
OTDRCOM_API OtdrStatus OTDRCOMGetFibreType(OTDRCOMHANDLE h, int32_t* out) {
  static const int32_t v[] = {0, 1, 2};
  // The second character of the answer decides: 'O' gives 0, 'U' 1 and 'T' 2.
  return withHandle(h, [&](Comdev& d) { return askLetter(d, "SENS:FIB:TYPE?", out, 1, "OUT", v); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetSampleDistance(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) { return askNumber(d, "SENS:DET:SAMP:DIST?", out); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetWavelength(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) { return askNumber(d, "WAV?", out); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetWavelength(OTDRCOMHANDLE h, int32_t nm) {
  return withHandle(h, [&](Comdev& d) { return run(d, format("WAV %d", nm)); });
}

OTDRCOM_API OtdrStatus OTDRCOMGetParameters(OTDRCOMHANDLE h, OtdrComParameters* out) {
  return withHandle(h, [&](Comdev& d) -> int16_t {
    if (!out) return OTDRCOM_ERR_PORT_NAME;
    // The queries share one open port. The first failure ends the sequence, and fields read up to
    // then have already been written to the caller's record.
    return onOpenPort(d, [&]() -> int16_t {
      OtdrComParameters& p = *out;
      int16_t st = run(d, "RANGE:START?");
      if (st != 0) return st;
      p.StartValue = parseLengthMm(answerText());
      if ((st = run(d, "RANGE:SPAN?")) != 0) return st;
      // The instrument reports a span, so the stop value is start plus span: 1000 and 5000 give
      // 6000. The sum is formed in 64 bits and clamped.
      p.StopValue = clampToInt32(static_cast<int64_t>(parseLengthMm(answerText())) + p.StartValue);
      if ((st = run(d, "SENS:FIB:REFR?")) != 0) return st;
      // The index is kept as a whole number of hundred-thousandths, so 1.5 becomes 150000.
      // OTDRCOMSetParameters multiplies by 0.00001 to get back.
      p.RefrIndex = clampToInt32(cutWhole(std::atof(answerText()) * 100000.0));
      if ((st = run(d, "SENS:FIB:SCAT?")) != 0) return st;
      // Kept in thousandths: 55.5 becomes 55500.
      p.ScatterCoeff = clampToInt32(cutWhole(std::atof(answerText()) * 1000.0));
      // A fixed value; the instrument is not asked for it.
      p.MaxSamples = 16000;
      int32_t v = 0;
      if ((st = askPulse(d, "PULS:WIDT?", false, &v)) != 0) return st;
      p.PulseWidth = static_cast<uint16_t>(v);
      if ((st = askNumber(d, "WAV?", &v)) != 0) return st;
      p.WaveLength = static_cast<uint16_t>(v);
      if ((st = getOptimizationMode(d, &v)) != 0) return st;
      p.Optimization = static_cast<uint16_t>(v);
      // Threshold types 0, 1 and 2 are reflective, non-reflective and end. FCThreshold has no
      // query among them and is set to 0.
      if ((st = getScanThreshold(d, 0, &p.ReflectThreshold)) != 0) return st;
      if ((st = getScanThreshold(d, 1, &p.NonReflThreshold)) != 0) return st;
      p.FCThreshold = 0;
      if ((st = getScanThreshold(d, 2, &p.EndThreshold)) != 0) return st;
      if ((st = askNumber(d, "SENS:AVER:COUN? 0", &p.AverageTime)) != 0) return st;
      // getMeasurementMode can succeed without storing a value, so v starts with the record's
      // present mode and not with the optimization value left from above.
      v = p.MeasureMode;
      if ((st = getMeasurementMode(d, &v)) != 0) return st;
      p.MeasureMode = static_cast<uint16_t>(v);
      if ((st = askNumber(d, "SENS:DET:AUTO?", &v)) != 0) return st;
      // Shifted by one to match the numbering of OTDRCOMGetAveragingMode.
      p.AutoMeas = static_cast<uint16_t>(v + 1);
      if ((st = askNumber(d, "SENS:DET:SAMP:DIST?", &v)) != 0) return st;
      // The same query fills both fields in different scales: an answer of 5 gives a
      // SampleDistance of 50000 and a SampleSpacing of 5. The product is formed in 64 bits before
      // clamping.
      p.SampleDistance = clampToInt32(static_cast<int64_t>(v) * 10000);
      if ((st = askNumber(d, "SENS:DET:SAMP:DIST?", &v)) != 0) return st;
      p.SampleSpacing = v;
      return 0;
    });
  });
}

OTDRCOM_API OtdrStatus OTDRCOMSetParameters(OTDRCOMHANDLE h, OtdrComParameters* record) {
  return withHandle(h, [&](Comdev& d) -> int16_t {
    if (!record) return OTDRCOM_ERR_PORT_NAME;
    // Validation comes before the port is opened, so a refused record sends nothing to the
    // instrument.
    int16_t st = validateParameters(*record);
    if (st != 0) return st;
    const OtdrComParameters& p = *record;
    return onOpenPort(d, [&]() -> int16_t {
      int16_t s;
      // The empty text argument makes runText apply only its length limit. Even the longest start
      // value needs 26 characters and so fits the 29.
      if ((s = runText(d, format("RANGE:START %i mm", p.StartValue), "")) != 0) return s;
      // The span, not the stop value: a read gives the stop value back as start + span.
      const uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(p.StopValue) - p.StartValue);
      if ((s = runText(d, format("RANGE:SPAN %lu mm", static_cast<unsigned long>(span)), "")) != 0) return s;
      // Undoes the scaling of the read: 150000 goes out as 1.500000.
      if ((s = run(d, format("SENS:FIB:REFR %f", p.RefrIndex * 0.00001))) != 0) return s;
      if ((s = run(d, format("SENS:FIB:SCAT %f%s", p.ScatterCoeff * 0.001, "DB"))) != 0) return s;
      if ((s = run(d, format("PULS:WIDT %d", p.PulseWidth))) != 0) return s;
      if ((s = run(d, format("WAV %d", p.WaveLength))) != 0) return s;
      if ((s = selectWord(d, "SENS:DET:OPT", p.Optimization, 1, {"NONE", "RES", "DYN", "LIN"})) != 0) return s;
      if ((s = setScanThreshold(d, 0, static_cast<uint32_t>(p.ReflectThreshold))) != 0) return s;
      if ((s = setScanThreshold(d, 1, static_cast<uint32_t>(p.NonReflThreshold))) != 0) return s;
      if ((s = setScanThreshold(d, 2, static_cast<uint32_t>(p.EndThreshold))) != 0) return s;
      if ((s = run(d, format("SENS:AVER:COUN %u", static_cast<unsigned>(p.AverageTime)))) != 0) return s;
      if ((s = selectWord(d, "SENS:DET", p.MeasureMode, 0, {"AVER", "REAL", "CONT", "RETL", "CW"})) != 0) return s;
      // Sent last, so it is skipped if an earlier setting fails; the settings before the failure
      // stay applied.
      return run(d, format("SENS:DET:AUTO %d", p.AutoMeas - 1));
    });
  });
}

// ---- Markers, pulse width and range ----------------------------------------------------------

OTDRCOM_API OtdrStatus OTDRCOMSwitchOffAllMarkers(OTDRCOMHANDLE h) {
  return withHandle(h, [&](Comdev& d) -> int16_t {
    // Markers are numbered 0 to 2 here. If one command fails, the markers after it are left as
    // they are.
    for (int m = 0; m < 3; ++m) {
      int16_t st = run(d, format("MARK%d:AOFF", m));
      if (st != 0) return st;
    }
    return 0;
  });
}
OTDRCOM_API OtdrStatus OTDRCOMGetMarkerState(OTDRCOMHANDLE h, uint32_t marker, int32_t* out) {
  return withHandle(h, [&](Comdev& d) { return askNumber(d, format("MARK%u:STAT?", marker), out); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetMarkerState(OTDRCOMHANDLE h, uint32_t marker, int32_t value) {
  return withHandle(h, [&](Comdev& d) { return run(d, format("MARK%u:STAT %d", marker, value)); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetMarkerPosition(OTDRCOMHANDLE h, uint32_t marker, char* out, uint32_t capacity) {
  return withHandle(h, [&](Comdev& d) { return askText(d, format("MARK%u:POIN?", marker), out, capacity); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetMarkerPosition(OTDRCOMHANDLE h, uint32_t marker, const char* position) {
  return withText(h, position, [&](Comdev& d) {
    // With a one-digit marker the header takes 11 characters, which leaves 18 for the position.
    return runText(d, format("MARK%u:POIN %s", marker, position), position);
  });
}
OTDRCOM_API OtdrStatus OTDRCOMGetMeasurementPulsewidth(OTDRCOMHANDLE h, int32_t* ns) {
  return withHandle(h, [&](Comdev& d) { return askPulse(d, "PULS:WIDT?", false, ns); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetMeasurementPulsewidth(OTDRCOMHANDLE h, int32_t ns) {
  // The width is sent as a plain number of nanoseconds without a unit.
  return withHandle(h, [&](Comdev& d) { return run(d, format("PULS:WIDT %d", ns)); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetPulsewidthUpperLimit(OTDRCOMHANDLE h, int32_t* ns) {
  // The limits are read as real numbers, so "2.5US" gives 2500 and not 2000.
  return withHandle(h, [&](Comdev& d) { return askPulse(d, "PULS:WIDT:ULIM?", true, ns); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetPulsewidthLowerLimit(OTDRCOMHANDLE h, int32_t* ns) {
  return withHandle(h, [&](Comdev& d) { return askPulse(d, "PULS:WIDT:LLIM?", true, ns); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetLengthUnit(OTDRCOMHANDLE h, int16_t* out) {
  return withHandle(h, [&](Comdev& d) -> int16_t {
    if (!out) return OTDRCOM_ERR_PORT_NAME;
    int16_t st = run(d, "RANGE:LUN?");
    if (st != 0) return st;
    // 'F' is feet, 1. "M" and "MI" share their first letter, so the second tells metres, 0, from
    // miles, 2; a lone "M" has no second character and counts as metres.
    if (answerAt(0) == 'F') *out = 1;
    else if (answerAt(0) == 'M') *out = answerAt(1) == 'I' ? 2 : 0;
    else return OTDRCOM_ERR_INCOMPLETE;
    return 0;
  });
}
OTDRCOM_API OtdrStatus OTDRCOMSetLengthUnit(OTDRCOMHANDLE h, int16_t unit) {
  return withHandle(h, [&](Comdev& d) { return selectWord(d, "RANGE:LUN", unit, 0, {"M", "FT", "MI"}); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetMeasurementSpan(OTDRCOMHANDLE h, char* out, uint32_t capacity) {
  return withHandle(h, [&](Comdev& d) { return askText(d, "RANGE:SPAN?", out, capacity); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetMeasurementSpan(OTDRCOMHANDLE h, const char* span) {
  // "RANGE:SPAN " leaves 18 characters for the value and its unit; "RANGE:START " in the matching
  // start setter leaves 17.
  return withText(h, span, [&](Comdev& d) { return setTextSetting(d, "RANGE:SPAN %s", span); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetMeasurementStart(OTDRCOMHANDLE h, char* out, uint32_t capacity) {
  return withHandle(h, [&](Comdev& d) { return askText(d, "RANGE:START?", out, capacity); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetMeasurementStart(OTDRCOMHANDLE h, const char* start) {
  return withText(h, start, [&](Comdev& d) { return setTextSetting(d, "RANGE:START %s", start); });
}

// ---- Serial communication settings of the instrument ------------------------------------------

OTDRCOM_API OtdrStatus OTDRCOMGetGPIBAddress(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) -> int16_t {
    if (!out) return OTDRCOM_ERR_PORT_NAME;
    int16_t st = executeCommand(d, "SYST:COMM:GPIB:ADDR?\r\n", kModeAuto, 1);
    if (st == 0) *out = std::atoi(answerText());
    return st;
  });
}
OTDRCOM_API OtdrStatus OTDRCOMSetGPIBAddress(OTDRCOMHANDLE h, int32_t v) {
  return withHandle(h, [&](Comdev& d) { return run(d, format("SYST:COMM:GPIB:ADDR %d", v)); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetSerialBaudRate(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) -> int16_t {
    if (!out) return OTDRCOM_ERR_PORT_NAME;
    int16_t st = run(d, "SYST:COMM:SER:BAUD?");
    if (st == 0) *out = static_cast<int32_t>(std::atol(answerText()));
    return st;
  });
}
OTDRCOM_API OtdrStatus OTDRCOMSetSerialBaudRate(OTDRCOMHANDLE h, uint32_t baud) {
  // Only the command is sent here; this export does not itself change the requested or inForce
  // speed in the port record.
  return withHandle(h, [&](Comdev& d) { return run(d, format("SYST:COMM:SER:BAUD %lu", static_cast<unsigned long>(baud))); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetSerialDataBits(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) { return askNumber(d, "SYST:COMM:SER:BITS?", out); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetSerialDataBits(OTDRCOMHANDLE h, uint32_t v) {
  return withHandle(h, [&](Comdev& d) { return run(d, format("SYST:COMM:SER:BITS %u", v)); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetSerialHandshaking(OTDRCOMHANDLE h, int32_t* out) {
  static const int32_t v[] = {1, 2, 3};
  // The first letters of NONE, XONX and HARD map to 1, 2 and 3, matching the list in the setter.
  return withHandle(h, [&](Comdev& d) { return askLetter(d, "SYST:COMM:SER:PACE?", out, 0, "NXH", v); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetSerialHandshaking(OTDRCOMHANDLE h, int32_t value) {
  return withHandle(h, [&](Comdev& d) { return selectWord(d, "SYST:COMM:SER:PACE", value, 1, {"NONE", "XONX", "HARD"}); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetSerialParity(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) { return askNumber(d, "SYST:COMM:SER:PARITY:CHECK?", out); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetSerialParity(OTDRCOMHANDLE h, uint32_t v) {
  return withHandle(h, [&](Comdev& d) { return run(d, format("SYST:COMM:SER:PARITY:CHECK %u", v)); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetSerialParityType(OTDRCOMHANDLE h, int32_t* out) {
  static const int32_t v[] = {0, 1, 2};
  // 'N', 'O' and 'E' stand for none, odd and even, numbered from 0 as in the setter.
  return withHandle(h, [&](Comdev& d) { return askLetter(d, "SYST:COMM:SER:PARITY?", out, 0, "NOE", v); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetSerialParityType(OTDRCOMHANDLE h, int32_t value) {
  return withHandle(h, [&](Comdev& d) { return selectWord(d, "SYST:COMM:SER:PARITY", value, 0, {"NONE", "ODD", "EVEN"}); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetSerialStopBits(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) -> int16_t {
    if (!out) return OTDRCOM_ERR_PORT_NAME;
    int16_t st = run(d, "SYST:COMM:SER:SBITS?");
    if (st != 0) return st;
    // "ONE" and "ONEH" differ only in the fourth character; for "ONE" answerAt(3) lies past the
    // end and gives a zero, so the result is 0.
    if (answerAt(0) == 'O') *out = answerAt(3) == 'H' ? 1 : 0;
    else if (answerAt(0) == 'T') *out = 2;
    else return OTDRCOM_ERR_INCOMPLETE;
    return 0;
  });
}
OTDRCOM_API OtdrStatus OTDRCOMSetSerialStopBits(OTDRCOMHANDLE h, int32_t value) {
  // ONEH is value 1, between one and two stop bits.
  return withHandle(h, [&](Comdev& d) { return selectWord(d, "SYST:COMM:SER:SBITS", value, 0, {"ONE", "ONEH", "TWO"}); });
}

// ---- System and trace ---------------------------------------------------------------------

OTDRCOM_API OtdrStatus OTDRCOMGetSystemDate(OTDRCOMHANDLE h, int32_t* year, int32_t* month, int32_t* day) {
  return withHandle(h, [&](Comdev& d) { return askTriple(d, "SYST:DATE?", year, month, day); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetSystemDate(OTDRCOMHANDLE h, uint32_t year, uint32_t month, uint32_t day) {
  return withHandle(h, [&](Comdev& d) { return run(d, format("SYST:DATE %u,%u,%u", year, month, day)); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetSystemTime(OTDRCOMHANDLE h, int32_t* hour, int32_t* minute, int32_t* second) {
  return withHandle(h, [&](Comdev& d) { return askTriple(d, "SYST:TIME?", hour, minute, second); });
}
OTDRCOM_API OtdrStatus OTDRCOMSetSystemTime(OTDRCOMHANDLE h, uint32_t hour, uint32_t minute, uint32_t second) {
  return withHandle(h, [&](Comdev& d) { return run(d, format("SYST:TIME %u,%u,%u", hour, minute, second)); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetLatestSystemError(OTDRCOMHANDLE h, int32_t* number, char* text, uint32_t capacity) {
  return withHandle(h, [&](Comdev& d) { return getLatestSystemError(d, number, text, capacity); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetCurrentTraceList(OTDRCOMHANDLE h, char* out, uint32_t capacity) {
  return withHandle(h, [&](Comdev& d) { return askText(d, "TRAC:CAT?", out, capacity); });
}
OTDRCOM_API OtdrStatus OTDRCOMGetEventTable(OTDRCOMHANDLE h, OtdrEventTable* out) {
  return withHandle(h, [&](Comdev& d) -> int16_t {
    if (!out) return OTDRCOM_ERR_PORT_NAME;
    int16_t st = run(d, "TRAC:DATA:TABL?");
    if (st != 0) return st;
    // The caller's table is filled only after the query has succeeded, so a failed query leaves it
    // as it was.
    parseEventTable(answerText(), answerLength(), out);
    return 0;
  });
}
OTDRCOM_API OtdrStatus OTDRCOMGetNumberOfTraceDataPoints(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) { return getNumberOfPoints(d, out); });
}
OTDRCOM_API OtdrStatus OTDRCOMRecommendedTraceDataArraySize(OTDRCOMHANDLE h, int32_t* out) {
  return withHandle(h, [&](Comdev& d) -> int16_t {
    if (!out) return OTDRCOM_ERR_PORT_NAME;
    int32_t points = 0;
    int16_t st = getNumberOfPoints(d, &points);
    // The count itself is not needed; the call is made for the arraySize it stores in the handle.
    if (st == 0) *out = d.arraySize;
    return st;
  });
}
OTDRCOM_API OtdrStatus OTDRCOMGetTraceData(OTDRCOMHANDLE h, void* out, uint32_t capacity) {
  return withHandle(h, [&](Comdev& d) -> int16_t {
    if (!out) return OTDRCOM_ERR_PORT_NAME;
    int32_t points = 0;
    int16_t st = getNumberOfPoints(d, &points);
    if (st != 0) return st;
    // The negative count needs its own test because the size can still look valid: -5 points give
    // 2 * -5 + 20 = 10. The upper limit keeps the transfer within the shared answer buffer.
    if (points < 0 || d.arraySize > static_cast<int32_t>(kAnswerBufferSize)) return OTDRCOM_ERR_BUFFER_TOO_SMALL;
    return onOpenPort(d, [&]() -> int16_t {
      char* answer = Library::get().answer();
      // n goes in as the most bytes to accept and comes back as the number received.
      uint32_t n = static_cast<uint32_t>(d.arraySize);
      int16_t s = exchange(d, "TRAC:DATA?\r\n", 12, answer, &n, kModeBlock, false);
      if (s != 0) return s;
      // The room is compared with the bytes actually received, and nothing is copied when they do
      // not fit.
      if (n > capacity) return OTDRCOM_ERR_BUFFER_TOO_SMALL;
      std::memcpy(out, answer, n);
      return 0;
    });
  });
}

}  // extern "C"

namespace portanel {

// Used by OTDRCOMIsDeviceReady.
int16_t selectStorageDevice(Comdev& d, const char* device) {
  // Without a device name nothing is sent, and the handle's last status is returned.
  if (!device || !*device) return d.lastStatus;
  return setCurrentStorageDevice(d, device);
}
// Makes the function from the unnamed namespace callable from other source files.
int16_t latestSystemError(Comdev& d, int32_t* number, char* text, uint32_t capacity) {
  return getLatestSystemError(d, number, text, capacity);
}

}  // namespace portanel
