/*
 * Chooses the reader or writer for a trace file by its revision and supplies what both share: load
 * state, frame and unit conversions, landmark and supplier rules, and file handling. A load reads
 * the file into memory, copies the current trace aside, lets one reader fill the record, and puts
 * the copy back on any error. The state of a load lives in thread-local variables, so
 * ShiftedFileTime and DropEventsOutsideTrace depend on what was set before them. A save stream
 * from CreateTemporaryBeside has to end in either CommitTemporary or DiscardTemporary, which close
 * it.
 */
#include "codec.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "analysis/event_measure.h"
#include "frame_check.h"
#include "core/handles.h"
#include "sor1.h"
#include "sor2.h"

namespace ondrix {

thread_local int32_t LastLoadOrigin = kOriginOwnOld;
thread_local int32_t LastFileMakerCode = 0;
thread_local double FileSoftwareRevision = 0.0;
thread_local double FileUnitFactor = 1.0;
thread_local uint16_t KeyEventsNameMissing = 0;
thread_local int32_t FileFrontPanelTime = 0;
thread_local int32_t KeyEventTimeShift = 0;
thread_local uint32_t FileSpacingDistance = 0;
thread_local int32_t FileUserOffsetTime = 0;
thread_local int32_t FileAcqOffsetTime = 0;
thread_local int32_t FileFrontPanelOffset = 0;
thread_local bool FileLegacyLayout = false;
thread_local bool ForeignFileLoad = false;

void ResetLoadState() {
  FileSoftwareRevision = 0;
  // Differs from the variable's initial value: once a load has begun, the origin counts as foreign
  // until something sets another.
  LastLoadOrigin = kOriginForeign;
  FileUnitFactor = 1.0;
  FileFrontPanelTime = 0;
  KeyEventTimeShift = 0;
  FileSpacingDistance = 0;
  FileUserOffsetTime = 0;
  FileAcqOffsetTime = 0;
  FileFrontPanelOffset = 0;
  FileLegacyLayout = false;
  ForeignFileLoad = false;
}

int16_t CDataObj::LoadFile(const char* path, uint32_t ignoreCRC) {
  // The local object is only a view of the current record, so what is loaded stays there after it
  // is gone.
  CTraceFileObj file;
  return file.LoadTraceFile(path, ignoreCRC);
}

int16_t CDataObj::SaveFile(const char* path, int32_t revision) {
  CTraceFileObj file;
  return file.SaveTraceFile(path, revision);
}

bool IsSorRev2Buffer(const uint8_t* data, size_t size) {
  // Byte 3 is not compared. The revision is the little-endian word at bytes 4 and 5: C8 00 is 200
  // and selects revision 2. A buffer too short to hold it goes to the revision-1 reader.
  if (size < 6 || std::memcmp(data, "Map", 3) != 0) return false;
  uint16_t revision;
  std::memcpy(&revision, data + 4, 2);
  return revision >= 200;
}

int16_t ReadWholeFile(const char* path, uint8_t** data, size_t* size) {
  *data = nullptr;
  *size = 0;
  FILE* f = OpenRegularFile(path);
  if (!f) return kCodecOpen;
  struct stat st {};
  if (fstat(fileno(f), &st) != 0) {
    CloseStream(f);
    return kCodecOpen;
  }
  // The cast also turns a negative size into a huge one, so a single test refuses both.
  if (static_cast<uint64_t>(st.st_size) > kMaxTraceFileBytes) {
    CloseStream(f);
    return kCodecRead;
  }
  size_t n = static_cast<size_t>(st.st_size);
  // An empty file still gets one byte, since malloc(0) may return null and would look like a lack
  // of memory. On success the caller owns the buffer and releases it with std::free.
  auto* buf = static_cast<uint8_t*>(std::malloc(n ? n : 1));
  if (!buf) {
    CloseStream(f);
    return kCodecRead;
  }
  size_t got = n ? StreamRead(buf, 1, n, f) : 0;
  CloseStream(f);
  if (got != n) {
    std::free(buf);
    return kCodecRead;
  }
  *data = buf;
  *size = n;
  return 0;
}

int16_t CTraceFileObj::LoadTraceFile(const char* path, uint32_t ignoreCRC) {
  uint8_t* data;
  size_t size;
  int16_t rc = ReadWholeFile(path, &data, &size);
  if (rc != 0) return rc;
  rc = LoadTraceBuffer(data, size, path, ignoreCRC);
  std::free(data);
  return rc;
}

namespace {

// The trace as it was before a load, samples included, put back when the load fails.
class KeptTrace {
 public:
  // The plain copy of the record would share its sample buffer, which ResetTraceForLoad frees, so
  // the samples get a buffer of their own. When there is no memory for it, the kept capacity
  // becomes 0 to match the null pointer.
  explicit KeptTrace(TraceRecord* record) : record_(record), kept_(new TraceRecord) {
    std::memcpy(kept_.get(), record, sizeof *record);
    const DataPointsHeader& dp = record->Element.DataPoints;
    kept_->Element.DataPoints.Samples = nullptr;
    if (dp.Samples && dp.SampleCapacity) {
      samples_ = static_cast<uint16_t*>(std::malloc(size_t(dp.SampleCapacity) * sizeof(uint16_t)));
      if (samples_) std::memcpy(samples_, dp.Samples, size_t(dp.SampleCapacity) * sizeof(uint16_t));
      else kept_->Element.DataPoints.SampleCapacity = 0;
    }
    kept_->Element.DataPoints.Samples = samples_;
  }
  ~KeptTrace() { std::free(samples_); }
  void Restore() {
    // Samples left by the failed load go first, because the copy overwrites the record's pointer
    // to them.
    FreeSamples(record_);
    std::memcpy(record_, kept_.get(), sizeof *record_);
    samples_ = nullptr;  // the record owns them again
  }

