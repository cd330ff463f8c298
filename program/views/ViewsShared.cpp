/*
 * Holds the state the views share and the lookups by which they reach the application, the
 * document and each other's windows. The lookups answer null, false or a default when the object
 * or its window does not exist, so callers test the result instead of the steps before it. Loading
 * a trace for display is done here too, with the checksum question and the error message.
 */
#include "views/ViewsShared.h"

#include <cstring>

#include "views/EvtabulaX.h"
#include "views/GraphView.h"
#include "views/MiscView.h"
#include "views/SweeplotX.h"
#include "views/TabView.h"
#include "views/TraceOverview.h"
#include "model/KLFile.h"
#include "base/Cp1252.h"
#include "base/PathUtil.h"
#include "base/Prompts.h"
#include "base/StringTable.h"
#include "services/MainWindow.h"
#include "services/AppServices.h"
#include "services/DocumentState.h"

namespace kalviro {

std::string MarkerReadings::Text(Field which) const {
  if (which < 0 || which >= kTexts) return std::string();
  return FieldText(texts[which], sizeof texts[which]);
}

void ViewsShared::MarkChanged(int32_t index) {
  // Slots are at most 4000 in either control.
  if (index < 0 || index >= 4000) return;
  // Grows only as far as needed: marking index 5 in an empty list makes six entries, the first
  // five 0.
  if (static_cast<size_t>(index) >= changeMarks.size()) changeMarks.resize(static_cast<size_t>(index) + 1, 0);
  changeMarks[static_cast<size_t>(index)] = 1;
}

int32_t ViewsShared::ChangeMark(int32_t index) const {
  return index >= 0 && static_cast<size_t>(index) < changeMarks.size() ? changeMarks[static_cast<size_t>(index)] : 0;
}

ViewsShared& Views() {
  // Built on the first call and shared by all callers from then on.
  static ViewsShared views;
  return views;
}

AppServices* App() { return AppServices::Get(); }

DocumentState* Doc() {
  AppServices* app = App();
  return app ? app->m_pDoc : nullptr;
}

int16_t DocUnit() {
  DocumentState* doc = Doc();
  // Without a document the unit comes from the application context.
  return doc ? doc->LengthUnit() : AppContext::Get().lengthUnit;
}

void UpdateAll(uint32_t hint, uint32_t activate) {
  if (DocumentState* doc = Doc()) doc->UpdateAllViews(nullptr, hint, activate);
}

CGraphView* GraphView() {
  AppServices* app = App();
  // The cast gives null when no view is set or the object is of another type.
  return app ? dynamic_cast<CGraphView*>(app->m_pGraphView) : nullptr;
}

CTabView* TableView() {
  AppServices* app = App();
  return app ? dynamic_cast<CTabView*>(app->m_pTabView) : nullptr;
}

CMiscView* MiscView(bool a) {
  AppServices* app = App();
  if (!app) return nullptr;
  return dynamic_cast<CMiscView*>(a ? app->m_pMiscViewA : app->m_pMiscViewB);
}

CSweeplotX* GraphPlotWindow() {
  CSweeplotX* plot = Views().graphPlot;
  // A wrapper can be published while its window does not exist, so both are checked.
  return plot && plot->HasWindow() ? plot : nullptr;
}

CEvtabulaX* EventTableWindow() {
  CEvtabulaX* table = Views().eventTable;
  return table && table->HasWindow() ? table : nullptr;
}

CTraceOverview* OverviewWindow(int which) {
  if (which < 0 || which > 1) return nullptr;
  CTraceOverview* page = Views().overview[which];
  return page && page->Plot().HasWindow() ? page : nullptr;
}

CSweeplotX* OverviewPlot(int which) {
  CTraceOverview* page = OverviewWindow(which);
  return page ? &page->Plot() : nullptr;
}

bool KeepDisplaySettings() {
  AppServices* app = App();
  return app && app->m_bZoomFromFile;
}

bool KeepPlotZoom() {
  AppServices* app = App();
  return app && app->m_bKeepZoom;
}

int AskBox(int stringId, const std::string& text, unsigned type, int helpId) {
  MessageBoxRequest q;
  q.stringId = stringId;
  q.text = text;
  q.type = type;
  q.helpId = helpId;
  return GetPrompts().MessageBox(q);
}

std::string FieldText(const char* field, size_t size) {
  // The field may be filled to its last byte without a terminator, so the length is bounded by its
  // size.
  return Cp1252ToUtf8(std::string(field, strnlen(field, size)));
}

bool EnsureTraceLoaded(CKLFile* file) {
  if (!file) return false;
  if (file->Handle()) return true;
  const std::string native = FsPath(file->path).string();
  // Frees the library handle when there is one, shows the message and returns false, so that a
  // failing step can return its result directly.
  auto refuse = [file](OTDRHANDLE h) {
    if (h) OTDRFreeLib(h);
    MessageBoxText(LoadStr(452) + "\n\n" + file->path, std::string(), MB_OK | MB_ICONHAND);
    return false;
  };
  int16_t err = 0;
  const OTDRHANDLE h = OTDRInitLib(&err);
  if (!h) return refuse(0);
  int16_t r = OTDRLoadTrace(h, native.c_str());
  // A wrong checksum is the one load error the user may override; the second load then skips the
  // check on the same handle.
  if (r == OTDR_ERR_CHECKSUM) {
    if (!AcceptWrongChecksum(file->path)) {
      // Refused: no empty handle stays in the file.
      OTDRFreeLib(h);
      return false;
    }
    r = OTDRLoadTraceIgnoreCRC(h, native.c_str());
  }
  if (r < 0) return refuse(h);
  // From here the file holds the handle, so this function no longer frees it.
  file->AttachHandle(h);
  file->Load(true);
  return true;
}

} // namespace kalviro
