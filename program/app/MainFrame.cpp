/*
 * Runs the main window from its construction to its close and takes in files from outside. The
 * constructor registers the commands, then Create builds the bars and menus and restores the saved
 * bar layout, which closeEvent writes back. Dropped files are sorted first, and the whole drop is
 * accepted or refused before any file is opened, while a path handed over by another process is
 * only queued. Both routes put the opening off, so the sender does not wait for dialogs. Project,
 * font and macro bending commands change the application's state and then update the views through
 * the document.
 */
#include "app/MainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <cstring>

#include "app/FrameCommands.h"
#include "model/EventsNotLoaded.h"
#include "model/KLFile.h"
#include "processing/ProcessingCommands.h"
#include "model/Project.h"
#include "projects/dialogs/ProjectDialogCommands.h"
#include "report/ReportCommands.h"
#include "views/TabbedView.h"
#include "views/ViewCommands.h"
#include "views/GraphView.h"
#include "views/TabView.h"
#include "views/ViewsShared.h"
#include "batch/BatchCommands.h"
#include "base/PathUtil.h"
#include "base/Profile.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "app/Associations.h"
#include "widgets/AppIcon.h"
#include "instrument/ui/InstrumentCommands.h"
#include "instrument/remote/RemoteCommands.h"
#include "instrument/transfer/TransferCommands.h"
#include "app/ChildFrame.h"
#include "base/CommandIds.h"
#include "app/OtdrApp.h"
#include "app/OtdrDoc.h"
#include "views/TraceDisplaySettings.h"
#include "widgets/FontDlg.h"
#include "viewbase/ViewHints.h"
#include "services/ProjectViewOps.h"
#include "viewbase/ViewBase.h"

namespace kalviro {
namespace {

constexpr const char* kBarSection = "Toolbars\\ToolbarState";

// A message box with a string-table text in which "%s" stands for the list.
int MessageWithList(int id, const std::string& list, unsigned type, int helpId) {
  MessageBoxRequest r;
  r.stringId = id;
  r.text = LoadStr(id);
  const size_t at = r.text.find("%s");
  if (at != std::string::npos) r.text.replace(at, 2, list);
  r.type = type;
  r.helpId = helpId;
  return GetPrompts().MessageBox(r);
}

} // namespace

// Sorts a drop by extension, without regard to case, and opens nothing. For a.sor, b.txt and
// c.doc, paths keeps a.sor, traces is true, projects is 0, and unrecognised lists c.doc before
// b.txt because of the backward walk. Accepted paths keep the order in which they were dropped.
DroppedFiles ClassifyDroppedFiles(const std::vector<std::string>& names) {
  DroppedFiles out;
  std::vector<std::string> list;
  for (const std::string& name : names) {
    // Folders, and names whose attributes cannot be read, are left out.
    QFileInfo info(QString::fromStdString(name));
    if (!info.exists() || info.isDir()) continue;
    list.push_back(name);
  }
  // From the last to the first, as the drop list is walked.
  for (size_t i = list.size(); i-- > 0;) {
    const std::string& path = list[i];
    if (path.empty()) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      continue;
    }
    const size_t dot = path.rfind('.');
    // A name without a dot is compared whole, so a file called just "sor" counts as a trace.
    const std::string ext = dot == std::string::npos ? path : path.substr(dot + 1);
    if (StrICmp(ext, "prv") == 0) {
      ++out.projects;
    } else if (StrICmp(ext, "sor") == 0 || StrICmp(ext, "trc") == 0) {
      out.traces = true;
    } else {
      out.unrecognised += "\t" + path + "\n";
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }
  out.paths = std::move(list);
  return out;
}

// Commands are registered here, ahead of the menus and bars that Create builds for them.
CMainFrame::CMainFrame(COtdrApp* app) : MainWindow(app), app_(app) {
  setObjectName(kMainWindowClass);
  setWindowIcon(AppIcon());
  RegisterCommands();
}

CMainFrame::~CMainFrame() = default;

// Bars must exist before CheckBarState, since the layout is applied to bars found by their names.
// The result depends on the tool bar and the process bar; a filter bar that could not be made, or
// a layout that was not restored, does not make it fail.
bool CMainFrame::Create() {
  QStatusBar* status = statusBar();
  status->setObjectName(QString::number(cmd::kViewStatusBar));
  status->showMessage(QStringLiteral("Pronto"));
  BuildToolBars();
  if (CreateFilterToolBar(*this)) {
    // The filter bar's own controls show their prompts and tips as the commands do.
    for (QWidget* control : FilterBar()->findChildren<QWidget*>()) {
      bool numbered = false;
      // A control's object name is its command number in text. Names that are not numbers belong
      // to controls without a prompt and are skipped.
      const uint32_t id = control->objectName().toUInt(&numbered);
      if (!numbered) continue;
      const QString prompt = MessageString(id);
      control->setStatusTip(prompt);
      control->setToolTip(prompt);
    }
  }
  BuildMenus();
  SetFrameTitle(QString::fromStdString(LoadStr(IDS_APP_CAPTION)));
  CheckBarState();
  return toolBar_ && processBar_;
}

// The layout is stored together with the ids of the bars it was taken from, so that CheckBarState
// can compare them with the bars of the next run.
void CMainFrame::SaveBarState() {
  Profile& profile = Profile::App();
  const QByteArray state = saveState();
  profile.WriteBinary(kBarSection, "Layout", std::vector<uint8_t>(state.begin(), state.end()));
  std::string ids;
  for (QToolBar* bar : {toolBar_, processBar_, filterBar_})
    if (bar) ids += (ids.empty() ? "" : ",") + bar->objectName().toStdString();
  profile.WriteString(kBarSection, "Bars", ids);
}

// False means that the bars keep the places Create gave them: nothing was saved, a named bar is
// missing, or Qt refused the layout.
bool CMainFrame::CheckBarState() {
  Profile& profile = Profile::App();
  const std::string ids = profile.GetString(kBarSection, "Bars", "");
  const auto layout = profile.GetBinary(kBarSection, "Layout");
  if (ids.empty() || !layout) return false;
  // Applied only when every bar it names exists here, never partly.
  std::list<std::string> pieces;
  StrSplit(ids, pieces, ',', true);
  for (const std::string& piece : pieces) {
    // Ids are cut to 16 bits before the lookup. A piece that gives 0 names no bar and does not
    // stop the restore.
    const uint32_t id = static_cast<uint32_t>(AToI(piece)) & 0xFFFF;
    if (id != 0 && !ControlBar(id)) return false;
  }
  return restoreState(QByteArray(reinterpret_cast<const char*>(layout->data()),
                                 static_cast<qsizetype>(layout->size())));
}

QString CMainFrame::AdjustCaption(const QString& caption) const { return FixCaption(caption); }

// A timer message answers 0 when the instrument code handled it and 1 otherwise. A copy-data
// message works the other way round: nonzero means that the path was accepted.
intptr_t CMainFrame::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == otdr::ui::WM_TIMER) return OnInstrumentTimer(*this, static_cast<uint32_t>(wParam)) ? 0 : 1;
  if (msg == otdr::ui::WM_COPYDATA)
    return lParam ? OnCopyData(*reinterpret_cast<const otdr::ui::CopyData*>(lParam)) : 0;
  return 0;
}