 private:
  TraceRecord* record_;
  std::unique_ptr<TraceRecord> kept_;
  uint16_t* samples_ = nullptr;
};

}  // namespace

int16_t CTraceFileObj::LoadTraceBuffer(const uint8_t* data, size_t size, const char* name,
                                       uint32_t ignoreCRC) {
  // A load that fails leaves the trace as it was.
  KeptTrace before(GetRecord());
  int16_t rc;
  if (IsSorRev2Buffer(data, size)) {
    rc = ReadSorRev2Buffer(data, size, name, ignoreCRC);
  } else {
    rc = ReadSorRev1Buffer(data, size, name, ignoreCRC);
    GeneralExtras& general = CDataObj().GetElement()->General;
    // Taken before ApplyGeneralDefaults runs, so that the file's own value can be put back after
    // it.
    char build[2];
    std::memcpy(build, general.BuildCondition, 2);
    ApplyGeneralDefaults();
    // Another maker's trace keeps the build condition its file gave.
    if (rc == 0 && IsForeignOrigin(CTraceObj().GetTraceOrigin()))
      std::memcpy(general.BuildCondition, build, 2);
    CDataObj().GetElement()->General.FileAverages = 0;  // a revision-1 file carries no count
  }
  // A block that cannot be taken over whole, or memory that runs out, fails the load: the
  // trace is not what the file holds.
  if (rc == kCodecNoData || rc == kCodecBlockBuild) rc = kCodecRead;
  if (rc != 0) {
    before.Restore();
    return rc;
  }
  // Other makers' files carry no cumulative loss per event.
  MeasureStoredCumulativeLosses();
  return 0;
}

int16_t CTraceFileObj::SaveTraceFile(const char* path, int32_t revision) {
  if (revision >= 200) return WriteSorRev2(path);
  return WriteSorRev1(path, revision);
}

// ---- shared by both revisions ----

const char* FileNameOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  if (slash) return slash + 1;
  const char* back = std::strrchr(path, '\\');
  return back ? back + 1 : path;
}

void ResetTraceForLoad() {
  CDataObj view;
  TraceRecord* r = view.GetRecord();
  // Has to come before the memset of Element, which wipes the pointer to the samples.
  FreeSamples(r);
  std::memset(&r->Element, 0, sizeof r->Element);
  std::memset(&r->WorkingParameters, 0, sizeof r->WorkingParameters);
  std::memset(&r->SpecialInfo, 0, sizeof r->SpecialInfo);
  std::memset(&r->Acquisition, 0, sizeof r->Acquisition);
  std::memset(&r->MakerFields, 0, sizeof r->MakerFields);
  r->SampleBufferToggle = 0;
}

