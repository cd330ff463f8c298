/*
 * Connects the program's single document with its window frames, the stored settings and the menu
 * commands. A new document restores the length unit and the jump option, then calls the view
 * activation functions. These make a missing frame from one of the application's templates, and
 * send an activation hint through UpdateAllViews to bring a page forward. Whether a view exists is
 * read from flags in the application object; this code clears them in the constructor and
 * otherwise relies on the views to keep them. The menu handlers registered in the constructor call
 * the same activation functions.
 */
#include "app/OtdrDoc.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QToolBar>

#include "model/KLFile.h"
#include "model/Project.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "app/ChildFrame.h"
#include "base/CommandIds.h"
#include "app/MainFrame.h"
#include "app/OtdrApp.h"
#include "viewbase/ViewHints.h"
#include "viewbase/ViewBase.h"
#include "instrument/ui/MeasurementControl.h"
#include "processing/ProcessingCommands.h"
#include "document/AnalysisCommands.h"
#include "editing/DialogHooks.h"
#include "editing/DisplayCommands.h"

namespace kalviro {
namespace {

COtdrApp* App() { return COtdrApp::Get(); }

// The framework's text for a command that could not be carried out.
constexpr int kCommandFailed = 61705;

} // namespace

// Clears the existence flags because the activation functions make a frame only while its flag is
// false. Commands are registered last, when the application already knows this document.
COtdrDoc::COtdrDoc() {
  if (COtdrApp* app = App()) {
    // The slot is taken only when empty, so a further document does not displace the registered
    // one; the destructor clears it under the matching condition.
    if (!app->m_pDoc) app->m_pDoc = this;
    app->m_bProjectViewExists = app->m_bGraphViewExists = app->m_bTableViewExists = false;
    app->m_bMiscViewAExists = app->m_bMiscViewBExists = false;
    app->m_hGraphPlotPage = app->m_hEventTablePage = 0;
    app->m_bPrintingSeveral = false;
  }
  RegisterCommands();
}

COtdrDoc::~COtdrDoc() {
  if (COtdrApp* app = App(); app && app->m_pDoc == this) app->m_pDoc = nullptr;
}

// The unit and the jump option are set before the views are made, so views that read them while
// being created find the stored values. A missing setting counts as 0: first unit, no jump, first
// page.
bool COtdrDoc::OnNewDocument() {
  Profile& profile = Profile::App();
  SetLengthUnit(static_cast<int16_t>(profile.GetInt("Global Settings", "LengthUnits", 0)));
  m_bJumpToEvent = profile.GetInt("Global Settings", "AutoZoom", 0) != 0;
  ActivateProjectView();
  ActivateGraphView(profile.GetInt("Graph View", "CurrentTab", 0));
  ActivateTableView(profile.GetInt("Tab View", "CurrentTab", 0));
  ActivateMiscView(true, profile.GetInt("MiscViewA", "CurrentTab", 0));
  ActivateMiscView(false, profile.GetInt("MiscViewB", "CurrentTab", 0));
  return true;
}

// Decides by the text after the last dot: "a.b.prv" gives "prv" and opens as a project. Without a
// dot the whole path is compared. The return value is true on every path and does not tell whether
// the file could be opened.
bool COtdrDoc::OnOpenDocument(const std::string& path) {
  COtdrApp* app = App();
  if (!app) return true;
  const size_t dot = path.rfind('.');
  const std::string ext = dot == std::string::npos ? path : path.substr(dot + 1);
  if (StrICmp(ext, "prv") == 0)
    app->OpenProject(path);
  else
    app->OpenTraceFile(path);
  return true;
}

// Writes back the two settings under the same sections and keys that OnNewDocument reads; a key
// changed in one place must change in the other.
void COtdrDoc::OnCloseDocument() {
  Profile& profile = Profile::App();
  profile.WriteInt("Global Settings", "LengthUnits", LengthUnit());
  profile.WriteInt("Global Settings", "AutoZoom", m_bJumpToEvent ? 1 : 0);
}

// Example: a modified project "P1" with an unmodified trace "T7" gives "[P1 *] - (T7)". Without a
// project the brackets stay empty, and without a trace string 130 takes the place of the trace
// part.
void COtdrDoc::UpdateTitle() {
  AppContext& ctx = AppContext::Get();
  std::string title = "[";
  if (CProject* p = ctx.activeProject) title += p->label + (p->IsModified() ? " *" : "");
  title += "]";
  if (CKLFile* f = ctx.currentTrace)
    title += " - (" + f->label + (f->IsModified() ? " *" : "") + ")";
  else
    title += " - " + LoadStr(130);
  SetTitle(QString::fromStdString(title));
  if (COtdrApp* app = App(); app && app->m_pMainWnd)
    app->m_pMainWnd->setWindowTitle(FixCaption(app->m_pMainWnd->windowTitle()));
}

namespace {
// A view frame from a kept template, shown; the failure message when it cannot be made.
bool MakeFrame(COtdrDoc* doc, otdr::ui::DocTemplate* tmpl) {
  COtdrApp* app = App();
  // A missing template, a missing application and a failed creation all end as a null frame, so
  // one message covers the three cases.
  otdr::ui::ChildFrame* frame = tmpl && app ? tmpl->CreateNewFrame(doc, app->m_pMainWnd) : nullptr;
  if (!frame) {
    MessageBoxId(kCommandFailed, MB_OK);
    return false;
  }
  tmpl->InitialUpdateFrame(frame, doc, true);
  return true;
}
} // namespace

void COtdrDoc::ActivateProjectView() {
  COtdrApp* app = App();
  if (!app) return;
  if (app->m_bProjectViewExists)
    UpdateAllViews(nullptr, 0, ACTIVATE_PROJECT_VIEW);
  else
    MakeFrame(this, app->m_pProjectTemplate.get());
}

// Page numbers other than 0, 3 and 4 still make the view if it is missing, but bring no page
// forward.
void COtdrDoc::ActivateGraphView(int tab) {
  COtdrApp* app = App();
  if (!app) return;
  if (!app->m_bGraphViewExists) MakeFrame(this, app->m_pGraphTemplate.get());
  // Tested again after MakeFrame because the flag, not MakeFrame's result, decides whether there
  // is a view to receive the hint.
  if (!app->m_bGraphViewExists) return;
  if (tab == 0) UpdateAllViews(nullptr, 0, ACTIVATE_GRAPH_TRACE);
  else if (tab == 3) UpdateAllViews(nullptr, 0, ACTIVATE_GRAPH_FM);
  else if (tab == 4) UpdateAllViews(nullptr, 0, ACTIVATE_GRAPH_PM);
}

void COtdrDoc::ActivateTableView(int tab) {
  COtdrApp* app = App();
  if (!app) return;
  if (!app->m_bTableViewExists) MakeFrame(this, app->m_pTableTemplate.get());
  if (!app->m_bTableViewExists) return;
  // The page number is a shift count: page 2 sends ACTIVATE_TABLE_FIRST << 2. The nine page hints
  // must therefore stay consecutive bits in page order; the duplicates page lies outside that run
  // and has its own hint.
  if (tab >= 0 && tab <= 8)
    UpdateAllViews(nullptr, 0, ACTIVATE_TABLE_FIRST << tab);
  else if (tab == kTablePageDuplicates)
    UpdateAllViews(nullptr, 0, ACTIVATE_TABLE_DUPLICATES);
}

void COtdrDoc::ActivateMiscView(bool isA, int tab) {
  COtdrApp* app = App();
  if (!app) return;
  // A reference, not a copy: the second test below must see the value the flag has after the frame
  // was made.
  bool& exists = isA ? app->m_bMiscViewAExists : app->m_bMiscViewBExists;
  if (!exists) {
    (isA ? app->m_bMiscViewARequested : app->m_bMiscViewBRequested) = true;
    // Views A and B share one template, so the request flag set just before is what tells the two
    // apart while the frame is being created.
    MakeFrame(this, app->m_pMiscTemplate.get());
  }
  if (!exists) return;
  if (tab >= 0 && tab <= 4)
    UpdateAllViews(nullptr, 0, (isA ? ACTIVATE_MISC_A_FIRST : ACTIVATE_MISC_B_FIRST) << tab);
}

// The table flag and the view placements are saved even without a main window; the "Mainframe"
// values need one.
void COtdrDoc::SaveWindowLayout() {
  COtdrApp* app = App();
  Profile& profile = Profile::App();
  profile.WriteInt("Windows", "TabView", app && app->m_bTableViewExists ? 1 : 0);
  UpdateAllViews(nullptr, HINT_SAVE_PLACEMENT, 0);
  MainWindow* main = app ? app->m_pMainWnd : nullptr;
  if (!main) return;
  if (main->isMinimized()) {
    profile.WriteInt("Mainframe", "Icon", 1);
    // A minimized window can carry the maximized bit as well, so both states are stored and
    // neither replaces the other.
    profile.WriteInt("Mainframe", "Max", main->windowState() & Qt::WindowMaximized ? 1 : 0);
  } else {
    profile.WriteInt("Mainframe", "Icon", 0);
    profile.WriteInt("Mainframe", "Max", main->isMaximized() ? 1 : 0);
  }
  // The normal geometry is the unmaximized rectangle; the current one serves when Qt has none.
  // Right and bottom are stored as left + width and top + height, one more than QRect::right() and
  // bottom() return: left 100 and width 800 give "0900".
  const QRect r = main->normalGeometry().isValid() ? main->normalGeometry() : main->geometry();
  profile.WriteString("Mainframe", "Rect",
                      Format("%04d %04d %04d %04d", r.left(), r.top(), r.left() + r.width(),
                             r.top() + r.height()));
  if (QToolBar* bar = main->MainToolBar()) profile.WriteInt("Mainframe", "Toolbar", bar->isVisible() ? 1 : 0);
  if (QStatusBar* bar = main->statusBar()) profile.WriteInt("Mainframe", "Statusbar", bar->isVisible() ? 1 : 0);
  profile.WriteInt("Mainframe", "WindowPosSaved", 1);
}

// Runs from the constructor, so the functions called here receive a document that is still being
// set up. Measurement() returns null until CreateMeasurementControl has returned.
void COtdrDoc::RegisterCommands() {
  using otdr::ui::CmdUI;
  RegisterProcessingDocCommands(*this);
  RegisterDocumentCommands(*this);
  RegisterDisplayDocCommands(*this);
  InstallAdjustmentDialogs();
  m_pMeasure = CreateMeasurementControl(*this);
  OnCommand(cmd::kArrange, [this] { UpdateAllViews(nullptr, HINT_DEFAULT_PLACEMENT, 0); });
  OnCommand(cmd::kSavePositions, [this] { SaveWindowLayout(); });

  // Toggles the member only; the profile gets the value in OnCloseDocument.
  OnCommand(cmd::kJumpToEvent, [this] { m_bJumpToEvent = !m_bJumpToEvent; });
  OnUpdate(cmd::kJumpToEvent, [this](CmdUI& ui) { ui.SetCheck(m_bJumpToEvent ? 1 : 0); });

  // Window menu: a view comes forward on a page only where the view and the page exist.
  OnCommand(cmd::kActivateProjectView, [this] { ActivateProjectView(); });
  OnUpdate(cmd::kActivateProjectView, [](CmdUI& ui) {
    ui.Enable(App() && App()->m_bProjectViewExists);
  });
  // Maps the three consecutive command ids to graph pages: offset 1 means page 3, offset 2 page 4.
  // Both handlers use this table, so a menu entry is enabled for the same page it opens.
  static constexpr int kGraphPages[3] = {0, 3, 4};
  OnCommandRange(cmd::kActivateGraphFirst, cmd::kActivateGraphFirst + 2, [this](uint32_t id) {
    ActivateGraphView(kGraphPages[id - cmd::kActivateGraphFirst]);
  });
  OnUpdateRange(cmd::kActivateGraphFirst, cmd::kActivateGraphFirst + 2, [](CmdUI& ui) {
    COtdrApp* app = App();
    ui.Enable(app && app->m_pGraphView &&
              app->m_pGraphView->HasShownPage(kGraphPages[ui.id() - cmd::kActivateGraphFirst]));
  });
  // Nine ids for table pages 0 to 8, the id's offset being the page number. The duplicates page
  // has no id in this range.
  OnCommandRange(cmd::kActivateTableFirst, cmd::kActivateTableFirst + 8, [this](uint32_t id) {
    ActivateTableView(static_cast<int>(id - cmd::kActivateTableFirst));
  });
  OnUpdateRange(cmd::kActivateTableFirst, cmd::kActivateTableFirst + 8, [](CmdUI& ui) {
    COtdrApp* app = App();
    ui.Enable(app && app->m_pTabView &&
              app->m_pTabView->HasShownPage(static_cast<int>(ui.id() - cmd::kActivateTableFirst)));
  });
  OnCommandRange(cmd::kActivateMiscAFirst, cmd::kActivateMiscAFirst + 4, [this](uint32_t id) {
    ActivateMiscView(true, static_cast<int>(id - cmd::kActivateMiscAFirst));
  });
  OnUpdateRange(cmd::kActivateMiscAFirst, cmd::kActivateMiscAFirst + 4, [](CmdUI& ui) {
    COtdrApp* app = App();
    ui.Enable(app && app->m_pMiscViewA &&
              app->m_pMiscViewA->HasShownPage(static_cast<int>(ui.id() - cmd::kActivateMiscAFirst)));
  });
  OnCommandRange(cmd::kActivateMiscBFirst, cmd::kActivateMiscBFirst + 4, [this](uint32_t id) {
    ActivateMiscView(false, static_cast<int>(id - cmd::kActivateMiscBFirst));
  });
  OnUpdateRange(cmd::kActivateMiscBFirst, cmd::kActivateMiscBFirst + 4, [](CmdUI& ui) {
    COtdrApp* app = App();
    ui.Enable(app && app->m_pMiscViewB &&
              app->m_pMiscViewB->HasShownPage(static_cast<int>(ui.id() - cmd::kActivateMiscBFirst)));
  });
}

} // namespace kalviro
