// The control's fields (private to the library).
#pragma once

#include <QFont>
#include <QIcon>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

#include "evtabula/evtabula_ctrl.h"
#include "items.h"
#include "ob_list.h"

namespace evtabula {

inline constexpr int kColourSlots = 200;
inline constexpr int kImagesPerColour = 18;
inline constexpr int kOverrideCount = 10;

// Where an entry lies on the trace: a free landmark is kept as its distance from the trace's
// zero (the horizontal offset), every other entry where it lies in the samples.
inline int64_t TracePosition(const OtdrEventTableElement& e, int32_t offset) {
  return e.Type == OTDR_TYPE_LANDMARK ? int64_t(e.Position) + offset : int64_t(e.Position);
}

struct CustomMenuEntry {
  uint16_t menuId = 0;
  uint16_t triggerId = 0;
  uint16_t flags = 0;
  QString text;
};

struct MenuOverride {
  int32_t hide = 0;
  QString text;
};

struct CEvtabulaCtrl::Data {
  int16_t sortColumn = 0;
  uint8_t descending = 0;
  MyCObList columns{true};
  MyCObList traces{true};
  MyCObList rows{true};
  std::vector<QIcon> images;  // the image list: 18 per colour in use
  CEvtabulaListView* list = nullptr;
  int32_t editPending = 0;
  int16_t minColumnWidth = 10;
  int16_t currentTrace = -1;
  std::array<CustomMenuEntry, kMaxCustomMenuEntries> custom{};
  std::array<MenuOverride, kOverrideCount> overrides{};
  int16_t customCount = 0;
  int32_t ignoreChecksum = 0;
  int32_t contextMenuOff = 0;
  int32_t freshWindow = 0;
  int32_t textUnits = 0;
  int16_t maxLoadedTraces = kMaxLoadedTracesLimit;
  std::array<int32_t, kColourSlots> colourKeys{};
  std::array<int32_t, kColourSlots> imageBases{};

  // Properties.
  int16_t columnsProp = kColumnCount;
  QString reportTitleList;
  QString currentTraceFile = QStringLiteral("(None)");
  int16_t precision = 3;
  int16_t lengthUnits = 0;
  int32_t showOnlyCurrentTrace = 0;
  int32_t showEventsBeforeHOffset = 0;
  int32_t showTraceName = 0;
  int32_t alwaysSortEvents = 0;
  int32_t ignoreTraceLimitation = 0;
  int32_t autoReload = 1;
  // Stock properties.
  uint32_t backColor = 0x80000005;  // the system window colour
  uint32_t foreColor = 0x80000008;  // the system window-text colour
  int16_t borderStyle = 0;
  QString caption;
  int32_t enabled = 1;
  QFont font;

  int columnRebuilds = 0;  // the first two column rebuilds take the records' order
  bool modified = false;
  bool listGuard = false;  // items are being changed by the control itself
  bool shownOnce = false;
};

// The stock font's default: the column widths are laid out for an 8-point font with Arial's
// metrics.
QFont DefaultFont();

// Colours: an OLE colour with 0x80 in its high byte names a system colour.
QColor TranslateColor(uint32_t oleColour);
QColor FromColorRef(uint32_t colorRef);

// The 16 x 16 row icons: the picture of a bitmap resource with its three key colours mapped
// (red to the inactive-border grey, blue to the trace colour, dark red to the window colour).
QIcon MakeRowIcon(int bitmapId, uint32_t traceColour);
// The bitmap resources of one icon set, in image-list order.
inline constexpr std::array<int, kImagesPerColour> kIconBitmaps = {
    239, 249, 209, 203, 206, 204, 208, 207, 205, 210, 223, 224, 231, 227, 225, 230, 228, 226};

}  // namespace evtabula
