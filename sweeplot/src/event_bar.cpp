// The event bar: one symbol per event, landmark and fibre end of the current trace.
#include "sweeplot_private.h"
#include "symbols.h"

#include <QPainter>

#include <cstring>

namespace sweeplot {

// Appends at eventBarCount and returns 0. A full bar keeps its items and returns -1. The entry
// argument is the event table index that RebuildEventBar passes in.
int SweeplotPrivate::AddEventBarItemEntry(uint16_t kind, int32_t sampleIndex, uint8_t spliceBox,
                                          int16_t entry) {
  if (eventBarCount >= kMaxEventBarItems) return -1;
  eventBar[eventBarCount] = EventBarItem{kind, sampleIndex, spliceBox, entry};
  ++eventBarCount;
  return 0;
}

// Refills the bar from the event table of the current trace. With no trace it returns 0 before the
// count is reset, so the old items stay.
int SweeplotPrivate::RebuildEventBar() {
  if (!HasTrace()) return 0;
  const OTDRHANDLE h = CurrentHandle();
  eventBarCount = 0;
  int32_t hoff = OTDRGetHorizontalOffset(h);
  if (hoff < 0) hoff = 0;
  // The first read that returns less than 1 ends the table; 200 only bounds the loop.
  for (int16_t i = 0; i < 200; ++i) {
    OtdrEventTableElement e;
    std::memset(&e, 0, sizeof e);
    if (OTDRGetEventTableElement(h, &e, i) < 1) break;
    char box[OTDR_SPLICE_BOX_LEN + 1] = {};
    OTDRGetEventSpliceBox(h, i, box);
    const uint8_t spliceBox = box[0] != '\0' ? 1 : 0;
    // This flag bit swaps in a second symbol for the same event type, for example 9 instead of 5
    // for a reflective event.
    const bool outOfRange = (uint16_t(e.Flags) & 0x10) != 0;
    uint16_t kind = 0;
    int32_t index = e.SampleIndex;
    // Kinds are symbol numbers counted from one. DrawEventBar subtracts one, so kind 5 draws
    // symbols[4].
    switch (e.Type) {
      case OTDR_TYPE_REFLECTIVE: kind = outOfRange ? 9 : 5; break;
      case OTDR_TYPE_NON_REFLECTIVE:
        if (e.InsertionLoss >= 0) kind = outOfRange ? 12 : 2;
        else kind = outOfRange ? 11 : 3;
        break;
      case OTDR_TYPE_LANDMARK:
        // Landmark positions are relative to the horizontal offset, so the offset is added before
        // use: offset 1000 and position 500 are tested as 1500. The sum is formed in 64 bits, and
        // a landmark beyond stopPos gets no item.
        if (int64_t(hoff) + e.Position > stopPos) continue;
        kind = 6;
        index = OTDRGetIndexFromPosition(h, hoff + e.Position);
        break;
      case OTDR_TYPE_FIBER_END: kind = outOfRange ? 10 : 7; break;
      case OTDR_TYPE_OUT_OF_RANGE: kind = 8; break;
      // Skipped types take no slot, so item numbers can lag behind table indices. That is why the
      // table index is stored with each item.
      default: continue;
    }
    AddEventBarItemEntry(kind, index, spliceBox, i);
  }
  return 1;
}

// Turns the items into drawing places with number and x, leaving out those outside the zoom, past
// the right edge or hidden before the offset. DrawEventBar draws nothing when the list is empty.
std::vector<EventBarPlace> SweeplotPrivate::LayoutEventBar(const Rect& r) const {
  std::vector<EventBarPlace> places;
  if (eventBarCount == 0 || !showEventBar || numPoints <= 0 || !HasTrace()) return places;
  const OTDRHANDLE h = CurrentHandle();
  int64_t first = 0, last = int64_t(numPoints) - 1;
  if (zoomed && !overViewType) {
    // A zero sample distance cannot be divided by, so the range shrinks to sample 0.
    if (sampleDistance == 0) {
      first = last = 0;
    } else {
      // Converts zoom distances to sample indices, clamped to the trace. With startPos 0, a zoom
      // start of 5000 and a sampleDistance of 500, the first sample is 10000.
      const int64_t f = int64_t(Trunc32((double(zoomDistStart) - startPos) * 1000.0 / sampleDistance));
      first = f > 0 ? f : 0;
      const int64_t l = int64_t(Trunc32((double(zoomDistStop) - startPos) * 1000.0 / sampleDistance));
      last = l < int64_t(numPoints) - 1 ? l : int64_t(numPoints) - 1;
    }
  }
  int32_t hoff = OTDRGetHorizontalOffset(h);
  if (hoff < 0) hoff = 0;
  const int32_t hoffIndex = OTDRGetIndexFromPosition(h, hoff);
  const int dragged = draggedItem();
  int n = 0;
  EventBarPlace draggedPlace;
  bool draggedVisible = false;
  for (int k = 0; k < eventBarCount; ++k) {
    const EventBarItem& item = eventBar[size_t(k)];
    // A negative index would wrap to a huge unsigned value, so it is raised to 0 first.
    const int32_t p = OTDRGetPositionFromIndex(h, uint32_t(std::max(item.sampleIndex, 0)));
    // Counted exactly when shown: the event at the offset is number 1, even where the offset
    // a file stores lies a rounding after that sample's position.
    const bool hidden = !showEventsBeforeHOffset && item.sampleIndex < hoffIndex;
    // Counting comes before the range test, so an event keeps its number while zoomed: the third
    // stays 3 when the first two are out of view.
    if (!hidden) ++n;
    if (item.sampleIndex < first || item.sampleIndex > last) continue;
    const EventBarPlace place{k, n, plot.XOfPosition(p), k != 0};
    // The dragged item is held back and appended last, so it is painted over its neighbours. It
    // also bypasses the hidden test and stays visible when dragged before the offset.
    if (k == dragged) {
      draggedPlace = place;
      draggedVisible = place.x < r.right;
      continue;
    }
    if (hidden || place.x >= r.right) continue;
    places.push_back(place);
  }
  if (dragged >= 0 && dragged < eventBarCount && draggedVisible) places.push_back(draggedPlace);
  return places;
}

// Screen symbols take a fixed 18 pixels. In print the height follows the font, and a splice box
// scales it by 18/13, so a line height of 26 gives 36.
int32_t EventSymbolHeight(const TextMetrics& tm, bool printing, bool spliceBox) {
  if (!printing) return 18;
  const int32_t h = tm.height + tm.externalLeading;
  return spliceBox ? h * 18 / 13 : h;
}

void SweeplotPrivate::DrawEventBar(Dc& dc, const Rect& r, bool printing) {
  const std::vector<EventBarPlace> places = LayoutEventBar(r);
  if (places.empty()) return;
  const QFont savedFont = dc.Font();
  const COLORREF savedText = dc.TextColor();
  // Seven points in device units: at 96 pixels per inch, 96 * 7 / 72 gives 9.
  dc.SelectFont(LogFont{dc.LogPixelsY() * 7 / 72, 300,
                        printing ? QStringLiteral("Arial") : QStringLiteral("MS Sans Serif")});
  dc.SetBkMode(TRANSPARENT);
  const TextMetrics tm = dc.GetTextMetrics();
  const COLORREF numberColour =
      (dc.NumColors() >= 0 && dc.NumColors() <= 2) ? Rgb(0, 0, 0) : colour[size_t(current)];
  const auto& symbols = printing ? LoadedSymbols() : screenSymbols;

  for (const EventBarPlace& place : places) {
    const EventBarItem& item = eventBar[size_t(place.item)];
    // A kind outside 1 to 15 falls back to the first symbol, which keeps the array index valid.
    const int symbol = (item.kind >= 1 && item.kind <= 15) ? item.kind - 1 : 0;
    const int32_t x = place.x;
    int textTop;
    if (!printing) {
      // The tab goes down first so that the event symbol lands on top of it.
      if (item.spliceBox) dc.DrawImage(x - 8, r.bottom - 18, symbols[kTabSymbol]);
      dc.DrawImage(x - 5, r.bottom - 15, symbols[size_t(symbol)]);
      textTop = r.bottom - tm.height - EventSymbolHeight(tm, false, item.spliceBox);
    } else {
      const int hgt = tm.height + tm.externalLeading;
      const int symW = hgt * 10 / 13;
      QImage scratch;
      const int tabH = EventSymbolHeight(tm, true, item.spliceBox);
      if (item.spliceBox) {
        const int tabW = tabH * 16 / 18;
        // Tab and symbol are joined on a white image and drawn in one call. For hgt 26 the tab is
        // 32 by 36 and the symbol 20 by 26, placed at (6, 6). The minimum of 1 avoids an empty
        // image.
        scratch = QImage(std::max(1, tabW), std::max(1, tabH), QImage::Format_RGB32);
        scratch.fill(Qt::white);
        QPainter p(&scratch);
        p.drawImage(QRect(0, 0, tabW, tabH), symbols[kTabSymbol]);
        p.drawImage(QRect(tabW * 3 / 16, tabH * 3 / 18, symW, hgt), symbols[size_t(symbol)]);
      } else {
        scratch = symbols[size_t(symbol)].scaled(std::max(1, symW), std::max(1, hgt));
      }
      const int sb = bounds.bottom;
      dc.DrawImage(x - scratch.width() / 2, sb - scratch.height(), scratch);
      // Without a splice box tabH equals hgt, so the number sits directly above the symbol in both
      // cases.
      textTop = sb - tm.height - tabH;
    }
    if (showEventNumbering) {
      dc.SetTextColor(numberColour);
      dc.SetTextAlign(place.centred ? (TA_CENTER | TA_TOP) : (TA_LEFT | TA_TOP));
      dc.TextOut(x, textTop, QString::number(place.number));
    }
  }
  dc.SetTextColor(savedText);
  dc.SelectFont(savedFont);
}

}  // namespace sweeplot

