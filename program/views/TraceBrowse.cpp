/*
 * Steps through a sorted list of trace files in a modeless window, with one file at a time loaded
 * into a temporary project. Opening the window empties the views and makes that project active;
 * each step then offers to save the current trace, removes it and adds the file at the new index.
 * Closing makes the same offer, closes the project and ends browse mode. The steps find the
 * project through the application's active project and its label, so they do nothing while another
 * project is active. The base class handles the caption, the text and the owner's open flag.
 */
#include "views/TraceBrowse.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "views/ViewsShared.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "base/Prompts.h"
#include "base/StringTable.h"
#include "services/MainWindow.h"
#include "services/AppServices.h"
#include "services/ProjectViewOps.h"
#include "viewbase/ViewHints.h"

namespace kalviro {

// ---- modeless prompt base -------------------------------------------------------------------

CModelessPromptDlg::CModelessPromptDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  // CloseWindow deletes the object through deleteLater, so Qt must not delete it on close as well.
  setAttribute(Qt::WA_DeleteOnClose, false);
}

CModelessPromptDlg::~CModelessPromptDlg() = default;

bool CModelessPromptDlg::OnInitDialog() {
  if (!caption.empty()) setWindowTitle(QString::fromStdString(caption));
  if (textControlId != 0 && !text.empty() && textControl_) textControl_->setText(QString::fromStdString(text));
  helpId = 12291;
  return true;
}

void CModelessPromptDlg::CloseWindow() {
  // A second call while the deletion is pending returns here, so the flag is cleared and the
  // deletion queued once.
  if (closing_) return;
  closing_ = true;
  if (openFlag) *openFlag = 0;
  hide();
  // Deletion waits for the event loop, because the call may come from a button or close event of
  // this very window.
  deleteLater();
}

void CModelessPromptDlg::OnCancel() { CloseWindow(); }

void CModelessPromptDlg::closeEvent(QCloseEvent* event) {
  // The close box is Cancel.
  event->ignore();
  OnCancel();
}

// ---- browse window ----------------------------------------------------------------------------

namespace {

ProjectViewOps* ProjectViewWindow() {
  AppServices* app = App();
  return app ? app->ProjectView() : nullptr;
}

} // namespace

CTraceBrowseDlg::CTraceBrowseDlg() {
  setObjectName(QStringLiteral("4107"));
  setWindowFlag(Qt::Tool, true);
  auto* layout = new QVBoxLayout(this);
  textControl_ = new QLabel(this);
  // The object name matches the textControlId that StartTraceBrowser sets.
  textControl_->setObjectName(QStringLiteral("1089"));
  textControl_->setWordWrap(true);
  layout->addWidget(textControl_);
  auto* buttons = new QHBoxLayout;
  previous_ = new QPushButton(QStringLiteral("<< Anterior"), this);
  previous_->setObjectName(QStringLiteral("3"));
  next_ = new QPushButton(QStringLiteral("Próx.>>"), this);
  next_->setObjectName(QStringLiteral("1"));
  next_->setDefault(true);
  close_ = new QPushButton(QStringLiteral("Fechar"), this);
  close_->setObjectName(QStringLiteral("2"));
  buttons->addWidget(previous_);
  buttons->addWidget(next_);
  buttons->addWidget(close_);
  layout->addLayout(buttons);
  connect(previous_, &QPushButton::clicked, this, [this] { OnPrevious(); });
  // Next runs as the dialog's OK, which OnOK turns into a step forward instead of closing.
  connect(next_, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(close_, &QPushButton::clicked, this, [this] { OnCancel(); });
}

CTraceBrowseDlg::~CTraceBrowseDlg() {
  // The shared pointer is cleared only if it still names this window, so another registered one is
  // left alone.
  if (Views().browseDlg == this) Views().browseDlg = nullptr;
}

void CTraceBrowseDlg::AddPath(const std::string& path) {
  // FindKey gives a negative index when the path is not in the list, so 0 is already a match.
  if (path.empty() || paths_.FindKey(path, false, false, false) >= 0) return;
  paths_.AddSorted(new CPathEntry(path), false, false, false);
}

std::string CTraceBrowseDlg::PathAt(int32_t index) const {
  const auto* entry = static_cast<const CPathEntry*>(paths_.GetAt(index));
  return entry ? entry->path : std::string();
}

CProject* CTraceBrowseDlg::BrowseProject() {
  CProject* active = AppContext::Get().activeProject;
  // The label tells the temporary project from the user's own, so another active project yields
  // null.
  return active && active->label == LoadStr(IDS_BROWSE_PROJECT) ? active : nullptr;
}

bool CTraceBrowseDlg::OnInitDialog() {
  CModelessPromptDlg::OnInitDialog();
  AppServices* app = App();
  if (app) app->m_bBrowseMode = true;
  // Beside the main window's right edge, at its top.
  if (app && app->m_pMainWnd) {
    adjustSize();
    const QRect main = app->m_pMainWnd->frameGeometry();
    const int frame = style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth);
    // QRect::right() is left + width - 1, hence the + 1. With a main window from 0 to 999, a frame
    // of 4 and a dialog 200 wide, x is 999 - 4 - 200 + 1 = 796, which ends the dialog 4 pixels
    // inside the edge.
    move(main.right() - frame - frameGeometry().width() + 1, main.top());
  }
  next_->setText(QString::fromStdString(LoadStr(16)));
  previous_->setText(QString::fromStdString(LoadStr(19)));
  ProjectViewOps* pv = ProjectViewWindow();
  if (pv && app) {
    pv->RemoveAllFromViews(true, true);
    auto* project = new CProject;
    project->SetBrowserDefaults();
    pv->InsertProject(project);
    if (!app->SetActiveProject(project)) {
      // If activation fails, the project's item is taken out of the project view before the object
      // behind it is deleted.
      pv->DeleteProjectItem(project);
      delete project;
    }
  }
  ShowCurrentPath();
  // With a single path both buttons are disabled, as index 0 is both first and last.
  next_->setEnabled(index_ < paths_.GetCount() - 1);
  previous_->setEnabled(index_ != 0);
  return true;
}

