// Mouse and keyboard: rubber-band zoom, marker, landmark and trace drags, the overview's zoom
// rectangle, the curve tooltip, the right button's marker swap, and the plot keys.
#include "sweeplot_private.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QToolTip>

#include <cstdlib>
#include <cstring>

namespace sweeplot {

namespace {

// Fractional pixels are cut toward zero, so 12.9 becomes 12.
Point At(const QMouseEvent* e) { return Point{int32_t(e->position().x()), int32_t(e->position().y())}; }

// An empty range also gives 0, so a caller that indexes with the result has to know that the array
// holds something.
int32_t ClampIndex(int64_t i, int64_t n) {
  if (n <= 0) return 0;
  return int32_t(std::clamp<int64_t>(i, 0, n - 1));
}

}  // namespace

// y of a slot's curve at x (mouse rules), or INT32_MIN when the slot has no sample there.
static int32_t SlotYAt(const SweeplotPrivate& d, int slot, int32_t position) {
  // The sample slot uses the samples already loaded in d.samples, while another slot with a valid
  // index has its whole trace read again on each call. INT32_MIN has to be tested for before the
  // result is subtracted from a mouse y, because that difference can overflow.
  const OTDRHANDLE h = d.handle[size_t(slot)];
  const int32_t index = OTDRGetIndexFromPosition(h, position);
  if (index < 0) return INT32_MIN;
  if (slot == d.sampleSlot) {
    if (index >= d.numPoints) return INT32_MIN;
    return d.plot.YOfSampleMouse(d.samples[size_t(index)], d.vOffset[size_t(slot)]);
  }
  const std::vector<uint16_t> s = ReadSamples(h);
  if (s.empty() || size_t(index) >= s.size()) return INT32_MIN;
  return d.plot.YOfSampleMouse(s[size_t(index)], d.vOffset[size_t(slot)]);
}

// Returns the slot whose curve passes less than tolerance pixels above or below p, or -1, so a
// tolerance of 3 accepts up to 2 pixels. With currentFirst the sample slot wins even when another
// curve lies closer; the trace drag asks for this, the tooltip does not.
int SweeplotPrivate::HitSlotAt(Point p, int tolerance, bool currentFirst) const {
  const int32_t position = plot.PositionOfX(p.x);
  if (currentFirst && sampleSlot >= 0 && sampleSlot < count) {
    const int32_t y = SlotYAt(*this, sampleSlot, position);
    if (y != INT32_MIN && std::abs(p.y - y) < tolerance) return sampleSlot;
  }
  int hit = -1;
  // The loop goes on after a match, so where several curves are within reach the highest slot
  // number wins.
  for (int s = 0; s < count; ++s) {
    if (currentFirst && s == sampleSlot) continue;
    const int32_t y = SlotYAt(*this, s, position);
    if (y != INT32_MIN && std::abs(p.y - y) < tolerance) hit = s;
  }
  return hit;
}

void SweeplotPrivate::UpdateTooltip(Point p, QPoint global) {
  if (!ClientRect().Contains(p)) return;
  const int slot = HitSlotAt(p, 3, false);
  if (slot < 0) {
    // hideText is called just when this class put the tooltip up, so tooltipShown has to follow
    // each show and hide.
    if (tooltipShown) QToolTip::hideText();
    tooltipShown = false;
    tooltipText.clear();
    return;
  }
  QString text = name[size_t(slot)];
  // The end of a long name is kept: one of 60 characters becomes "..." plus its last 47, 50 in
  // all.
  if (text.size() > 50) text = QStringLiteral("...") + text.right(47);
  tooltipText = text;
  tooltipColour = colour[size_t(slot)];
  // The tooltip is HTML, so the name is escaped; a "<" in it would otherwise be read as markup.
  QToolTip::showText(global,
                     QStringLiteral("<span style=\"color:%1\">%2</span>")
                         .arg(ToQColor(tooltipColour).name(), text.toHtmlEscaped()),
                     q->viewport());
  tooltipShown = true;
}

// Returns 0 to 3 for the corners clockwise from top left, 4 left, 5 right, 6 top, 7 bottom, 8
// inside and -1 for a miss. The switch in OnMouseMove and the cursor table in mouseMoveEvent use
// the same numbers, so all three change together. Corners are tested before edges, and edges
// before the inside, because their 5-pixel zones overlap.
int SweeplotPrivate::TrackerHit(Point p) const {
  // A drag can pull one edge past the opposite one and leave trackerRect inverted, so it is put in
  // order first.
  const Rect r = trackerRect.Normalized();
  const int hs = 5;
  auto near = [&](int32_t a, int32_t b) { return std::abs(a - b) <= hs; };
  if (near(p.x, r.left) && near(p.y, r.top)) return 0;
  if (near(p.x, r.right) && near(p.y, r.top)) return 1;
  if (near(p.x, r.right) && near(p.y, r.bottom)) return 2;
  if (near(p.x, r.left) && near(p.y, r.bottom)) return 3;
  if (near(p.x, r.left) && p.y > r.top && p.y < r.bottom) return 4;
  if (near(p.x, r.right) && p.y > r.top && p.y < r.bottom) return 5;
  if (near(p.y, r.top) && p.x > r.left && p.x < r.right) return 6;
  if (near(p.y, r.bottom) && p.x > r.left && p.x < r.right) return 7;
  if (r.Contains(p)) return 8;
  return -1;
}

// Decides what the press grabs, in falling priority: marker, landmark, trace, then rubber band. In
// the overview there is just the zoom rectangle, tracked by band alone; leftButtonOp stays clear
// there, which EndLeftOperationOnLoss allows for by handling band first.
void SweeplotPrivate::OnLButtonDown(Point p) {
  if (overViewType) {
    if (zoomed) {
      const int hit = TrackerHit(p);
      if (hit >= 0) {
        band = Band::OverviewMove;
        trackerHit = hit;
        // The moves are worked out from this rectangle and bandStart, not added up step by step,
        // and OnLButtonUp compares against it to tell a plain click from a move.
        trackerStartRect = trackerRect.Normalized();
        bandStart = bandEnd = p;
        return;
      }
    }
    band = Band::OverviewNew;
    bandStart = bandEnd = p;
    return;
  }

  leftButtonOp = 1;
  landmarkGrabPosition = 0;
  const int32_t position = plot.PositionOfX(p.x);
  const OTDRHANDLE h = CurrentHandle();

  // Markers: the active one first.
  if (active && other) {
    int part = active->HitTest(p);
    CPlotMarker* hitMarker = active;
    if (part < 0) {
      part = other->HitTest(p);
      hitMarker = other;
    }
    if (part >= 0) {
      // A marker that may not be moved refuses just its line; its sub-marker handles can still be
      // dragged.
      if (hitMarker->MoveDisabled() && part == kPartLine) return;
      // The rest of the drag works through active, so a grabbed inactive marker has to change
      // roles before BeginDrag.
      if (hitMarker == other) SwapToActive(other);
      buttonDownX = p.x;
      markerDrag = 1;
      // The drag stays pending until the mouse has moved more than 5 pixels sideways, so a click
      // does not shift the marker.
      thresholdPending = 1;
      grabbedPart = part;
      active->BeginDrag(part);
      if (locked && part == kPartLine) {
        // The signed distance lets the other marker follow: with active at 5000 and other at 3000
        // it is 2000, and dragging active to 6000 puts other at 4000. BeginDrag on other is needed
        // too, since DragTo does nothing for a marker without a grabbed part.
        markerDistance = active->Position() - other->Position();
        other->BeginDrag(kPartLine);
      }
      Invalidate();
      return;
    }
  }

  // Landmarks in the event bar's strip.
  if (p.y >= bounds.bottom - 12) {
    for (int k = 0; k < eventBarCount; ++k) {
      if (eventBar[size_t(k)].kind != 6) continue;
      // The index is raised to 0 before the cast, as a negative one would turn into a huge
      // unsigned number.
      const int32_t lp = OTDRGetPositionFromIndex(h, uint32_t(std::max(eventBar[size_t(k)].sampleIndex, 0)));
      const int32_t x = plot.XOfPosition(lp);
      if (p.x >= x - 5 && p.x <= x + 5) {
        // Kept so that OnMouseMove can put the landmark back when the drag leaves the strip.
        landmarkGrabPosition = lp;
        landmarkDrag = 1;
        // This is an index into eventBar, so it holds until the next RebuildEventBar.
        grabbedItem = uint16_t(k);
        q->viewport()->setCursor(Qt::SizeHorCursor);
        return;
      }
    }
  }

  // Traces.
  indexField = -1;
  const int slot = HitSlotAt(p, 5, true);
  if (slot >= 0) {
    const OTDRHANDLE sh = handle[size_t(slot)];
    const int32_t index = OTDRGetIndexFromPosition(sh, position);
    uint16_t value = 0;
    if (slot == sampleSlot) {
      // HitSlotAt has already found a sample at this x, so the clamp is a second guard for the
      // array access.
      value = samples[size_t(ClampIndex(index, numPoints))];
    } else {
      const std::vector<uint16_t> s = ReadSamples(sh);
      if (!s.empty()) value = s[size_t(ClampIndex(index, int64_t(s.size())))];
    }
    indexField = slot;
    // The raw sample is stored without the slot's offset; OnLButtonUp relies on that when it works
    // out the new offset.
    grabbedSample = value;
    traceDrag = 1;
    // Until the first move the line sits on the curve itself, not at the mouse, which may be up to
    // 4 pixels away.
    firstLine = 1;
    lineY = plot.YOfSampleMouse(value, vOffset[size_t(slot)]);
    Invalidate();
    return;
  }

  // Rubber band.
  band = Band::Zoom;
  bandStart = bandEnd = p;
}

// Continues whatever OnLButtonDown started. Bands are handled first, then landmark, trace and
// marker drags, and each branch returns, so one operation runs at a time.
void SweeplotPrivate::OnMouseMove(Point p) {
  if (band == Band::Zoom || band == Band::OverviewNew) {
    bandEnd = p;
    Invalidate();
    return;
  }
  if (band == Band::OverviewMove) {
    const int dx = p.x - bandStart.x, dy = p.y - bandStart.y;
    Rect r = trackerStartRect;
    // Each case moves just the edges its handle belongs to: handle 0 with dx 4 and dy -3 adds 4 to
    // left and -3 to top, while right and bottom stay.
    switch (trackerHit) {
      case 0: r.left += dx; r.top += dy; break;
      case 1: r.right += dx; r.top += dy; break;
      case 2: r.right += dx; r.bottom += dy; break;
      case 3: r.left += dx; r.bottom += dy; break;
      case 4: r.left += dx; break;
      case 5: r.right += dx; break;
      case 6: r.top += dy; break;
      case 7: r.bottom += dy; break;
      default: r = r.Offset(dx, dy); break;
    }
    trackerRect = r;
    bandEnd = p;
    Invalidate();
    return;
  }
  const OTDRHANDLE h = CurrentHandle();

  if (landmarkDrag) {
    // The zone is wider than the 12-pixel strip where a landmark is grabbed, so a small slip does
    // not lose it.
    if (p.y >= bounds.bottom - 23 && p.y <= bounds.bottom + 10 && p.x >= bounds.left - 10 &&
        p.x <= bounds.right + 10) {
      eventBar[grabbedItem].sampleIndex = OTDRGetIndexFromPosition(h, plot.PositionOfX(p.x));
    } else {
      // Leaving the zone ends the drag for good: coming back does not resume it, and the release
      // then finds landmarkDrag clear and changes no landmark.
      landmarkDrag = 0;
      q->viewport()->unsetCursor();
      eventBar[grabbedItem].sampleIndex = OTDRGetIndexFromPosition(h, landmarkGrabPosition);
    }
    Invalidate();
    return;
  }

  if (traceDrag) {
    // Just the line follows the mouse; the curve's offset changes on release.
    firstLine = 0;
    lineY = p.y;
    Invalidate();
    return;
  }

  if (markerDrag && active && other) {
    if (thresholdPending) {
      if (std::abs(p.x - buttonDownX) <= 5) return;
      thresholdPending = 0;
    }
    // Height plays no part in a marker drag, so a purely vertical move is skipped before the
    // costly measuring below.
    if (p.x == lastDragX) return;
    bounds = ClientRect();
    lastDragX = p.x;
    const int32_t x = std::clamp(p.x, bounds.left, bounds.right);
    int64_t i = OTDRGetIndexFromPosition(h, plot.PositionOfX(x));
    const int64_t n = numPoints;
    if (zoomed) {
      // Limits the marker to the samples inside the zoom. With sampleDistance 5000 a sample spans
      // 5.0 position units; for startPosition 0 and a zoom from 1000 to 3000, lo is 200 and hi is
      // 600, so index 150 becomes 200 and 700 becomes 600.
      const double perSample = plot.sampleDistance * 0.001;
      int64_t lo = 0, hi = n - 1;
      if (perSample != 0.0) {
        const int64_t f = Trunc32((double(zoomDistStart) - plot.startPosition) / perSample);
        lo = f > 0 ? f : 0;
        hi = std::min<int64_t>(Trunc32((double(zoomDistStop) - plot.startPosition) / perSample), n - 1);
      }
      i = std::max(std::min(i, hi), lo);
    }
    // If the zoom lies past the end of the trace, lo can exceed the last sample, so the index is
    // clamped to the trace once more.
    i = ClampIndex(i, n);
    int32_t position = OTDRGetPositionFromIndex(h, uint32_t(i));
    // While an edit is pending the line may not go below the horizontal offset; the index is
    // looked up again so that it matches the raised position.
    if (editPending && grabbedPart == kPartLine) {
      const int32_t hoff = OTDRGetHorizontalOffset(h);
      if (hoff > 0 && position < hoff) {
        position = hoff;
        i = OTDRGetIndexFromPosition(h, hoff);
      }
    }
    // Drawing on this local Dc refreshes the label and handle rectangles that HitTest reads.
    Dc measure;
    if (locked) {
      // The follower keeps the stored distance. If that takes it past fullDistStop it falls back
      // to the last sample, or to the one before if that is still too far, and is then snapped to
      // a sample's own position.
      int32_t op = position - markerDistance;
      if (op > fullDistStop) op = OTDRGetPositionFromIndex(h, uint32_t(std::max<int64_t>(n - 1, 0)));
      if (op > fullDistStop) op = OTDRGetPositionFromIndex(h, uint32_t(std::max<int64_t>(n - 2, 0)));
      const int32_t oi = OTDRGetIndexFromPosition(h, op);
      op = OTDRGetPositionFromIndex(h, uint32_t(std::max(oi, 0)));
      other->DragTo(measure, plot, op, oi);
    } else {
      other->Draw(measure, plot, lengthUnitsDraw, true, true);
    }
    active->DragTo(measure, plot, position, int32_t(i));
    FireMarkerMove();
    PaintNow();
  }
}

// Finishes the operation that OnLButtonDown began, testing the states in the same order as
// OnMouseMove. OnRButtonDown and OnRButtonUp also call it, to close a left drag that is still
// open.
void SweeplotPrivate::OnLButtonUp(Point p) {
  const OTDRHANDLE h = CurrentHandle();
  if (band == Band::Zoom) {
    band = Band::None;
    leftButtonOp = 0;
    const Rect r = Rect{bandStart.x, bandStart.y, p.x, p.y}.Normalized();
    // A band under 15 pixels either way counts as a click, so a drag of 200 by 14 does not zoom.
    if (r.Width() < 15 || r.Height() < 15) {
      Invalidate();
      return;
    }
    // The corners go through the scaling the user dragged on. Pixel y grows downward, so the
    // bottom edge gives the lower level.
    zoomDistStart = plot.PositionOfX(r.left);
    zoomDistStop = plot.PositionOfX(r.right);
    zoomLevelStart = plot.LevelOfY(r.bottom);
    zoomLevelStop = plot.LevelOfY(r.top);
    zoomed = 1;
    pictureValid = 0;
    zoomEventPending = 1;
    Invalidate();
    return;
  }
  if (band == Band::OverviewNew || band == Band::OverviewMove) {
    const bool moved = band == Band::OverviewMove;
    band = Band::None;
    Rect r = moved ? trackerRect.Normalized() : Rect{bandStart.x, bandStart.y, p.x, p.y}.Normalized();
    // A click on the rectangle without a move leaves the zoom as it was and fires no event.
    if (moved && r == trackerStartRect) {
      Invalidate();
      return;
    }
    if (!moved && r.Width() == 0 && r.Height() == 0) {
      Invalidate();
      return;
    }
    // A straight horizontal or vertical drag has one side of 0; widening it to a pixel keeps the
    // band from being empty in that direction.
    if (r.Width() < 1) r.right = r.left + 1;
    if (r.Height() < 1) r.bottom = r.top + 1;
    zoomDistStart = plot.PositionOfX(r.left);
    zoomDistStop = plot.PositionOfX(r.right);
    zoomLevelStart = plot.LevelOfY(r.bottom);
    zoomLevelStop = plot.LevelOfY(r.top);
    if (!moved) zoomed = 1;
    FireZoomState(int16_t(zoomed), zoomDistStart, zoomDistStop, zoomLevelStart, zoomLevelStop);
    pictureValid = 0;
    Invalidate();
    return;
  }

  if (landmarkDrag) {
    int32_t hoff = OTDRGetHorizontalOffset(h);
    if (hoff < 0) hoff = 0;
    const EventBarItem& item = eventBar[grabbedItem];
    // An item without a table entry of its own falls back to its place in the event bar.
    const int16_t entry = item.entry >= 0 ? item.entry : int16_t(grabbedItem);
    OtdrEventTableElement e{};
    int32_t oldPosition = landmarkGrabPosition;
    int32_t newPosition = landmarkGrabPosition;
    if (OTDRGetEventTableElement(h, &e, entry) >= 1) {
      oldPosition = newPosition = e.Position;
      if (e.Type == OTDR_TYPE_LANDMARK) {
        // The landmark is moved by deleting it and setting it again. The element e is a copy, so
        // its number and reference text are still there after the deletion.
        OTDRDelLandmark(h, nullptr, int16_t(e.LandmarkNumber));
        const int32_t x = std::clamp(p.x, bounds.left, bounds.right);
        newPosition = OTDRGetPositionFromIndex(
                          h, uint32_t(std::max(OTDRGetIndexFromPosition(h, plot.PositionOfX(x)), 0))) -
                      hoff;
        // The stored position is relative to the horizontal offset: a drop at 12000 with an offset
        // of 2000 is saved as 10000, but not below startPos.
        newPosition = std::max(newPosition, startPos);
        // The extra zero byte ends the text even when the reference fills its field completely.
        char text[OTDR_REFERENCE_LEN + 1] = {};
        std::memcpy(text, e.Reference, OTDR_REFERENCE_LEN);
        OTDRSetLandmark(h, nullptr, newPosition, text);
      }
    }
    // This replaces the event bar's items, so the reference item must not be used from here on.
    RebuildEventBar();
    landmarkDrag = 0;
    q->viewport()->unsetCursor();
    Invalidate();
    leftButtonOp = 0;
    // Emitted last because a directly connected slot runs at once and should find the drag
    // finished. If the table entry could not be read or is no landmark, both positions are the
    // same.
    emit q->LandmarkMoved(oldPosition, newPosition);
    return;
  }

  leftButtonOp = 0;
  bool ended = false;
  if (traceDrag) {
    traceDrag = 0;
    ended = true;
    // A release outside the client area drops the shift, as does a slot that no longer exists.
    if (ClientRect().Contains(p) && indexField >= 0 && indexField < count) {
      // Moves the grabbed sample to the level under the mouse. For sample 20000, offset 500 and a
      // release at 22500, level is 22000 and the offset grows by 2000 to 2500, which shows the
      // sample at 22500.
      const int32_t level = plot.LevelOfY(p.y) - vOffset[size_t(indexField)];
      vOffset[size_t(indexField)] += level - grabbedSample;
      pictureValid = 0;
    }
  }
  if (markerDrag && active && other) {
    ended = true;
    // The mouse never passed the 5-pixel threshold, so both markers drop the drag where they are.
    if (thresholdPending) {
      active->CancelDrag();
      other->CancelDrag();
    } else {
      // The end point is worked out again from the release position, which may differ from the
      // last move, under the same lower limit for a pending edit.
      bounds = ClientRect();
      const int32_t x = std::clamp(p.x, bounds.left, bounds.right);
      int32_t i = OTDRGetIndexFromPosition(h, plot.PositionOfX(x));
      i = std::min(i, std::max(numPoints - 1, 0));
      int32_t position = OTDRGetPositionFromIndex(h, uint32_t(std::max(i, 0)));
      if (editPending && grabbedPart == kPartLine) {
        const int32_t hoff = OTDRGetHorizontalOffset(h);
        if (hoff > 0 && position < hoff) {
          position = hoff;
          i = OTDRGetIndexFromPosition(h, hoff);
        }
      }
      Dc measure;
      active->EndDrag(measure, plot, position, i);
      if (locked) {
        const int32_t oi = OTDRGetIndexFromPosition(h, position - markerDistance);
        other->EndDrag(measure, plot, OTDRGetPositionFromIndex(h, uint32_t(std::max(oi, 0))), oi);
      }
    }
    markerDrag = 0;
    thresholdPending = 0;
    grabbedPart = -1;
    FireMarkerMove();
  }
  if (ended) Invalidate();
}

// Called when the focus goes away, to drop an operation without applying it. Rebuilding the event
// bar undoes a landmark's preview, since the event table changes just on release; a trace's offset
// is likewise untouched until then, so clearing its flag is enough.
void SweeplotPrivate::EndLeftOperationOnLoss() {
  if (band != Band::None) {
    band = Band::None;
    Invalidate();
  }
  if (!leftButtonOp) return;
  if (landmarkDrag) {
    RebuildEventBar();
    landmarkDrag = 0;
    q->viewport()->unsetCursor();
    InvalidateIfAuto();
  } else if (markerDrag) {
    if (active) active->CancelDrag();
    if (other) other->CancelDrag();
    markerDrag = 0;
    thresholdPending = 0;
  } else if (traceDrag) {
    traceDrag = 0;
    InvalidateIfAuto();
  }
  leftButtonOp = 0;
}

void SweeplotPrivate::OnRButtonDown(Point p) {
  // Pressing the right button ends a left operation as if the left button had been released at
  // this point.
  if (leftButtonOp || band != Band::None) OnLButtonUp(p);
  if (overViewType || !other) return;
  if (other->HitTest(p) >= 0 && !other->MoveDisabled()) {
    SwapToActive(other);
    Invalidate();
  }
}

void SweeplotPrivate::OnRButtonUp(Point p, QPoint global) {
  if (leftButtonOp || band != Band::None) OnLButtonUp(p);
  int which = -1;
  std::unique_ptr<QMenu> menu(BuildMenu(QPoint(p.x, p.y), &which));
  if (!menu) return;
  const int command = TrackMenu(menu.get(), global);
  // The menu is destroyed before its command runs, so nothing the command opens overlaps with it.
  menu.reset();
  if (command != 0) OnCommand(command);
}

// ---- keys ---------------------------------------------------------------------------------

void SweeplotPrivate::MoveActiveByKey(bool right) {
  // Each press moves by keyStep samples, and the step doubles while the key is held: 1, 2, 4, 8,
  // 16, 32, then 50.
  if (!active || !other) return;
  const OTDRHANDLE h = CurrentHandle();
  const int64_t k = keyStep;
  const int64_t n = numPoints;
  Dc measure;
  // DragTo ignores a marker without a grabbed part, hence the BeginDrag. CancelDrag closes the
  // pair because EndDrag would run DragTo a second time.
  auto step = [&](CPlotMarker* m, int32_t position, int32_t index) {
    m->BeginDrag(kPartLine);
    m->DragTo(measure, plot, position, index);
    m->CancelDrag();
  };
  auto posOf = [&](int64_t i) { return OTDRGetPositionFromIndex(h, uint32_t(std::max<int64_t>(i, 0))); };
  if (!locked) {
    int64_t i = int64_t(active->Index()) + (right ? k : -k);
    int32_t position = i < 0 ? INT32_MIN : posOf(i);
    if (right) {
      // A step past the end lands on stopPos: with 1000 samples, index 990 and a step of 16, 1006
      // is out of range. A negative position counts as past the end too.
      if (i >= n || position > stopPos || position < 0) {
        position = stopPos;
        i = OTDRGetIndexFromPosition(h, stopPos);
      }
    } else if (i < 0 || position < startPos) {
      position = startPos;
      i = OTDRGetIndexFromPosition(h, startPos);
    }
    step(active, position, int32_t(i));
  } else {
    CPlotMarker* lead;
    // The lead is the marker in front in the direction of travel, because it reaches the end of
    // the trace first.
    if (active->Index() == other->Index()) lead = other;
    else if (right) lead = active->Index() > other->Index() ? active : other;
    else lead = active->Index() < other->Index() ? active : other;
    CPlotMarker* follow = lead == active ? other : active;
    const int32_t dist = std::abs(markerA->Position() - markerB->Position());
    int64_t li = int64_t(lead->Index()) + (right ? k : -k);
    int64_t fi = int64_t(follow->Index()) + (right ? k : -k);
    int32_t lp, fp;
    // With 1000 samples, a lead at 995 and a step of 8, the lead stops at 999 and the follower is
    // placed dist behind it, so the pair keeps its distance at the edge.
    if (right && (li > n - 1 || posOf(li) < 0)) {
      li = std::max<int64_t>(n - 1, 0);
      lp = posOf(li);
      fp = lp - dist;
      fi = OTDRGetIndexFromPosition(h, fp);
    } else if (!right && li < 0) {
      li = 0;
      lp = posOf(0);
      fp = lp + dist;
      fi = OTDRGetIndexFromPosition(h, fp);
    } else {
      // Away from the ends both markers move by the same number of samples.
      lp = posOf(li);
      fp = posOf(fi);
    }
    step(lead, lp, int32_t(li));
    step(follow, fp, int32_t(fi));
  }
  // Only the markers change: they are drawn again over the kept picture of the curves.
  Invalidate();
  FireMarkerMove();
  keyStep = int32_t(std::min<int64_t>(k * 2, 50));
}

void SweeplotPrivate::OnKeyDown(int key) {
  switch (key) {
    case Qt::Key_Shift: shiftHeld = 1; return;
    case Qt::Key_Control: ctrlHeld = 1; return;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      if (other) MakeActive(other);
      Invalidate();
      FireMarkerMove();
      return;
    default: break;
  }
  const bool rightKey = key == Qt::Key_Right, leftKey = key == Qt::Key_Left;
  const bool upKey = key == Qt::Key_Up, downKey = key == Qt::Key_Down;
  if (ctrlHeld) {
    // Control is tested before Shift, so with both held the arrows scroll.
    ++scrollRepeat;
    if (rightKey) ScrollRightLine();
    else if (leftKey) ScrollLeftLine();
    else {
      // The level window slides without changing its height: a span of 20000 over 400 pixels with
      // a multiplier of 4 shifts by 200. The product is formed in 64 bits, as it can exceed 32.
      const int64_t s = int64_t(zoomLevelStop) - zoomLevelStart;
      const int64_t hgt = int64_t(bounds.bottom) - bounds.top;
      const int64_t m = LineMultiplier();
      if (upKey) {
        if (hgt > 0) zoomLevelStop = int32_t(zoomLevelStop + s * m / hgt);
        zoomLevelStart = int32_t(zoomLevelStop - s);
      } else {
        // The key handler lets eight keys through and the others have been dealt with, so this is
        // the Down key.
        if (hgt > 0) zoomLevelStart = int32_t(zoomLevelStart - s * m / hgt);
        zoomLevelStop = int32_t(zoomLevelStart + s);
      }
    }
    q->Repaint();
    q->SendZoomInformation();
    return;
  }
  if (shiftHeld) {
    // With Shift held, Up and Down do nothing.
    if (rightKey || leftKey) MoveActiveByKey(rightKey);
    return;
  }
  if (rightKey) ZoomDistanceIn();
  else if (leftKey) ZoomDistanceOut();
  else if (upKey) ZoomLevelIn();
  else if (downKey) ZoomLevelOut();
}

void SweeplotPrivate::OnKeyUp(int key) {
  switch (key) {
    case Qt::Key_Shift: shiftHeld = 0; break;
    case Qt::Key_Control:
      ctrlHeld = 0;
      scrollRepeat = 0;
      break;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Tab:
    // A real release starts the next run of steps at one sample again.
    case Qt::Key_Backtab: keyStep = 1; break;
    default: break;
  }
}

// Settles a release that KeyReleased held back. If Right is released and pressed with the same
// time stamp, the key is still held and the step goes on growing; with a later stamp OnKeyUp runs
// first and the step restarts at 1.
void SweeplotPrivate::KeyPressed(int key, uint64_t timestamp) {
  if (pendingKeyUp != 0) {
    const bool repeat = key == pendingKeyUp && timestamp != 0 && timestamp == pendingKeyUpTime;
    const int released = pendingKeyUp;
    pendingKeyUp = 0;
    if (!repeat) OnKeyUp(released);
  }
  OnKeyDown(key);
}

// The release of a stepping key waits for the next key event, since just then it is known whether
// the key was really let go. Other keys take effect at once, and so does a release without a time
// stamp, which could not be compared. An older held-back release is settled first.
void SweeplotPrivate::KeyReleased(int key, uint64_t timestamp) {
  if (pendingKeyUp != 0) {
    OnKeyUp(pendingKeyUp);
    pendingKeyUp = 0;
  }
  const bool stepKey = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Tab || key == Qt::Key_Backtab;
  if (stepKey && timestamp != 0) {
    pendingKeyUp = key;
    pendingKeyUpTime = timestamp;
    return;
  }
  OnKeyUp(key);
}

}  // namespace sweeplot

