// Trace-file load and save dispatch, the codec result codes and the state of the load under way
// on a thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/scale.h"
#include "core/events.h"
#include "core/views.h"

namespace ondrix {

// Codec result codes.
enum : int16_t {
  kCodecOk = 0,
  kCodecBlockBuild = 1,    // save: a block cannot be built from the record
  kCodecCreate = 99,       // save: the file cannot be created
  kCodecChecksum = 100,    // load: checksum matches none of the accepted values
  kCodecMissingBlock = 101,  // load: a required block is missing or too new
  kCodecReserved = 102,
  kCodecOpen = 103,        // load: the file cannot be opened
  kCodecNoData = 104,      // save: no data points; load: a block cannot be taken over
  kCodecRead = 105,        // load: a block cannot be read, or the Map is bad
  kCodecWrite = 106,       // save: a write failed; the file is removed
};

// Origin and maker codes.
enum : int32_t {
  kOriginHandheld = 0,
  kOriginOwnOld = 1,
  kOriginBench = 3,
  kOriginForeign = 6,
  kOriginAnalysed = 7,
  kMakerGnNettest = 8,
  kMakerAnritsu = 9,
  kMakerWavetek = 10,
  kMakerAndo = 11,
  kMakerExfo = 13,
};

// State of the load under way, one per thread: every load sets it afresh before it reads, and
// no writer reads it (what a save needs lives with the trace).
extern thread_local int32_t LastLoadOrigin;       // origin of the last load; 1 before any load
extern thread_local int32_t LastFileMakerCode;    // maker code of the last revision-1 file
extern thread_local double FileSoftwareRevision;  // software revision of the supplier block read
extern thread_local double FileUnitFactor;        // metres per distance unit of the fixed block read
extern thread_local uint16_t KeyEventsNameMissing;  // 1 when the last key-event read found a foreign name
// Frame of the stored events of the file being read, in file times (100 ps) of its samples' frame:
// where its front panel lies (0 unless the file gives a front panel offset), and where its event,
// marker and landmark times count from (the user offset behind the front panel). Both readers
// reset them at the start of a load; the library's own earlier files store their events in the
// samples' frame and leave the shift at 0.
extern thread_local int32_t FileFrontPanelTime;
extern thread_local int32_t KeyEventTimeShift;
// The fields the frame of another maker's file is checked from (frame_check.h): the sample
// distance its data spacing gives (0 when it gives none) and its offsets as stored (100 ps).
extern thread_local uint32_t FileSpacingDistance;
extern thread_local int32_t FileUserOffsetTime;
extern thread_local int32_t FileAcqOffsetTime;
extern thread_local int32_t FileFrontPanelOffset;
// True while the revision-2 file being read was written in the library's earlier layout
// (three-byte language code, Map count without the Map itself).
extern thread_local bool FileLegacyLayout;
// True while the file being read carries none of the library's trailers: another maker's, whose
// frame its samples decide and whose events outside the trace are dropped.
extern thread_local bool ForeignFileLoad;
// Sets the state above to what it is before anything of a file has been read.
void ResetLoadState();

// One entry of the Map block of either revision.
#pragma pack(push, 1)
struct MapEntry {
  char Name[32];
  uint16_t Revision;
  uint32_t Size;
};
#pragma pack(pop)
static_assert(sizeof(MapEntry) == 38);

// True for the makers whose revision-1 files the library recognises.
inline bool IsOtherMakerCode(int32_t code) {
  return code == kMakerGnNettest || code == kMakerAnritsu || code == kMakerWavetek ||
         code == kMakerAndo || code == kMakerExfo;
}

// Another maker's trace: the foreign origin or a maker code.
inline bool IsForeignOrigin(int32_t origin) { return origin == kOriginForeign || IsOtherMakerCode(origin); }

// The origin a trailer's origin word gives: own origins 0..5, another maker's trace (6 or a
// maker code) kept as it is, so that a saved foreign trace stays foreign; anything else 1.
inline int32_t TrailerOriginCode(uint16_t word) {
  return word <= kOriginForeign || IsOtherMakerCode(word) ? int32_t(word) : int32_t(kOriginOwnOld);
}

// Supplier name written for the current trace: the name of its maker code, else the name
// another maker's trace came with, else the library's own name while the last load was an own
// file (origin 0, 1 or 2), else "UNKNOWN". ownName differs between the revisions.
const char* SupplierNameToWrite(const char* ownName);
// The supplier name of a maker code, or the own name or "UNKNOWN" by the last load's origin.
const char* SupplierNameOf(uint32_t makerCode, int32_t lastLoadOrigin, const char* ownName);

// A view bound to element 0 of the current record that loads and saves trace files.
class CTraceFileObj : public CDataObj {
 public:
  CTraceFileObj() : CDataObj(int16_t(0)) {}

