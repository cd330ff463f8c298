/*
 * Keeps one trace in memory: opens its file through the OTDR library, copies the library's records
 * and merged event table, and turns that table into the CEvent objects that the searches answer
 * with. Load reads the records and the horizontal offset; LoadEvents settles the fibre end, builds
 * the list with that offset, runs the pass/fail test and marks the failed events. The object owns
 * its library handle, and 0 means that none is open. Saving under a new path frees the handle and
 * opens the written file again.
 */
#include "model/KLFile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>

#include "model/AppContext.h"
#include "model/EventsNotLoaded.h"
#include "base/Cp1252.h"
#include "base/PathUtil.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "model/OndrixImports.h"
#include "model/Project.h"

namespace kalviro {
namespace {

// Passed to SetColor it asks the user for a colour; returned from it, it says that the user
// cancelled.
constexpr uint32_t kAskColor = 0xFFFFFFFF;

// The length is bounded by the field's size because a text that fills its field has no terminating
// zero.
std::string FixedText(const char* field, size_t size) {
  return Cp1252ToUtf8(std::string(field, strnlen(field, size)));
}

// Caps the stored count so that loops over Entries stay inside the array.
int EntriesOf(const OtdrEventTable& t) {
  return std::min<int>(t.NumEntries, OTDR_MAX_TABLE_ENTRIES);
}

std::string NativeArg(const std::string& path) { return FsPath(path).string(); }

} // namespace

int CKLFile::sortKind = 1;

// Read from the profile at each call, so a changed setting counts at once. It is compared with
// positions in mm, which makes the default 100 m.
int32_t ProfileEventTolerance() {
  return AToL(Profile::App().GetString("Global Settings", "EventFindToleranceDist", "100000"));
}

// Takes the library's total length when there is one, moved by a positive horizontal offset:
// 5000000 with offset 20000 gives 5020000, while a negative offset adds nothing. Otherwise the
// first fibre end in the event table decides, then the largest position, which is 0 for an empty
// table. Without a handle the answer is -1.
int32_t GetFiberEndPosition(OTDRHANDLE handle) {
  if (!handle) return -1;
  OtdrTotalFiberInfo total{};
  if (OTDRGetTotalFiberInfo(handle, &total) == 0 && total.TotalLength > 0)
    return total.TotalLength + std::max(OTDRGetHorizontalOffset(handle), 0);
  auto table = std::make_unique<OtdrEventTable>();
  OTDRGetEventTable(handle, table.get());
  const int n = EntriesOf(*table);
  int32_t largest = 0;
  for (int i = 0; i < n; ++i) {
    const OtdrEventTableElement& e = table->Entries[i];
    if (e.Type == OTDR_TYPE_FIBER_END) return e.Position;
    largest = std::max(largest, e.Position);
  }
  return largest;
}

CKLFile::CKLFile() = default;

CKLFile::~CKLFile() {
  events.clear();
  FreeHandle();
}

void CKLFile::FreeHandle() {
  if (handle) OTDRFreeLib(handle);
  handle = 0;
}

namespace {

// The open command under way: how many scopes are open and the answer given in them.
int g_checksumScopes = 0;
int g_checksumAnswer = -1;  // -1 not asked yet, 0 no, 1 yes

} // namespace

ChecksumQuestionScope::ChecksumQuestionScope() { ++g_checksumScopes; }

// The answer is forgotten only when the outermost scope closes, so nested commands share it and
// the next command asks again.
ChecksumQuestionScope::~ChecksumQuestionScope() {
  if (--g_checksumScopes == 0) g_checksumAnswer = -1;
}

bool StoredChecksumIsZero(const std::string& path) {
  // The library compares the checksum with the file's last two bytes.
  FILE* f = std::fopen(NativeArg(path).c_str(), "rb");
  if (!f) return false;
  unsigned char tail[2] = {1, 1};
  const bool read = std::fseek(f, -2, SEEK_END) == 0 && std::fread(tail, 1, 2, f) == 2;
  std::fclose(f);
  return read && tail[0] == 0 && tail[1] == 0;
}

// Decides whether a file with a wrong checksum is loaded anyway, asking as rarely as it can. The
// order matters: a file with a stored 0 is accepted before the command's answer is looked at, so
// an earlier "no" does not refuse it, and its own acceptance does not become the answer for the
// other files.
bool AcceptWrongChecksum(const std::string& path) {
  // The answers of this session, by path.
  static std::map<std::string, bool> answers;
  const std::string key = PathKey(path);
  if (const auto it = answers.find(key); it != answers.end()) return it->second;
  // A maker that computes no checksum stores 0: nothing is wrong with such a file.
  if (StoredChecksumIsZero(path)) return answers[key] = true;
  // Within one open command the first answer stands for all of its files.
  if (g_checksumScopes > 0 && g_checksumAnswer >= 0) return answers[key] = g_checksumAnswer == 1;
  MessageBoxRequest q;
  q.stringId = IDS_CRC_WRONG;
  q.text = path + LoadStr(IDS_CRC_WRONG);
  q.type = MB_YESNO | MB_ICONQUESTION;
  q.helpId = 200004;
  const bool accepted = GetPrompts().MessageBox(q) == IDYES;
  answers[key] = accepted;
  if (g_checksumScopes > 0) g_checksumAnswer = accepted ? 1 : 0;
  return accepted;
}

// With askOnChecksum false no question appears, and a wrong checksum is accepted only when the
// stored one is 0. On failure handle is 0 again.
bool CKLFile::OpenHandle(bool askOnChecksum) {
  int16_t err = 0;
  handle = OTDRInitLib(&err);
  if (!handle) return false;
  int16_t r = OTDRLoadTrace(handle, NativeArg(path).c_str());
  if (r == OTDR_ERR_CHECKSUM && (askOnChecksum ? AcceptWrongChecksum(path) : StoredChecksumIsZero(path)))
    r = OTDRLoadTraceIgnoreCRC(handle, NativeArg(path).c_str());
  if (r != 0) {
    // No handle stays behind that would later read as a loaded, empty trace.
    FreeHandle();
    return false;
  }
  return true;
}

bool CKLFile::Load(bool force) {
  if (!force && loaded) return true;
  if (!handle && !OpenHandle(true)) return false;
  OTDRGetScanTraceInfo(handle, &scanInfo);
  if (OTDRGetHardwareInfo(handle, &hardwareInfo) != 0 || OTDRGetParameters(handle, &parameters) != 0) {
    FreeHandle();
    return false;
  }
  OTDRGetTraceInfo(handle, &traceInfo);
  OTDRGetDisplaySettings(handle, &displaySettings);
  OTDRGetPassFailTestParameters(handle, &passFailParameters);
  OTDRGetPassFailTable(handle, &passFailTable);
  traceKind = static_cast<int16_t>(hardwareInfo.InstrumentKind);
  horizontalOffset = 0;
  // A trace without points keeps offset 0.
  if (OTDRGetNumberOfPoints(handle) > 0)
    horizontalOffset = OTDRGetHorizontalOffset(handle);
  failed = passFailTable.RowCount > 1;
  OTDRGetEventTable(handle, &eventTable);
  eventsBeforeOffset = 0;
  const int n = EntriesOf(eventTable);
  // Stops at the first entry at or behind the offset, so it relies on a table sorted by position.
  // Landmarks count here; BuildEventList counts again without them.
  while (eventsBeforeOffset < n && eventTable.Entries[eventsBeforeOffset].Position < horizontalOffset)
    ++eventsBeforeOffset;
  loaded = true;
  // The library keeps the first 200 stored events and counts the rest in the high half of the
  // start-level word; said once per file, not at every reload of the same trace.
  const int notLoaded = static_cast<int>(static_cast<uint32_t>(scanInfo.StartLevelWord) >> 16);
  // A start-level word of 0x00050000 gives 5 events not loaded.
  if (notLoaded > 0 && !notLoadedTold_) {
    notLoadedTold_ = true;
    EventsNotLoadedNotice::Add(path, notLoaded);
  }
  return true;
}

void CKLFile::LoadEvents(bool force) {
  if (!force && eventsLoaded) return;
  events.clear();
  if (!handle && !OpenHandle(false)) {
    eventsLoaded = false;
    return;
  }
  eventFindTolerance = ProfileEventTolerance();
  OTDRGetEventTable(handle, &eventTable);
  // Has to come before the list is built, because each event's distanceToEnd is taken from
  // fibreEnd.
  FollowFibreEnd();
  BuildEventList();
}

// Keeps an end set through SetFibreEnd for as long as the trace itself gives the same end as
// before. With 5000 traced and 4000 set, a reload that traces 5000 again keeps 4000; one that
// traces 5200 takes 5200. The value -1 means no end yet and is replaced.
int32_t CKLFile::FollowFibreEnd() {
  if (!handle) return fibreEnd;
  const int32_t traced = GetFiberEndPosition(handle);
  if (fibreEnd == -1 || traced != tracedFibreEnd_) fibreEnd = traced;
  tracedFibreEnd_ = traced;
  return fibreEnd;
}

void CKLFile::SetFibreEnd(int32_t position) {
  fibreEnd = position;
  // Remembers the traced end beside the set one, otherwise the next FollowFibreEnd could see a
  // difference and overwrite the position.
  if (handle) tracedFibreEnd_ = GetFiberEndPosition(handle);
}

// Replaces all CEvent objects from eventTable, so pointers got earlier from the searches are no
// longer valid afterwards. It needs fibreEnd and horizontalOffset to be up to date.
void CKLFile::BuildEventList() {
  events.clear();
  entryCount = EntriesOf(eventTable);
  // Capped by the entries kept, so that the landmark count below cannot become negative.
  eventCount = static_cast<int16_t>(std::min<int>(eventTable.NumEvents, entryCount));
  landmarkCount = static_cast<int16_t>(entryCount - eventCount);
  eventsBeforeOffset = 0;
  const bool showBefore = AppContext::Get().Hooks().ShowsEventsBeforeOffset();
  int firstAfterOffset = -1;
  int64_t attenuationSum = 0;
  int attenuationCount = 0;
  for (int i = 0; i < entryCount; ++i) {
    const OtdrEventTableElement& e = eventTable.Entries[i];
    auto ev = std::make_unique<CEvent>();
    ev->landmarkNumber = static_cast<int16_t>(e.LandmarkNumber);
    ev->eventNumber = static_cast<int16_t>(e.EventNumber);
    ev->tableIndex = static_cast<int16_t>(i);
    ev->type = e.Type;
    ev->position = e.Position;
    ev->distanceFromPrevious = i == 0 ? -1 : e.Position - eventTable.Entries[i - 1].Position;
    ev->distanceToEnd = fibreEnd - e.Position;
    ev->landmarkValue1 = e.LandmarkValue1;
    ev->landmarkValue2 = e.LandmarkValue2;
    ev->attenuation = e.Attenuation;
    ev->insertionLoss = e.InsertionLoss;
    ev->cumulativeLoss = e.CumulativeLoss;
    ev->reflectance = e.Reflectance;
    ev->flags = e.Flags;
    ev->reference = FixedText(e.Reference, sizeof e.Reference);
    ev->spliceBox = FixedText(e.SpliceBox, sizeof e.SpliceBox);
    for (int k = 0; k < 3; ++k) ev->markers[k] = e.ReflectanceMarkers[k];
    for (int k = 0; k < 4; ++k) ev->markers[3 + k] = e.SpliceMarkers[k];
    if (e.Position < horizontalOffset && e.Type != OTDR_TYPE_LANDMARK) ++eventsBeforeOffset;
    // The count already includes this entry. With offset 1000 and events at 0, 500, 1000 and 2000
    // the numbers are -1, -1, 0 and 1; when the events before the offset are shown they are 0 to
    // 3.
    ev->shownNumber = showBefore ? i : i - eventsBeforeOffset;
    ev->owner = this;
    events.push_back(std::move(ev));
    if (firstAfterOffset < 0 && e.Position >= horizontalOffset) firstAfterOffset = i;
    // Entries with attenuation 0 stay out of the mean and do not pull it down.
    if (e.Attenuation != 0) {
      attenuationSum += e.Attenuation;
      ++attenuationCount;
    }
  }
  meanAttenuation = 0;
  if (attenuationCount > 0)
    meanAttenuation = static_cast<int32_t>(attenuationSum / attenuationCount + 0.5);
  lossAfterOffset = 0;
  if (entryCount > 0) {
    // Up to the fibre end: reflections some instruments store behind it lie in the noise.
    int endEntry = entryCount - 1;
    for (int i = 0; i < entryCount; ++i)
      if (eventTable.Entries[i].Type == OTDR_TYPE_FIBER_END) {
        endEntry = i;
        break;
      }
    // The loss between the first entry at or behind the offset and the fibre end: cumulative
    // losses of 700 and 8200 give 7500. Without a fibre end entry the last entry stands in for it.
    lossAfterOffset = eventTable.Entries[endEntry].CumulativeLoss;
    if (firstAfterOffset >= 0 && eventTable.Entries[firstAfterOffset].CumulativeLoss != 0)
      lossAfterOffset -= eventTable.Entries[firstAfterOffset].CumulativeLoss;
  }
  // Set before the test, since RunPassFailTest returns at once while it is false.
  eventsLoaded = true;
  RunPassFailTest();
  MarkFailedEvents();
}

// Takes over ownership: the handle is freed by this object later. The same handle given again must
// be left alone, or it would be freed while still in use. Tables and events are not read again
// here.
void CKLFile::AttachHandle(OTDRHANDLE h) {
  if (h == handle) return;
  FreeHandle();
  handle = h;
}

void CKLFile::Unload() {
  events.clear();
  FreeHandle();
}

// Refills passFailTable from the library, cleared first so that no earlier rows remain. Without a
// handle or loaded events the old table stays, and MarkFailedEvents has to follow for the events
// to show the new result.
void CKLFile::RunPassFailTest() {
  if (!handle || !eventsLoaded) return;
  std::memset(&passFailTable, 0, sizeof passFailTable);
  OTDRPassFailTest(handle, &passFailTable);
}

void CKLFile::MarkFailedEvents() {
  const int rows = std::clamp<int>(passFailTable.RowCount, 0, OTDR_MAX_PASSFAIL_ROWS);
  for (auto& ev : events) {
    ev->passFailMarks = 0;
    for (int r = 0; r < rows; ++r) {
      const OtdrPassFailRow& row = passFailTable.Rows[r];
      if (static_cast<int32_t>(row.Position) != ev->position || row.Kind == 0) continue;
      // Rows are matched to events by exact position, and several may meet one event: kinds 10 and
      // 12 at the same place give marks 1 | 2 = 3. Other kinds leave no mark.
      if (row.Kind == 10 || row.Kind == 11) ev->passFailMarks |= 1;
      else if (row.Kind == 12) ev->passFailMarks |= 2;
    }
  }
}

namespace {

// The save-as dialog; the chosen path, or false when cancelled. The chosen revision entry is
// remembered.
// The dialog opens on current (the trace's own file, in its folder) when there is one.
bool ChooseTracePath(std::string* out, const std::string& current = std::string()) {
  Profile& profile = Profile::App();
  FileDialogRequest req;
  req.save = true;
  req.initialName = current;
  req.defaultExt = LoadStr(IDS_SOR_EXT);
  req.flags = OFN_OVERWRITEPROMPT | OFN_READONLY_HIDDEN | OFN_PATHMUSTEXIST;
  req.filter = LoadStr(IDS_FILTER_BELLCORE_REVS);
  const int32_t rev = profile.GetInt("File", "BellcoreRev", 20);
  // Any stored value but 10 and 11 selects the third filter, so both the default 20 and the 200
  // written below lead there.
  req.filterIndex = rev == 10 ? 1 : (rev == 11 ? 2 : 3);
  const auto chosen = GetPrompts().FileDialog(req);
  if (!chosen || chosen->path.empty()) return false;
  *out = chosen->path;
  if (chosen->filterIndex == 1) profile.WriteInt("File", "BellcoreRev", 10);
  else if (chosen->filterIndex == 2) profile.WriteInt("File", "BellcoreRev", 11);
  else if (chosen->filterIndex == 3) profile.WriteInt("File", "BellcoreRev", 200);
  return true;
}

} // namespace

// A different path, or one chosen in the dialog when the trace has none, makes SaveTo treat the
// file as new and reopen it. Saving to the present path only writes.
bool CKLFile::Save(const std::string& newPathArg) {
  if (!newPathArg.empty() && newPathArg != path) return SaveTo(newPathArg, true);
  if (newPathArg.empty() && path.empty()) {
    std::string chosen;
    if (!ChooseTracePath(&chosen)) return false;
    return SaveTo(chosen, true);
  }
  return SaveTo(path, false);
}

bool CKLFile::SaveTo(const std::string& target, bool newPath) {
  Profile& profile = Profile::App();
  // Noted before the trace is taken out of the views, so that it can return to the same ones.
  const bool wasInTable = inTableView, wasInGraph = inGraphView;
  AppHooks& hooks = AppContext::Get().Hooks();
  path = target;
  if (newPath) {
    label = FileNameOf(path);
    if (treeItem) hooks.SetTreeItemText(this, label);
    hooks.AddRecentFile(path);
  }
  if (!handle) return false;
  const auto revision = static_cast<int16_t>(profile.GetInt("File", "BellcoreRev", 200));
  for (;;) {
    const int16_t r = OTDRSaveTraceWithRevision(handle, NativeArg(path).c_str(), revision);
    if (r == 0) break;
    // Trying again cannot help when the library refuses the handle, so the user is not asked;
    // other errors repeat until the write succeeds or the user cancels.
    if (r == OTDR_ERR_HANDLE) return false;
    const std::string text =
        LoadStr(IDS_FILE_WRITE_FAILED) + path + LoadStr(IDS_FILE_READ_ONLY_HINT);
    if (MessageBoxText(text, LoadStr(IDS_FILE_IO_ERROR), MB_RETRYCANCEL | MB_ICONEXCLAMATION) !=
        IDRETRY)
      return false;
  }
  SetModified(false);
  if (newPath) {
    // The views let go of the trace before its handle and events are replaced, and get it back
    // once the new list stands.
    hooks.RemoveFileFromViews(this, true, true, false);
    FreeHandle();
    OpenHandle(false);
    Load(false);
    // Forced, because eventsLoaded may still be set from before the save and the list would not be
    // rebuilt.
    LoadEvents(true);
    hooks.AddFileToViews(this, wasInGraph, wasInTable, true);
  }
  return true;
}

bool CKLFile::SaveAs() {
  // The file keeps its path until a new one is chosen: a cancelled dialog loses nothing.
  std::string chosen;
  if (!ChooseTracePath(&chosen, path)) return false;
  return SaveTo(chosen, true);
}

uint32_t CKLFile::SetColor(uint32_t colour) {
  const uint32_t old = color;
  if (colour == kAskColor) {
    const auto chosen = GetPrompts().ChooseColor(color);
    if (!chosen) return kAskColor;
    colour = *chosen;
  }
  color = colour;
  TraceColorImages& images = AppContext::Get().colorImages;
  // Find comes first because Add answers -1 for a colour that already has images.
  int first = images.Find(colour);
  if (first < 0) first = images.Add(colour);
  image = expandedImage = selectedImage = expandedSelectedImage = first;
  return old;
}

// Picks one of the colour's six images, the odd offsets being for the active project's template.
// For a colour starting at 17, the current trace gets 21, or 22 as template. A trace in neither
// view gets the fixed image 15 or 16. Being current goes before the views.
int CKLFile::GetTreeImage() const {
  const AppContext& app = AppContext::Get();
  const bool isTemplate = app.activeProject && app.activeProject->templateA == this;
  const int base = image;
  if (app.currentTrace == this) return base + (isTemplate ? 5 : 4);
  if (inGraphView && inTableView) return base + (isTemplate ? 1 : 0);
  if (inTableView) return base + (isTemplate ? 3 : 2);
  if (!inGraphView) return isTemplate ? 16 : 15;
  return -1;
}

std::string CKLFile::GetSortKey() {
  switch (sortKind) {
    case 0: return label;
    case 1: return path;
    // Padded with zeros because keys are compared as text: 0000000009 sorts before 0000000010,
    // where plain 9 would come after 10.
    case 2: return Format("%010d", traceKind);
    case 3: return Format("%010d", plotId);
    case 4: return Format("%ld", static_cast<long>(static_cast<int32_t>(color)));
    case 5: return Format("%d", inTableView ? 1 : 0);
    case 6: return Format("%d", inGraphView ? 1 : 0);
    case 8: return GetBundleText();
    case 9: return GetFibreText();
    case 10: return location;
    case 11: return GetModuleName();
    default: return std::string();
  }
}

bool CKLFile::CompareSortKeys(CKLFile* a, CKLFile* b) {
  return StrICmp(a->GetSortKey(), b->GetSortKey()) < 0;
}

int32_t CKLFile::ReadEventTolerance() {
  eventFindTolerance = ProfileEventTolerance();
  return eventFindTolerance;
}

// Turns an index that counts no landmarks into a table row: in a table of event, landmark, event,
// index 1 is row 2. An index past the last event gives -1.
int32_t CKLFile::TableRowOfEvent(int32_t eventIndex) const {
  if (eventIndex < 0) return -1;
  int32_t seen = 0;
  for (int i = 0; i < EntriesOf(eventTable); ++i) {
    if (eventTable.Entries[i].Type == OTDR_TYPE_LANDMARK) continue;
    if (seen++ == eventIndex) return i;
  }
  return -1;
}

CEvent* CKLFile::GetEventByIndex(int16_t index) {
  if (!handle) return nullptr;
  OtdrEventTableElement e{};
  // Here 0 or less means failure, unlike the library calls above that answer 0 for success.
  if (OTDRGetEventTableElement(handle, &e, index) <= 0) return nullptr;
  for (auto& ev : events)
    if (ev->position == e.Position) return ev.get();
  return nullptr;
}

CEvent* CKLFile::FindEventAtPosition(int32_t position, bool skipLandmarks) {
  for (auto& ev : events) {
    if (skipLandmarks && ev->type == OTDR_TYPE_LANDMARK) continue;
    if (ev->position == position) return ev.get();
  }
  return nullptr;
}

// Finds this trace's event that corresponds to a position and type in the active project's
// template; without a template there is no match. The nearest accepted event wins if it lies
// within the tolerance, the limit included, and of two equally near the earlier in the list is
// taken.
CEvent* CKLFile::FindMatchingEvent(int32_t position, int16_t type, bool mirror,
                                   bool reflectiveOrEnd) {
  const CProject* active = AppContext::Get().activeProject;
  const CKLFile* templ = active ? active->templateA : nullptr;
  if (!templ) return nullptr;
  const int64_t templateEnd = templ->fibreEnd != -1 ? templ->fibreEnd : fibreEnd;
  const int64_t tolerance = ProfileEventTolerance();
  int64_t target = position;
  // Mirrors the position between the template's offset and its end, for a fibre measured from the
  // other side: offset 1000, end 51000 and position 11000 give 41000, which is 10000 before the
  // end as 11000 is 10000 behind the offset.
  if (mirror) target = static_cast<int64_t>(templ->horizontalOffset) - position + templateEnd;
  if (target < 0) target = 0;
  const bool showBefore = AppContext::Get().Hooks().ShowsEventsBeforeOffset();
  const int32_t offset = handle ? OTDRGetHorizontalOffset(handle) : horizontalOffset;
  auto nearest = [&](auto accept) -> const CEvent* {
    const CEvent* best = nullptr;
    int64_t bestDistance = std::numeric_limits<int64_t>::max();
    for (const auto& ev : events) {
      if (!showBefore && ev->position < offset) continue;
      if (!accept(*ev)) continue;
      const int64_t d = ev->position > target ? ev->position - target : target - ev->position;
      if (d < bestDistance) {
        bestDistance = d;
        best = ev.get();
      }
    }
    return best && bestDistance <= tolerance ? best : nullptr;
  };
  const CEvent* found = nullptr;
  if (reflectiveOrEnd) {
    if (type != OTDR_TYPE_REFLECTIVE && type != OTDR_TYPE_FIBER_END) return nullptr;
    found = nearest([](const CEvent& e) {
      return e.type == OTDR_TYPE_REFLECTIVE || e.type == OTDR_TYPE_FIBER_END;
    });
  } else {
    auto ofType = [](int16_t t) {
      return [t](const CEvent& e) { return e.type != OTDR_TYPE_LANDMARK && e.type == t; };
    };
    // The nearest of the type itself decides; only when there is none does the partner
    // type (reflective <-> end) count.
    bool anyOfType = false;
    for (const auto& ev : events)
      if ((showBefore || ev->position >= offset) && ofType(type)(*ev)) anyOfType = true;
    // An event of the type itself rules out the partner even when it is too far away: with
    // tolerance 100000, a reflective event 300000 off gives no match although a fibre end may lie
    // right at the target.
    if (anyOfType) {
      found = nearest(ofType(type));
    } else {
      const int16_t partner = type == OTDR_TYPE_REFLECTIVE ? OTDR_TYPE_FIBER_END
                              : type == OTDR_TYPE_FIBER_END ? OTDR_TYPE_REFLECTIVE : 0;
      if (partner) found = nearest(ofType(partner));
    }
  }
  // The search works on const events; this second lookup by position gives the changeable object.
  return found ? FindEventAtPosition(found->position, true) : nullptr;
}

// Answers the position of the first entry near the offset, not its index; landmarks count as well.
// The lower bound is included and the upper is not: offset 100000 with tolerance 500 accepts 99500
// to 100499.
int32_t CKLFile::FindEventNearOffset(int32_t tolerance) {
  if (!handle) return -1;
  const int64_t offset = OTDRGetHorizontalOffset(handle);
  const int n = std::max(0, OTDRGetNumberOfEvents(handle) + OTDRGetNumberOfLandmarks(handle));
  for (int i = 0; i < n && i < OTDR_MAX_TABLE_ENTRIES; ++i) {
    OtdrEventTableElement e{};
    if (OTDRGetEventTableElement(handle, &e, static_cast<int16_t>(i)) <= 0) break;
    if (e.Type == OTDR_TYPE_OUT_OF_RANGE) continue;
    if (e.Position >= offset - tolerance && e.Position < offset + tolerance) return e.Position;
  }
  return -1;
}

} // namespace kalviro
