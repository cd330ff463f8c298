#pragma once
// State and internal operations of the plot control.

#include "curve.h"
#include "dc.h"
#include "ondrix.h"
#include "plot_area.h"
#include "plot_marker.h"
#include "report.h"
#include "sweeplot/sweeplot_ctrl.h"

#include <QImage>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QMenu;

namespace sweeplot {

inline constexpr int kMaxSlots = 4000;
inline constexpr int kDefaultMaxLoaded = 72;
inline constexpr int kSampleBufferSize = 256000;
inline constexpr int kMaxEventBarItems = 300;
inline constexpr int kCustomEntries = 8;
inline constexpr int kOverridePositions = 20;

struct EventBarItem {
  uint16_t kind = 0;
  int32_t sampleIndex = 0;
  uint8_t spliceBox = 0;
  int16_t entry = -1;  // merged-table entry it was built from; -1 for a host's item
};

// One symbol of the event bar as the next drawing places it.
struct EventBarPlace {
  int item = 0;       // index in the item list
  int number = 0;     // the running number written above it
  int32_t x = 0;      // plot x of its position
  bool centred = true;  // the first item's number starts at x, the others are centred
};

// The samples of one curve as the drawing reads them.
struct CurveSource {
  const uint16_t* values = nullptr;
  int64_t n = 0;
  int32_t sampleDistance = 0;
  int32_t start = 0;
  int32_t verticalOffset = 0;
};

struct CustomMenuEntry {
  int16_t menu = 0;
  int16_t trigger = 0;
  uint16_t flags = 0;
  QString text;
};

struct ContextMenuOverride {
  QString text;
  bool hide = false;
};

// Menu item flags of AddCustomMenuEntry (the platform's values).
enum MenuFlags : uint16_t { MF_GRAYED = 0x1, MF_DISABLED = 0x2, MF_CHECKED = 0x8, MF_SEPARATOR = 0x800 };

// Message box and clipboard seams: tests replace them to answer or to make the clipboard busy.
using MessageBoxFn = std::function<int(QWidget* parent, const QString& text, const QString& caption,
                                       unsigned type)>;
void SetMessageBoxFunction(MessageBoxFn fn);
int ShowMessage(QWidget* parent, const QString& text, unsigned type);
// Answers false when the clipboard cannot be opened.
using ClipboardImageFn = std::function<bool(const QImage& image)>;
void SetClipboardFunction(ClipboardImageFn fn);
bool PutImageOnClipboard(const QImage& image);
// Tracks a context menu at a global point and answers the chosen command id (0 none).
using MenuTrackFn = std::function<int(QMenu* menu, QPoint global)>;
void SetMenuTrackFunction(MenuTrackFn fn);
int TrackMenu(QMenu* menu, QPoint global);

enum MessageBoxType : unsigned { MB_OK = 0, MB_ICONEXCLAMATION = 0x30, MB_ICONHAND = 0x10 };

// Texts of the control's string table used by more than one file.
QString LoadString(int id);

class SweeplotPrivate {
 public:
  explicit SweeplotPrivate(CSweeplotCtrl* q);
  ~SweeplotPrivate();

  CSweeplotCtrl* q;

  // ---- saved copies -------------------------------------------------------------------
  QString savedCaption = QStringLiteral("Sweeplot");
  int32_t savedEnabled = 1;
  int32_t editPending = 0;
  int32_t loadIgnoringCrc = 0;

  // ---- off-screen picture -------------------------------------------------------------
  QImage picture;
  int32_t pictureValid = 0;
  int32_t bitmapsCreated = 0;
  int32_t indexField = -1;
  int32_t zoomEventPending = 0;
  int32_t distanceDivisions = 10;
  Rect bounds;
  PlotArea plot;
  std::array<int32_t, kMaxSlots> vOffset{};
  int32_t scrollRepeat = 0;
  // Level window of the last unzoomed picture, kept for the overlays drawn on it.
  int32_t fitLevelBase = 0;
  int32_t fitLevelPerDivision = 5000;
  // The report's graph: the current trace keeps its own colour as on a printing device.
  bool printedPicture = false;
  std::vector<uint16_t> curveBuffer;
  std::vector<Point> curvePoints;
  std::vector<DotRun> curveDots;
  std::vector<int32_t> dotRows;
  int32_t keyStep = 1;
  // A release of an arrow or Tab key held back until the next press: X repeats a held key as
  // a release and a press with one time stamp, and only a release that no such press follows
  // ends the key's accelerating step.
  int pendingKeyUp = 0;
  uint64_t pendingKeyUpTime = 0;
  bool tooltipShown = false;
  QString tooltipText;
  COLORREF tooltipColour = 0;