using namespace sweeplot;

// Resetting the count is enough, because later additions overwrite the old slots.
void CSweeplotCtrl::DeleteEventBarItems() { d_->eventBarCount = 0; }

// sIndex is only range checked; the item is appended and its position converted with the current
// trace. A landmark's lPos counts from the horizontal offset, other types use it as it is, and an
// unsupported type returns 0.
int32_t CSweeplotCtrl::AddEventBarItem(int16_t sIndex, int32_t lPos, int16_t eType) {
  auto& d = *d_;
  if (sIndex < 0 || sIndex > d.count) return 0;
  const OTDRHANDLE h = d.CurrentHandle();
  uint16_t kind = 0;
  int32_t position = lPos;
  switch (eType) {
    case OTDR_TYPE_REFLECTIVE: kind = 5; break;
    case OTDR_TYPE_NON_REFLECTIVE: kind = 2; break;
    case OTDR_TYPE_FIBER_END: kind = 7; break;
    case OTDR_TYPE_LANDMARK: {
      int32_t hoff = OTDRGetHorizontalOffset(h);
      if (hoff < 0) hoff = 0;
      kind = 6;
      position = hoff + lPos;
      break;
    }
    default: return 0;
  }
  d.AddEventBarItemEntry(kind, OTDRGetIndexFromPosition(h, position), 0);
  return 1;
}

// Returns the number of items after the rebuild, or -1 without a trace.
int16_t CSweeplotCtrl::ReloadEventBarItems() {
  if (!d_->HasTrace()) return -1;
  d_->RebuildEventBar();
  return int16_t(d_->eventBarCount);
}
