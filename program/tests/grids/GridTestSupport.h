// Shared set-up of the grid page tests: a temporary settings folder, scripted prompts, an
// active project, a recording host, and trace files made from the real test traces through
// the trace library's exports (or trace files whose event tables are filled by hand).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <ondrix.h>

#include "model/KLFile.h"
#include "model/Project.h"
#include "base/Prompts.h"
#include "views/grids/GridHost.h"

class QApplication;

namespace kalviro::test {

// The QApplication of the widget tests (created on first use, offscreen).
QApplication* GridApp();

// A host that records what the pages ask of the rest of the program.
class RecordingHost : public CGridHost {
 public:
  std::vector<std::pair<uint32_t, uint32_t>> updates;  // hint, activate
  std::vector<uint32_t> mainCommands;
  std::vector<std::string> calls;                      // control and view calls, as text
  std::vector<PaneMenuItem> lastMenu;
  uint32_t menuChoice = 0;
  bool clipboardBusy = false;
  std::string clipboard;
  bool showBefore = false;
  bool docBefore = false;
  bool controls = false;  // event table control, its page and the plot exist
  int32_t currentTraceIndex = -1;
  std::function<int(otdr::ui::Dialog&)> modal;  // default: IDCANCEL without showing
  std::function<int(PassFailDialogValues&)> passFailDialog;
  std::function<void()> onTrack;  // runs while a menu is open

  void UpdateAllViews(uint32_t hint, uint32_t activate) override;
  void SendMainCommand(uint32_t id) override { mainCommands.push_back(id); }
  bool AddFileToViews(CKLFile* file, bool graph, bool table, bool update) override;
  bool ShowEventsBeforeHOffset() const override { return showBefore; }
  bool DocEventsBeforeOffset() const override { return docBefore; }
  bool EventTableControlExists() const override { return controls; }
  bool EventTablePageExists() const override { return controls; }
  bool PlotControlExists() const override { return controls; }
  void HighlightClosestEvent(int32_t trace, int32_t position, int32_t mode) override;
  void ZoomToEvent(int32_t item, int32_t trace, int32_t element) override;
  void MoveMarkerToEvent(int32_t item, int32_t trace, int32_t element) override;
  void ZoomOutFull() override { calls.push_back("ZoomOutFull"); }
  void ReloadEventBarItems() override { calls.push_back("ReloadEventBarItems"); }
  void SetCurrentTraceIndex(int32_t index) override;
  int32_t GetCurrentTraceIndex() const override { return currentTraceIndex; }
  bool SetClipboardText(const std::string& text) override;
  uint32_t TrackPopupMenu(const std::vector<PaneMenuItem>& items, const QPoint&, QWidget*) override;
  int RunModal(otdr::ui::Dialog& dialog) override;
  int16_t EvtAddEvent(CKLFile* file, int32_t position, int16_t type, const int32_t markers[7]) override;
  CKLFile* AddFileToProject(const std::string& path, CProject* project, int16_t moduleKind,
                            const std::string& location, int32_t fibre, bool show, bool update) override;
  int RunPassFailParamsDialog(PassFailDialogValues& values) override;
};

class GridTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  // A real test trace, or empty when the test data is absent.
  static std::string RealTrace(const std::string& name);
  // The real trace (its checksum not tested) changed by edit and saved as name in the test
  // folder; empty when the real trace is absent.
  std::string TraceCopy(const std::string& real, const std::string& name,
                        const std::function<void(OTDRHANDLE)>& edit = {});
  // A trace file of the active project, loaded with its events and shown in the table view
  // (put at the front of its shown files).
  CKLFile* AddFile(const std::string& path, const std::string& location, int32_t fibre);
  // A trace file without trace whose events are given: {position, type, insertion loss,
  // reflectance}; shown like AddFile.
  struct Entry {
    int32_t position;
    int16_t type;
    int16_t insertionLoss = 0;
    int32_t reflectance = 0;
    std::string spliceBox = std::string();
    std::string reference = std::string();
  };
  CKLFile* AddBuiltFile(const std::string& label, const std::vector<Entry>& entries,
                        int32_t tolerance = 500, const std::string& location = "A");

  std::filesystem::path dir_;
  ScriptedPrompts prompts_;
  RecordingHost host_;
  CProject* project_ = nullptr;
};

} // namespace kalviro::test
