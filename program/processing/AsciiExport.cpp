/*
 * Turns one trace, read through its handle, into a text report. WriteTraceAscii fetches the
 * records first, lets one function per chosen section add its lines to a shared Lines buffer, and
 * writes that buffer to disk in a single step at the end. The section writers share a length unit
 * and, where positions are shifted, a horizontal offset already converted to that unit. The two
 * small functions at the end translate dialog choices into the mask and separator that
 * WriteTraceAscii expects.
 */
#include "processing/AsciiExport.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/PathUtil.h"

namespace kalviro {
namespace {

// The divisor is the number of millimetres in one output unit, so a raw position of 2,500,000
// prints as 2.500 in km.
struct Unit {
  const char* label;
  double divisor;
};

Unit UnitFor(int32_t unit) {
  if (unit == 1) return {"kft", 304800.0};
  if (unit == 2) return {"mi", 1609340.0};
  return {"km", 1000000.0};
}

// A fixed text field of a record: up to its terminator or its size.
std::string_view Field(const char* field, size_t size) {
  // The view points into the record itself and must not outlive it.
  return std::string_view(field, strnlen(field, size));
}

// The lines of the file; every line ends with CR LF as a text-mode write on Windows stores it.
class Lines {
 public:
  explicit Lines(char separator) : sep_(separator) {}
  void Add(std::string_view text) {
    out_.append(text);
    out_ += "\r\n";
  }
  void Pair(std::string_view a, std::string_view b) {
    out_.append(a);
    out_ += sep_;
    Add(b);
  }
  void Empty() { out_ += "\r\n"; }
  void Raw(std::string_view text) { out_.append(text); }
  char sep() const { return sep_; }
  const std::string& bytes() const { return out_; }

