// The program's shared state that the project model reads (the application object's notice
// board) and the reactions it asks of the windows. Without windows (tests, tools) every
// reaction does nothing, as when the window in question does not exist.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kalviro {

class CKLFile;
class CProject;
class CTreeItem;

// What the windows do when the model changes. The windowed program installs its own.
class AppHooks {
 public:
  virtual ~AppHooks() = default;
  virtual void UpdateTitle() {}
  // Redraw one project tree item (label, " *" mark, image).
  virtual void RedrawTreeItem(CTreeItem*) {}
  virtual void InvalidateTree() {}
  virtual void SetTreeItemText(CTreeItem*, const std::string&) {}
  // A tree object is being destroyed: its item and every reference to it go.
  virtual void TreeItemDestroyed(CTreeItem*) {}
  virtual void AddRecentProject(const std::string&) {}
  virtual void AddRecentFile(const std::string&) {}
  virtual void UpdateAllViews(uint32_t /*hint*/) {}
  virtual void RemoveFileFromViews(CKLFile*, bool /*fromTable*/, bool /*fromGraph*/,
                                   bool /*refresh*/) {}
  virtual void AddFileToViews(CKLFile*, bool /*graph*/, bool /*table*/, bool /*refresh*/) {}
  // Builds a project's template events from its traces with file as template; false when
  // there is no main window to do it.
  virtual bool CreateTemplateTrace(CProject*, CKLFile*, int /*count*/) { return false; }
  // The event table control shows the events before a trace's horizontal offset.
  virtual bool ShowsEventsBeforeOffset() { return false; }
  // The current trace's horizontal offset changed: tell the plots and repaint them.
  virtual void HorizontalOffsetChanged(CKLFile*, int32_t /*offset*/) {}
};

// Which colours have file images in the project tree's image list: images 0 to 16 are fixed,
// then six images per trace colour, for at most 200 colours.
class TraceColorImages {
 public:
  static constexpr int kFirst = 17;
  static constexpr int kPerColor = 6;
  static constexpr int kMaxColors = 200;
  int Find(uint32_t color) const;  // first image index of the colour, -1 when none
  int Add(uint32_t color);         // -1 when the colour has images already or all slots are used
  const std::vector<uint32_t>& colors() const { return colors_; }

 private:
  std::vector<uint32_t> colors_;
};

class AppContext {
 public:
  static AppContext& Get();
  // Back to the state of a program without projects, windows and document (tests).
  void Reset();

  // Open projects in opening order (owned: DeleteAllProjects deletes them), the active one
  // and the current trace.
  std::vector<CProject*> openProjects;
  CProject* activeProject = nullptr;
  CKLFile* currentTrace = nullptr;
  void DeleteAllProjects();

  // One flag per module kind: OTDR, WDM, PMD, FM, PM.
  std::array<bool, 5> moduleShown{true, false, false, false, false};
  bool IsOtdrModuleShown() const { return moduleShown[0]; }

  // Ten base colours repeated to 170 entries (COLORREF 0x00BBGGRR).
  std::array<uint32_t, 170> traceColors{};
  uint32_t PaletteColor(int n) const { return traceColors[static_cast<size_t>(n) % 10]; }

  // "%d.%d.%d.%d" of the running program.
  std::string versionText;

  // The document's length unit; hasDocument false makes the unit conversions answer 0.
  bool hasDocument = true;
  int16_t lengthUnit = 0;

  TraceColorImages colorImages;
  AppHooks* hooks = nullptr;
  AppHooks& Hooks();

 private:
  AppContext();
};

} // namespace kalviro
