// The plot control object: construction, trace slots, properties and window plumbing.
#include "sweeplot_private.h"
#include "symbols.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QFile>
#include <QHash>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cstring>

namespace sweeplot {

// Both are class statics, so one value is shared by all controls in the process rather than kept
// per instance.
int32_t SweeplotPrivate::drawingInProgress = 0;
int32_t SweeplotPrivate::lastDragX = -1;

// The control's module version (stands in for its version resource).
inline constexpr int kVersion[4] = {1, 0, 7, 0};

// Looks a text up by its resource number. The table is built once, on the first call, and an id
// that is not in it gives an empty QString rather than an error, so a mistyped id shows up as
// blank text.
QString LoadString(int id) {
  static const QHash<int, QString> table = {
      {1, QStringLiteral("Orvanta Sweeplot Control")},
      {2, QStringLiteral("Orvanta Sweeplot Property Page")},
      {200, QStringLiteral("General")},
      {2080, QStringLiteral("Dotted Trace")},
      {2081, QStringLiteral("Grid")},
      {2082, QStringLiteral("Length Units...")},
      {2083, QStringLiteral("Copy to Clipboard")},
      {2089, QStringLiteral("Zoom out to Full Trace")},
      {2090, QStringLiteral("Lock A-B Markers")},
      {2091, QStringLiteral("Zoom out")},
      {2096, QStringLiteral("/Div")},
      {2098, QStringLiteral("Set Horizontal Offset")},
      {2099, QStringLiteral("Add/Mod. Reflective Event")},
      {2100, QStringLiteral("Add/Mod. Non-Refl. Event")},
      {2102, QStringLiteral("Delete Event")},
      {2103, QStringLiteral("Declare End")},
      {2104, QStringLiteral("Add/Mod. Landmark")},
      {2106, QStringLiteral("Delete Landmark")},
      {2107, QStringLiteral("Adjust Refr. Index / Distance")},
      {2108, QStringLiteral("Adjust Scatter Coeff. / Refl.")},
      {2109, QStringLiteral("Set Horizontal Offset")},
      {2110, QStringLiteral("Clear Vertical Offset")},
      {2111, QStringLiteral("Clear Horizontal Offset")},
      {2112, QStringLiteral("Cannot open the Clipboard.")},
      {2117, QStringLiteral("Markers A/B")},
      {2123, QStringLiteral("Marker ")},
      {2124, QStringLiteral("Position:")},
      {2130, QStringLiteral("Standard")},
      {2131, QStringLiteral("Resolution")},
      {2132, QStringLiteral("Dynamic")},
      {2133, QStringLiteral("Linearity")},
      {2134, QStringLiteral("Smooth")},
      {2141, QStringLiteral("Horizontal Offset")},
      {2142, QStringLiteral("Mainframe")},
      {2143, QStringLiteral("Module")},
      {2144, QStringLiteral("Trace")},
      {2145, QStringLiteral("Measurement Date and Time:")},
      {2146, QStringLiteral("%d/%m/%Y")},
      {2147, QStringLiteral("%I:%M:%S %p")},
      {2148, QStringLiteral("Event Table")},
      {2149, QStringLiteral("Thresholds")},
      {2150, QStringLiteral("Non-Reflective")},
      {2151, QStringLiteral("Reflective")},
      {2152, QStringLiteral("Fiber End")},
      {2153, QStringLiteral("No. Type        Location   Refl.   Ins.L.   Attn.  Cum.L.    Info")},
      {2154, QStringLiteral("Landmark")},
      {2155, QStringLiteral("Non-Reflect")},
      {2156, QStringLiteral("Added")},
      {2157, QStringLiteral("Modified")},
      {2158, QStringLiteral("Out-of-Range")},
      {2159, QStringLiteral("Break")},
      {2160, QStringLiteral("Reflect")},
      {2161, QStringLiteral("End")},
      {2162, QStringLiteral("End-of-Scan")},
      {2163, QStringLiteral("step-index")},
      {2164, QStringLiteral("multi-mode")},
      {2165, QStringLiteral("single-mode")},
      {2166, QStringLiteral("Total Fiber Information")},
      {2113, QStringLiteral("Length Units...")},
      {2114, QStringLiteral("Analyze Reflectance")},
      {2115, QStringLiteral("Analyze Insertion Loss")},
      {2116, QStringLiteral("Add/Mod. Event Comment")},
  };
  return table.value(id);
}

// ---- seams ------------------------------------------------------------------------------

namespace {
// The hooks live in function-local statics, so they are constructed on first use whatever the
// initialisation order of other translation units. An empty hook selects the built-in Qt
// behaviour.
MessageBoxFn& MessageBoxHook() {
  static MessageBoxFn fn;
  return fn;
}
ClipboardImageFn& ClipboardHook() {
  static ClipboardImageFn fn;
  return fn;
}
}  // namespace

void SetMessageBoxFunction(MessageBoxFn fn) { MessageBoxHook() = std::move(fn); }

// Goes through the installed hook if there is one and returns its answer. Otherwise it blocks in a
// modal box and returns 1 however the box was closed. The caption is the control title in both
// cases.
int ShowMessage(QWidget* parent, const QString& text, unsigned type) {
  const QString caption = LoadString(1);
  if (MessageBoxHook()) return MessageBoxHook()(parent, text, caption, type);
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  // The icon sits in the second hex digit of the Windows style word, so the mask drops the button
  // bits: 0x31 & 0xF0 is 0x30, the exclamation icon.
  if ((type & 0xF0) == MB_ICONEXCLAMATION) icon = QMessageBox::Warning;
  else if ((type & 0xF0) == MB_ICONHAND) icon = QMessageBox::Critical;
  // The Qt box offers OK alone, whatever buttons the style word asks for.
  QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
  box.exec();
  return 1;
}

void SetClipboardFunction(ClipboardImageFn fn) { ClipboardHook() = std::move(fn); }

// False means there was no clipboard to write to, or that the hook reported failure. On the Qt
// path, true says only that the image was handed over.
bool PutImageOnClipboard(const QImage& image) {
  if (ClipboardHook()) return ClipboardHook()(image);
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  clipboard->setImage(image);
  return true;
}

// ---- text conversions -------------------------------------------------------------------

QByteArray ToWindows1252(const QString& s) {
  QStringEncoder enc("windows-1252");
  // A Qt build may lack a converter for this code page. Latin-1 is the nearest fallback; it
  // differs in the range 0x80 to 0x9F, so characters such as the euro sign are lost there.
  if (!enc.isValid()) return s.toLatin1();
  return enc.encode(s);
}

// Reads a fixed-width text field. Scanning stops at the first NUL or at maxLength, so a field
// filled to its last byte needs no terminator. With maxLength 4, the bytes 'a' 'b' 0 'c' give
// "ab".
QString FromWindows1252(const char* bytes, size_t maxLength) {
  size_t n = 0;
  while (n < maxLength && bytes[n] != '\0') ++n;
  QStringDecoder dec("windows-1252");
  if (!dec.isValid()) return QString::fromLatin1(bytes, qsizetype(n));
  return dec.decode(QByteArrayView(bytes, qsizetype(n)));
}

// File names take the encoding the platform uses for its file system, which need not be the code
// page used for trace texts.
QByteArray PathBytes(const QString& path) { return QFile::encodeName(path); }

// ---- construction -----------------------------------------------------------------------

SweeplotPrivate::SweeplotPrivate(CSweeplotCtrl* owner) : q(owner) {
  plot.Init();
  // The buffer starts at its minimum size, zero filled; SelectTrace never lets it become shorter
  // than this.
  samples.assign(size_t(kSampleBufferSize), 0);
  // All slots start grey, then the first eight get distinct colours. A COLORREF is laid out as
  // 0x00BBGGRR, so 0xFF0000 for slot 0 is blue and 0x0000FF for slot 2 is red.
  colour.fill(Rgb(128, 128, 128));
  static constexpr COLORREF firstColours[8] = {0xFF0000, 0x00FF00, 0x0000FF, 0xC0C0C0,
                                               0x00FFFF, 0xFFFF00, 0x808080, 0x000000};
  std::copy(std::begin(firstColours), std::end(firstColours), colour.begin());
  controlTitle = LoadString(1);
  // The version is joined with commas, giving "1,0,7,0"; it also serves as the initial second
  // report title.
  versionText = QString::asprintf("%d,%d,%d,%d", kVersion[0], kVersion[1], kVersion[2], kVersion[3]);
  font = MakeFont(LogFont{-11, 400, QStringLiteral("MS Sans Serif")});
  screenSymbols = SymbolsOnBackColour(TranslateColor(backColor));
  reportTitle1 = controlTitle;
  reportTitle2 = versionText;
}

SweeplotPrivate::~SweeplotPrivate() = default;

// The area inside frame and scroll bars, with its origin at 0,0. The far edges are exclusive: a
// viewport 100 pixels wide has columns 0 to 99 and gives 100 here.
Rect SweeplotPrivate::ClientRect() const {
  const QRect r = q->viewport()->rect();
  return Rect{0, 0, r.width(), r.height()};
}

// repaint() draws before it returns, unlike update(), which queues the paint for the event loop.
void SweeplotPrivate::PaintNow() { q->viewport()->repaint(); }

}  // namespace sweeplot

