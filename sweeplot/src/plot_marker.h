#pragma once
// Marker A or B of the current trace, with its reflectance (R1..R3) and splice (S1..S4)
// sub-markers placed and measured through Ondrix.

#include "dc.h"
#include "ondrix.h"
#include "plot_area.h"

#include <array>
#include <cstdint>
#include <vector>

namespace sweeplot {

// Samples of a trace, sized to its point count (empty when it has none).
std::vector<uint16_t> ReadSamples(OTDRHANDLE handle);
// Reads the samples into a buffer kept between calls (grown as needed); the count read.
int32_t ReadSamples(OTDRHANDLE handle, std::vector<uint16_t>& into);
// Pulse length in samples from the trace's parameters; 0 when they cannot give one.
int32_t PulseLengthInSamples(OTDRHANDLE handle);

enum MarkerType { MARKER_PLAIN = 0, MARKER_SPLICE = 1, MARKER_REFLECTANCE = 2 };
enum SubMarker { SUB_R1 = 0, SUB_R2, SUB_R3, SUB_S1, SUB_S2, SUB_S3, SUB_S4, SUB_COUNT };
inline constexpr int kPartLine = 10;

class CPlotMarker {
 public:
  struct Sub {
    int32_t offset = 0;  // samples from the marker's index
    int32_t level = 0;   // 1/1000 dB
    Rect grab;
  };

  CPlotMarker(char letter, OTDRHANDLE handle, int32_t lengthUnits);

  void MoveTo(int32_t position, int32_t index);
  void ApplySettings(const OtdrEventTableElement& entry);
  void PlaceSubMarkers();
  // Sample indices of the automatic placement around the sample index (PlaceSubMarkers).
  struct Sections {
    int64_t left = 0, inner = 0, far = 0, right = 0, peak = 0;
  };
  Sections AutomaticSections(const std::vector<uint16_t>& samples, int64_t index) const;
  void OrderSubMarkers();
  int32_t FindPeakIndex(int32_t start, const std::vector<uint16_t>& samples, int32_t p) const;

  void BeginDrag(int part) {
    if (dragPart_ == -1) dragPart_ = part;
  }
  void DragTo(Dc& dc, const PlotArea& plot, int32_t position, int32_t index);
  void EndDrag(Dc& dc, const PlotArea& plot, int32_t position, int32_t index);
  void CancelDrag() { dragPart_ = -1; }

  int HitTest(Point p) const;
  int FindNearEvent(int32_t vicinity) const;
  int FindNearLandmark(int32_t vicinity) const;
  void Draw(Dc& dc, const PlotArea& plot, int32_t lengthUnits, bool withLabel, bool withSub);

  void SetType(int type) { type_ = type; }
  int Type() const { return type_; }
  QString GetLetter() const { return QString(QChar(letter_)); }
  char Letter() const { return letter_; }
  int32_t Position() const { return position_; }
  int32_t Index() const { return index_; }
  OTDRHANDLE Handle() const { return handle_; }
  bool Visible() const { return visible_; }
  const Rect& LabelRect() const { return labelRect_; }
  const std::array<int32_t, 3>& ReflexPositions() const { return reflex_; }
  const std::array<int32_t, 4>& SplicePositions() const { return splice_; }
  const Sub& SubMarkerAt(int i) const { return sub_[i]; }
  int32_t ReflectanceResult() const { return reflectance_; }
  int32_t InsertionLossResult() const { return insertionLoss_; }
  bool MoveDisabled() const { return moveDisabled_ != 0; }
  void SetMoveDisabled(bool d) { moveDisabled_ = d ? 1 : 0; }
  bool Active() const { return active_ != 0; }
  void SetActive(bool a) { active_ = a ? 1 : 0; }
  void SetOther(CPlotMarker* other) { other_ = other; }
  CPlotMarker* Other() const { return other_; }

 private:
  int32_t PositionOf(int64_t index) const;
  int32_t IndexOf(int32_t position) const;
  // Splice-loss and return-loss calculations from the sub-marker positions, with the levels.
  void MeasureSplice(const std::vector<uint16_t>& samples);
  void MeasureReflectance(const std::vector<uint16_t>& samples, int32_t r3Index);

  OTDRHANDLE handle_ = 0;
  int32_t visible_ = 0;
  int32_t grabTolerance_ = 6;
  int32_t dragPart_ = -1;
  char letter_ = 'A';
  int32_t position_ = 0;
  int32_t index_ = 0;
  int32_t screenX_ = 0;
  std::array<Sub, SUB_COUNT> sub_{};
  int32_t lengthUnits_ = 0;
  std::array<int32_t, 3> reflex_{-1, -1, -1};
  std::array<int32_t, 4> splice_{-1, -1, -1, -1};
  int32_t reflectance_ = 0;
  int32_t insertionLoss_ = 0;
  FittedLineRecord fitReflect_{};
  FittedLineRecord fitBefore_{};
  FittedLineRecord fitAfter_{};
  int32_t type_ = MARKER_PLAIN;
  int32_t moveDisabled_ = 0;
  int32_t active_ = 0;
  CPlotMarker* other_ = nullptr;
  Rect labelRect_;
};

}  // namespace sweeplot
