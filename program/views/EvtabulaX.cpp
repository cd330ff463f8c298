/*
 * Forwards calls to the event table control and gives a fixed answer while there is none, so
 * owners can hold this object before the control is made and after it is destroyed. Create makes
 * the control and DestroyWindow deletes it; in between, the forwarding methods fetch the pointer
 * from ctrl_ through CTRL_OR and pass their arguments on, a few with an integer cast. Fallbacks
 * are 0, -1 or an empty value and can equal a real answer, so callers that must tell the two apart
 * ask HasWindow first.
 */
#include "views/EvtabulaX.h"

#include <QWidget>

#include "views/ControlSite.h"

namespace kalviro {

using evtabula::CEvtabulaCtrl;

// Does not delete the control; that is left to DestroyWindow, which the pane calls from OnDestroy.
CEvtabulaX::~CEvtabulaX() = default;

// A second call while the control exists makes nothing, ignores its arguments and returns true. If
// the object made is of another class, SiteControl deletes it and the answer is false, so Create
// can be tried again. An empty windowName makes the id the object name, for the pane "4408".
bool CEvtabulaX::Create(const QString& windowName, QWidget* parent, const QRect& rect, int id) {
  if (!HasWindow())
    ctrl_ = SiteControl<CEvtabulaCtrl>(
        evtabula::CreateEvtabulaObject(QString::fromLatin1(evtabula::kControlClassId), parent), windowName, rect, id);
  return HasWindow();
}

// Can be called without a control, as deleting null does nothing. Clearing ctrl_ afterwards sends
// later calls to their fallbacks.
void CEvtabulaX::DestroyWindow() {
  delete ctrl_.data();
  ctrl_.clear();
}

void CEvtabulaX::MoveWindow(const QRect& rect) {
  if (ctrl_) ctrl_->setGeometry(rect);
}

// Declares c and may return from the enclosing method, so it has to stand as a statement of its
// own, once per method and before the first use of c. An empty argument leaves a plain return for
// the void methods.
#define CTRL_OR(value) \
  CEvtabulaCtrl* c = ctrl_.data(); \
  if (!c) return value

// The cast keeps all 32 bits, so a colour with the top bit set, negative as int32_t, arrives as
// the unsigned value it was written as.
void CEvtabulaX::SetBackColor(int32_t colour) { CTRL_OR(); c->SetBackColor(static_cast<uint32_t>(colour)); }
QFont CEvtabulaX::GetFont() const { CTRL_OR(QFont()); return c->GetFont(); }
void CEvtabulaX::SetFont(const QFont& font) { CTRL_OR(); c->SetFont(font); }
// With 0 columns as the fallback, loops over the columns simply do not run.
int16_t CEvtabulaX::GetColumns() const { CTRL_OR(0); return c->GetColumns(); }
void CEvtabulaX::SetPrecision(int16_t precision) { CTRL_OR(); c->SetPrecision(precision); }
int32_t CEvtabulaX::GetLengthUnits() const { CTRL_OR(0); return c->GetLengthUnits(); }
// Narrowed to int16_t for the control, so only units within that range arrive unchanged.
void CEvtabulaX::SetLengthUnits(int32_t units) { CTRL_OR(); c->SetLengthUnits(static_cast<int16_t>(units)); }
void CEvtabulaX::SetShowOnlyCurrentTrace(int32_t on) { CTRL_OR(); c->SetShowOnlyCurrentTrace(on); }
int32_t CEvtabulaX::GetShowEventsBeforeHOffset() const { CTRL_OR(0); return c->GetShowEventsBeforeHOffset(); }
void CEvtabulaX::SetShowEventsBeforeHOffset(int32_t on) { CTRL_OR(); c->SetShowEventsBeforeHOffset(on); }
int32_t CEvtabulaX::GetAlwaysSortEvents() const { CTRL_OR(0); return c->GetAlwaysSortEvents(); }
void CEvtabulaX::SetAlwaysSortEvents(int32_t on) { CTRL_OR(); c->SetAlwaysSortEvents(on); }
void CEvtabulaX::SetAutoReload(int32_t on) { CTRL_OR(); c->SetAutoReload(on); }
QString CEvtabulaX::GetColumnOrder() const { CTRL_OR(QString()); return c->GetColumnOrder(); }
void CEvtabulaX::SetColumnOrder(const QString& order) { CTRL_OR(); c->SetColumnOrder(order); }

int16_t CEvtabulaX::SetCurrentTraceIndex(int16_t index) { CTRL_OR(-1); return c->SetCurrentTraceIndex(index); }
int16_t CEvtabulaX::DeleteAllTraces() { CTRL_OR(-1); return c->DeleteAllTraces(); }
int16_t CEvtabulaX::DeleteTrace(int16_t index) { CTRL_OR(-1); return c->DeleteTrace(index); }
QString CEvtabulaX::GetTraceNameByIndex(int16_t index) const { CTRL_OR(QString()); return c->GetTraceNameByIndex(index); }
int16_t CEvtabulaX::GetCurrentTraceIndex() const { CTRL_OR(-1); return c->GetCurrentTraceIndex(); }
int16_t CEvtabulaX::GetTraceCount() const { CTRL_OR(0); return c->GetTraceCount(); }
// The handle travels by address: the pane passes a local variable that the plot has filled. The
// control's result is narrowed to int16_t.
int16_t CEvtabulaX::SetOndrixPointer(int16_t index, int32_t* handle, const QString& name) {
  CTRL_OR(-1);
  return static_cast<int16_t>(c->SetOndrixPointer(index, handle, name));
}
int32_t CEvtabulaX::Repaint(int32_t reload) { CTRL_OR(0); return c->Repaint(reload); }
int32_t CEvtabulaX::GetHorizontalOffset(int16_t index) const { CTRL_OR(0); return c->GetHorizontalOffset(index); }
int32_t CEvtabulaX::SetPrecisionByColumn(int16_t column, int16_t precision) {
  CTRL_OR(0);
  return c->SetPrecisionByColumn(column, precision);
}
// Here event is the row's own number as FindEvent gives it, so the first entry is 1.
// GetEventPosition, GetEventType and the two marker getters are called with the entry index, which
// starts at 0.
int32_t CEvtabulaX::SetListItemSelected(int16_t trace, int16_t event, int32_t on) {
  CTRL_OR(0);
  return c->SetListItemSelected(trace, event, on);
}
// The fallback 0 is also the position of the trace's start, so the pane tests HasWindow before
// relying on it. ZoomToEvent reads a negative answer as no such entry.
int32_t CEvtabulaX::GetEventPosition(int16_t trace, int16_t event) const {
  CTRL_OR(0);
  return c->GetEventPosition(trace, event);
}
int16_t CEvtabulaX::DeleteAllLandmarks(int16_t index) { CTRL_OR(-1); return c->DeleteAllLandmarks(index); }
int16_t CEvtabulaX::DeleteEventTable(int16_t index) { CTRL_OR(-1); return c->DeleteEventTable(index); }
// Without a control the four targets are left untouched; only the -1 tells. Callers that ignore
// the result, as the pane does, must set the variables beforehand. The same holds for the other
// getters with pointer arguments.
int16_t CEvtabulaX::GetEventSpliceMarkers(int16_t trace, int16_t event, int32_t* p1, int32_t* p2,
                                          int32_t* p3, int32_t* p4) const {
  CTRL_OR(-1);
  return c->GetEventSpliceMarkers(trace, event, p1, p2, p3, p4);
}
int16_t CEvtabulaX::GetEventReflexMarkers(int16_t trace, int16_t event, int32_t* p1, int32_t* p2,
                                          int32_t* p3) const {
  CTRL_OR(-1);
  return c->GetEventReflexMarkers(trace, event, p1, p2, p3);
}
int16_t CEvtabulaX::GetEventType(int16_t trace, int16_t element, int16_t* type) const {
  CTRL_OR(-1);
  return c->GetEventType(trace, element, type);
}
// The three r values come before the four s values, as in the plot's SetMarker. All are int32_t,
// so values in the wrong order still compile.
int16_t CEvtabulaX::AddEvent(int16_t trace, int32_t position, int16_t type, int32_t r1, int32_t r2,
                             int32_t r3, int32_t s1, int32_t s2, int32_t s3, int32_t s4) {
  CTRL_OR(-1);
  return c->AddEvent(trace, position, type, r1, r2, r3, s1, s2, s3, s4);
}
int16_t CEvtabulaX::SetEventComment(int16_t trace, int32_t position, const QString& comment) {
  CTRL_OR(-1);
  return c->SetEventComment(trace, position, comment);
}
// Takes a position, not an entry index as GetEventType does. An index passed by mistake converts
// silently and would be taken for a position.
int16_t CEvtabulaX::DeleteEvent(int16_t trace, int32_t position) { CTRL_OR(-1); return c->DeleteEvent(trace, position); }
int16_t CEvtabulaX::AddLandmark(int16_t trace, int32_t position, const QString& text) {
  CTRL_OR(-1);
  return c->AddLandmark(trace, position, text);
}
QString CEvtabulaX::GetEventComment(int16_t trace, int16_t element) const {
  CTRL_OR(QString());
  return c->GetEventComment(trace, element);
}
// The fallback equals the answer for no entry close enough, so one test for n >= 1 covers both
// cases in the pane.
int16_t CEvtabulaX::FindEvent(int16_t trace, int32_t position, int32_t howClose) const {
  CTRL_OR(-1);
  return c->FindEvent(trace, position, howClose);
}
int16_t CEvtabulaX::ScanTrace(int16_t trace, int32_t fullScan) { CTRL_OR(-1); return c->ScanTrace(trace, fullScan); }
int16_t CEvtabulaX::SetScanTraceThresholds(int16_t trace, int32_t fc, int32_t reflective,
                                           int32_t nonReflective, int32_t end) {
  CTRL_OR(-1);
  return c->SetScanTraceThresholds(trace, fc, reflective, nonReflective, end);
}
int16_t CEvtabulaX::GetScanTraceThresholds(int16_t trace, int32_t* fc, int32_t* reflective,
                                           int32_t* nonReflective, int32_t* end) const {
  CTRL_OR(-1);
  return c->GetScanTraceThresholds(trace, fc, reflective, nonReflective, end);
}
// The trigger comes back as the id of the control's MenuSelection signal: the pane adds its entry
// with 10 and handles case 10 in OnMenuSelection.
int16_t CEvtabulaX::AddCustomMenuEntry(int16_t menu, int16_t trigger, const QString& text, int32_t flags) {
  CTRL_OR(-1);
  return c->AddCustomMenuEntry(menu, trigger, text, flags);
}
int32_t CEvtabulaX::SetContextMenuEntry(int16_t menu, int16_t position, const QString& text, int32_t hide) {
  CTRL_OR(0);
  return c->SetContextMenuEntry(menu, position, text, hide);
}
int16_t CEvtabulaX::GetNumberOfEventItems(int16_t trace, int16_t options) const {
  CTRL_OR(0);
  return c->GetNumberOfEventItems(trace, options);
}
int16_t CEvtabulaX::DeleteLandmark(int16_t trace, int32_t position) { CTRL_OR(-1); return c->DeleteLandmark(trace, position); }
void CEvtabulaX::SetFocus() { CTRL_OR(); c->SetFocus(); }
int32_t CEvtabulaX::CopyToClipBoard() { CTRL_OR(0); return c->CopyToClipBoard(); }
int16_t CEvtabulaX::HighlightClosestEvent(int16_t trace, int32_t position, int16_t options) {
  CTRL_OR(-1);
  return c->HighlightClosestEvent(trace, position, options);
}
int16_t CEvtabulaX::SetTraceColourByIndex(int16_t index, int32_t colour) {
  CTRL_OR(-1);
  return c->SetTraceColourByIndex(index, colour);
}
// Columns count from 0. Without a control width keeps the caller's value, which is why
// SaveControlSettings starts it at 0.
int16_t CEvtabulaX::GetColumnSizing(int16_t column, int32_t* width) const {
  CTRL_OR(-1);
  return c->GetColumnSizing(column, width);
}
int16_t CEvtabulaX::SetColumnSizing(int16_t column, int32_t width) { CTRL_OR(-1); return c->SetColumnSizing(column, width); }
int16_t CEvtabulaX::GetSelectedItem(int16_t start, int16_t* trace, int16_t* event) const {
  CTRL_OR(-1);
  return c->GetSelectedItem(start, trace, event);
}
int16_t CEvtabulaX::GetEventLineCount() const { CTRL_OR(0); return c->GetEventLineCount(); }
// The 13 in the parameter is not checked by the compiler, as an array parameter is just a pointer.
// Callers must supply all 13 entries, because cells[12] is read whatever the line holds.
int16_t CEvtabulaX::GetEventLineText(int16_t line, char* const cells[13]) const {
  CTRL_OR(0);
  return c->GetEventLineText(line, cells[0], cells[1], cells[2], cells[3], cells[4], cells[5],
                             cells[6], cells[7], cells[8], cells[9], cells[10], cells[11],
                             cells[12]);
}
int32_t CEvtabulaX::RestoreSortMode() { CTRL_OR(0); return c->RestoreSortMode(); }
// There is no result to show that nothing was written, so callers preset both variables or test
// HasWindow; SaveControlSettings does both.
void CEvtabulaX::GetSortingMethod(int16_t* column, int32_t* ascending) const {
  CTRL_OR();
  c->GetSortingMethod(column, ascending);
}
void CEvtabulaX::SetSortingMethod(int16_t column, int32_t ascending) { CTRL_OR(); c->SetSortingMethod(column, ascending); }
void CEvtabulaX::SetTraceLoadedState(int16_t trace, int16_t state) { CTRL_OR(); c->SetTraceLoadedState(trace, state); }
int32_t CEvtabulaX::ReloadEvents(const QString& name) { CTRL_OR(0); return c->ReloadEvents(name); }

#undef CTRL_OR

} // namespace kalviro
