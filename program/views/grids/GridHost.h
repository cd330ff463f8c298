// What the table view's grid and list pages use of the rest of the program: the table view
// (its shown files, its pages, its frame caption and font command), the document and the
// application (hints, flags), the project view, the event table control with its page, the
// graph plot control, the main window's commands, the dialogs of trace processing, the
// clipboard, popup menus and modal dialogs.
//
// The base class is a working host for a program whose table view keeps its shown files here
// and that has no event table or plot control: the control members then answer as a control
// without window does (nothing happens, -1 indices). The table view installs its own host,
// which reaches the real controls. Tests install one that records and scripts.
#pragma once
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

class QPoint;
class QWidget;

namespace otdr::ui {
class Dialog;
}

namespace kalviro {

class CKLFile;
class CProject;
class CTraceGroup;
class CViewPane;
struct CEvent;

// One item of a popup menu built by a page.
struct PaneMenuItem {
  uint32_t id = 0;          // 0 with separator or popup
  std::string text;
  bool enabled = true;
  bool checked = false;
  bool separator = false;
  std::vector<PaneMenuItem> popup;  // not empty: a sub-menu with text
};

// The seven limits of the trace test parameters dialog of trace processing, in its units.
struct PassFailDialogValues {
  float nonReflective = 0, reflective = 0, connectorLoss = 0, totalLinkLoss = 0;
  float attenuation = 0, linkLength = 0, linkDeviation = 0;
  std::string attenuationUnit, lengthUnit;
  bool applyToAll = false, runTest = true;
};

class CGridHost {
 public:
  virtual ~CGridHost();

  // ---- table view
  // The shown-files list, most recently shown first.
  virtual std::deque<CKLFile*>& ShownFiles() { return shownFiles_; }
  // A page of the table view by page id; null when the view has none.
  virtual CViewPane* TablePage(int32_t pageId);
  void RegisterTablePage(CViewPane* page);
  void UnregisterTablePage(CViewPane* page);
  // The table view frame's caption.
  virtual void SetTableFrameCaption(const std::string& caption) { tableCaption_ = caption; }
  const std::string& TableFrameCaption() const { return tableCaption_; }
  // The table view's font command (32846).
  virtual void TableFontCommand() {}

  // ---- document and application
  virtual void UpdateAllViews(uint32_t hint, uint32_t activate = 0);
  virtual bool ZoomToEventFlag() const;        // the document's zoom-to-event flag
  virtual bool DocEventsBeforeOffset() const;  // the document's show-events-before-offset flag
  virtual int32_t AuxMinSpacing() const;       // the application's auxiliary-marker settings
  virtual double AuxSlopeDifference() const;
  // The application's flags of the micro-bending grid and of the duplicates search.
  enum AppFlag { kMacroAutoUpdate, kMacroUpdateRequested, kMacroUpdatePending, kDuplicatesFound };
  virtual bool GetAppFlag(AppFlag flag) const;
  virtual void SetAppFlag(AppFlag flag, bool value);
  // Text of the main frame's first status bar pane.
  virtual void SetStatusText(const std::string& text);
  const std::string& StatusText() const { return statusText_; }

  // ---- main window
  // Sends WM_COMMAND id to the main window.
  virtual void SendMainCommand(uint32_t id);
  virtual void ShowFiltersDialog();

  // ---- project view
  virtual bool AddFileToViews(CKLFile* file, bool graph, bool table, bool update);
  virtual CKLFile* AddFileToProject(const std::string& path, CProject* project,
                                    int16_t moduleKind, const std::string& location,
                                    int32_t fibre, bool show, bool update);

  // ---- event table control and its page
  virtual bool EventTableControlExists() const { return false; }
  virtual bool ShowEventsBeforeHOffset() const;
  // The control's horizontal offset of the file's trace slot, mm.
  virtual int32_t EvtGetHorizontalOffset(CKLFile* file);
  // Adds an event to the file's trace through the control (three reflectance, then four
  // splice sub-marker positions); the control's result.
  virtual int16_t EvtAddEvent(CKLFile* file, int32_t position, int16_t type,
                              const int32_t markers[7]);
  virtual void HighlightClosestEvent(int32_t traceIndex, int32_t position, int32_t mode) {}
  virtual bool EventTablePageExists() const { return false; }
  virtual void ZoomToEvent(int32_t item, int32_t trace, int32_t element) {}
  virtual void MoveMarkerToEvent(int32_t item, int32_t trace, int32_t element) {}
  // A grid row's event shown in the plot: zoomed to it, or marker A on it over the whole
  // trace. trace is the event table's own trace index.
  void GoToEvent(int32_t trace, int32_t element);

  // ---- graph plot control
  virtual bool PlotControlExists() const { return false; }
  virtual void ReloadEventBarItems() {}
  virtual void ZoomOutFull() {}
  virtual int32_t GetCurrentTraceIndex() const { return -1; }
  virtual void SetCurrentTraceIndex(int32_t index) {}
  virtual bool PlotShowsEventsBeforeOffset() const { return ShowEventsBeforeHOffset(); }
  // Horizontal offset of the plot's current trace, mm.
  virtual int32_t PlotCurrentHorizontalOffset() const;

  // ---- dialogs of trace processing
  // The trace test parameters dialog; IDOK with the edited values.
  virtual int RunPassFailParamsDialog(PassFailDialogValues& values);
  // The splice box naming dialog in set mode for the event of trace row and location column
  // of the group; clear removes the splice box without showing the dialog.
  virtual int RunSpliceBoxNaming(CTraceGroup* group, int32_t trace, int32_t location, bool clear);

  // ---- user interface services
  // Puts text on the clipboard; false when the clipboard cannot be opened.
  virtual bool SetClipboardText(const std::string& utf8);
  // Shows the menu at a screen point; the chosen command id, 0 for none.
  virtual uint32_t TrackPopupMenu(const std::vector<PaneMenuItem>& items, const QPoint& screen,
                                  QWidget* owner);
  // Runs a dialog modally; its result.
  virtual int RunModal(otdr::ui::Dialog& dialog);

 private:
  std::deque<CKLFile*> shownFiles_;
  std::map<int32_t, CViewPane*> pages_;
  std::string tableCaption_, statusText_;
  bool flags_[4] = {true, false, false, false};
};

// The installed host; the base class when none is installed. The caller keeps ownership.
CGridHost& GridHost();
void SetGridHost(CGridHost* host);

} // namespace kalviro
