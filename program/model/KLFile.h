// One trace file of a project: its node in the project tree and the cache through which the
// program reads the trace (Ondrix handle while open, copies of its records, event list).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <ondrix.h>

#include "model/Event.h"
#include "model/TreeItems.h"

namespace kalviro {

class CKLFile : public CTreeFileItem {
 public:
  CKLFile();
  ~CKLFile() override;
  CKLFile(const CKLFile&) = delete;
  CKLFile& operator=(const CKLFile&) = delete;

  int GetImage() const override { return GetTreeImage(); }
  int GetExpandedImage() const override { return GetTreeImage(); }
  int GetSelectedImage() const override { return GetTreeImage(); }
  int GetExpandedSelectedImage() const override { return GetTreeImage(); }
  int GetTreeImage() const;

  // Opens the trace and fills the cache; false when it cannot be read. A failed load keeps
  // no handle.
  bool Load(bool force);
  // Rebuilds the event list from the trace's event table.
  void LoadEvents(bool force);
  // Takes over a trace handle obtained elsewhere (a computed trace); the file frees it.
  // A handle already held is freed first.
  void AttachHandle(OTDRHANDLE h);
  // Builds the event list from the cached event table (the second half of LoadEvents).
  void BuildEventList();
  // Deletes the event list and frees the handle; the cached copies stay.
  void Unload();
  // Saves as a Bellcore trace file: to path, in place when path is empty or the file's own,
  // through the save-as dialog when the file has no path. False when cancelled or not written.
  bool Save(const std::string& path);
  // The save-as dialog, always; a cancelled dialog keeps the file's path.
  bool SaveAs();

  uint32_t GetColor() const { return color; }
  // Takes colour (0xFFFFFFFF asks the user); answers the previous colour, or 0xFFFFFFFF when
  // the colour dialog was cancelled.
  uint32_t SetColor(uint32_t colour);

  // Sort keys of the project's file list; the kind is set by CProject::SortFiles.
  static int sortKind;
  std::string GetSortKey();
  static bool CompareSortKeys(CKLFile* a, CKLFile* b);

  void RunPassFailTest();
  void MarkFailedEvents();
  int32_t ReadEventTolerance();
  CEvent* GetEventByIndex(int16_t index);
  // The row of the merged table (events and landmarks) that holds event number eventIndex
  // of the library's count of events only; -1 when there is none.
  int32_t TableRowOfEvent(int32_t eventIndex) const;
  CEvent* FindEventAtPosition(int32_t position, bool skipLandmarks);
  CEvent* FindMatchingEvent(int32_t position, int16_t type, bool mirror, bool reflectiveOrEnd);
  int32_t FindEventNearOffset(int32_t tolerance);
  // The fibre end follows the trace: read again whenever the trace's own figure has changed
  // since the last reading (new events, another index or scale); an end set by hand stays
  // until then. The fibre end, unchanged without a handle.
  int32_t FollowFibreEnd();
  // An end chosen by the user: kept until the trace's own end moves again.
  void SetFibreEnd(int32_t position);

  bool IsLoaded() const { return loaded; }
  bool EventsLoaded() const { return eventsLoaded; }
  OTDRHANDLE Handle() const { return handle; }

  int16_t traceKind = -1;
  int32_t fibreEnd = -1;
  int32_t horizontalOffset = 0;
  int32_t eventsBeforeOffset = 0;
  int32_t plotId = -1;
  int32_t eventTableIndex = -1;
  int32_t entryCount = 0;
  int16_t eventCount = 0;
  int16_t landmarkCount = 0;
  std::vector<std::unique_ptr<CEvent>> events;
  int32_t eventFindTolerance = 0;
  int32_t meanAttenuation = 0;
  int32_t lossAfterOffset = 0;
  OtdrTraceInfo traceInfo{};
  OtdrHardwareInfo hardwareInfo{};
  OtdrScanTraceInfo scanInfo{};
  OtdrParameters parameters{};
  OtdrDisplaySettings displaySettings{};
  OtdrPassFailTestParameters passFailParameters{};
  OtdrPassFailTable passFailTable{};
  OtdrEventTable eventTable{};
  bool failed = false;
  uint32_t color = 0;

 private:
  // Writes the trace to target; with newPath the file takes that path and name first.
  bool SaveTo(const std::string& target, bool newPath);
  bool OpenHandle(bool askOnChecksum);
  void FreeHandle();

  OTDRHANDLE handle = 0;
  int32_t tracedFibreEnd_ = -1;  // the trace's fibre end at the last reading
  bool eventsLoaded = false;
  bool loaded = false;
  bool notLoadedTold_ = false;  // the user was told of stored events the load left out
};

// Fibre end of a trace: total length plus horizontal offset when the trace states a length,
// else the first end-of-fibre entry, else the last entry's position, else 0; -1 without handle.
int32_t GetFiberEndPosition(OTDRHANDLE handle);

// The question whether to load a trace file whose checksum is wrong, asked at most once per
// file in a session and once per open command (see ChecksumQuestionScope); true when the file
// is to be loaded anyway. A file whose stored checksum is 0 (its maker computed none) is
// loaded without the question.
bool AcceptWrongChecksum(const std::string& path);

// The stored checksum of a trace file, its last two bytes, is 0.
bool StoredChecksumIsZero(const std::string& path);

// One open command: while a scope is open, the first answer to the checksum question covers
// every further file of the command. Scopes nest; the outermost one ends the command.
class ChecksumQuestionScope {
 public:
  ChecksumQuestionScope();
  ~ChecksumQuestionScope();
  ChecksumQuestionScope(const ChecksumQuestionScope&) = delete;
  ChecksumQuestionScope& operator=(const ChecksumQuestionScope&) = delete;
};

// "Global Settings"/"EventFindToleranceDist", read at every use.
int32_t ProfileEventTolerance();

} // namespace kalviro