bool CMainFrame::OnCopyData(const otdr::ui::CopyData& data) {
  if (!data.lpData || data.cbData == 0) return false;
  // A path ends at its terminator, never past the data.
  const char* text = static_cast<const char*>(data.lpData);
  // The search for the terminator stops at cbData, so finding none gives exactly cbData and the
  // message is refused. Six bytes holding "a.sor" and its zero give length 5 and pass; the same
  // five characters without the zero give 5 of 5 and do not.
  const size_t length = strnlen(text, data.cbData);
  if (length == data.cbData) return false;
  // A relative path is resolved against this process's current folder, not the sender's, so a
  // sender should pass a full path.
  const QString path = QFileInfo(QString::fromLocal8Bit(text, static_cast<qsizetype>(length))).absoluteFilePath();
  if (length == 0 || !QFileInfo::exists(path)) return false;
  // Opening asks questions in dialogs of their own: never while the hand-over waits.
  app_->QueueOpen(path.toStdString());
  return true;
}

// The closing flag is raised before the questions and taken back when the user refuses, so a
// cancelled close leaves the window in normal use. After consent the instrument is disconnected
// and the bar layout saved before the document closes.
void CMainFrame::closeEvent(QCloseEvent* event) {
  closing_ = true;
  // Modified traces and projects are not discarded without asking.
  if (!app_->QueryCloseModified()) {
    closing_ = false;
    event->ignore();
    return;
  }
  DisconnectOnClose(*this);
  SaveBarState();
  if (app_->m_pDoc) app_->Document()->OnCloseDocument();
  event->accept();
  // Run from the event loop, so the callback starts only after this handler has returned and may
  // end the program or drop the window.
  if (app_->onMainWindowClosed) QTimer::singleShot(0, qApp, app_->onMainWindowClosed);
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
  std::vector<std::string> names;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) names.push_back(url.toLocalFile().toStdString());
  event->acceptProposedAction();
  // Opened after the drop has ended, so the source is not kept waiting by message boxes.
  QTimer::singleShot(0, this, [this, names] { OnDropFiles(names); });
}