using namespace sweeplot;

void CSweeplotCtrl::mousePressEvent(QMouseEvent* event) {
  auto& d = *d_;
  if (!d.HasTrace()) {
    QAbstractScrollArea::mousePressEvent(event);
    return;
  }
  if (event->button() == Qt::LeftButton) d.OnLButtonDown(At(event));
  else if (event->button() == Qt::RightButton) d.OnRButtonDown(At(event));
}

void CSweeplotCtrl::mouseMoveEvent(QMouseEvent* event) {
  auto& d = *d_;
  if (!d.HasTrace()) {
    QAbstractScrollArea::mouseMoveEvent(event);
    return;
  }
  d.UpdateTooltip(At(event), event->globalPosition().toPoint());
  // The overview's zoom rectangle shows the tracker's move and size cursors.
  if (d.overViewType && d.zoomed && d.band == SweeplotPrivate::Band::None) {
    // Indexed by TrackerHit's result, so the order has to match its numbering. The cursor is left
    // alone during a drag, when band is set.
    static constexpr Qt::CursorShape shapes[9] = {Qt::SizeFDiagCursor, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor,
                                                  Qt::SizeBDiagCursor, Qt::SizeHorCursor,  Qt::SizeHorCursor,
                                                  Qt::SizeVerCursor,   Qt::SizeVerCursor,  Qt::SizeAllCursor};
    const int hit = d.TrackerHit(At(event));
    if (hit >= 0) viewport()->setCursor(shapes[hit]);
    else viewport()->unsetCursor();
  }
  d.OnMouseMove(At(event));
}