  // ---- full range, zoom, visible window -----------------------------------------------
  int32_t fullDistStop = 0;
  int32_t fullDistStart = 0;
  int32_t fullLevelBottom = 0;
  int32_t fullLevelTop = 65535;
  int32_t zoomDistStart = 0;
  int32_t zoomDistStop = 0;
  int32_t zoomLevelStart = 0;
  int32_t zoomLevelStop = 65535;
  int32_t markerVicinity = -1;
  int32_t shiftHeld = 0;
  int32_t ctrlHeld = 0;
  int32_t leftButtonOp = 0;
  int32_t visStart = 0;
  int32_t visStop = 0;
  int32_t zoomed = 0;

  // ---- mouse drag ---------------------------------------------------------------------
  int32_t markerDrag = 0;
  int32_t thresholdPending = 0;
  int32_t buttonDownX = 0;
  int32_t grabbedPart = -1;
  int32_t markerDistance = 0;
  int32_t landmarkDrag = 0;
  uint16_t grabbedItem = 0;
  int32_t landmarkGrabPosition = 0;
  int32_t traceDrag = 0;
  int32_t firstLine = 0;
  int32_t lineY = 0;
  uint16_t grabbedSample = 0;
  // Rubber band and overview tracker (Qt has no modal tracker: they run as drag states).
  enum class Band { None, Zoom, OverviewNew, OverviewMove } band = Band::None;
  Point bandStart;
  Point bandEnd;
  Rect trackerStartRect;
  int trackerHit = -1;

  int32_t lengthUnitsDraw = 0;
  int16_t saveRevision = -1;
  int32_t plotMenuHidden = 0;
  int32_t markerMenuHidden = 0;
  int16_t maxLoadedTraces = kDefaultMaxLoaded;
  int16_t currentTraceHighlighted = 1;
  Rect trackerRect{0, 0, 8, 8};

  // ---- markers ------------------------------------------------------------------------
  CPlotMarker* active = nullptr;
  CPlotMarker* other = nullptr;
  std::unique_ptr<CPlotMarker> markerA;
  std::unique_ptr<CPlotMarker> markerB;
  int32_t locked = 0;
  std::array<int32_t, 7> reportOptions{1, 1, 1, 1, 1, 1, 1};

  // ---- slots --------------------------------------------------------------------------
  std::array<OTDRHANDLE, kMaxSlots> handle{};
  std::vector<QString> name = std::vector<QString>(kMaxSlots);
  std::array<uint8_t, kMaxSlots> owned{};
  int16_t current = -1;
  int16_t count = 0;
  QString currentName;
  std::vector<uint16_t> samples;  // the sample buffer
  int32_t numPoints = 0;
  uint16_t largest = 0;
  uint16_t smallest = 65535;
  int16_t sampleSlot = -1;
  double pixelsPerSample = 1.0;
  uint16_t eventBarCount = 0;
  std::array<EventBarItem, kMaxEventBarItems> eventBar{};
  int32_t startPos = 0;
  int32_t stopPos = 0;
  int32_t sampleDistance = 0;
  std::array<COLORREF, kMaxSlots> colour{};
  std::array<QImage, 15> screenSymbols;  // event-bar symbols with white as the back colour

  // ---- menus --------------------------------------------------------------------------
  std::vector<CustomMenuEntry> custom;
  std::array<std::array<ContextMenuOverride, kOverridePositions>, 2> overrides;

  QString controlTitle;
  QString versionText;

  // ---- properties ---------------------------------------------------------------------
  int32_t keepTraceDisplaySettings = 0;
  int16_t lengthUnits = 0;
  int32_t showEventBar = 1;
  int32_t allowMarkerEdits = 0;
  int32_t grid = 1;
  int32_t dotted = 0;
  int32_t scrollBar = 1;
  QString currentTraceFile = QStringLiteral("(None)");
  int32_t showOnlyCurrentTrace = 0;
  int32_t scaleVisible = 0;
  int32_t overViewType = 0;
  int16_t gridStyle = 2;
  int32_t showEventsBeforeHOffset = 1;
  int32_t prepareOlePrinting = 0;
  int32_t prepareOlePreview = 0;
  int32_t showEventNumbering = 1;
  int32_t ignoreTraceLimitation = 0;
  int32_t autoRedraw = 1;

