/*
 * Makes a new trace file from two loaded traces, either their two-way average or their difference.
 * The input is the process-wide Handover(), which must be filled before AverageTwoWayPair or
 * SubtractPair is called. Both create an empty result trace, let the OTDR library compute into it,
 * label it, save it beside trace A and then enter it in A's project. The result handle is freed on
 * every return, so the saved file is what remains, and an empty returned path means that none was
 * saved.
 */
#include "processing/TwoWay.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/Cp1252.h"
#include "base/PathUtil.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "services/AppServices.h"
#include "viewbase/ViewHints.h"
#include "viewbase/ViewBase.h"
#include "services/ProjectViewOps.h"

namespace kalviro {
namespace {

constexpr int kToleranceFactor = 746;
constexpr int kTraceProcessingError = 435;

// A view passed by the caller wins over the application's own. The answer can be null, and callers
// then skip the work that needs a view.
ProjectViewOps* Views(ProjectViewOps* given) {
  if (given) return given;
  AppServices* app = AppServices::Get();
  return app ? app->ProjectView() : nullptr;
}

// Converting first makes the cut fall between whole characters, since each takes one byte in
// Windows-1252. At most size - 1 bytes are copied over the zeros, so the field stays terminated.
// size must be at least 1, because size - 1 would wrap at 0.
void StoreText(char* field, size_t size, const std::string& utf8) {
  const std::string bytes = Utf8ToCp1252(utf8);
  std::memset(field, 0, size);
  std::memcpy(field, bytes.data(), std::min(bytes.size(), size - 1));
}

// A new trace that frees itself unless released.
struct NewTrace {
  // The error code is not kept; StartResult tests h instead, where 0 means no trace.
  NewTrace() {
    int16_t error = 0;
    h = OTDRInitLib(&error);
  }
  ~NewTrace() {
    if (h) OTDRFreeLib(h);
  }
  // The struct must not be copied, because each copy would free the same handle.
  OTDRHANDLE h = 0;
};

// The count passed on is the smaller of the announced and the delivered number: with 16000
// announced and 16001 delivered, 16000 are stored. False when there are no points or the library
// refuses them.
bool CopySamples(OTDRHANDLE from, OTDRHANDLE to) {
  const int32_t n = OTDRGetNumberOfPoints(from);
  if (n <= 0) return false;
  std::vector<uint16_t> buffer(static_cast<size_t>(n) + 1);
  const int32_t got = OTDRGetTrace(from, buffer.data());
  return got > 0 && OTDRSetTrace(to, buffer.data(), static_cast<uint32_t>(std::min(got, n))) == 0;
}

// info is a by-value copy of A's, so the fields not set here carry over and A itself is unchanged.
// Labels and comments pair up by index: "Trace A" in label 1 belongs to A's name in comment 1.
void SetResultInfo(OTDRHANDLE h, OtdrTraceInfo info, const char* what, const CKLFile& a,
                   const CKLFile& b) {
  StoreText(info.Labels[0], sizeof info.Labels[0], "File");
  StoreText(info.Labels[1], sizeof info.Labels[1], "Trace A");
  StoreText(info.Labels[2], sizeof info.Labels[2], "Trace B");
  StoreText(info.Comments[0], sizeof info.Comments[0], what);
  StoreText(info.Comments[1], sizeof info.Comments[1], TraceName(a));
  StoreText(info.Comments[2], sizeof info.Comments[2], TraceName(b));
  OTDRSetTraceInfo(h, &info);
}

// Reads the whole hardware record of the source trace and replaces just the kind, so the result
// keeps A's other hardware data.
void SetKind(OTDRHANDLE h, OTDRHANDLE from, uint16_t kind) {
  OtdrHardwareInfo hw{};
  OTDRGetHardwareInfo(from, &hw);
  hw.InstrumentKind = kind;
  OTDRSetHardwareInfo(h, &hw);
}

// Reports a failed write itself, so callers simply stop.
bool Saved(OTDRHANDLE h, const std::string& path) {
  if (OTDRSaveTraceWithRevision(h, FsPath(path).string().c_str(), 200) == 0) return true;
  FileWriteFailedBox(path);
  return false;
}

// The project's result folder code: the project view makes the folder in the table and in
// the tree, where the result is then shown; without the view the table alone gets it.
std::string ResultFolder(ProjectViewOps* views, CProject* project, const std::string& code,
                         int32_t kind) {
  if (views) views->AddResultFolderOf(project, code, kind);
  // The view goes first; this test then leaves an entry that is already there untouched and adds
  // one where it is still absent.
  if (project && !project->folderTables[kModuleOtdr].count(code))
    project->folderTables[kModuleOtdr][code] = kind;
  return code;
}

// The handed-over pair, both loaded, a new result trace and A's parameters; false when a
// trace is missing or unreadable or no trace can be made.
bool StartResult(CKLFile*& a, CKLFile*& b, NewTrace& result, OtdrParameters& params) {
  a = Handover().pairFileA;
  b = Handover().pairFileB;
  if (!a || !b || !a->Load(false) || !b->Load(false) || !result.h) return false;
  return OTDRGetParameters(a->Handle(), &params) == 0;
}

void UpdateViews() {
  if (AppServices* app = AppServices::Get()) app->UpdateAllViews(HINT_ALL);
}

} // namespace

// Neither operation clears the hand-over, so the trace pointers in it must be valid each time a
// command runs.
ProcessingHandover& Handover() {
  static ProcessingHandover handover;
  return handover;
}

// The label wins over the file name: label "A1.sor" gives "A1", and with no label the path
// "x/B2.sor" gives "B2".
std::string TraceName(const CKLFile& file) {
  if (!file.label.empty()) return WithoutExtension(file.label);
  return WithoutExtension(FileNameOf(file.path));
}

std::string TwoWayResultPath(const CKLFile& a, const CKLFile& b) {
  std::string folder = FolderOf(a.path);
  if (!folder.empty()) folder += '/';
  std::string path = folder + TraceName(a) + "_" + TraceName(b) + ".sor";
  // A name already in use gets a number: if "A_B.sor" exists, "A_B_1.sor" is tried next.
  for (int k = 1; FileExists(path) && k < 100000; ++k)
    path = Format("%s%s_%s_%d.sor", folder.c_str(), TraceName(a).c_str(), TraceName(b).c_str(), k);
  return path;
}

// No number is added here, so repeating the subtraction of the same pair gives the same path.
std::string SubtractResultPath(const CKLFile& a, const CKLFile& b) {
  std::string folder = FolderOf(a.path);
  if (!folder.empty()) folder += '/';
  return folder + TraceName(a) + "-" + TraceName(b) + ".sor";
}

// Gives each named source event's splice box to the nearest target event of the same type,
// provided it lies within tolerance. With a source event at 5000, tolerance 50 and targets at 4970
// and 5060, the distances are 30 and 60, so the first gets the name. On equal distances the
// earlier entry wins.
void CopySpliceBoxFlags(OTDRHANDLE target, OTDRHANDLE source, int32_t tolerance) {
  if (!target || !source) return;
  const bool showBefore = AppContext::Get().Hooks().ShowsEventsBeforeOffset();
  const int32_t hoff = OTDRGetHorizontalOffset(source);
  const int32_t tolA = Profile::App().GetInt("HOffset", "A-HOffset-Tol.", 10000);
  auto src = std::make_unique<OtdrEventTable>();
  auto dst = std::make_unique<OtdrEventTable>();
  // The cap keeps the loops inside the Entries arrays; a negative count simply runs no loop.
  const int ns = std::min<int>(OTDRGetEventTable(source, src.get()), OTDR_MAX_TABLE_ENTRIES);
  const int nt = std::min<int>(OTDRGetEventTable(target, dst.get()), OTDR_MAX_TABLE_ENTRIES);
  for (int i = 0; i < ns; ++i) {
    const OtdrEventTableElement& e = src->Entries[i];
    // While events before the offset are hidden, those more than tolA before it are skipped: with
    // an offset of 20000 and a tolA of 10000, positions below 10000.
    if (!showBefore && e.Position < hoff - tolA) continue;
    // strnlen stops at the field's end, so a name that fills it without a closing zero is still
    // read correctly.
    const std::string name(e.SpliceBox, strnlen(e.SpliceBox, sizeof e.SpliceBox));
    if (name.empty()) continue;
    int best = -1;
    int64_t bestDistance = 0;
    for (int j = 0; j < nt; ++j) {
      if (dst->Entries[j].Type != e.Type) continue;
      const int64_t d = std::llabs(static_cast<int64_t>(dst->Entries[j].Position) - e.Position);
      if (best < 0 || d < bestDistance) {
        best = j;
        bestDistance = d;
      }
    }
    if (best >= 0 && bestDistance <= tolerance) {
      // The splice box is set by event index: the entry's event number less one.
      const int16_t event = static_cast<int16_t>(dst->Entries[best].EventNumber - 1);
      if (event >= 0) OTDRSetEventSpliceBox(target, event, name.c_str());
    }
  }
}

std::string AverageTwoWayPair(ProjectViewOps* views) {
  ProcessingHandover& in = Handover();
  CKLFile *a = nullptr, *b = nullptr;
  NewTrace result;
  OtdrParameters params{};
  if (!StartResult(a, b, result, params)) return std::string();
  // The result starts out with A's samples, parameters and pass/fail limits before the library
  // combines the event tables.
  CopySamples(a->Handle(), result.h);
  OTDRSetParameters(result.h, &params);
  SetResultInfo(result.h, a->traceInfo, "Two-Way Result", *a, *b);
  SetKind(result.h, a->Handle(), 6);
  OTDRSetPassFailTestParameters(result.h, &a->passFailParameters);

  const int32_t tolerance = a->ReadEventTolerance();
  // A tolerance of zero or less is reported, but the calculation goes on with it.
  if (tolerance <= 0)
    MessageBoxText(LoadStr(kToleranceFactor) + " " + LoadStr(kTraceProcessingError) + "\n" + a->path,
                   std::string(), MB_OK);
  // The hand-over's event number is shifted by the events before the offset: event 2 with 3 events
  // before it becomes 5. A negative sum becomes 0.
  const int32_t refA = std::max(0, in.pairEventA + a->eventsBeforeOffset);
  OtdrEventTableElement first{};
  const int32_t entriesB = std::max<int32_t>(0, OTDRGetEventTableElement(b->Handle(), &first, 0));
  // B's shifted number is capped by the count returned above: with 12 entries, 14 becomes 12.
  const int32_t refB = std::min(in.pairEventB + b->eventsBeforeOffset, entriesB);
  const int16_t r = OTDRTwoWayTables(a->Handle(), b->Handle(), result.h,
                                     static_cast<uint16_t>(refA), static_cast<int16_t>(refB),
                                     tolerance, 0);
  // Positive means success here. 0, -1 and -2 select the three texts by their negated value, so -1
  // shows 446; other codes show 444.
  if (r <= 0) {
    static const int kText[] = {445, 446, 447};
    static const int kHelp[] = {200066, 200067, 200068};
    const int which = -r;
    if (which >= 0 && which <= 2)
      MessageBoxId(kText[which], MB_OK | MB_ICONEXCLAMATION, kHelp[which]);
    else
      MessageBoxId(444, MB_OK | MB_ICONEXCLAMATION, 200065);
    return std::string();
  }
  const std::string path = TwoWayResultPath(*a, *b);
  OTDRSetHorizontalOffset(result.h, OTDRGetHorizontalOffset(a->Handle()), -1);
  // The names must be set before saving, or the file would lack them.
  CopySpliceBoxFlags(result.h, a->Handle(), tolerance);
  // A failed save returns before the project is touched, so no entry points to an absent file.
  if (!Saved(result.h, path)) return std::string();
  ProjectViewOps* v = Views(views);
  const std::string location = ResultFolder(v, a->owner, "AB", kFolderTwoWay);
  if (v)
    v->AddFileToProject(path, a->owner, kModuleOtdr, location, a->fibre, true, true);
  return path;
}

std::string SubtractPair(ProjectViewOps* views) {
  ProcessingHandover& in = Handover();
  CKLFile *a = nullptr, *b = nullptr;
  NewTrace result;
  OtdrParameters params{};
  if (!StartResult(a, b, result, params)) return std::string();
  // A's sample distance and spacing are not carried over; the result gets 0 for both.
  params.SampleDistance = 0;
  params.SampleSpacing = 0;
  OtdrTraceInfo info{};
  OTDRGetTraceInfo(a->Handle(), &info);
  const int16_t r = OTDRSubtractTraces(a->Handle(), b->Handle(), result.h, in.subtractStartA,
                                       in.subtractStartB);
  std::string path;
  // Here 0 is success, unlike the two-way call, where a positive value is.
  if (r != 0) {
    if (r == -13 || r == -1)
      MessageBoxId(97, MB_OK | MB_ICONEXCLAMATION, 200112);
    else if (r == -7)
      MessageBoxId(96, MB_OK | MB_ICONEXCLAMATION, 200111);
    else
      MessageBoxId(443, MB_OK | MB_ICONEXCLAMATION, 200064);
  } else {
    OTDRSetParameters(result.h, &params);
    SetResultInfo(result.h, info, "Subtract Result", *a, *b);
    SetKind(result.h, a->Handle(), 5);
    path = SubtractResultPath(*a, *b);
    if (Saved(result.h, path)) {
      ProjectViewOps* v = Views(views);
      const std::string location = ResultFolder(v, a->owner, "S", kFolderCustom);
      if (v)
        v->AddFileToProject(path, a->owner, kModuleOtdr, location, a->fibre, true, false);
    } else {
      // Clearing the path tells the caller that no file was saved.
      path.clear();
    }
  }
  // Runs after a failed subtraction or save as well, but not when the pair could not be loaded.
  UpdateViews();
  return path;
}

} // namespace kalviro
