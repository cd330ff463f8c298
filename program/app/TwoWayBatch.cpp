/*
 * Averages a run of fibres measured from both ends, starting from the one pair of traces and
 * reference events the user chose. PairTwoWayBatch lays the project's files out as a table of
 * fibres by wavelengths; MissingPairsText lists its gaps; AverageTwoWayBatch asks whether to go
 * on, then merges each complete pair into a new trace file and adds it to the project. The choice
 * comes from the shared Handover(), and the last fibre and location names from the project owning
 * trace A, so both must be set before a call.
 */
#include "app/TwoWayBatch.h"

#include <QApplication>
#include <QGuiApplication>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>

#include "processing/TwoWay.h"
#include "model/Event.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "projects/view/ProjectView.h"
#include "model/AppContext.h"
#include "base/Cp1252.h"
#include "base/PathUtil.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "app/OtdrApp.h"
#include "widgets/ProgressWindow.h"
#include "viewbase/ViewHints.h"
#include "services/ProjectViewOps.h"
#include "viewbase/ViewBase.h"

namespace kalviro {
namespace {

enum : int {
  kFibreWord = 33, kMissingPairs = 52, kRunError = 54, kTwoWayFolder = 133, kLengthDiffers = 184,
  kFailed = 444, kNoEvents = 445, kWavelengths = 446, kTables = 447, kNoMemory = 536,
  kToleranceFactor = 746, kTraceProcessingError = 435, kBothDirections = 880, kRunning = 889,
};
constexpr int kMissingListed = 10;
// More pairs than any project holds: the array is refused as the allocation would be.
constexpr int64_t kMaxRecords = 5 * 100000;

// Tied to scope, so each early return of the batch run gives the previous cursor back.
struct WaitCursor {
  WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
};

// Owns the library handle of one result trace and frees it at the end of the block, whether the
// merge worked or not.
struct NewTrace {
  NewTrace() {
    int16_t error = 0;
    h = OTDRInitLib(&error);
  }
  ~NewTrace() {
    if (h) OTDRFreeLib(h);
  }
  OTDRHANDLE h = 0;
};

// Fills a fixed field with zero-padded Windows-1252 text. At most size - 1 bytes are copied, so
// the last byte stays 0 as terminator; size must be at least 1. The encoding has one byte per
// character, so a cut never splits one.
void StoreText(char* field, size_t size, const std::string& utf8) {
  const std::string bytes = Utf8ToCp1252(utf8);
  std::memset(field, 0, size);
  std::memcpy(field, bytes.data(), std::min(bytes.size(), size - 1));
}

// File name without folder and extension; its extension without the dot.
std::string BareName(const std::string& path) { return WithoutExtension(FileNameOf(path)); }
std::string ExtensionOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

// A 0 in the table marks a free slot, so wavelength 0 is turned away first; otherwise it would
// match the first free slot.
int SlotOf(const std::array<uint32_t, kTwoWayWavelengthSlots>& waveSlots, uint32_t nm) {
  if (nm == 0) return -1;
  for (int j = 0; j < kTwoWayWavelengthSlots; ++j)
    if (waveSlots[size_t(j)] == nm) return j;
  return -1;
}

std::string FibreText(int32_t fibre) { return Format("%s%03d", LoadStr(kFibreWord).c_str(), fibre); }

// Takes a merge result that is not positive and negates it for the switch: -2 becomes case 2 and
// gives kTables.
int TwoWayErrorText(int16_t r) {
  switch (-r) {
    case 0: return kNoEvents;
    case 1: return kWavelengths;
    case 2: return kTables;
    default: return kFailed;
  }
}

void ReportPairError(const CKLFile& a, const CKLFile& b, int textId) {
  MessageBoxRequest req;
  req.stringId = kRunError;
  req.text = Format(LoadStr(kRunError).c_str(), a.path.c_str(), b.path.c_str(), LoadStr(textId).c_str());
  req.type = MB_OK | MB_ICONEXCLAMATION;
  req.helpId = 200011;
  GetPrompts().MessageBox(req);
}

// The output folder of a pair: a's folder when both share it, else "AB" beside a's folder.
std::string OutputFolder(const CKLFile& a, const CKLFile& b) {
  const std::string folderA = FolderOf(a.path);
  if (StrICmp(folderA, FolderOf(b.path)) == 0) return folderA;
  // Goes up one level: for traces in /p/A and /p/B the result folder lies in /p, next to both.
  return JoinPath(FolderOf(folderA), LoadStr(kTwoWayFolder));
}

std::string ResultPath(const std::string& folder, const CKLFile& a, const CKLFile& b) {
  const std::string base = folder.empty() || IsPathSeparator(folder.back()) ? folder : folder + "/";
  const std::string na = BareName(a.path), nb = BareName(b.path), ext = ExtensionOf(a.path);
  std::string path = base + na + "_" + nb + "." + ext;
  // A taken name gets a counter, so earlier results are kept: x_y.kl, then x_y_1.kl, then
  // x_y_2.kl.
  for (int k = 1; FileExists(path) && k < 100000; ++k)
    path = Format("%s%s_%s_%d.%s", base.c_str(), na.c_str(), nb.c_str(), k, ext.c_str());
  return path;
}

// info is a copy, so the trace it came from keeps its own texts. Five labels but only the first
// three comments are replaced; the values under "Comment" and "Operator" carry over from the
// caller's info.
void SetBatchInfo(OTDRHANDLE h, OtdrTraceInfo info, const CKLFile& a, const CKLFile& b) {
  const char* labels[] = {"File", "Trace A", "Trace B", "Comment", "Operator"};
  for (int i = 0; i < 5; ++i) StoreText(info.Labels[i], sizeof info.Labels[i], labels[i]);
  const std::string ext = ExtensionOf(a.path);
  StoreText(info.Comments[0], sizeof info.Comments[0],
            Format("%s & %s Two-Way Average", BareName(a.path).c_str(), BareName(b.path).c_str()));
  StoreText(info.Comments[1], sizeof info.Comments[1], BareName(a.path) + "." + ext);
  StoreText(info.Comments[2], sizeof info.Comments[2], BareName(b.path) + "." + ext);
  OTDRSetTraceInfo(h, &info);
}

bool CopySamples(OTDRHANDLE from, OTDRHANDLE to) {
  const int32_t n = OTDRGetNumberOfPoints(from);
  if (n <= 0) return false;
  std::vector<uint16_t> buffer(static_cast<size_t>(n) + 1);
  const int32_t got = OTDRGetTrace(from, buffer.data());
  // The smaller of the two counts is passed on, so no more samples are stored than the source
  // reported.
  return got > 0 && OTDRSetTrace(to, buffer.data(), static_cast<uint32_t>(std::min(got, n))) == 0;
}

// The element call is used for its return value, the number of table entries; a negative value
// counts as 0.
int32_t EntryCount(OTDRHANDLE h) {
  OtdrEventTableElement first{};
  return std::max<int32_t>(0, OTDRGetEventTableElement(h, &first, 0));
}

// The 1-based merged-table entry of event index (0-based, events only): the reference the
// table merge expects, whatever landmarks or entries before the offset precede it.
int32_t EntryNumberOfEvent(OTDRHANDLE h, int16_t event) {
  // Kept on the heap, as the table is a fixed array with room for OTDR_MAX_TABLE_ENTRIES entries.
  auto table = std::make_unique<OtdrEventTable>();
  const int n = std::min<int>(OTDRGetEventTable(h, table.get()), OTDR_MAX_TABLE_ENTRIES);
  // EventNumber counts from 1 and event from 0. With two landmarks ahead, event 2 has EventNumber
  // 3 at index 4, so the result is 5. Without a match the plain event + 1 is returned.
  for (int i = 0; i < n; ++i)
    if (table->Entries[i].EventNumber == event + 1) return i + 1;
  return event + 1;
}

} // namespace

// Builds one record per fibre and wavelength slot, fibre by fibre, so a record's index is (fibre -
// first) * slots + slot. The result is empty when a chosen trace or its project is missing, or
// when the fibre range is empty or too large.
std::vector<TwoWayBatchRecord> PairTwoWayBatch() {
  const ProcessingHandover& in = Handover();
  CKLFile* A = in.pairFileA;
  CKLFile* B = in.pairFileB;
  if (!A || !B || !A->owner) return {};
  CProject* P = A->owner;
  const int32_t first = A->fibre;
  // The two ends may number their fibres differently. With A on fibre 1 and B on 13, delta is 12,
  // and fibre 5 at A pairs with 17 at B.
  const int32_t delta = B->fibre - A->fibre;
  const int32_t last = P->twoWayBatchLastFibre;
  const int64_t fibres = int64_t(last) - first + 1;
  if (fibres <= 0 || fibres * kTwoWayWavelengthSlots > kMaxRecords) return {};

  std::array<uint32_t, kTwoWayWavelengthSlots> waveSlots{};
  waveSlots[0] = A->parameters.WaveLength;
  // Slot 0 already holds A's own wavelength. Zeros and repeats are skipped, the others take the
  // next free slot, and those beyond the last slot are dropped.
  for (uint32_t nm : in.batchWavelengths) {
    if (nm == 0 || SlotOf(waveSlots, nm) >= 0) continue;
    for (uint32_t& s : waveSlots)
      if (s == 0) {
        s = nm;
        break;
      }
  }
  std::vector<TwoWayBatchRecord> records(size_t(fibres) * kTwoWayWavelengthSlots);
  for (size_t i = 0; i < records.size(); ++i) {
    records[i].fibre = first + int32_t(i / kTwoWayWavelengthSlots);
    records[i].wavelength = waveSlots[i % kTwoWayWavelengthSlots];
  }
  // The user's own choice is set first; the matching below fills only empty places, so it cannot
  // replace these two.
  records[0].a = A;
  records[0].b = B;

  // The project's files in location order; the A side is filled before any B is matched, so
  // a location name that sorts after B's still finds its partners.
  const int previousSort = CKLFile::sortKind;
  P->SortFiles(10);
  // The sort kind is static, shared by all CKLFile objects, so the previous choice is put back
  // after this sort.
  CKLFile::sortKind = previousSort;
  for (int side = 0; side < 2; ++side)
    for (CKLFile* f : P->files) {
      if (!f) continue;
      const int j = SlotOf(waveSlots, f->parameters.WaveLength);
      if (j < 0) continue;
      const int64_t fibre = f->fibre;
      if (side == 0 && f->location == P->locationAName) {
        if (fibre < first || fibre > last) continue;
        // With first = 5, a file on fibre 7 in slot 1 lands in record 2 * slots + 1. If several
        // files fit, the first in sort order stays.
        TwoWayBatchRecord& r = records[size_t(fibre - first) * kTwoWayWavelengthSlots + size_t(j)];
        if (!r.a) r.a = f;
      } else if (side == 1 && f->location == P->locationBName) {
        if (fibre < int64_t(first) + delta || fibre > int64_t(last) + delta) continue;
        TwoWayBatchRecord& r = records[size_t(fibre - first - delta) * kTwoWayWavelengthSlots + size_t(j)];
        // A B file is taken only where the A side is filled, so a record without an A trace stays
        // without B as well.
        if (!r.b && r.a && r.a->fibre == fibre - delta) r.b = f;
      }
    }
  return records;
}

// Returns one line per incomplete record, or an empty string when nothing is missing, which the
// caller takes as leave to go on without asking.
std::string MissingPairsText(const std::vector<TwoWayBatchRecord>& records) {
  CProject* P = Handover().pairFileA ? Handover().pairFileA->owner : nullptr;
  const std::string nameA = P ? P->locationAName : "A", nameB = P ? P->locationBName : "B";
  std::string text;
  int listed = 0;
  for (const TwoWayBatchRecord& r : records) {
    // Wavelength 0 means an unused slot, not a missing trace.
    if (r.wavelength == 0 || (r.a && r.b)) continue;
    // Tested before a line is added, so exactly ten gaps are listed in full and the dotted lines
    // appear only from the eleventh.
    if (listed == kMissingListed) {
      text += "\t: : : : : : :\n\t: : : : : : :\n\n";
      break;
    }
    const std::string side = !r.a && !r.b ? LoadStr(kBothDirections) : (!r.a ? nameA : nameB);
    text += Format("\t%-12s%-30s%5d\n", FibreText(r.fibre).c_str(), side.c_str(), int(r.wavelength));
    ++listed;
  }
  return text;
}

// Returns the paths of the traces merged, in record order; an early stop returns an empty list.
// views may be null: the application's project view is then tried, and without one the files are
// still written but not added to the project.
std::vector<std::string> AverageTwoWayBatch(ProjectViewOps* views) {
  WaitCursor wait;
  std::vector<std::string> written;
  const ProcessingHandover& in = Handover();
  CKLFile* A = in.pairFileA;
  CKLFile* B = in.pairFileB;
  if (!A || !B || !A->owner) return written;
  CProject* P = A->owner;
  const int64_t fibres = int64_t(P->twoWayBatchLastFibre) - A->fibre + 1;
  if (fibres <= 0) return written;
  // PairTwoWayBatch refuses the same size without a word, so the test comes first here to tell the
  // user.
  if (fibres * kTwoWayWavelengthSlots > kMaxRecords) {
    MessageBoxId(kNoMemory, MB_OK | MB_ICONEXCLAMATION, 200092);
    return written;
  }
  // A's tolerance serves the whole run: for the length check, the search for the reference events
  // and the merge of each pair.
  const int32_t tolerance = A->ReadEventTolerance();
  if (tolerance <= 0) {
    MessageBoxText(LoadStr(kToleranceFactor) + " " + LoadStr(kTraceProcessingError) + "\n" + A->path,
                   std::string(), MB_OK);
    return written;
  }
  std::vector<TwoWayBatchRecord> records = PairTwoWayBatch();
  const std::string missing = MissingPairsText(records);
  if (!missing.empty()) {
    MessageBoxRequest req;
    req.stringId = kMissingPairs;
    req.text = Format(LoadStr(kMissingPairs).c_str(), missing.c_str());
    req.type = MB_YESNO | MB_ICONQUESTION;
    req.helpId = 200010;
    // Any answer but No goes on with the complete pairs; the gaps are passed over in the loop.
    if (GetPrompts().MessageBox(req) == IDNO) return written;
  }

  COtdrApp* app = COtdrApp::Get();
  if (!views && app) views = app->ProjectView();
  // The result folder of the project (the project view makes its tree folder).
  auto* projectView = dynamic_cast<CProjectView*>(views);
  std::string location = LoadStr(kTwoWayFolder);
  if (projectView)
    location = projectView->AddTwoWayResultFolder(P);
  else if (!P->folderTables[kModuleOtdr].count(location))
    P->folderTables[kModuleOtdr][location] = kFolderTwoWay;

  // The events must be loaded before the reference events can be looked up by index.
  if (!A->EventsLoaded()) A->LoadEvents(false);
  if (!B->EventsLoaded()) B->LoadEvents(false);
  // The chosen number counts from 1 after the offset, the index from 0 over all events: number 2
  // with three events before the offset is index 2 + 3 - 1 = 4.
  const CEvent* evA = A->GetEventByIndex(static_cast<int16_t>(in.pairEventA + A->eventsBeforeOffset - 1));
  const CEvent* evB = B->GetEventByIndex(static_cast<int16_t>(in.pairEventB + B->eventsBeforeOffset - 1));
  if (!evA || !evB) {
    MessageBoxId(kFailed, MB_OK);
    return written;
  }
  // Position and type are copied out because the loop calls LoadEvents again, also on these two
  // traces; it then needs no pointer into their event lists.
  const int32_t posA = evA->position, posB = evB->position;
  const int16_t typeA = evA->type, typeB = evB->type;
  // One bit per end: 1 for a lead-out at A, 2 at B, 3 for both.
  const int32_t flags = (P->leadoutA ? 1 : 0) + (P->leadoutB ? 2 : 0);

  QWidget* tree = projectView ? static_cast<QWidget*>(projectView->Tree()) : nullptr;
  // Stops the tree repainting for each file added; it must be switched on again after the loop.
  if (tree) tree->setUpdatesEnabled(false);
  CProgressDlg progress(LoadStr(kRunning), projectView, false, false);
  progress.SetRange(0, int(fibres));
  bool folderMade = false;
  for (size_t i = 0; i < records.size(); ++i) {
    TwoWayBatchRecord& r = records[i];
    if (r.a && r.b && r.wavelength) {
      CKLFile& a = *r.a;
      CKLFile& b = *r.b;
      if (a.Load(false) && b.Load(false)) {
        // Lengths are taken from the horizontal offset to the fibre end, so traces with different
        // offsets can be compared.
        const int64_t lengthA = int64_t(GetFiberEndPosition(a.Handle())) - OTDRGetHorizontalOffset(a.Handle());
        const int64_t lengthB = int64_t(GetFiberEndPosition(b.Handle())) - OTDRGetHorizontalOffset(b.Handle());
        const int64_t difference = std::llabs(lengthA - lengthB);
        // With a tolerance of 500, a difference of 1000 still passes and 1001 skips the pair with
        // a message.
        if (difference > 2 * int64_t(tolerance)) {
          MessageBoxText(Format(LoadStr(kLengthDiffers).c_str(), (a.path + " & " + b.path).c_str()) +
                             Format("%lf m", double(difference / 1000)),
                         std::string(), MB_OK);
        } else {
          const std::string folder = OutputFolder(a, b);
          if (!folderMade && !DirectoryExists(folder)) {
            std::error_code ec;
            std::filesystem::create_directories(FsPath(folder), ec);
          }
          folderMade = true;
          r.resultPath = ResultPath(folder, a, b);
          progress.SetText(QString::fromStdString(a.label + " & " + b.label + "-->\n" + r.resultPath));
          NewTrace h;
          // The new trace starts with a's samples; the settings copied below also come from a, and
          // the merge adds the event table.
          CopySamples(a.Handle(), h.h);
          a.LoadEvents(false);
          b.LoadEvents(false);
          // Finds this pair's counterpart of the chosen reference event by position and type,
          // within the tolerance. Both sides need one to line the tables up; -1 means none was
          // found.
          const int16_t ia = OTDRGetEventFor2WayAvg(a.Handle(), posA, typeA, tolerance);
          const int16_t ib = OTDRGetEventFor2WayAvg(b.Handle(), posB, typeB, tolerance);
          if (ia == -1 || ib == -1) {
            ReportPairError(a, b, kTables);
          } else {
            OtdrParameters params{};
            OTDRGetParameters(a.Handle(), &params);
            OTDRSetParameters(h.h, &params);
            OtdrPassFailTestParameters limits{};
            OTDRGetPassFailTestParameters(a.Handle(), &limits);
            OTDRSetPassFailTestParameters(h.h, &limits);
            SetBatchInfo(h.h, a.traceInfo, a, b);
            // The hardware data are a's except for InstrumentKind, which is overwritten before
            // storing.
            OtdrHardwareInfo hw{};
            OTDRGetHardwareInfo(a.Handle(), &hw);
            hw.InstrumentKind = 6;
            OTDRSetHardwareInfo(h.h, &hw);
            OTDRSetHorizontalOffset(h.h, OTDRGetHorizontalOffset(a.Handle()), -1);
            // The merge wants entry numbers from 1 in the full table, landmarks included, not
            // event indexes. refB is also held to b's entry count.
            const int32_t refA = std::max(0, EntryNumberOfEvent(a.Handle(), ia));
            const int32_t refB = std::min(EntryNumberOfEvent(b.Handle(), ib), EntryCount(b.Handle()));
            const int16_t result = OTDRTwoWayTables(a.Handle(), b.Handle(), h.h, static_cast<uint16_t>(refA),
                                                    static_cast<int16_t>(refB), tolerance, flags);
            // Only a positive result is a success; 0 and below select the error text.
            if (result > 0) {
              // Must come before the save, or the splice box flags would be absent from the file.
              CopySpliceBoxFlags(h.h, a.Handle(), tolerance);
              OTDRSaveTraceWithRevision(h.h, FsPath(r.resultPath).string().c_str(), 200);
              written.push_back(r.resultPath);
              if (views) views->AddFileToProject(r.resultPath, P, kModuleOtdr, location, r.fibre, false, false);
            } else {
              ReportPairError(a, b, TwoWayErrorText(result));
            }
          }
        }
      }
    }
    // The bar counts fibres, not records, so it steps after a fibre's last slot, even when its
    // pairs were skipped.
    if (i % kTwoWayWavelengthSlots == kTwoWayWavelengthSlots - 1) progress.StepIt(std::string());
  }
  // Painting is allowed again before the views are told to refresh, so the tree can show the new
  // files.
  if (tree) tree->setUpdatesEnabled(true);
  if (app) app->UpdateAllViews(HINT_ALL);
  return written;
}

} // namespace kalviro