  // Stock properties.
  uint32_t backColor = 0x80000005u;
  uint32_t foreColor = 0x80000008u;
  QFont font;
  int16_t borderStyle = 1;
  int16_t appearance = 0;
  QString caption;

  bool modified = false;
  bool windowCreated = false;

  // Shared by every plot control of the process.
  static int32_t drawingInProgress;
  static int32_t lastDragX;

  // ---- helpers ------------------------------------------------------------------------
  bool HasTrace() const { return current >= 0 && current < count; }
  OTDRHANDLE CurrentHandle() const { return HasTrace() ? handle[size_t(current)] : 0; }
  bool ValidSlot(int index) const { return index >= 0 && index < count; }
  int SlotLimit() const { return ignoreTraceLimitation ? kMaxSlots : maxLoadedTraces; }
  void Invalidate() { q->viewport()->update(); }
  void InvalidateIfAuto() {
    if (autoRedraw) Invalidate();
  }
  void PaintNow();
  Rect ClientRect() const;

  // ---- slots (trace slots) ------------------------------------------------------------
  int16_t AddTraceImpl(const QString& path);
  int16_t SelectTrace(int index, bool repaint);
  void RestoreDisplaySettings();
  void ResetEmpty();
  void RecomputeExtremes();
  void PreCreateWindow();

  // ---- markers ------------------------------------------------------------------------
  bool CreateMarkers(int32_t posA, int32_t posB);
  void DeleteMarkers();
  CPlotMarker* Marker(int32_t isA) const { return isA ? markerA.get() : markerB.get(); }
  void MakeActive(CPlotMarker* m);
  void SwapToActive(CPlotMarker* hit);
  int32_t EffectiveVicinity() const;
  void BuildMarkerInfo(MarkerInfo& info) const;
  int FindNearestEvent(int32_t position) const;
  void FireMarkerMove();

  // ---- drawing ------------------------------------------------------------------------
  void OnDraw(Dc& dc, const Rect& drawBounds);
  void DrawPrintPath(Dc& dc);
  void ComputeScaleSteps();
  void DrawGrid(Dc& dc, const Rect& r);
  void DrawTraces(Dc& dc, const Rect& r, int slot);
  // The samples of a slot (-1 the current trace) that overlaps the visible window.
  bool CurveOf(int slot, std::vector<uint16_t>& buffer, CurveSource& out) const;
  void SampleRange(const CurveSource& c, int64_t* first, int64_t* last) const;
  // Unzoomed: the level window holds every shown curve.
  void FitLevelWindow();
  void UseFittedLevels();
  // Full level range of a drawing: the samples' 0..65535 widened to the fitted window.
  void SetFullLevelRange();
  void DrawHorizontalOffsetLine(Dc& dc);
  void DrawScaleLegend(Dc& dc, const Rect& r);
  void DrawMarkers(Dc& dc, bool overview);
  void DrawTracker(Dc& dc);
  void UpdateScrollBars(bool zoomedBars);
  void ZoomRegionToFullRange();
  void FireZoomState(int16_t step, int32_t start, int32_t stop, int32_t bottom, int32_t top);

  // ---- event bar ----------------------------------------------------------------------
  int AddEventBarItemEntry(uint16_t kind, int32_t sampleIndex, uint8_t spliceBox, int16_t entry = -1);
  int RebuildEventBar();
  void DrawEventBar(Dc& dc, const Rect& r, bool printing);
  // The items that DrawEventBar draws, in drawing order (a dragged landmark last).
  std::vector<EventBarPlace> LayoutEventBar(const Rect& r) const;
  int draggedItem() const { return landmarkDrag ? int(grabbedItem) : -1; }

  // ---- zoom ---------------------------------------------------------------------------
  QString FormatDistancePerDivision(int32_t v) const;
  void ZoomDistanceIn();
  void ZoomDistanceOut();
  void ZoomLevelIn();
  void ZoomLevelOut();
  void ScrollLeftLine();
  void ScrollRightLine();
  void ScrollLeftPage();
  void ScrollRightPage();
  int32_t LineMultiplier() const;
  void OnHScroll(int code, int pos);
  void OnVScroll(int code, int pos);