using namespace sweeplot;

CSweeplotCtrl::CSweeplotCtrl(QWidget* parent)
    : QAbstractScrollArea(parent), d_(std::make_unique<SweeplotPrivate>(this)) {
  setFocusPolicy(Qt::StrongFocus);
  // Qt does not erase the background for an opaque widget, so the paint code must cover every
  // pixel of the exposed area.
  viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
  // Without tracking, Qt reports mouse moves only while a button is held down.
  viewport()->setMouseTracking(true);
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Scroll-bar notifications become the Windows scroll codes.
  auto hookBar = [this](QScrollBar* bar, bool horizontal) {
    // Qt emits actionTriggered after it has moved sliderPosition but before value() follows, so
    // the handler must read sliderPosition; value() would still give the old place.
    connect(bar, &QScrollBar::actionTriggered, this, [this, bar, horizontal](int action) {
      // Stays at -1 for actions that have no scroll code, and these are dropped below.
      int code = -1;
      switch (action) {
        case QAbstractSlider::SliderSingleStepSub: code = 0; break;
        case QAbstractSlider::SliderSingleStepAdd: code = 1; break;
        case QAbstractSlider::SliderPageStepSub: code = 2; break;
        case QAbstractSlider::SliderPageStepAdd: code = 3; break;
        case QAbstractSlider::SliderMove: code = 5; break;
        case QAbstractSlider::SliderToMinimum: code = 6; break;
        case QAbstractSlider::SliderToMaximum: code = 7; break;
        default: break;
      }
      if (code < 0) return;
      const int pos = bar->sliderPosition();
      if (horizontal) d_->OnHScroll(code, pos);
      else d_->OnVScroll(code, pos);
    });
    // Letting go of the slider is not a slider action, so it needs a signal of its own. It is
    // passed on as code 4, the final thumb position, while moves during the drag arrive as code 5.
    connect(bar, &QScrollBar::sliderReleased, this, [this, bar, horizontal]() {
      if (horizontal) d_->OnHScroll(4, bar->sliderPosition());
      else d_->OnVScroll(4, bar->sliderPosition());
    });
    // The control sees the events of the bar before the bar itself does.
    bar->installEventFilter(this);
  };
  hookBar(horizontalScrollBar(), true);
  hookBar(verticalScrollBar(), false);
  d_->UpdateScrollBars(false);
  // Gives the plot a usable rectangle before the first resize event arrives.
  d_->bounds = d_->ClientRect();
  d_->plot.SetRect(d_->bounds);
}

