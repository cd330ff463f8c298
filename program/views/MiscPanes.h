// The list pages of the misc views: measurement parameters of the current trace, the marker
// readings, the fibre summary of the current trace and the statistics of the active project.
#pragma once
#include <array>
#include <string>

#include "viewbase/ViewPane.h"

namespace kalviro {

class CParametersPane : public CListPane {
  Q_OBJECT
 public:
  CParametersPane();
  void Refresh() override;
  void Copy() override;
  std::vector<PaneMenuEntry> MenuEntries() const override;
};

class CMarkerInfoPane : public CListPane {
  Q_OBJECT
 public:
  CMarkerInfoPane();
  void Refresh() override;
  void Copy() override;
  std::vector<PaneMenuEntry> MenuEntries() const override;
};

class CFibreSummaryPane : public CListPane {
  Q_OBJECT
 public:
  CFibreSummaryPane();
  void Refresh() override;
  void Copy() override;
  std::vector<PaneMenuEntry> MenuEntries() const override;
  const std::array<std::string, 5>& Texts() const { return texts_; }

 private:
  std::array<std::string, 5> texts_;  // length, loss, attenuation, return loss, events
};

class CProjStatsPane : public CListPane {
  Q_OBJECT
 public:
  static constexpr int kRows = 12;

  CProjStatsPane();
  void Refresh() override;
  void Copy() override;
  std::vector<PaneMenuEntry> MenuEntries() const override;
  int32_t Count(int row, int column) const { return table_[static_cast<size_t>(row)][static_cast<size_t>(column)]; }
  const std::string& ColumnTitle(int i) const { return titles_[static_cast<size_t>(i)]; }

 protected:
  bool OnInitDialog() override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void Count();
  void SizeColumns();

  std::array<std::string, 2> titles_;
  std::array<std::array<int32_t, 4>, kRows> table_;
};

} // namespace kalviro