// The checks run from outright refusal to question: projects mixed with traces, more than one
// project, then unknown types. What passes holds either one project or any number of traces, never
// both. Two .sor files and a .txt lead to a question, and a .txt alone to a message and nothing
// more.
void CMainFrame::OnDropFiles(const std::vector<std::string>& names) {
  DroppedFiles drop = ClassifyDroppedFiles(names);
  if (drop.projects > 0 && drop.traces) {
    MessageBoxId(89, MB_OK | MB_ICONEXCLAMATION, 200107);
    return;
  }
  if (drop.projects > 1) {
    MessageBoxId(90, MB_OK | MB_ICONEXCLAMATION, 200108);
    return;
  }
  if (!drop.unrecognised.empty()) {
    if (drop.paths.empty()) {
      MessageWithList(92, drop.unrecognised, MB_OK | MB_ICONEXCLAMATION, 200110);
      return;
    }
    if (MessageWithList(91, drop.unrecognised, MB_YESNO | MB_ICONQUESTION, 200109) != IDYES) return;
  }
  const EventsNotLoadedNotice gather;  // one message for all dropped files
  ProjectViewOps* pv = app_->ProjectView();
  const auto& shown = AppContext::Get().moduleShown;
  // New traces go in under the first of the four module kinds that is shown, or under kModulePm
  // when none is.
  int16_t kind = kModulePm;
  for (int16_t k = 0; k < 4; ++k)
    if (shown[static_cast<size_t>(k)]) {
      kind = k;
      break;
    }
  CTraceDisplaySettings kept;
  // The zoom has to be read before any trace is added, since adding one may change the plot it is
  // read from.
  if (app_->m_bKeepZoom) kept.ReadFromPlot();
  CKLFile* last = nullptr;
  bool traceAdded = false;
  const ChecksumQuestionScope oneQuestion;  // one drop is one open
  for (const std::string& path : drop.paths) {
    const size_t dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? path : path.substr(dot + 1);
    if (StrICmp(ext, "prv") == 0) {
      // A project that is already open is made active again instead of being read a second time.
      // Only one created here, marked by made, may be deleted further down.
      CProject* project = app_->FindOpenProject(path);
      bool made = false;
      if (!project) {
        project = new CProject;
        // A project file that cannot be read is not opened as an empty project.
        if (!project->Open(path, nullptr)) {
          delete project;
          if (IsUnrecognisedProjectFile(path)) ReportDamagedProject(path);
          continue;
        }
        made = true;
        if (pv) pv->InsertProject(project);
      }
      if (!app_->SetActiveProject(project) && made) {
        // The view's item goes before the project it stands for, so the view is not left with an
        // item for a deleted object.
        if (pv) pv->DeleteProjectItem(project);
        delete project;
      }
    } else if (pv) {
      last = pv->AddFileToProject(path, app_->GetActiveProject(), kind, "A", 1, true, false);
      traceAdded = true;
    }
  }
  // Only the last trace is selected, once all are added, so a drop of many files does not move the
  // selection for each.
  if (traceAdded && last && pv) pv->SelectFileItem(last);
  // Only a dropped trace changes what is shown; dropped projects leave the trace's record alone.
  if (traceAdded)
    ReestablishTraceDisplay(AppContext::Get().currentTrace, app_->m_bZoomFromFile,
                            app_->m_bKeepZoom ? &kept : nullptr);
  if (app_->m_pDoc) app_->m_pDoc->UpdateAllViews(nullptr, HINT_ALL, 0);
}

// Qt calls this when the user opens the context menu over the bars. The actions are the registered
// ones, so a toggle here runs the same handler as in the main menu, and their check marks are
// refreshed before the menu is handed over.
QMenu* CMainFrame::createPopupMenu() {
  // The bar toggles of the docking area.
  auto* menu = new QMenu(this);
  for (uint32_t id : {cmd::kViewToolBar, cmd::kViewProcessBar, cmd::kViewFilterBar})
    if (QAction* a = Actions().Find(id)) menu->addAction(a);
  Actions().UpdateActions(menu->actions());
  return menu;
}

