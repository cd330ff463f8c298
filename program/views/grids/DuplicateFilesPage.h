// The duplicate files page of the table view: the trace files of the active project measured
// at the same moment (equal measurement time texts), with their paths and file checksums.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "views/grids/ViewPane.h"

namespace otdr::ui {
class FlexGrid;
}

namespace kalviro {

class CKLFile;

// Time text of a file's measurement time stamp ("%c" of its UTC fields); empty for 0.
std::string DuplicateTimeText(const CKLFile* file);

class CDuplicateFilesTabView : public CViewPane {
  Q_OBJECT
 public:
  static constexpr int16_t kTemplateId = 830;
  static constexpr int32_t kPageId = 126;
  static constexpr uint32_t kRefreshCommand = 830;
  using DuplicatesMap = std::multimap<std::string, CKLFile*>;

  explicit CDuplicateFilesTabView(QWidget* parent = nullptr);
  ~CDuplicateFilesTabView() override;

  // The main frame's search over the active project; false without active project.
  static bool FindDuplicateTraceFiles();
  // The shared map of the last search (null once its page released it).
  static const DuplicatesMap* Duplicates();
  // A search found duplicates that no page has shown yet.
  static bool HasNewResult();

  void InitCaption() override;
  void Refresh() override;
  // Fills the grid from the map when a search brought a new result.
  void Fill();
  // The page's window goes: the map is emptied and deleted.
  void OnDestroy();

  otdr::ui::FlexGrid* Grid() const { return grid_; }
  uint8_t hasTab = 0;
  uint8_t mapReleased = 0;

 protected:
  bool OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void ReleaseMap();
  otdr::ui::FlexGrid* grid_ = nullptr;
  DuplicatesMap* map_;
};

} // namespace kalviro
