// The control's records: traces, rows (one per merged event-table entry), columns, and the
// list view with its items.
#pragma once

#include <QString>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <cstdint>
#include <optional>

#include "ob_list.h"
#include "ondrix.h"

namespace evtabula {

class CEvtabulaCtrl;
class CListItem;

// One trace of the control.
class CEventTraceItem : public MyCObject {
 public:
  QString shortName;              // the file name after its last separator
  QString fileName;               // as given to AddTrace or SetOndrixPointer
  uint32_t colour = 0;            // COLORREF; key of the trace's icon set
  int32_t slotIndex = 0;          // reported in events as the trace index
  int32_t horizontalOffset = 0;   // mm, at the last row build
  OTDRHANDLE handle = 0;
  uint8_t owned = 1;              // 1: the control loaded the trace and frees the handle
  int32_t fibreEnd = -1;          // mm; found again at every row build
  int32_t eventCount = 0;
  int32_t landmarkCount = 0;
  int32_t entryCount = 0;
  int32_t entriesBeforeWindow = 0;  // entries below (offset - tolerance), from the start
  uint8_t loadedMark = 0;
};

// Which text a row answers as its key (set while sorting; see CEventRowItem::GetKey).
extern int g_sortKeySelector;

// One entry of a trace's merged event table.
class CEventRowItem : public MyCObject {
 public:
  QString GetKey() const override;

  QString traceNameText;
  uint16_t landmarkNumber = 0;
  uint16_t eventNumber = 0;
  int16_t number = 0;
  uint16_t elementIndex = 0;
  QString numberText;
  int32_t listPosition = -1;  // list index at the last list rebuild, -1 when not shown
  int16_t type = 0;
  QString typeText;
  int32_t position = 0;
  QString locationText;
  int32_t distancePrev = -1;
  QString distancePrevText;
  int32_t distanceEnd = 0;
  QString distanceEndText;
  int32_t landmarkValues[2] = {0, 0};
  std::optional<double> attenuation;  // dB per mm
  QString attenuationText;
  std::optional<double> insertionLoss;  // dB
  QString insertionLossText;
  std::optional<double> cumulativeLoss;  // dB
  QString cumulativeLossText;
  std::optional<double> reflectance;  // dB
  QString reflectanceText;
  int16_t flags = 0;
  QString informationText;
  QString comment;
  QString spliceBox;
  int32_t markers[7] = {-1, -1, -1, -1, -1, -1, -1};  // 3 reflectance, then 4 splice
  CEventTraceItem* trace = nullptr;
  uint8_t atOrAfterOffset = 0;
  CListItem* listItem = nullptr;  // the list item showing the row, if any

  // The row's text in list column c (0..12).
  QString ColumnText(int column) const;
};

// One list column.
class CEventColumnItem : public MyCObject {
 public:
  QString title;
  int32_t columnId = 0;
  int32_t precision = 3;
  int32_t alignment = 0;  // 0 left, 1 right, 2 centred
  int32_t width = 0;
};

// A list item; it refers to its row until the row is deleted.
class CListItem : public QTreeWidgetItem {
 public:
  CListItem(CEvtabulaCtrl* ctrl, CEventRowItem* row) : ctrl_(ctrl), row(row) {}
  QVariant data(int column, int role) const override;

  CEvtabulaCtrl* ctrl_;
  CEventRowItem* row;
  bool highlight = false;   // the drop-highlight mark, apart from the selection
  uint8_t lastState = 0;    // bit 0 selected, bit 1 focused, bit 2 highlighted
};

// The control's window: a report list.
class CEvtabulaListView : public QTreeWidget {
  Q_OBJECT
 public:
  explicit CEvtabulaListView(CEvtabulaCtrl* ctrl);
  CListItem* ItemAt(int index) const;
  int IndexOf(const CListItem* item) const;

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  CEvtabulaCtrl* ctrl_;
};

}  // namespace evtabula
