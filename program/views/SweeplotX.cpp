/*
 * Passes calls on to a trace plot control that it holds through a guarded Qt pointer. Create makes
 * the control and stores it, DestroyWindow deletes it and empties the pointer, and calls in
 * between reach the control with their arguments in the same order. Before Create, or once the
 * control is gone, a call does nothing and a method with a result gives a fixed one: 0, -1 or an
 * empty text, chosen per method. No result is kept here, so each get asks the control anew.
 */
#include "views/SweeplotX.h"

#include <QWidget>

#include "views/ControlSite.h"
#include "views/ViewsShared.h"
#include "sweeplot/control_registry.h"

namespace kalviro {

// A QPointer does not own its target, so ending the wrapper leaves the control alive;
// DestroyWindow is the call that deletes it from here.
CSweeplotX::~CSweeplotX() = default;

// A second call while the control exists changes nothing and returns true, so the new name,
// rectangle and id are ignored. Call DestroyWindow first to get a control with other values.
bool CSweeplotX::Create(const QString& windowName, QWidget* parent, const QRect& rect, int id) {
  if (!HasWindow())
    ctrl_ = SiteControl<CSweeplotCtrl>(otdr::controls::CreateControl(QStringLiteral(SWEEPLOT_CLSID), parent),
                                       windowName, rect, id);
  return HasWindow();
}

// Deleting a null pointer is harmless in C++, so a repeated call does nothing. Afterwards
// HasWindow is false and Create can make a new control.
void CSweeplotX::DestroyWindow() {
  delete ctrl_.data();
  ctrl_.clear();
}

void CSweeplotX::MoveWindow(const QRect& rect) {
  if (ctrl_) ctrl_->setGeometry(rect);
}

// Expands to two statements, a local c and an early return, so it must stand directly in a
// function body and not as the branch of an if without braces. An empty argument leaves a plain
// return for the void methods. The pointer is fetched once, so the test and the call use the same
// control.
#define CTRL_OR(value) \
  CSweeplotCtrl* c = ctrl_.data(); \
  if (!c) return value

// The cast keeps the 32 bits of the colour: -1 goes on as 0xFFFFFFFF.
void CSweeplotX::SetBackColor(int32_t colour) { CTRL_OR(); c->SetBackColor(static_cast<uint32_t>(colour)); }
void CSweeplotX::SetForeColor(int32_t colour) { CTRL_OR(); c->SetForeColor(static_cast<uint32_t>(colour)); }
void CSweeplotX::SetBorderStyle(int16_t style) { CTRL_OR(); c->SetBorderStyle(style); }
int32_t CSweeplotX::GetKeepTraceDisplaySettings() const { CTRL_OR(0); return c->GetKeepTraceDisplaySettings(); }
void CSweeplotX::SetKeepTraceDisplaySettings(int32_t on) { CTRL_OR(); c->SetKeepTraceDisplaySettings(on); }
int32_t CSweeplotX::GetLengthUnits() const { CTRL_OR(0); return c->GetLengthUnits(); }
// Just the low 16 bits reach the control: 3 stays 3, but 65537 would arrive as 1.
void CSweeplotX::SetLengthUnits(int32_t units) { CTRL_OR(); c->SetLengthUnits(static_cast<int16_t>(units)); }
int32_t CSweeplotX::GetShowEventBar() const { CTRL_OR(0); return c->GetShowEventBar(); }
void CSweeplotX::SetShowEventBar(int32_t on) { CTRL_OR(); c->SetShowEventBar(on); }
int32_t CSweeplotX::GetGrid() const { CTRL_OR(0); return c->GetGrid(); }
void CSweeplotX::SetGrid(int32_t on) { CTRL_OR(); c->SetGrid(on); }
int32_t CSweeplotX::GetDotted() const { CTRL_OR(0); return c->GetDotted(); }
void CSweeplotX::SetDotted(int32_t on) { CTRL_OR(); c->SetDotted(on); }
void CSweeplotX::SetScrollBar(int32_t on) { CTRL_OR(); c->SetScrollBar(on); }
// With no control the text is empty, so the caller cannot tell that case from an empty answer by
// the text alone; HasWindow tells them apart.
QString CSweeplotX::GetCurrentTraceFile() const { CTRL_OR(QString()); return c->GetCurrentTraceFile(); }
void CSweeplotX::SetShowOnlyCurrentTrace(int32_t on) { CTRL_OR(); c->SetShowOnlyCurrentTrace(on); }
void CSweeplotX::SetScaleVisible(int32_t on) { CTRL_OR(); c->SetScaleVisible(on); }
void CSweeplotX::SetOverViewType(int32_t on) { CTRL_OR(); c->SetOverViewType(on); }
int32_t CSweeplotX::GetShowEventsBeforeHOffset() const { CTRL_OR(0); return c->GetShowEventsBeforeHOffset(); }
void CSweeplotX::SetShowEventsBeforeHOffset(int32_t on) { CTRL_OR(); c->SetShowEventsBeforeHOffset(on); }
// The flag is fixed at 1, so this wrapper can pass the setting on but offers no call that passes
// 0.
void CSweeplotX::SetPrepareOlePrinting() { CTRL_OR(); c->SetPrepareOlePrinting(1); }
void CSweeplotX::SetPrepareOlePreview() { CTRL_OR(); c->SetPrepareOlePreview(1); }
int32_t CSweeplotX::GetShowEventNumbering() const { CTRL_OR(0); return c->GetShowEventNumbering(); }
void CSweeplotX::SetShowEventNumbering(int32_t on) { CTRL_OR(); c->SetShowEventNumbering(on); }
void CSweeplotX::SetAutoRedraw(int32_t on) { CTRL_OR(); c->SetAutoRedraw(on); }
void CSweeplotX::SetMaxLoadedTraces(int16_t count) { CTRL_OR(); c->SetMaxLoadedTraces(count); }
int16_t CSweeplotX::GetCurrentTraceHighlighted() const { CTRL_OR(0); return c->GetCurrentTraceHighlighted(); }
void CSweeplotX::SetCurrentTraceHighlighted(int16_t thickness) { CTRL_OR(); c->SetCurrentTraceHighlighted(thickness); }

int32_t CSweeplotX::SetTraceData(const int32_t* samples, int32_t count) { CTRL_OR(0); return c->SetTraceData(samples, count); }
// The answer for a missing control is -1, since a 0 could be read as an index.
int16_t CSweeplotX::SetCurrentTraceIndex(int16_t index) { CTRL_OR(-1); return c->SetCurrentTraceIndex(index); }
void CSweeplotX::Size(int16_t width, int16_t height) { CTRL_OR(); c->Size(width, height); }
int16_t CSweeplotX::DeleteTrace(int16_t index) { CTRL_OR(-1); return c->DeleteTrace(index); }
int16_t CSweeplotX::DeleteAllTraces() { CTRL_OR(-1); return c->DeleteAllTraces(); }
int16_t CSweeplotX::GetCurrentTraceIndex() const { CTRL_OR(-1); return c->GetCurrentTraceIndex(); }
int16_t CSweeplotX::GetTraceCount() const { CTRL_OR(0); return c->GetTraceCount(); }
int32_t CSweeplotX::ZoomOutFull() { CTRL_OR(0); return c->ZoomOutFull(); }
int16_t CSweeplotX::SetZoomRegion(int32_t mmStart, int32_t mmStop, int32_t mdbStart, int32_t mdbStop) {
  // Here -1 marks the missing control, while ZoomOut and ZoomOutFull answer 0 in that case, so the
  // results cannot be tested alike.
  CTRL_OR(-1);
  return c->SetZoomRegion(mmStart, mmStop, mdbStart, mdbStop);
}
int32_t CSweeplotX::SetEditPending(int32_t on) { CTRL_OR(0); return c->SetEditPending(on); }
QString CSweeplotX::GetTraceNameByIndex(int16_t index) const { CTRL_OR(QString()); return c->GetTraceNameByIndex(index); }
int32_t CSweeplotX::ZoomOut() { CTRL_OR(0); return c->ZoomOut(); }
void CSweeplotX::Repaint() { CTRL_OR(); c->Repaint(); }
QString CSweeplotX::GetZoomStateStr() const { CTRL_OR(QString()); return c->GetZoomStateStr(); }
int32_t CSweeplotX::GetVerticalOffset(int16_t index) const { CTRL_OR(0); return c->GetVerticalOffset(index); }
int32_t CSweeplotX::SetHorizontalOffset(int32_t position) { CTRL_OR(0); return c->SetHorizontalOffset(position); }
int32_t CSweeplotX::SetVerticalOffset(int32_t offset) { CTRL_OR(0); return c->SetVerticalOffset(offset); }
int32_t CSweeplotX::GetHorizontalOffset(int16_t index) const { CTRL_OR(0); return c->GetHorizontalOffset(index); }
int32_t CSweeplotX::MoveMarker(int32_t isMarkerA, int32_t position) { CTRL_OR(0); return c->MoveMarker(isMarkerA, position); }
int16_t CSweeplotX::IsMarkerNearEvent(int32_t isMarkerA) const { CTRL_OR(0); return c->IsMarkerNearEvent(isMarkerA); }
int32_t CSweeplotX::SetActiveMarker(int32_t isMarkerA) { CTRL_OR(0); return c->SetActiveMarker(isMarkerA); }
int32_t CSweeplotX::LockMarkers(int32_t on) { CTRL_OR(0); return c->LockMarkers(on); }
int32_t CSweeplotX::GetMarkerPosition(int32_t isMarkerA) const { CTRL_OR(0); return c->GetMarkerPosition(isMarkerA); }
int16_t CSweeplotX::IsMarkerNearLandmark(int32_t isMarkerA) const { CTRL_OR(0); return c->IsMarkerNearLandmark(isMarkerA); }
int32_t CSweeplotX::CopyToClipBoard() { CTRL_OR(0); return c->CopyToClipBoard(); }
int32_t CSweeplotX::GetActiveMarker() const { CTRL_OR(0); return c->GetActiveMarker(); }
// Without a control the answer is -1 and *handle is not written, so test the result before using
// it.
int16_t CSweeplotX::GetOndrixPointer(int16_t index, int32_t* handle) const {
  CTRL_OR(-1);
  return c->GetOndrixPointer(index, handle);
}
int32_t CSweeplotX::SetMarker(int32_t isMarkerA, int16_t type, int32_t position, int32_t r1,
                              int32_t r2, int32_t r3, int32_t s1, int32_t s2, int32_t s3,
                              int32_t s4) {
  CTRL_OR(0);
  return c->SetMarker(isMarkerA, type, position, r1, r2, r3, s1, s2, s3, s4);
}
int16_t CSweeplotX::GetMarkerReflexes(int32_t isMarkerA, int32_t* p1, int32_t* p2, int32_t* p3) const {
  CTRL_OR(0);
  return c->GetMarkerReflexes(isMarkerA, p1, p2, p3);
}
int16_t CSweeplotX::GetMarkerSplices(int32_t isMarkerA, int32_t* p1, int32_t* p2, int32_t* p3,
                                     int32_t* p4) const {
  CTRL_OR(0);
  return c->GetMarkerSplices(isMarkerA, p1, p2, p3, p4);
}
int32_t CSweeplotX::GetmdbFromPosition(int32_t position) const { CTRL_OR(0); return c->GetmdbFromPosition(position); }
int32_t CSweeplotX::IsMarkerReflex(int32_t isMarkerA) const { CTRL_OR(0); return c->IsMarkerReflex(isMarkerA); }
int32_t CSweeplotX::IsMarkerSplice(int32_t isMarkerA) const { CTRL_OR(0); return c->IsMarkerSplice(isMarkerA); }
int16_t CSweeplotX::SetMarkerType(int32_t isMarkerA, int16_t type) { CTRL_OR(0); return c->SetMarkerType(isMarkerA, type); }
int16_t CSweeplotX::ReloadEventBarItems() { CTRL_OR(0); return c->ReloadEventBarItems(); }
int32_t CSweeplotX::DisableMarkerMove(int32_t isMarkerA, int32_t disable) {
  CTRL_OR(0);
  return c->DisableMarkerMove(isMarkerA, disable);
}
int32_t CSweeplotX::SetTraceParameterData(int16_t index, int32_t start, int32_t stop,
                                          int32_t refrIndex, int32_t scatter, int16_t maxSamples,
                                          int16_t pulseWidth, int16_t waveLength,
                                          int16_t optimization) {
  CTRL_OR(0);
  return c->SetTraceParameterData(index, start, stop, refrIndex, scatter, maxSamples, pulseWidth,
                                  waveLength, optimization);
}
// The eight out values keep their old content when there is no control, and the result is then 0.
int32_t CSweeplotX::GetTraceParameterData(int16_t index, int32_t* start, int32_t* stop,
                                          int32_t* refrIndex, int32_t* scatter,
                                          int16_t* maxSamples, int16_t* pulseWidth,
                                          int16_t* waveLength, int16_t* optimization) const {
  CTRL_OR(0);
  return c->GetTraceParameterData(index, start, stop, refrIndex, scatter, maxSamples, pulseWidth,
                                  waveLength, optimization);
}
int16_t CSweeplotX::CreateEmptySlot(const QString& name) { CTRL_OR(-1); return c->CreateEmptySlot(name); }

// The control writes into local character fields, which are then turned into QStrings for the
// caller. Without a control the function returns 0 first and the caller's strings keep their old
// text.
int32_t CSweeplotX::GetTotalFiberInfo(int32_t handle, QString* length, QString* loss,
                                      QString* attenuation, QString* returnLoss,
                                      QString* events) const {
  CTRL_OR(0);
  // Each field has one byte more than SWP_TOTALFIBER_OUT and starts zeroed, so a text that fills
  // all SWP_TOTALFIBER_OUT bytes still ends in a zero.
  char t[5][SWP_TOTALFIBER_OUT + 1] = {};
  const int32_t r = c->GetTotalFiberInfo(handle, t[0], t[1], t[2], t[3], t[4]);
  // The order must match the fields passed above: out[0] takes t[0], the length, and out[4] takes
  // t[4], the events.
  QString* out[5] = {length, loss, attenuation, returnLoss, events};
  // A null pointer skips that text, so a caller can ask for the loss alone. The copy runs whatever
  // r is.
  for (int i = 0; i < 5; ++i)
    if (out[i]) *out[i] = QString::fromStdString(FieldText(t[i], SWP_TOTALFIBER_OUT));
  return r;
}

void CSweeplotX::SendMarkerInformation() { CTRL_OR(); c->SendMarkerInformation(); }
int32_t CSweeplotX::IsMarkerLocked() const { CTRL_OR(0); return c->IsMarkerLocked(); }
void CSweeplotX::SendZoomInformation() { CTRL_OR(); c->SendZoomInformation(); }
int16_t CSweeplotX::SetTraceColourByIndex(int16_t index, int32_t colour) {
  CTRL_OR(-1);
  return c->SetTraceColourByIndex(index, colour);
}
int32_t CSweeplotX::SetContextMenu(int16_t menu, int32_t enable) { CTRL_OR(0); return c->SetContextMenu(menu, enable); }
int32_t CSweeplotX::SetVerticalOffsetEx(int16_t index, int32_t offset) {
  CTRL_OR(0);
  return c->SetVerticalOffsetEx(index, offset);
}
int16_t CSweeplotX::SetOndrixPointer(int16_t index, int32_t handle, const QString& name) {
  CTRL_OR(-1);
  return c->SetOndrixPointer(index, handle, name);
}
// There is no result to test, so with no control the caller finds its own earlier values in the
// five outputs. Fill them before the call.
void CSweeplotX::GetZoomRegion(int32_t* zoomed, int32_t* mmStart, int32_t* mmStop,
                               int32_t* mdbStart, int32_t* mdbStop) const {
  CTRL_OR();
  c->GetZoomRegion(zoomed, mmStart, mmStop, mdbStart, mdbStop);
}

#undef CTRL_OR

} // namespace kalviro