void RepairSampleDistance(bool keepDistance) {
  CParamObj params;
  uint32_t points = CTraceObj().GetNumberOfPoints();
  if (points == 0) return;
  ParameterBlock& work = params.GetRecord()->WorkingParameters;
  double s = work.Sections[0].SampleDistance;
  // The unsigned difference gives the right span for a negative start too. With start 0, stop
  // 80000 and 16000 points, r is 5000, and a stored distance from 3750 to 6500 is left alone
  // without a commit.
  double r = double(uint32_t(work.StopValue) - uint32_t(work.StartValue)) / points * 1000.0;
  if (s < 0.75 * r || s > 1.3 * r) {
    if (!keepDistance) work.Sections[0].SampleDistance = TruncToU32(r + 0.5);
    params.CommitParameters();
  }
}

void ApplyFileFrame(const std::vector<int32_t>& reflectiveTimes) {
  CParamObj params;
  CTraceObj trace;
  TraceRecord* record = params.GetRecord();
  ParameterBlock& work = record->WorkingParameters;
  const uint32_t points = trace.GetNumberOfPoints();
  const uint32_t n = work.Sections[0].RefrIndex;
  FrameFields fields{};
  // A spacing whose trace would reach beyond what a position can hold is impossible.
  if (FileSpacingDistance != 0 && double(FileSpacingDistance) / 1000.0 * points < double(INT32_MAX))
    fields.SpacingDistance = FileSpacingDistance;
  if (points != 0 && work.StopValue > work.StartValue)
    fields.RangeDistance = TruncToU32(double(int64_t(work.StopValue) - work.StartValue) / points * 1000.0 + 0.5);
  fields.DefaultShift = KeyEventTimeShift;
  fields.UserOffset = FileUserOffsetTime;
  fields.AcqOffset = FileAcqOffsetTime;
  fields.FrontPanelOffset = FileFrontPanelOffset;
  std::vector<FrameReading> candidates = FrameCandidates(fields);
  FrameTrace t{record->Element.DataPoints.Samples, points, work.StartValue, n, work.PulseWidth};
  // Without a sample buffer the count drops to 0, so that the frame choice is not told of samples
  // that are absent.
  if (!t.Levels) t.Points = 0;
  const FrameReading chosen = candidates[ChooseFrame(t, candidates, reflectiveTimes)];

  if (chosen.SampleDistance != 0) {
    work.Sections[0].SampleDistance = chosen.SampleDistance;
    // The hardware's spacing follows when the samples showed the file's spacing to be wrong.
    if (chosen.SampleDistance != fields.SpacingDistance)
      record->Element.Hardware.SampleSpacing = TruncToU32(double(n) * 1000.0 * chosen.SampleDistance / kSpeedOfLight);
    // The trace reaches as far as its samples, whatever its range field says.
    double span = double(chosen.SampleDistance) / 1000.0;
    // With a distance of 5000, start 0 and 16000 points, last is 79995 and end is 80000. A stop of
    // 79998 stays, while 60000 or 81000 becomes 80000. The sums are 64-bit, and an end beyond
    // INT32_MAX leaves the stop as it is.
    int64_t last = int64_t(work.StartValue) + int64_t(span * (points > 0 ? points - 1 : 0));
    int64_t end = int64_t(work.StartValue) + std::llround(span * points);
    if (points != 0 && (work.StopValue < last || work.StopValue > end) && end <= INT32_MAX)
      work.StopValue = int32_t(end);
  }
  // ShiftedFileTime adds this shift, so a time converted before this point counts from the old
  // zero. With n at 0 no position can be worked out and the horizontal offset stays.
  if (chosen.EventShift != KeyEventTimeShift) {
    KeyEventTimeShift = chosen.EventShift;
    if (n != 0) trace.SetHorizontalOffset(FileTimeToPosition(KeyEventTimeShift, n, false));
  }
  params.CommitParameters();
}

