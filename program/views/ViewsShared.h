// What the graph, table and misc views publish for the rest of the program and read from one
// another: the wrappers of the graph plot and of the event table control, the marker readings
// of the last marker move, the pages that receive the overview messages, and the small pieces
// of display state the views share (saved zoom region, per-trace change marks). Also the
// helpers through which the views reach the application, the document and the main window.
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <ondrix.h>

class QWidget;

#include "services/MainCommands.h"

namespace kalviro {

class CEvtabulaX;
class CGraphPlotHost;
class CGraphView;
class CKLFile;
class CMiscView;
class AppServices;
class DocumentState;
class CSweeplotX;
class CTabView;
class CTraceBrowseDlg;
class CTraceGroup;
struct PassFailDialogValues;
class CTraceOverview;
class CEventTablePane;

// The readings of the plot's last MarkerMove: nearest entry, the two marker positions and the
// nine texts (active letter, A-B distance, two-point loss and attenuation, least-squares
// attenuation, insertion loss, reflectance, cumulative loss, optical return loss).
struct MarkerReadings {
  enum Field { kActive, kDistance, kTwoPointLoss, kTwoPointAttenuation, kLsaAttenuation,
              kInsertionLoss, kReflectance, kCumulativeLoss, kReturnLoss, kTexts };
  int32_t nearestEntry = -1;
  int32_t activePosition = 0;
  int32_t otherPosition = 0;
  char texts[kTexts][28] = {};
  std::string Text(Field which) const;
};

// Dialogs of trace processing that the plot's event commands open. A command whose dialog is
// not installed ends where the dialog would open.
struct EventEditDialogs {
  // The reference text dialog: text in and out, label shown when not empty (at most 49
  // characters); IDOK or IDCANCEL.
  std::function<int(std::string& text, const std::string& label)> referenceText;
  // The modeless event step dialog, opened or given a new context: the active marker's
  // element, the index of the event being modified (-1 none), event type 1 or 2, the auto-zoom
  // flag as it was, 1 for a new event; caption and text of a newly made dialog.
  std::function<void(const OtdrEventTableElement& element, int16_t eventIndex, int16_t type,
                     int32_t autoZoom, int32_t newEvent, const std::string& caption,
                     const std::string& text)>
      eventStep;
  // The splice box naming dialog for one event of a file (modal); clearing removes the event's
  // splice box without the dialog.
  std::function<int(CKLFile* file, int16_t eventIndex)> spliceBoxNaming;
  std::function<void(CKLFile* file, int16_t eventIndex)> clearSpliceBox;
};

// Dialogs that the table view's grid pages open, installed by the features that own them;
// without one the page's own answer stands (IDCANCEL).
struct GridPageDialogs {
  // The trace test parameters of a batch, values in and out; IDOK or IDCANCEL.
  std::function<int(PassFailDialogValues& values, QWidget* parent)> traceTestParameters;
  // The splice box naming of a group's location (clearing without the dialog).
  std::function<int(CTraceGroup* group, int32_t trace, int32_t location, bool clear)>
      groupSpliceBoxNaming;
};

struct ViewsShared {
  CSweeplotX* graphPlot = nullptr;        // the graph plot page's wrapper (null without page)
  CGraphPlotHost* graphPlotPage = nullptr;
  CEvtabulaX* eventTable = nullptr;       // the event table pane's wrapper
  CEventTablePane* eventTablePage = nullptr;
  CTraceOverview* overview[2] = {nullptr, nullptr};  // trace overview pages of misc A and B
  MarkerReadings markers;
  std::array<int32_t, 4> savedZoom{0, 0x7FFFFFFF, 0, 0x7FFFFFFF};
  int16_t previousMarker = -1;            // isMarkerA of the last MarkerMove, -1 before any
  std::vector<int32_t> changeMarks;       // per-trace change marks, by plot or table index
  CTraceBrowseDlg* browseDlg = nullptr;
  EventEditDialogs dialogs;
  GridPageDialogs gridDialogs;

  void MarkChanged(int32_t index);
  int32_t ChangeMark(int32_t index) const;
};

ViewsShared& Views();

AppServices* App();
DocumentState* Doc();
// The document's length unit (0 km, 1 kft, 2 mi).
int16_t DocUnit();
// UpdateAllViews of the document, nothing without one.
void UpdateAll(uint32_t hint, uint32_t activate = 0);

CGraphView* GraphView();
CTabView* TableView();
CMiscView* MiscView(bool a);
// The graph plot when its window exists, else null.
CSweeplotX* GraphPlotWindow();
// The event table control's wrapper when its window exists, else null.
CEvtabulaX* EventTableWindow();
// The overview page of misc view A (0) or B (1) when its plot has a window, else null.
CTraceOverview* OverviewWindow(int which);
CSweeplotX* OverviewPlot(int which);

// The settings of the application that the pages read as flags.
bool KeepDisplaySettings();   // "ZoomLoad"
bool KeepPlotZoom();          // "ZoomLoadFromView"

// Loads the file's trace when it has no handle, asking about a wrong checksum; false (after
// the message) when the trace cannot be shown.
bool EnsureTraceLoaded(CKLFile* file);

// A message box whose text is composed from string id and more; the answer.
int AskBox(int stringId, const std::string& text, unsigned type, int helpId);

// Shown texts of fixed byte fields: cut at the terminator or the field's end.
std::string FieldText(const char* field, size_t size);

} // namespace kalviro