CSweeplotCtrl::~CSweeplotCtrl() {
  if (d_->HasTrace()) {
    for (int i = 0; i < d_->count; ++i) {
      // Slots filled through SetOndrixPointer hold a handle that belongs to the caller, so they
      // are passed over; freeing one here would pull it away from its owner.
      if (d_->owned[size_t(i)] != 1) continue;
      // The message is shown without a parent because this widget is already being destroyed.
      if (OTDRFreeLib(d_->handle[size_t(i)]) < 0)
        ShowMessage(nullptr, QStringLiteral("Unexpected Error: OTDRFree failure. "), MB_OK);
    }
    d_->DeleteMarkers();
  }
}

// ---- window plumbing ----------------------------------------------------------------------

bool CSweeplotCtrl::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) return true;  // the tooltip follows the curves itself
  return QAbstractScrollArea::viewportEvent(event);
}

bool CSweeplotCtrl::event(QEvent* e) {
  // Tab is a plot key, not focus navigation.
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // QWidget::event would use Tab to move the focus before keyPressEvent saw it, so both forms
    // are caught here; Qt reports Shift+Tab as Key_Backtab. As a result, Tab does not leave the
    // control.
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      keyPressEvent(k);
      return true;
    }
  } else if (e->type() == QEvent::KeyRelease) {
    auto* k = static_cast<QKeyEvent*>(e);
    // The release takes the same route as the press, so the key handlers get matching pairs.
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      keyReleaseEvent(k);
      return true;
    }
  }
  return QAbstractScrollArea::event(e);
}

// Left empty on purpose. Scrolling reaches the plot through OnHScroll and OnVScroll, and the base
// version would repaint the whole viewport each time a bar value changed.
void CSweeplotCtrl::scrollContentsBy(int, int) {}

void CSweeplotCtrl::showEvent(QShowEvent* event) {
  QAbstractScrollArea::showEvent(event);
  // Runs once in the life of the control; hiding and showing it again does not reload the trace.
  // The flag is set before the call so that a show event arriving during PreCreateWindow cannot
  // start it a second time.
  if (!d_->windowCreated) {
    d_->windowCreated = true;
    d_->PreCreateWindow();
  }
}