  int16_t LoadTraceFile(const char* path, uint32_t ignoreCRC);
  int16_t SaveTraceFile(const char* path, int32_t revision);
  // Loads a file already held in memory; name is what the trace records as its file name.
  int16_t LoadTraceBuffer(const uint8_t* data, size_t size, const char* name, uint32_t ignoreCRC);
};

bool IsSorRev2Buffer(const uint8_t* data, size_t size);

// Reads a whole file into memory; 0, 103 when it cannot be opened or read, 105 when it is larger
// than any trace file can be.
int16_t ReadWholeFile(const char* path, uint8_t** data, size_t* size);
constexpr size_t kMaxTraceFileBytes = 64u << 20;

// Helpers the readers and writers of both revisions share.
// The part of a path behind its last '/', else behind its last '\\', else the whole path.
const char* FileNameOf(const char* path);
// A load replaces the whole trace: nothing of the previous one survives unless the file sets it.
void ResetTraceForLoad();
// An implausible sample distance of the working parameters (below 0.75 or above 1.3 times what
// range and points give) is replaced by that value unless keepDistance; the working parameters
// are committed to the element either way.
void RepairSampleDistance(bool keepDistance);
// Another maker's file: of the sample distances and event zeros its fields allow (the load state
// above: FileSpacingDistance, the offsets and KeyEventTimeShift as the standard sums them), takes
// the one that puts the stored reflective events (their file times) on the trace's reflections,
// keeping the data spacing and the standard zero unless another reading fits better. The stop
// is made to cover the samples; KeyEventTimeShift and the horizontal offset follow the chosen
// zero. The working parameters are committed to the element.
void ApplyFileFrame(const std::vector<int32_t>& reflectiveTimes);
// Conversions between record positions (1e-6 km) and file times (100 ps) with the group index
// n (x 100,000): trunc(n x (position x 100) / c) and trunc(time x c / 100 / n), the latter
// rounded to the nearest when asked.
// Another maker's file: drops the events of a table just read that lie outside the trace (before its first sample or
// behind its last, by more than half a sample); the others keep their order. The new count.
uint16_t DropEventsOutsideTrace(EventRecord* events, uint16_t count);
int32_t PositionToFileTime(int32_t position, uint32_t n);
int32_t FileTimeToPosition(int32_t time, uint32_t n, bool roundNearest);
// The sum of two file times, kept within 32 bits.
int32_t AddFileTimes(int64_t a, int64_t b);
// A stored event or landmark time of the file being read moved into the samples' frame
// (KeyEventTimeShift added, kept within 32 bits).
int32_t ShiftedFileTime(int32_t time);
// Where a file's front panel lies in the frame of its samples: the acquisition offset plus the
// front panel offset when the file gives one, else 0 (the acquisition offset alone counts from
// the front panel).
int32_t FrontPanelTime(int32_t acqOffset, int32_t frontPanelOffset);
// The hardware values a fixed-parameters block of either revision sets afresh: noise floor,
// detection limit, bandwidth and pulse split cleared, and the wavelength in 0.1 nm (a stored
// value below 5000, signed, is in nm).
void ResetHardwareForFixedBlock(HardwareBlock* hw, uint16_t storedWavelength);
// A landmark read from a file of either revision, at its position in the events' frame: it
// becomes the comment of its related event (1-based, 1..100) when that event exists, has a code
// above 0 other than 9 and lies less than tolerance from it, and takes the event's position;
// otherwise it is a free landmark at distanceFromZero (the file's location, which counts from
// the trace's zero). Its text (at most 51 characters) is kept only at a position on the fibre;
// a code whose first character is below 'B' reads as "OT".
void TakeFileLandmark(LandmarkRecord* lm, int32_t distanceFromZero, int32_t related, int64_t tolerance,
                      CEventTableObj* events, const char* text, const char code[2], int32_t value1,
                      int32_t value2);
// The writers give a text of even length one blank more, so that it and its terminator fill
// whole 16-bit words: a text read back of odd length ending in a blank loses that blank.
void DropPaddingBlank(char* text, size_t size);
// An event's position for its sample index: the position it has when that lies on the sample
// (another maker's events may lie between samples, and a save must not move them), else the
// sample's own position.
int32_t PositionOnSample(const CScaleObj& scale, int32_t position, int32_t index);
// Software revision number of a supplier text: the first run of digits and dots within its
// first 8 characters ("V1.55b" -> 1.55); 0 without digits.
double ParseSoftwareRevision(const char* text);

// The kind character a key event is written with in either revision: '2' for a reflection the
// file marked saturated, '1' for a reflection (an end with a reflectance, or one the file stored
// as reflective), '0' otherwise.
char EventKindCharacter(const EventRecord& ev);

// What the maker's file said in a field, where the trace still holds what the load made of it
// (recordField, fieldSize bytes, equal to the file's text cut to the field); else the trace's text.
const char* KeptMakerText(const char* recordField, size_t fieldSize, const char* keptText);
// The current trace's maker fields (all zero for a trace no file filled).
MakerFileFields& CurrentMakerFields();
// Metres per distance unit of a file's unit text ("ft", "mi", "kf", "mt"; anything else km).
double DistanceUnitFactor(const char unit[2]);

// Opens a regular file to read ("rb"); NULL when it cannot be opened or is no regular file (a
// named pipe or a device is refused without waiting on it).
FILE* OpenRegularFile(const char* path);

// Saving: a new file beside the target, renamed over it only when it is complete, so that a
// failed save never replaces a good file. The target is the file the path names once its
// symbolic links are followed; the new file takes the permission bits of the one it replaces.
struct SaveTarget {
  std::string Path;       // the file written
  std::string Temporary;  // the new file beside it
};
// NULL when the file cannot be created, or an existing target may not be written or is no
// regular file.
FILE* CreateTemporaryBeside(const char* path, SaveTarget* target);
// Removes the temporary files beside target that saves killed before they ended left behind
// ("<target>.~<pid>-<n>" of a process that no longer runs).
void RemoveStaleTemporaries(const std::string& target);
// Syncs the temporary file to the disk, closes it and renames it to the target, then syncs the
// folder: 0, or 106 (the temporary file removed).
int16_t CommitTemporary(FILE* stream, const SaveTarget& target);
// Closes and removes the temporary file; returns code.
int16_t DiscardTemporary(FILE* stream, const SaveTarget& target, int16_t code);

// Origin and maker codes of the current record's element (the element index is always 0).
int16_t SetFileMakerCode(uint32_t code, uint16_t element = 0);
int16_t GetFileMakerCode(uint32_t* out, uint16_t element = 0);
int16_t SetAnalysisOriginCode(uint32_t code, uint16_t element = 0);
// The three codes as one 12-byte group: FileMakerCode, AnalysisOriginCode, ReanalysedFlag.
int16_t SetMakerCodes(const uint8_t in[12], uint16_t element = 0);
int16_t GetMakerCodes(uint8_t out[12], uint16_t element = 0);

// Thin wrappers of the C streams.
inline int CloseStream(FILE* s) { return std::fclose(s); }
inline size_t StreamRead(void* b, size_t size, size_t count, FILE* s) { return std::fread(b, size, count, s); }
inline char* StreamGets(char* b, int n, FILE* s) { return std::fgets(b, n, s); }

}  // namespace ondrix