uint16_t DropEventsOutsideTrace(EventRecord* events, uint16_t count) {
  if (!ForeignFileLoad) return count;  // the library's own files bring their frame back later
  CParamObj params;
  const ParameterBlock& work = params.GetRecord()->WorkingParameters;
  const uint32_t points = CTraceObj().GetNumberOfPoints();
  const double sample = work.Sections[0].SampleDistance / 1000.0;
  if (points == 0 || sample <= 0) return count;
  // With start 0, a distance of 5000 and 16000 points, positions from -2.5 to 79997.5 are kept.
  const double first = work.StartValue - sample / 2, last = work.StartValue + sample * (points - 1) + sample / 2;
  uint16_t kept = 0;
  for (uint16_t i = 0; i < count; ++i) {
    if (events[i].Position < first || events[i].Position > last) continue;
    // kept never passes i, so moving events down in place overwrites only entries already looked
    // at. The freed tail is then zeroed so that no moved event remains twice.
    if (kept != i) events[kept] = events[i];
    ++kept;
  }
  for (uint16_t i = kept; i < count; ++i) std::memset(&events[i], 0, sizeof events[i]);
  return kept;
}

int32_t PositionToFileTime(int32_t position, uint32_t n) {
  // Worked in double because the product exceeds 32 bits. With c at 299,792,458 m/s, position
  // 1,000,000 (1 km) and n = 146,800 give 48967.2, stored as 48967.
  return TruncToI32(double(n) * (double(position) * 100.0) / kSpeedOfLight);
}

int32_t FileTimeToPosition(int32_t time, uint32_t n, bool roundNearest) {
  if (n == 0) return 0;
  // The way back is not exact: 48967 at n = 146,800 gives 999995.73, which is 999995 truncated and
  // 999996 rounded. Code that must not move a position cannot rely on a round trip.
  double p = double(time) * kSpeedOfLight / 100.0 / double(n);
  return TruncToI32(roundNearest ? p + 0.5 : p);
}