void CSweeplotCtrl::mouseReleaseEvent(QMouseEvent* event) {
  auto& d = *d_;
  if (!d.HasTrace()) {
    QAbstractScrollArea::mouseReleaseEvent(event);
    return;
  }
  if (event->button() == Qt::LeftButton) d.OnLButtonUp(At(event));
  else if (event->button() == Qt::RightButton) d.OnRButtonUp(At(event), event->globalPosition().toPoint());
}

void CSweeplotCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
  // Qt delivers the second press of a double click here, and the base class is not called, so that
  // press starts no drag or band.
  if (event->button() == Qt::LeftButton) {
    d_->OnLButtonDblClk();
    emit DblClick();
  }
}

void CSweeplotCtrl::keyPressEvent(QKeyEvent* event) {
  static const int keys[] = {Qt::Key_Shift, Qt::Key_Control, Qt::Key_Tab, Qt::Key_Backtab,
                             Qt::Key_Left,  Qt::Key_Up,      Qt::Key_Right, Qt::Key_Down};
  if (d_->count == 0 || std::find(std::begin(keys), std::end(keys), event->key()) == std::end(keys)) {
    // This goes to QWidget rather than QAbstractScrollArea, whose own handler would scroll on the
    // arrow keys.
    QWidget::keyPressEvent(event);
    return;
  }
  d_->KeyPressed(event->key(), event->timestamp());
}