  // ---- mouse and keys -----------------------------------------------------------------
  int HitSlotAt(Point p, int tolerance, bool currentFirst) const;
  int TrackerHit(Point p) const;  // -1 outside, 0..7 handles and sides, 8 inside
  void OnLButtonDown(Point p);
  void OnMouseMove(Point p);
  void OnLButtonUp(Point p);
  void OnLButtonDblClk();
  void EndLeftOperationOnLoss();
  void OnRButtonDown(Point p);
  void OnRButtonUp(Point p, QPoint global);
  void OnKeyDown(int key);
  void OnKeyUp(int key);
  // The key events as they arrive, with their time stamps (0: not known).
  void KeyPressed(int key, uint64_t timestamp);
  void KeyReleased(int key, uint64_t timestamp);
  void MoveActiveByKey(bool right);
  void UpdateTooltip(Point p, QPoint global);

  // ---- menus and commands -------------------------------------------------------------
  QMenu* BuildMenu(QPoint point, int* which);
  void OnCommand(int id);
  void FireMenuSelection(int32_t id, const QString& text);
  void SetHorizontalOffsetCmd(int32_t position, int command);
  void ReenterLandmarks();
  void CopyPlotToClipboard();

  // ---- printed report -----------------------------------------------------------------
  QString reportTitle1;
  QString reportTitle2;
  int16_t PrintTraceImpl(const QString& title1, const QString& title2, int16_t options);
  bool ReportOption(int flag) const { return reportOptions[size_t(flag)] != 0; }
  void SetReportOptions(int16_t options);
  void ReportCreateFonts(Dc& dc, ReportPrintContext& ctx);
  void LayoutReportPages(Dc& dc, ReportPrintInfo& info);
  int32_t ReportDrawPageFrame(Dc& dc, ReportPrintInfo& info);
  void ReportDrawLogoAndTitles(Dc& dc, const Rect& band, ReportPrintContext& ctx);
  void ReportDrawTextBox(Dc& dc, ReportPrintContext& ctx, const Rect& box, const QString& text, int listPosition);
  int32_t ReportDrawTotalFiberBlock(Dc* dc, ReportPrintContext& ctx, Rect box, int listIndex);
  int32_t ReportDrawMarkerBlock(Dc* dc, ReportPrintContext& ctx, Rect box);
  int32_t ReportDrawMarkerEventBlock(Dc* dc, ReportPrintContext& ctx, Rect box);
  int32_t ReportDrawInstrumentBlock(Dc* dc, ReportPrintContext& ctx, Rect* box, int slot);
  int32_t ReportDrawParameterBlock(Dc* dc, ReportPrintContext& ctx, Rect box, int slot);
  int32_t ReportDrawMeasurementBlock(Dc* dc, ReportPrintContext& ctx, Rect box, int listIndex);
  void ReportDrawGraph(Dc& dc, ReportPrintContext& ctx, Rect box);
  void ReportDrawScaleLegend(Dc& dc, const Rect& strip);
  void ReportDrawTraceLabels(Dc& dc, ReportPrintContext& ctx, const Rect& column);
  int32_t ReportDrawEventTable(Dc* dc, ReportPrintContext& ctx, Rect box, int listIndex, int32_t* cursor);
  void ReportDrawTableRow(Dc& dc, ReportPrintContext& ctx, const Rect& box, int32_t y, const QString& text,
                          uint16_t mask);
  int32_t ReportEventColumnX(const ReportPrintContext& ctx, int column) const;
  ReportRow ReportEventRowText(const OtdrEventTableElement& e, int rowNumber, int32_t offset, OTDRHANDLE h) const;
  // Rows of the three reading blocks: (label, value).
  std::vector<std::pair<QString, QString>> ReportTotalFiberRows(int slot);
  std::vector<std::pair<QString, QString>> ReportMarkerRows();
  std::pair<QString, std::vector<std::pair<QString, QString>>> ReportMarkerEventRows();
  std::vector<std::array<QString, 4>> ReportParameterRows(int slot);

  // ---- property exchange --------------------------------------------------------------
  class PropExchange;
  void DoPropExchange(PropExchange& px);
  void ResetPropertiesToDefaults();
};

// Height of an event symbol above the bar's bottom edge (the splice-box tab is the tallest).
int32_t EventSymbolHeight(const TextMetrics& tm, bool printing, bool spliceBox);

// Text conversions at the Qt boundary.
QByteArray ToWindows1252(const QString& s);
QString FromWindows1252(const char* bytes, size_t maxLength);
QByteArray PathBytes(const QString& path);

}  // namespace sweeplot