int32_t AddFileTimes(int64_t a, int64_t b) {
  return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

int32_t ShiftedFileTime(int32_t time) { return AddFileTimes(time, KeyEventTimeShift); }

int32_t FrontPanelTime(int32_t acqOffset, int32_t frontPanelOffset) {
  return frontPanelOffset == 0 ? 0 : AddFileTimes(acqOffset, frontPanelOffset);
}

void ResetHardwareForFixedBlock(HardwareBlock* hw, uint16_t storedWavelength) {
  hw->NoiseFloor = 0;
  hw->DetectionLimit = 0;
  hw->Bandwidth = 0;
  hw->PulseSplitIndex = 0;
  int16_t wl = int16_t(storedWavelength);
  // A stored 1550 becomes 15500, while 13100 is already in tenths and stays.
  hw->HwWavelength = uint16_t(wl < 5000 ? wl * 10 : wl);
}

void TakeFileLandmark(LandmarkRecord* lm, int32_t distanceFromZero, int32_t related, int64_t tolerance,
                      CEventTableObj* events, const char* text, const char code[2], int32_t value1,
                      int32_t value2) {
  lm->LinkedEvent = -1;
  uint16_t eventCount = events ? events->GetNumberOfEvents() : 0;
  // Related event 3 is index 2 of the table. A number outside the table or a landmark before
  // position 0 leaves the landmark free.
  if (lm->Position >= 0 && related >= 1 && related <= 100 && related - 1 < eventCount) {
    EventRecord ev;
    events->SetCurrentEvent(uint16_t(related - 1));
    events->GetCurrentEventRecord(&ev);
    // Taken in 64 bits so that positions far apart cannot overflow. With a tolerance of 50, a
    // landmark at 10040 joins an event at 10000 and moves there; at 10050 it stays free.
    int64_t distance = int64_t(ev.Position) - lm->Position;
    if (ev.Code != kCodeNone && int32_t(ev.Code) > 0 && distance > -tolerance && distance < tolerance) {
      lm->Position = ev.Position;
      lm->LinkedEvent = int16_t(related - 1);
    }
  }
  std::memset(lm->Text, 0, sizeof lm->Text);
  // Tests the position in the events' frame, so it has to run before a free landmark's position is
  // replaced by distanceFromZero.
  if (lm->Position >= 0) std::memcpy(lm->Text, text, strnlen(text, sizeof lm->Text - 1));
  DropPaddingBlank(lm->Text, sizeof lm->Text);
  // A free landmark is kept as its distance from the trace's zero, which is what the file's
  // location is: it counts from the zero the events count from.
  if (lm->LinkedEvent == -1) lm->Position = distanceFromZero;
  lm->LandmarkValue1 = value1;
  lm->LandmarkValue2 = value2;
  // Read as signed, a first byte of 0x80 or above is negative and so gives "OT" as well.
  std::memcpy(lm->LandmarkCode, static_cast<signed char>(code[0]) < 'B' ? "OT" : code, 2);
}

char EventKindCharacter(const EventRecord& ev) {
  // The saturation flag 0x100 wins for codes 5 and 7. Code 5 is otherwise reflective whatever its
  // reflectance, while code 7 needs a reflectance or flag 0x40.
  if (ev.Code == 5) return (ev.Flags & 0x100) ? '2' : '1';
  if (ev.Code == 7) {
    if (ev.Flags & 0x100) return '2';
    return ev.Reflectance != 0 || (ev.Flags & 0x40) ? '1' : '0';
  }
  return '0';
}

// The reference points into the record, not into the temporary view, so it outlives this call.
MakerFileFields& CurrentMakerFields() { return CDataObj().GetRecord()->MakerFields; }

const char* KeptMakerText(const char* recordField, size_t fieldSize, const char* keptText) {
  if (!CurrentMakerFields().Valid) return recordField;
  // For a 21-byte field and a kept text of 30 characters, cut is 20. If the field still holds
  // exactly those 20, the full text is returned; an edited field wins. The result points into one
  // of the arguments, and fieldSize must be at least 1.
  size_t cut = strnlen(keptText, fieldSize - 1);
  size_t have = strnlen(recordField, fieldSize);
  return have == cut && std::memcmp(recordField, keptText, cut) == 0 ? keptText : recordField;
}

double DistanceUnitFactor(const char unit[2]) {
  if (std::memcmp(unit, "ft", 2) == 0) return 0.3048;
  if (std::memcmp(unit, "mi", 2) == 0) return 1609.344;
  if (std::memcmp(unit, "kf", 2) == 0) return 304.8;
  if (std::memcmp(unit, "mt", 2) == 0) return 1.0;
  return 1000.0;
}

void DropPaddingBlank(char* text, size_t size) {
  const size_t n = strnlen(text, size);
  // "ABCD" written as "ABCD " comes back with n = 5 and loses its blank. An empty text has an even
  // length, so text[n - 1] is never read before the start, and a field without a NUL is left
  // alone.
  if (n < size && n % 2 == 1 && text[n - 1] == ' ') text[n - 1] = 0;
}

const char* SupplierNameToWrite(const char* ownName) {
  const TraceElement& e = *CDataObj().GetElement();
  // A recognised maker code takes precedence over the name the trace came with.
  if (!IsOtherMakerCode(int32_t(e.FileMakerCode)) && e.Info.SecondName[0]) return e.Info.SecondName;
  // Named by the trace's own origin, never by whatever file was loaded last.
  return SupplierNameOf(e.FileMakerCode, int32_t(e.DataPoints.TraceOrigin), ownName);
}

const char* SupplierNameOf(uint32_t makerCode, int32_t lastLoadOrigin, const char* ownName) {
  // Each name here has an odd length, two of them through a trailing blank, so with its NUL it
  // fills whole 16-bit words.
  switch (makerCode) {
    case kMakerGnNettest: return "GNNettest";
    case kMakerAnritsu: return "Anritsu";
    case kMakerWavetek: return "WAVETEK";
    case kMakerAndo: return "Ando ";
    case kMakerExfo: return "EXFO ";
    default: break;
  }
  return lastLoadOrigin >= 0 && lastLoadOrigin <= 2 ? ownName : "UNKNOWN";
}

int32_t PositionOnSample(const CScaleObj& scale, int32_t position, int32_t index) {
  uint32_t at = 0;
  // Negative indices are ruled out before the cast, which would turn -1 into 4294967295.
  if (index >= 0 && scale.PositionToIndex(position, &at) != 0 && at == uint32_t(index)) return position;
  return scale.IndexToPosition(index);
}

double ParseSoftwareRevision(const char* text) {
  char head[9] = {};
  // At most 8 bytes are looked at, so the text needs no NUL within them, and head's ninth byte
  // ends the copy. Digits further on are not seen. "1.2.3" is collected whole, but atof stops at
  // the second dot and gives 1.2.
  std::memcpy(head, text, strnlen(text, 8));
  const char* p = head;
  while (*p && (*p < '0' || *p > '9')) ++p;
  char number[9] = {};
  for (size_t n = 0; p[n] && ((p[n] >= '0' && p[n] <= '9') || p[n] == '.'); ++n) number[n] = p[n];
  return std::atof(number);
}

namespace {

// The file a path names once its symbolic links are followed (a relative link counts from the
// link's folder); empty when the links loop or cannot be read.
std::string FollowLinks(const char* path) {
  std::string p = path;
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st {};
    // A path that does not exist is returned as well, so a save can create a new file, even
    // through a link whose target is missing.
    if (::lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    char target[PATH_MAX];
    ssize_t n = ::readlink(p.c_str(), target, sizeof target);
    // A result that fills the buffer may have been cut short, so it counts as unreadable.
    if (n <= 0 || size_t(n) >= sizeof target) return {};
    std::string link(target, size_t(n));
    size_t slash = p.rfind('/');
    // For "/data/a.sor" linking to "old/b.sor", the next path is "/data/old/b.sor"; an absolute
    // link replaces the path entirely.
    p = link[0] == '/' || slash == std::string::npos ? link : p.substr(0, slash + 1) + link;
  }
  return {};
}

}  // namespace

FILE* OpenRegularFile(const char* path) {
  if (!path || !*path) return nullptr;
  // Opened without waiting, so that a named pipe or a device is refused instead of blocking.
  int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // The type is checked on the open descriptor, so the file checked is the one read. Non-blocking
  // mode matters only for the open and is then switched off, leaving ordinary reads.
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    ::close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, "rb");
  // Once fdopen succeeds the stream owns the descriptor and fclose closes both; after a failure it
  // still has to be closed here.
  if (!f) ::close(fd);
  return f;
}