void CTraceBrowseDlg::ShowCurrentPath() {
  CProject* project = BrowseProject();
  ProjectViewOps* pv = ProjectViewWindow();
  if (!project || !pv || index_ < 0 || index_ >= paths_.GetCount()) return;
  pv->AddFileToProject(PathAt(index_), project, kModuleOtdr, project->locationAName, 1, true, true);
}

bool CTraceBrowseDlg::OfferSave(CKLFile* file) {
  if (!file->IsModified()) return true;
  const int answer = AskBox(302, LoadStr(302) + file->path, MB_YESNOCANCEL | MB_ICONQUESTION, 0);
  if (answer == IDCANCEL) return false;
  // A failed save counts as a cancel, so the caller keeps the trace loaded and the changes are not
  // lost.
  if (answer == IDYES) return file->Save("");
  return true;
}

void CTraceBrowseDlg::Step(int step) {
  CProject* project = BrowseProject();
  AppServices* app = App();
  CKLFile* file = app ? app->GetCurrentTrace() : nullptr;
  // The step needs a current trace that belongs to the temporary project, so a trace of another
  // project is never removed here.
  if (!project || !file || file->owner != project) return;
  // The save question comes before anything changes: a cancel leaves file, index and buttons as
  // they were.
  if (!OfferSave(file)) return;
  if (ProjectViewOps* pv = ProjectViewWindow()) pv->RemoveFileFromProject(file);
  index_ += step;
  if (index_ >= paths_.GetCount() || index_ < 0) {
    index_ = std::clamp(index_, -1, paths_.GetCount());
    return;
  }
  next_->setEnabled(index_ != paths_.GetCount() - 1);
  previous_->setEnabled(index_ != 0);
  ShowCurrentPath();
}

void CTraceBrowseDlg::OnCancel() {
  AppServices* app = App();
  CProject* project = BrowseProject();
  if (project && app) {
    CKLFile* file = app->GetCurrentTrace();
    if (file && file->owner == project) {
      // Returning here keeps the window, the project and browse mode in place.
      if (!OfferSave(file)) return;
      if (ProjectViewOps* pv = ProjectViewWindow()) pv->RemoveFileFromProject(file);
    }
    // The temporary project is never saved.
    project->SetModified(false);
    app->CloseProject(project);
  }
  UpdateAll(HINT_ALL);
  if (app) app->m_bBrowseMode = false;
  CloseWindow();
}

void StartTraceBrowser() {
  AppServices* app = App();
  if (!app || app->m_bTraceBrowserOpen) return;
  FileDialogRequest req;
  req.filter = LoadStr(IDS_FILTER_BELLCORE);
  req.defaultExt = LoadStr(IDS_SOR_EXT);
  req.flags = OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_READONLY_HIDDEN;
  const auto chosen = GetPrompts().FileDialog(req);
  // Cancelling the file dialog ends the command before a window is made or the flag is set.
  if (!chosen) return;
  CTraceBrowseDlg* dlg = Views().browseDlg;
  if (!dlg) {
    dlg = new CTraceBrowseDlg;
    Views().browseDlg = dlg;
  }
  // A selection may arrive as a single path or as a list; the list is used when it has entries.
  if (chosen->paths.empty())
    dlg->AddPath(chosen->path);
  else
    for (const std::string& path : chosen->paths) dlg->AddPath(path);
  // OnInitDialog copies these fields into the window, so they are set before Create.
  dlg->caption = LoadStr(265);
  dlg->text = LoadStr(266);
  dlg->textControlId = 1089;
  dlg->openFlag = &app->m_bTraceBrowserOpen;
  app->m_bTraceBrowserOpen = 1;
  dlg->Create();
}

} // namespace kalviro