void CSweeplotCtrl::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // OnSetExtent and WM_SIZE: the picture is made again at the new size.
  d_->picture = QImage();
  // The flags go down together with the image. Zero in pictureValid is the mark used throughout
  // for a picture that has to be drawn again.
  d_->bitmapsCreated = 0;
  d_->pictureValid = 0;
  d_->bounds = d_->ClientRect();
  d_->plot.SetRect(d_->bounds);
}

// Applies the properties as they stand at the first show, including those set while the window was
// still hidden.
void SweeplotPrivate::PreCreateWindow() {
  q->setHorizontalScrollBarPolicy(scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  q->setVerticalScrollBarPolicy(scrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  q->setFrameStyle(borderStyle != 0 ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
  // The saved property names the trace to open with the window; a trace added before the window
  // was shown is already that trace, and loading it again would add a second copy.
  if (count == 0 && currentTraceFile != QStringLiteral("(None)")) AddTraceImpl(currentTraceFile);
}

// ---- trace slots --------------------------------------------------------------------------

int16_t SweeplotPrivate::AddTraceImpl(const QString& path) {
  // New traces go at the end of the slot arrays, so a full list is refused before any library
  // handle is taken.
  if (count >= SlotLimit()) return OTDR_ERR_HANDLES_FULL;
  if (path.isEmpty()) return -1;
  int16_t err = 0;
  const OTDRHANDLE h = OTDRInitLib(&err);
  if (err < 0) return err;
  if (h == 0) return OTDR_ERR_HANDLES_FULL;
  const QByteArray bytes = PathBytes(path);
  // The choice comes from a member flag that AddTraceIgnoreCRC raises for the length of one call.
  const int16_t r = loadIgnoringCrc ? OTDRLoadTraceIgnoreCRC(h, bytes.constData())
                                    : OTDRLoadTrace(h, bytes.constData());
  // No slot field has been written yet, so a failed load only has to give its handle back; the
  // list and the current trace stay as they were.
  if (r < 0) {
    OTDRFreeLib(h);
    return r;
  }
  // Slots 0 to count - 1 are in use, so the old count is the new index: with two traces loaded,
  // the third gets slot 2 and count becomes 3.
  current = count;
  ++count;
  handle[size_t(current)] = h;
  name[size_t(current)] = path;
  // A value of 1 makes DeleteTrace and the destructor free this handle.
  owned[size_t(current)] = 1;
  // The markers must exist before RestoreDisplaySettings, which moves them, and before
  // SelectTrace, which reads their positions and carries them over. A position of -1 means none is
  // given.
  CreateMarkers(-1, -1);
  if (keepTraceDisplaySettings) RestoreDisplaySettings();
  // No repaint from here, because the next line asks for one.
  SelectTrace(current, false);
  InvalidateIfAuto();
  return 0;
}

void SweeplotPrivate::RestoreDisplaySettings() {
  OtdrDisplaySettings ds{};
  const OTDRHANDLE h = CurrentHandle();
  // Without stored settings, the zoom and the markers are left as they are.
  if (OTDRGetDisplaySettings(h, &ds) != 0) return;
  if (ds.Zoomed != 0) {
    zoomDistStart = ds.ZoomStart;
    zoomDistStop = ds.ZoomStop;
    zoomLevelStart = ds.LevelStart;
    zoomLevelStop = ds.LevelStop;
    zoomed = 1;
    pictureValid = 0;
  } else {
    zoomed = 0;
  }
  // Each marker needs both a distance and the matching sample index, and the library derives the
  // index from the distance for this trace.
  if (markerA) markerA->MoveTo(ds.MarkerA, OTDRGetIndexFromPosition(h, ds.MarkerA));
  if (markerB) markerB->MoveTo(ds.MarkerB, OTDRGetIndexFromPosition(h, ds.MarkerB));
}

void SweeplotPrivate::RecomputeExtremes() {
  // With no samples there is nothing to search, so fixed values are set and the loop is skipped.
  if (numPoints <= 0) {
    largest = 1;
    smallest = 65535;
    return;
  }
  // The seeds are the opposite ends of the 16-bit range, so the first sample replaces both.
  // Samples 500, 300, 900 end with largest 900 and smallest 300.
  largest = 0;
  smallest = 65535;
  // Stops at numPoints because the buffer may be padded with zeros behind the trace, and those
  // would pull smallest down to 0.
  for (int32_t i = 0; i < numPoints && size_t(i) < samples.size(); ++i) {
    largest = std::max(largest, samples[size_t(i)]);
    smallest = std::min(smallest, samples[size_t(i)]);
  }
}

int16_t SweeplotPrivate::SelectTrace(int index, bool repaint) {
  // An invalid index is refused before anything changes. Past this point, the samples, positions,
  // extremes, markers and event bar are all rebuilt from the handle of this slot.
  if (!ValidSlot(index)) return -1;
  current = int16_t(index);
  currentName = name[size_t(index)];
  currentTraceFile = currentName;
  const OTDRHANDLE h = handle[size_t(index)];
  // Records which slot the sample buffer was filled from; SetTraceColourByIndex uses it to
  // recognise the displayed curve.
  sampleSlot = int16_t(index);
  // The buffer always holds the whole trace, also beyond 256,000 samples.
  std::vector<uint16_t> read = ReadSamples(h);
  // Counted before the padding below, so it is the true length of the trace and not that of the
  // buffer.
  numPoints = int32_t(read.size());
  if (read.size() < size_t(kSampleBufferSize)) read.resize(size_t(kSampleBufferSize), 0);
  samples = std::move(read);
  OtdrParameters p{};
  if (OTDRGetParameters(h, &p) == 0) {
    startPos = p.StartValue;
    stopPos = p.StopValue;
    sampleDistance = p.SampleDistance;
  } else {
    startPos = stopPos = sampleDistance = 0;
  }
  // The plot object keeps its own copies of these two values, so they must follow each change of
  // trace.
  plot.sampleDistance = sampleDistance;
  plot.startPosition = startPos;
  RecomputeExtremes();
  // The positions are taken before CreateMarkers is called, so the markers stay at the same
  // distance when the trace changes. A missing marker is passed as -1.
  const int32_t posA = markerA ? markerA->Position() : -1;
  const int32_t posB = markerB ? markerB->Position() : -1;
  CreateMarkers(markerA ? posA : -1, markerB ? posB : -1);
  RebuildEventBar();
  pictureValid = 0;
  modified = true;
  if (repaint) InvalidateIfAuto();
  return 0;
}

// Returns the control to the state with no trace. It frees no library handles, so the caller must
// have done that first, as DeleteTrace does. Old entries in the slot arrays are cut off by count
// being 0.
void SweeplotPrivate::ResetEmpty() {
  current = -1;
  count = 0;
  sampleSlot = -1;
  editPending = 0;
  scrollRepeat = 0;
  std::fill(samples.begin(), samples.end(), uint16_t(0));
  numPoints = 0;
  pixelsPerSample = 1.0;
  eventBarCount = 0;
  zoomed = 0;
  largest = 0;
  smallest = 65535;
  distanceDivisions = 10;
  DeleteMarkers();
  // Cleared together with the markers, so that neither pointer outlives what it referred to.
  active = other = nullptr;
  markerDrag = landmarkDrag = traceDrag = 0;
  thresholdPending = 0;
  grabbedPart = -1;
  leftButtonOp = 0;
  band = Band::None;
  pictureValid = 0;
}

int16_t CSweeplotCtrl::AddTrace(const QString& lpszTraceName) { return d_->AddTraceImpl(lpszTraceName); }

int16_t CSweeplotCtrl::AddTraceIgnoreCRC(const QString& lpszTraceName) {
  // The flag is lowered again whether or not the load succeeds, so the next plain AddTrace checks
  // the CRC as usual.
  d_->loadIgnoringCrc = 1;
  const int16_t r = d_->AddTraceImpl(lpszTraceName);
  d_->loadIgnoringCrc = 0;
  return r;
}

// Adds a slot with default parameters and no trace file behind it. On success, it returns the new
// slot index, where AddTrace returns 0; negative results are errors in both.
int16_t CSweeplotCtrl::CreateEmptySlot(const QString& szTraceName) {
  if (d_->count >= d_->SlotLimit()) return OTDR_ERR_HANDLES_FULL;
  int16_t err = 0;
  const OTDRHANDLE h = OTDRInitLib(&err);
  if (err < 0) return err;
  if (h == 0) return OTDR_ERR_HANDLES_FULL;
  const int16_t slot = d_->count;
  d_->handle[size_t(slot)] = h;
  d_->name[size_t(slot)] = szTraceName;
  d_->owned[size_t(slot)] = 1;
  ++d_->count;
  OtdrParameters p{};
  p.StartValue = 0;
  p.StopValue = 1;
  p.RefrIndex = 147180;
  p.ScatterCoeff = 51500;
  p.MaxSamples = 1600;
  p.PulseWidth = 1000;
  p.WaveLength = 1310;
  p.Optimization = 1;
  p.FCThreshold = 30000;
  p.EndThreshold = 5000;
  p.AverageTime = 180;
  p.MeasureMode = 16;
  p.AutoMeas = 1;
  // The parameters must be stored before the slot is selected, because SelectTrace reads them back
  // to set the start and stop positions.
  OTDRSetParameters(h, &p);
  SetCurrentTraceIndex(slot);
  return slot;
}

// Shows a trace whose handle the caller already holds. An index that names a loaded slot replaces
// its contents; any other index appends a new slot at the end, so with two traces loaded it
// becomes slot 2.
int16_t CSweeplotCtrl::SetOndrixPointer(int16_t sIndex, int32_t lOTDRP, const QString& szName) {
  auto& d = *d_;
  if (d.ValidSlot(sIndex)) {
    d.current = sIndex;
  } else {
    if (d.count >= kMaxSlots) return OTDR_ERR_HANDLES_FULL;
    d.current = d.count;
    ++d.count;
  }
  d.handle[size_t(d.current)] = OTDRHANDLE(lOTDRP);
  d.name[size_t(d.current)] = szName;
  // Zero marks the handle as borrowed: the caller stays responsible for freeing it and must keep
  // it alive while the slot uses it.
  d.owned[size_t(d.current)] = 0;
  d.CreateMarkers(-1, -1);
  if (d.keepTraceDisplaySettings) d.RestoreDisplaySettings();
  d.SelectTrace(d.current, false);
  d.InvalidateIfAuto();
  return 0;
}

int16_t CSweeplotCtrl::GetOndrixPointer(int16_t sIndex, int32_t* pOTDR) {
  // Zeroed first, so the caller reads 0 when the index is invalid. A null pointer is accepted and
  // simply receives nothing. Ownership of the handle does not change.
  if (pOTDR) *pOTDR = 0;
  if (!d_->ValidSlot(sIndex)) return -1;
  if (pOTDR) *pOTDR = int32_t(d_->handle[size_t(sIndex)]);
  return 0;
}

int16_t CSweeplotCtrl::DeleteTrace(int16_t sIndex) {
  auto& d = *d_;
  if (!d.ValidSlot(sIndex)) return -1;
  // Borrowed handles are only dropped from the list, not freed.
  if (d.owned[size_t(sIndex)] == 1) OTDRFreeLib(d.handle[size_t(sIndex)]);
  d.handle[size_t(sIndex)] = 0;
  d.vOffset[size_t(sIndex)] = 0;
  // Removing the last trace leaves nothing to select, so the whole state is reset instead of
  // shifting slots.
  if (d.count == 1) {
    d.ResetEmpty();
    d.InvalidateIfAuto();
    return 0;
  }
  const int16_t newCount = int16_t(d.count - 1);
  d.count = newCount;
  if (sIndex == newCount && sIndex == d.current) --d.current;
  // Closes the gap by moving later slots down one place. Deleting slot 1 of 4 moves slots 2 and 3
  // to 1 and 2, so indexes the caller has kept above the deleted one are no longer right.
  for (int j = sIndex; j < newCount && j < kMaxSlots - 1; ++j) {
    d.handle[size_t(j)] = d.handle[size_t(j + 1)];
    d.name[size_t(j)] = d.name[size_t(j + 1)];
    d.owned[size_t(j)] = d.owned[size_t(j + 1)];
    d.colour[size_t(j)] = d.colour[size_t(j + 1)];
    d.vOffset[size_t(j)] = 0;
  }
  // Keeps the selection inside the shortened list. With three traces and slot 2 current, deleting
  // slot 0 gives current 1, which is the same trace at its new place.
  if (d.current > newCount - 1) d.current = int16_t(newCount - 1);
  // The sample buffer and positions may still belong to the deleted trace, so the selected slot is
  // read in afresh after the shift.
  SetCurrentTraceIndex(d.current);
  d.pictureValid = 0;
  return 0;
}

// Deletes slot 0 again and again, since each deletion moves the rest down by one. The final one
// goes through ResetEmpty, which brings count to 0 and ends the loop.
int16_t CSweeplotCtrl::DeleteAllTraces() {
  while (d_->count != 0) DeleteTrace(0);
  return 0;
}

int16_t CSweeplotCtrl::SetCurrentTraceIndex(int16_t sIndex) { return d_->SelectTrace(sIndex, true); }

int16_t CSweeplotCtrl::GetCurrentTraceIndex() const { return d_->HasTrace() ? d_->current : int16_t(-1); }

int16_t CSweeplotCtrl::GetTraceCount() const { return d_->count; }

QString CSweeplotCtrl::GetTraceNameByIndex(int16_t sIndex) const {
  if (!d_->ValidSlot(sIndex)) return QString();
  return d_->name[size_t(sIndex)];
}

// Returns -1 for an index beyond the slot limit, 1 when the colour is stored for a slot that holds
// no trace yet, and 0 for a loaded one. A colour can therefore be chosen before its trace is
// added.
int16_t CSweeplotCtrl::SetTraceColourByIndex(int16_t sTraceIndex, int32_t clrTraceColour) {
  auto& d = *d_;
  if (sTraceIndex < 0 || sTraceIndex >= d.SlotLimit()) return -1;
  d.colour[size_t(sTraceIndex)] = COLORREF(clrTraceColour);
  if (sTraceIndex >= d.count) return 1;
  if (sTraceIndex == d.sampleSlot) {
    // The current curve is drawn in the stock foreground colour.
    d.foreColor = COLORREF(clrTraceColour);
    d.pictureValid = 0;
  }
  return 0;
}

int32_t CSweeplotCtrl::GetTraceColorByIndex(int16_t sIdx) const {
  if (sIdx < 0 || sIdx >= kMaxSlots) return -1;  // CLR_INVALID
  return int32_t(d_->colour[size_t(sIdx)]);
}

void CSweeplotCtrl::Size(int16_t cx, int16_t cy) { resize(cx, cy); }

// ---- properties -----------------------------------------------------------------------------

namespace {
// For setters whose value is drawn into the cached picture. The picture is marked stale before the
// repaint is requested, so a paint that follows cannot reuse the old one.
void MarkStaleAndRepaint(SweeplotPrivate& d) {
  d.modified = true;
  d.pictureValid = 0;
  d.InvalidateIfAuto();
}
}  // namespace

int32_t CSweeplotCtrl::GetKeepTraceDisplaySettings() const { return d_->keepTraceDisplaySettings; }
// Consulted only when a trace is added or a handle is attached; changing it does not move the
// present view.
void CSweeplotCtrl::SetKeepTraceDisplaySettings(int32_t v) { d_->keepTraceDisplaySettings = v; }

int16_t CSweeplotCtrl::GetLengthUnits() const { return d_->lengthUnits; }
void CSweeplotCtrl::SetLengthUnits(int16_t v) {
  // The stored property and the unit used for drawing are kept apart, so setting the property must
  // bring both into line.
  d_->lengthUnits = v;
  d_->lengthUnitsDraw = v;
  MarkStaleAndRepaint(*d_);
}

int32_t CSweeplotCtrl::GetShowEventBar() const { return d_->showEventBar; }
void CSweeplotCtrl::SetShowEventBar(int32_t v) {
  d_->showEventBar = v;
  d_->modified = true;
}

int32_t CSweeplotCtrl::GetAllowMarkerEdits() const { return d_->allowMarkerEdits; }
void CSweeplotCtrl::SetAllowMarkerEdits(int32_t v) {
  d_->allowMarkerEdits = v;
  d_->modified = true;
}

int32_t CSweeplotCtrl::GetGrid() const { return d_->grid; }
void CSweeplotCtrl::SetGrid(int32_t v) {
  d_->grid = v;
  MarkStaleAndRepaint(*d_);
}

int32_t CSweeplotCtrl::GetDotted() const { return d_->dotted; }
void CSweeplotCtrl::SetDotted(int32_t v) {
  d_->dotted = v;
  MarkStaleAndRepaint(*d_);
}

int32_t CSweeplotCtrl::GetScrollBar() const { return d_->scrollBar; }
void CSweeplotCtrl::SetScrollBar(int32_t v) {
  d_->scrollBar = v;
  setHorizontalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(v ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  d_->modified = true;
}

QString CSweeplotCtrl::GetCurrentTraceFile() const { return d_->currentTraceFile; }
// Only stores the name. The file is opened by PreCreateWindow at the first show, if no trace is
// loaded by then, and SelectTrace overwrites the name with that of the selected trace.
void CSweeplotCtrl::SetCurrentTraceFile(const QString& v) { d_->currentTraceFile = v; }

int32_t CSweeplotCtrl::GetShowOnlyCurrentTrace() const { return d_->showOnlyCurrentTrace; }
void CSweeplotCtrl::SetShowOnlyCurrentTrace(int32_t v) {
  d_->showOnlyCurrentTrace = v;
  d_->modified = true;
}

int32_t CSweeplotCtrl::GetScaleVisible() const { return d_->scaleVisible; }
void CSweeplotCtrl::SetScaleVisible(int32_t v) {
  d_->scaleVisible = v;
  d_->modified = true;
}

int32_t CSweeplotCtrl::GetOverViewType() const { return d_->overViewType; }
void CSweeplotCtrl::SetOverViewType(int32_t v) {
  d_->overViewType = v;
  d_->modified = true;
}

int16_t CSweeplotCtrl::GetGridStyle() const { return d_->gridStyle; }
void CSweeplotCtrl::SetGridStyle(int16_t v) {
  d_->gridStyle = v;
  MarkStaleAndRepaint(*d_);
}

int32_t CSweeplotCtrl::GetShowEventsBeforeHOffset() const { return d_->showEventsBeforeHOffset; }
void CSweeplotCtrl::SetShowEventsBeforeHOffset(int32_t v) {
  d_->showEventsBeforeHOffset = v;
  MarkStaleAndRepaint(*d_);
}

int32_t CSweeplotCtrl::GetPrepareOlePrinting() const { return d_->prepareOlePrinting; }
void CSweeplotCtrl::SetPrepareOlePrinting(int32_t v) { d_->prepareOlePrinting = v; }

int32_t CSweeplotCtrl::GetPrepareOlePreview() const { return d_->prepareOlePreview; }
void CSweeplotCtrl::SetPrepareOlePreview(int32_t v) { d_->prepareOlePreview = v; }

int32_t CSweeplotCtrl::GetShowEventNumbering() const { return d_->showEventNumbering; }
void CSweeplotCtrl::SetShowEventNumbering(int32_t v) {
  d_->showEventNumbering = v;
  d_->modified = true;
}

int32_t CSweeplotCtrl::GetIgnoreTraceLimitation() const { return d_->ignoreTraceLimitation; }
void CSweeplotCtrl::SetIgnoreTraceLimitation(int32_t v) { d_->ignoreTraceLimitation = v; }

int32_t CSweeplotCtrl::GetAutoRedraw() const { return d_->autoRedraw; }
void CSweeplotCtrl::SetAutoRedraw(int32_t v) {
  d_->autoRedraw = v;
  d_->modified = true;
}

int16_t CSweeplotCtrl::GetMaxLoadedTraces() const { return d_->maxLoadedTraces; }
void CSweeplotCtrl::SetMaxLoadedTraces(int16_t v) {
  // A larger request is cut to kDefaultMaxLoaded without an error, so read the property back to
  // learn the limit in force. Lowering it unloads nothing.
  d_->maxLoadedTraces = std::min<int16_t>(v, kDefaultMaxLoaded);
  d_->modified = true;
}

int16_t CSweeplotCtrl::GetCurrentTraceHighlighted() const { return d_->currentTraceHighlighted; }
void CSweeplotCtrl::SetCurrentTraceHighlighted(int16_t v) {
  d_->currentTraceHighlighted = v;
  d_->modified = true;
}

uint32_t CSweeplotCtrl::GetBackColor() const { return d_->backColor; }
void CSweeplotCtrl::SetBackColor(uint32_t v) {
  d_->backColor = v;
  d_->modified = true;
  // The background is part of the picture and of the screen symbols.
  d_->screenSymbols = SymbolsOnBackColour(TranslateColor(v));
  d_->pictureValid = 0;
  // Asks Qt directly instead of going through InvalidateIfAuto. update() only queues the paint, so
  // several colour changes in a row can end in a single redraw.
  viewport()->update();
}

uint32_t CSweeplotCtrl::GetForeColor() const { return d_->foreColor; }
void CSweeplotCtrl::SetForeColor(uint32_t v) {
  // SetTraceColourByIndex writes this same field when it recolours the displayed trace, so the
  // later of the two calls wins.
  d_->foreColor = v;
  d_->modified = true;
  d_->pictureValid = 0;
  viewport()->update();
}

QFont CSweeplotCtrl::GetFont() const { return d_->font; }
void CSweeplotCtrl::SetFont(const QFont& v) {
  // Kept in the private object and not passed to QWidget::setFont, so the font of the widget
  // itself does not change.
  d_->font = v;
  d_->modified = true;
}

int16_t CSweeplotCtrl::GetBorderStyle() const { return d_->borderStyle; }
void CSweeplotCtrl::SetBorderStyle(int16_t v) {
  d_->borderStyle = v;
  // The frame takes its width from the viewport, so switching it can resize the drawing area and
  // lead to a new picture through resizeEvent.
  setFrameStyle(v != 0 ? (QFrame::Box | QFrame::Plain) : QFrame::NoFrame);
  d_->modified = true;
}

int16_t CSweeplotCtrl::GetAppearance() const { return d_->appearance; }
void CSweeplotCtrl::SetAppearance(int16_t v) {
  d_->appearance = v;
  d_->modified = true;
}

QString CSweeplotCtrl::GetCaption() const { return d_->caption; }
void CSweeplotCtrl::SetCaption(const QString& v) {
  d_->caption = v;
  d_->modified = true;
}

bool CSweeplotCtrl::IsModified() const { return d_->modified; }
// Lets the host clear the flag, for instance after saving the properties; the setters above only
// ever raise it.
void CSweeplotCtrl::SetModified(bool modified) { d_->modified = modified; }