namespace {

// The process number of a temporary file of target ("<target>.~<pid>-<n>"), 0 for any other name.
long TemporaryOwner(const std::string& name, const std::string& base) {
  // With base "a.sor", the name "a.sor.~123-4" gives 123, while "a.sor.~123-" and "a.sor.~123-4x"
  // give 0. The match is strict because the caller deletes files by it.
  if (name.size() <= base.size() + 2 || name.compare(0, base.size(), base) != 0 ||
      name.compare(base.size(), 2, ".~") != 0)
    return 0;
  const char* p = name.c_str() + base.size() + 2;
  char* end = nullptr;
  long pid = std::strtol(p, &end, 10);
  if (end == p || *end != '-' || pid <= 0) return 0;
  const char* q = end + 1;
  if (!*q) return 0;
  for (; *q; ++q)
    if (*q < '0' || *q > '9') return 0;
  return pid;
}

// The folder a path lies in ("." for a bare name).
std::string FolderOf(const std::string& path) {
  size_t slash = path.rfind('/');
  // "/data/a.sor" gives "/data", and "/a.sor" gives "/" rather than an empty text.
  return slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
}

}  // namespace

void RemoveStaleTemporaries(const std::string& target) {
  size_t slash = target.rfind('/');
  std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  DIR* d = ::opendir(FolderOf(target).c_str());
  if (!d) return;
  while (dirent* entry = ::readdir(d)) {
    // Signal 0 only asks whether the process exists. EPERM means that it runs under another user,
    // so only ESRCH counts as gone. This process's own files are skipped, as another thread may be
    // saving.
    long pid = TemporaryOwner(entry->d_name, base);
    // Left by a save that was killed: its process is gone.
    if (pid != 0 && pid != long(getpid()) && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
      ::unlinkat(dirfd(d), entry->d_name, 0);
  }
  ::closedir(d);
}

FILE* CreateTemporaryBeside(const char* path, SaveTarget* target) {
  if (!path || !*path) return nullptr;
  // A save through a symbolic link writes the file it names; the link stays.
  target->Path = FollowLinks(path);
  if (target->Path.empty()) return nullptr;
  struct stat st {};
  bool exists = ::stat(target->Path.c_str(), &st) == 0;
  // An existing file that may not be written, or one that is no regular file, stays as it is.
  if (exists && (!S_ISREG(st.st_mode) || ::access(target->Path.c_str(), W_OK) != 0)) return nullptr;
  RemoveStaleTemporaries(target->Path);
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The temporary file lies in the target's folder because rename cannot cross file systems. The
    // process number and the shared atomic counter keep concurrent saves apart.
    target->Temporary = target->Path + ".~" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(target->Temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      // The new file keeps the permission bits of the one it replaces.
      FILE* f = nullptr;
      // fchmod sets the bits exactly, whereas the mode given to open is reduced by the umask. If
      // it fails, the empty file is removed and the save does not start.
      if (!exists || fchmod(fd, st.st_mode & 07777) == 0) f = fdopen(fd, "wb");
      if (!f) {
        ::close(fd);
        ::unlink(target->Temporary.c_str());
      }
      return f;
    }
    // O_EXCL refuses a name already taken, and the next number is tried. Other errors, such as a
    // missing folder, would recur with each name.
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

int16_t CommitTemporary(FILE* stream, const SaveTarget& target) {
  // The data reach the disk before the new file takes the old one's name.
  if (std::fflush(stream) != 0 || ::fsync(fileno(stream)) != 0) return DiscardTemporary(stream, target, kCodecWrite);
  // fclose ends the stream even when it reports an error, so this path removes the file itself;
  // DiscardTemporary would close the stream a second time.
  if (std::fclose(stream) != 0 || std::rename(target.Temporary.c_str(), target.Path.c_str()) != 0) {
    std::remove(target.Temporary.c_str());
    return kCodecWrite;
  }
  // And so does the rename.
  int fd = ::open(FolderOf(target.Path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // A folder that cannot be opened or synced does not fail the save, since the rename has already
  // taken place.
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  return 0;
}

int16_t DiscardTemporary(FILE* stream, const SaveTarget& target, int16_t code) {
  // The stream is closed here and must not be used afterwards. Returning the code lets a caller
  // clean up and report the error in one statement.
  std::fclose(stream);
  std::remove(target.Temporary.c_str());
  return code;
}

// ---- origin and maker codes ----

int16_t SetFileMakerCode(uint32_t code, uint16_t) {
  CDataObj().GetElement()->FileMakerCode = code;
  return 0;
}
int16_t GetFileMakerCode(uint32_t* out, uint16_t) {
  *out = CDataObj().GetElement()->FileMakerCode;
  return 0;
}
int16_t SetAnalysisOriginCode(uint32_t code, uint16_t) {
  CDataObj().GetElement()->AnalysisOriginCode = code;
  return 0;
}
int16_t SetMakerCodes(const uint8_t in[12], uint16_t) {
  TraceElement* e = CDataObj().GetElement();
  // Copied field by field, so the group's layout does not depend on how the element orders its
  // fields, and the caller's bytes need no alignment. GetMakerCodes uses the same offsets 0, 4 and
  // 8.
  std::memcpy(&e->FileMakerCode, in, 4);
  std::memcpy(&e->AnalysisOriginCode, in + 4, 4);
  std::memcpy(&e->ReanalysedFlag, in + 8, 4);
  return 0;
}
int16_t GetMakerCodes(uint8_t out[12], uint16_t) {
  const TraceElement* e = CDataObj().GetElement();
  std::memcpy(out, &e->FileMakerCode, 4);
  std::memcpy(out + 4, &e->AnalysisOriginCode, 4);
  std::memcpy(out + 8, &e->ReanalysedFlag, 4);
  return 0;
}

}  // namespace ondrix