void CMainFrame::RegisterCommands() {
  using otdr::ui::CmdUI;
  RegisterInstrumentCommands(*this);
  RegisterRemoteCommands(*this);
  RegisterTransferCommands(*this);
  RegisterProcessingFrameCommands(*this);
  RegisterProjectDialogCommands(*this, app_);
  RegisterViewCommands(*this);
  RegisterReportCommands(*this, *app_);
  RegisterFrameCommands(*this, *app_);
  RegisterBatchCommands(*this);
  // Each handler copies id, because the loop variable is gone when the command runs. The bar is
  // also looked up at that time, so a bar that does not exist just disables its item.
  for (uint32_t id : {cmd::kViewToolBar, cmd::kViewProcessBar, cmd::kViewFilterBar, cmd::kViewStatusBar}) {
    OnCommand(id, [this, id] {
      QWidget* bar = id == cmd::kViewStatusBar ? static_cast<QWidget*>(statusBar()) : ControlBar(id);
      if (bar) ShowControlBar(id, !bar->isVisible());
    });
    OnUpdate(id, [this, id](CmdUI& ui) {
      QWidget* bar = id == cmd::kViewStatusBar ? static_cast<QWidget*>(statusBar()) : ControlBar(id);
      ui.Enable(bar != nullptr);
      ui.SetCheck(bar && bar->isVisible() ? 1 : 0);
    });
  }

  OnCommand(cmd::kFont, [this] {
    // The dialog opens at the font the views show: the display font once one was chosen, else
    // the graph or table view's own (the start value of the display font is no screen size).
    LogFont start = app_->m_lfApp;
    // The first drawable font wins: the chosen display font, then the graph view's, then the table
    // view's. The application font stands in when none of them can be drawn.
    for (CTabbedView* view : {static_cast<CTabbedView*>(GraphView()), static_cast<CTabbedView*>(TableView())})
      if (!IsDrawable(start) && view) start = view->ViewLogFont();
    if (!IsDrawable(start)) start = ToLogFont(QApplication::font());
    const std::optional<LogFont> chosen = ChooseFont(start, kScreenFonts, DefaultViewFont(), this);
    if (!chosen) return;
    app_->m_lfApp = *chosen;
    if (app_->m_pDoc) app_->m_pDoc->UpdateAllViews(nullptr, HINT_FONT, 0);
  });
  OnCommand(cmd::kFileAssociations, [this] {
    CFileAssocDlg dlg(false, this);
    // The dialog asks the opposite of the stored setting, so the value is negated both going in
    // and coming out. With checking on, the box starts clear; ticking it and pressing OK turns
    // checking off, while Cancel changes nothing.
    dlg.SetNeverCheck(!app_->m_bCheckRegistration);
    if (dlg.DoModal() == otdr::ui::IDOK) app_->m_bCheckRegistration = !dlg.NeverCheck();
  });

  OnCommand(cmd::kNewProject, [this] {
    auto* project = new CProject;
    project->SetDefaults();
    if (ProjectViewOps* pv = app_->ProjectView()) pv->InsertProject(project);
    // A new project that is refused as the active one has no other use and is freed at once.
    if (!app_->SetActiveProject(project)) delete project;
  });
  OnCommand(cmd::kOpenProject, [this] {
    FileDialogRequest req;
    req.defaultExt = "prv";
    req.filter = Format("Project Files (*.%s)|*.%s|All files (*.*)|*.*||", "prv", "prv");
    req.flags = OFN_READONLY_HIDDEN | OFN_OVERWRITEPROMPT;
    const auto chosen = GetPrompts().FileDialog(req);
    if (!chosen || chosen->path.empty()) return;
    app_->OpenProject(chosen->path);
    app_->UpdateAllViews(HINT_ALL);
  });
  OnCommand(cmd::kSaveProject, [this] {
    if (CProject* p = app_->GetActiveProject()) p->Save("");
  });
  OnCommand(cmd::kSaveProjectAs, [this] {
    if (CProject* p = app_->GetActiveProject()) p->SaveAs("");
  });
  OnCommand(cmd::kCloseProject, [this] {
    app_->CloseProject(app_->GetActiveProject());
    app_->UpdateAllViews(HINT_ALL);
  });

  OnCommand(cmd::kMacroBendRefresh, [this] {
    // The request is raised before the views are updated, so they find it set when they redraw.
    app_->m_bMacroBendingUpdate = true;
    app_->UpdateAllViews(HINT_ALL);
  });
  OnUpdate(cmd::kMacroBendRefresh, [this](CmdUI& ui) { ui.Enable(app_->m_bMacroBendingOutdated); });
  OnCommand(cmd::kMacroBendAlways, [this] {
    app_->m_bAlwaysUpdateMacroBending = !app_->m_bAlwaysUpdateMacroBending;
    // Switching the option on also asks for an update straight away, so outdated values do not
    // wait for the next change. Switching it off leaves the shown values alone.
    if (app_->m_bAlwaysUpdateMacroBending) {
      app_->m_bMacroBendingUpdate = true;
      app_->UpdateAllViews(HINT_ALL);
    }
  });
  OnUpdate(cmd::kMacroBendAlways, [this](CmdUI& ui) { ui.SetCheck(app_->m_bAlwaysUpdateMacroBending ? 1 : 0); });
}

} // namespace kalviro