void CSweeplotCtrl::keyReleaseEvent(QKeyEvent* event) {
  if (d_->count == 0) {
    QWidget::keyReleaseEvent(event);
    return;
  }
  // X11 and Wayland send a release before every repeated press of a held key; only the real
  // release ends the key's accelerating step. Qt flags only some of those releases, so a
  // release also counts as a repeat when a press of the same key with its time stamp follows.
  if (event->isAutoRepeat()) return;
  d_->KeyReleased(event->key(), event->timestamp());
}

void CSweeplotCtrl::focusOutEvent(QFocusEvent* event) {
  d_->EndLeftOperationOnLoss();
  QAbstractScrollArea::focusOutEvent(event);
}

bool CSweeplotCtrl::eventFilter(QObject* watched, QEvent* event) {
  // A released scroll arrow or page area ends the scrolling.
  if (event->type() == QEvent::MouseButtonRelease) {
    // The event still goes to the base class afterwards; the filter just adds the end-of-scroll
    // call.
    if (watched == static_cast<QObject*>(horizontalScrollBar())) d_->OnHScroll(8, 0);
    else if (watched == static_cast<QObject*>(verticalScrollBar())) d_->OnVScroll(8, 0);
  }
  return QAbstractScrollArea::eventFilter(watched, event);
}