 private:
  char sep_;
  std::string out_;
};

// The attribute makes the compiler check the arguments against the format string.
std::string Fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Fmt(const char* format, ...) {
  char buf[128];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(buf, sizeof buf, format, args);
  va_end(args);
  // vsnprintf returns the length the full text would have had, so a longer text is cut to the 127
  // characters that fit; an encoding error gives an empty string.
  return std::string(buf, n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

// The long date and time form ("Tuesday, March 14, 1995 12:41:29") of a UTC time stamp, at
// most 62 characters; independent of the process locale.
std::string LongDateTime(int64_t stamp) {
  static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday",
                                      "Thursday", "Friday", "Saturday"};
  static const char* const kMonths[] = {"January", "February", "March",     "April",
                                        "May",     "June",     "July",      "August",
                                        "September", "October", "November", "December"};
  const time_t t = static_cast<time_t>(stamp);
  struct tm tm {};
  // gmtime_r fills the local struct, so no static buffer is shared with other callers. A stamp it
  // can't convert gives an empty text.
  if (!gmtime_r(&t, &tm)) return std::string();
  std::string text = Fmt("%s, %s %d, %d %02d:%02d:%02d", kDays[tm.tm_wday % 7],
                         kMonths[tm.tm_mon % 12], tm.tm_mday, tm.tm_year + 1900, tm.tm_hour,
                         tm.tm_min, tm.tm_sec);
  if (text.size() > 62) text.resize(62);
  return text;
}

void WriteHeader(Lines& out, const OtdrTraceInfo& info, std::string_view name) {
  // The stamp is tested as a signed 32-bit value. When it is zero or negative, the date, the file
  // name and the blank line are left out together.
  if (static_cast<int32_t>(info.TimeDate) > 0) {
    out.Pair("Date/Time", LongDateTime(static_cast<int32_t>(info.TimeDate)));
    out.Pair("Filename", name);
    out.Empty();
  }
  // The names of these five lines come from the trace itself. An empty pair still gives a line
  // that holds just the separator.
  for (int i = 0; i < 5; ++i)
    out.Pair(Field(info.Labels[i], sizeof info.Labels[i]),
             Field(info.Comments[i], sizeof info.Comments[i]));
  out.Pair("Mainframe ID", Field(info.Instrument, sizeof info.Instrument));
  out.Pair("Mainframe SN", Field(info.Serial, sizeof info.Serial));
  out.Pair("Mainframe Rev", Field(info.FirmRev, sizeof info.FirmRev));
  out.Pair("Module ID", Field(info.ModuleType, sizeof info.ModuleType));
  out.Pair("Module SN", Field(info.ModuleNum, sizeof info.ModuleNum));
  out.Pair("Module Rev", Field(info.BoardRev, sizeof info.BoardRev));
  out.Empty();
}

const char* OptimizeWord(uint16_t mode) {
  switch (mode) {
    case 2: return "Resolution";
    case 3: return "Dynamic";
    case 4: return "Linearity";
    default: return "Standard";
  }
}

void WriteParameters(Lines& out, const OtdrParameters& p, const Unit& u, double hoff) {
  const std::string unit = u.label;
  out.Pair("Start[" + unit + "]", Fmt("%.3lf", p.StartValue / u.divisor));
  // The cast makes the subtraction run in floating point, so the span can't overflow an integer.
  out.Pair("Span[" + unit + "]",
           Fmt("%.3lf", (static_cast<double>(p.StopValue) - p.StartValue) / u.divisor));
  out.Pair("H-Offset[" + unit + "]", Fmt("%.3lf", hoff));
  out.Pair("Pulsewidth[ns]", Fmt("%d", p.PulseWidth));
  out.Pair("Wavelength[nm]", Fmt("%d", p.WaveLength));
  // The index is stored as a whole number of hundred-thousandths: 146800 prints as 1.46800.
  out.Pair("RefrIndex", Fmt("%.5lf", p.RefrIndex * 0.00001));
  out.Pair("ScatterCoeff[dB]", Fmt("%.2lf", p.ScatterCoeff * 0.001));
  int32_t t = p.AverageTime;
  // A time outside 0 to 65000 seconds prints as 00:00. Within it, 185 seconds prints as 03:05, and
  // the minutes may grow past two digits.
  if (t < 0 || t > 65000) t = 0;
  out.Pair("Avg.Time", Fmt("%02d:%02d", t / 60, t % 60));
  out.Pair("Optimize", OptimizeWord(p.Optimization));
  out.Empty();
}

// Without a table the thresholds and the column heading are still written, followed by no rows.
void WriteEvents(Lines& out, const OtdrScanTraceInfo& scan, const OtdrEventTable* table,
                 const Unit& u, double hoff) {
  const char s = out.sep();
  const std::string unit = u.label;
  out.Pair("NonReflThr[dB]", Fmt("%.3lf", scan.NonReflThreshold * 0.001));
  out.Pair("ReflectThr[dB]", Fmt("%.2lf", scan.ReflectThreshold * 0.001));
  out.Pair("EOFThr[dB]", Fmt("%.2lf", scan.EndThreshold * 0.001));
  out.Add(std::string("#No") + s + "Type" + s + "Pos[" + unit + "]" + s + "Reflect[dB]" + s +
          "InsLoss[dB]" + s + "Atten[dB/" + unit + "]" + s + "CumLoss[dB]" + s + "Comment");
  // The stored count is capped at the size of the Entries array, so a larger number can't make the
  // loop read past it.
  const int entries =
      table ? std::min<int>(table->NumEntries, OTDR_MAX_TABLE_ENTRIES) : 0;
  for (int i = 0; i < entries; ++i) {
    const OtdrEventTableElement& e = table->Entries[i];
    const std::string_view comment = Field(e.Reference, sizeof e.Reference);
    std::string line = Fmt("%d", i + 1) + s;
    // A landmark has no loss values: its row holds number, type, position and comment, and a blank
    // line follows it.
    if (e.Type == OTDR_TYPE_LANDMARK) {
      line += std::string("Landmark") + s + Fmt("%.3lf", e.Position / u.divisor) + s;
      line.append(comment);
      out.Add(line);
      out.Empty();
      continue;
    }
    const char* word = "-Unknown-";
    switch (e.Type) {
      case OTDR_TYPE_REFLECTIVE: word = "Reflect"; break;
      case OTDR_TYPE_NON_REFLECTIVE: word = "Non-Reflect"; break;
      case OTDR_TYPE_FIBER_END: word = "End"; break;
      case OTDR_TYPE_OUT_OF_RANGE: word = "End-Scan"; break;
      default: break;
    }
    const bool end = e.Type == OTDR_TYPE_FIBER_END;
    const double pos = e.Position / u.divisor - hoff;
    const double loss = end ? 0.0 : e.InsertionLoss * 0.001;
    // Raw attenuation is scaled by the unit length: 200 gives 200 * 1000000 * 1e-9 = 0.200 dB/km,
    // and about 0.322 dB/mi.
    const double atten = end ? 0.0 : e.Attenuation * u.divisor * 1e-9;
    // A negative cumulative loss is shown as 0.
    const double cum = e.CumulativeLoss > 0 ? e.CumulativeLoss * 0.001 : 0.0;
    line += std::string(word) + s + Fmt("%.3lf", pos) + s;
    // The stored reflectance is positive and printed negative, 45000 as -45.000. A non-reflective
    // event leaves the field empty, but its separator is still added below so that the later
    // columns stay in line.
    if (e.Type != OTDR_TYPE_NON_REFLECTIVE) line += Fmt("%.3lf", e.Reflectance * -0.001);
    line += s + Fmt("%.3lf", loss) + s + Fmt("%.3lf", atten) + s + Fmt("%.3lf", cum) + s;
    line.append(comment);
    out.Add(line);
  }
  out.Empty();
}

// Reduces the samples to at most c points, each the largest sample since the previous point, so
// narrow peaks survive. With 8 samples and c = 4 the limit k * n / c runs 0, 2, 4, 6; points are
// written at i = 1, 3, 5 and 7, each covering two samples. c must be above 0, since it is a
// divisor.
void WriteSamples(Lines& out, const std::vector<uint16_t>& samples, int32_t c,
                  const OtdrParameters& p, const Unit& u, double hoff) {
  const int64_t n = static_cast<int64_t>(samples.size());
  const double start = p.StartValue / u.divisor;
  const double span = (static_cast<double>(p.StopValue) - p.StartValue) / u.divisor;
  uint16_t m = 0;
  int64_t k = 0;
  for (int64_t i = 0; i < n; ++i) {
    m = std::max(m, samples[static_cast<size_t>(i)]);
    // The 64-bit types keep k * n from overflowing on long traces.
    if (i > k * n / c) {
      // The position is worked out from the point's number k, not from the sample where the peak
      // was found.
      out.Pair(Fmt("%.7lf", start + static_cast<double>(k) * span / c - hoff),
               Fmt("%.3lf", m * 0.001));
      ++k;
      m = 0;
    }
  }
  out.Empty();
}

bool WriteAll(const char* path, bool append, const std::string& bytes) {
  // Binary mode matters because Lines already ends its lines with CR LF; a text-mode write on
  // Windows would add a second CR.
  FILE* f = std::fopen(FsPath(path).string().c_str(), append ? "ab" : "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing flushes the buffer, so a full disk may show up only here. The file is closed even
  // after a short write.
  const bool closed = std::fclose(f) == 0;
  return written && closed;
}

} // namespace

int32_t AsciiPointCount(uint32_t code, int32_t samples) {
  int32_t c = 512;
  switch (code) {
    case 1: c = samples; break;
    case 2: c = 256; break;
    case 3: c = 512; break;
    case 4: c = 1024; break;
    case 5: c = 4096; break;
    default: break;
  }
  // A short trace limits the choice: code 4 with 700 samples gives 700, not 1024.
  return std::min(c, samples);
}

int32_t WriteTraceAscii(OTDRHANDLE handle, uint32_t sections, char separator, const char* path,
                        int32_t unit, int32_t append, const char* name) {
  if (!path || !*path) return 0;
  const std::string_view nameText = name ? std::string_view(name) : std::string_view();
  const Unit u = UnitFor(unit);

  OtdrTraceInfo info{};
  OTDRGetTraceInfo(handle, &info);
  std::unique_ptr<OtdrEventTable> table;
  if (OTDRGetNumberOfEvents(handle) > 0) {
    table = std::make_unique<OtdrEventTable>();
    // 0xFFFF means the table could not be read; the event section then comes out without rows.
    if (OTDRGetEventTable(handle, table.get()) == 0xFFFF) table.reset();
  }
  OtdrScanTraceInfo scan{};
  OTDRGetScanTraceInfo(handle, &scan);
  OtdrParameters params{};
  OTDRGetParameters(handle, &params);
  const double hoff = OTDRGetHorizontalOffset(handle) / u.divisor;

  const int32_t n = OTDRGetNumberOfPoints(handle);
  // Leaves before the file is opened, so an existing file isn't truncated for a trace without
  // samples.
  if (n <= 0) return 0;

  Lines out(separator);
  if (append) {
    out.Empty();
    out.Empty();
    out.Raw(nameText);
    out.Add(":");
    out.Empty();
  }
  if (sections & kAsciiHeader) WriteHeader(out, info, nameText);
  if (sections & kAsciiParameters) WriteParameters(out, params, u, hoff);
  if (sections & kAsciiEventTable) WriteEvents(out, scan, table.get(), u, hoff);
  if (sections & kAsciiDataPoints) {
    std::vector<uint16_t> samples(static_cast<size_t>(n));
    const int32_t got = OTDRGetTrace(handle, samples.data());
    // Only the samples really delivered are kept. The clamp turns a negative result into 0, which
    // would otherwise become a huge size.
    samples.resize(static_cast<size_t>(std::clamp(got, 0, n)));
    const int32_t c = AsciiPointCount((sections >> 8) & 0xFF, static_cast<int32_t>(samples.size()));
    // Zero points would mean a division by zero in WriteSamples, so just the blank line that ends
    // the section is written.
    if (c > 0) WriteSamples(out, samples, c, params, u, hoff);
    else out.Empty();
  }
  return WriteAll(path, append != 0, out.bytes()) ? 1 : 0;
}

uint32_t AsciiSectionsFromOptions(bool header, bool parameters, bool eventTable, bool dataPoints,
                                  int pointsIndex) {
  uint32_t mask = 0;
  if (header) mask |= kAsciiHeader;
  if (parameters) mask |= kAsciiParameters;
  if (eventTable) mask |= kAsciiEventTable;
  if (dataPoints) mask |= kAsciiDataPoints;
  // List index 0 to 4 becomes count code 1 to 5, and any other index becomes 1. Header and data
  // points with index 2 give 0x9 + 256 * 3 = 0x309, which AsciiPointCount reads as 512 points.
  const uint32_t code = (pointsIndex >= 0 && pointsIndex <= 4) ? static_cast<uint32_t>(pointsIndex) + 1 : 1;
  return mask + 256 * code;
}

// Any index other than 1 and 2 gives a comma.
char AsciiSeparatorFromIndex(int separatorIndex) {
  if (separatorIndex == 1) return '\t';
  if (separatorIndex == 2) return ' ';
  return ',';
}

} // namespace kalviro
