/*
 * Copies files and folders between a local folder tree and the instrument's file tree, and creates
 * and deletes on either side. A copy button checks the selections, sets the target and the
 * counters and starts one worker thread, while the window thread shows the progress window in a
 * nested event loop. The worker reaches the trees, the questions and the progress text through
 * OnUi, which runs them on the window thread, and posts the completion as its last request. The
 * global transfer counter ties both sides together: it counts files, carries the cancel and, once
 * below 0, ends the loop.
 */
#include "instrument/transfer/DeviceFileCopyDlg.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "instrument/OtdrConnection.h"
#include "instrument/transfer/TransferNames.h"
#include "instrument/ui/DialogItems.h"
#include "ondrix.h"
#include "otdr/ui/busy.h"
#include "base/Cp1252.h"
#include "base/Prompts.h"
#include "base/StringTable.h"
#include "base/PathUtil.h"
#include "widgets/ProgressWindow.h"

namespace kalviro {
namespace fs = std::filesystem;

// -1 means no copy is running. A copy starts at 0 and adds one for each file, copied or skipped;
// the total plus one marks a cancelled copy.
std::atomic<int32_t> g_nTransferCounter{-1};

namespace {

enum : int {
  IDS_COPY_ERROR = 533,
  IDS_DELETE_THEM = 557,
  IDS_PROGRESS_TITLE = 32831,
};

constexpr int kProgressWaitMs = 5000;
const char* const kReplaceQuestion = "O arquivo a seguir deve ser substituído?\n";
const char* const kOverwriteQuestion = "Gravar por cima do arquivo?\n";
const char* const kTransferFailed = "Falha na transferência.\n";
const char* const kWrongCrc = "O CRC do arquivo está errado!\nTentar carregar assim mesmo?\n";

// The part after the last slash: for "C:/data/a.sor" the cut is 7 and the result "a.sor". A path
// without a slash comes back whole.
std::string FileNameOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool ReadCatalogue(std::string& text) {
  // One byte more than the instrument is offered, and zeroed, so the text is terminated even when
  // the catalogue fills its whole length.
  std::vector<char> buffer(kCatalogueBytes + 1, 0);
  uint32_t length = kCatalogueBytes;
  if (g_otdrConnection.GetDirectoryList(buffer.data(), &length) != 0) return false;
  text.assign(buffer.data(), strnlen(buffer.data(), std::min<uint32_t>(length, kCatalogueBytes)));
  return true;
}

// Removes the given characters at both ends and keeps them inside: " a b\n" without blanks and
// line feeds has first 1 and last 3, which gives the three characters "a b".
std::string Trimmed(const std::string& s, const char* chars) {
  const size_t first = s.find_first_not_of(chars);
  // Text made up of nothing else has no first character to keep; substr would throw for that
  // position.
  if (first == std::string::npos) return std::string();
  return s.substr(first, s.find_last_not_of(chars) - first + 1);
}

}  // namespace

CDeviceFileCopyDlg::CDeviceFileCopyDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  setWindowTitle(QString::fromUtf8("Copiar arquivos para e do dispositivo"));
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(QStringLiteral("Local"), this), 0, 0);
  grid->addWidget(new QLabel(QStringLiteral("Remoto"), this), 0, 2);
  m_localTree = WithId(new CFolderTreeCtrl(this), kLocalTree);
  m_remoteTree = WithId(new COtdrFileTreeCtrl(this), kRemoteTree);
  for (CLazyTreeCtrl* t : {static_cast<CLazyTreeCtrl*>(m_localTree), static_cast<CLazyTreeCtrl*>(m_remoteTree)})
    t->setMinimumSize(260, 320);
  grid->addWidget(m_localTree, 1, 0);
  grid->addWidget(m_remoteTree, 1, 2);
  localPathEdit_ = WithId(new QLineEdit(this), kLocalPath);
  remotePathEdit_ = WithId(new QLineEdit(this), kRemotePath);
  for (QLineEdit* e : {localPathEdit_, remotePathEdit_}) e->setReadOnly(true);
  grid->addWidget(localPathEdit_, 2, 0);
  grid->addWidget(remotePathEdit_, 2, 2);
  auto button = [this](int id, const char* text) { return WithId(new QPushButton(Qs(text), this), id); };
  auto* middle = new QVBoxLayout;
  QPushButton* toInstrument = button(kToInstrument, ">>");
  QPushButton* toLocal = button(kToLocal, "<<");
  middle->addStretch();
  middle->addWidget(toInstrument);
  middle->addWidget(toLocal);
  middle->addStretch();
  grid->addLayout(middle, 1, 1);
  auto* buttons = new QHBoxLayout;
  QPushButton* newFolder = button(kNewFolder, "Nova &pasta...");
  QPushButton* del = button(kDelete, "&Excluir");
  QPushButton* close = button(kClose, "&Fechar");
  QPushButton* help = button(kHelp, "Ajuda");
  for (QPushButton* b : {newFolder, del, close, help}) {
    // Otherwise Enter could press one of these buttons, among them delete and close.
    b->setAutoDefault(false);
    buttons->addWidget(b);
  }
  buttons->insertStretch(2);
  grid->addLayout(buttons, 3, 0, 1, 3);
  copyTimer_ = new QTimer(this);
  copyTimer_->setInterval(100);
  connect(copyTimer_, &QTimer::timeout, this, [this] { OnCopyTimer(); });
  connect(toInstrument, &QPushButton::clicked, this, [this] { OnCopyToInstrument(); });
  connect(toLocal, &QPushButton::clicked, this, [this] { OnCopyToLocal(); });
  connect(newFolder, &QPushButton::clicked, this, [this] { OnNewFolder(); });
  connect(del, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(close, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(m_localTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    m_strLocalPath = m_localTree->GetItemPath(static_cast<TreeNode*>(item));
    UpdatePaths();
  });
  connect(m_remoteTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    // The remote tree holds the instrument's Windows-1252 names, while the path members and edit
    // fields work with UTF-8.
    m_strRemotePath = Cp1252ToUtf8(m_remoteTree->GetItemPath(static_cast<TreeNode*>(item)));
    UpdatePaths();
  });
}

CDeviceFileCopyDlg::~CDeviceFileCopyDlg() {
  // A worker still running is asked to stop and waited for; its requests to this thread are
  // served meanwhile.
  if (worker_.joinable()) {
    m_bRunning = 0;
    // With both flags at 0 and the counter above the total, the upload walk enters no further
    // folder and files still to come are skipped, so the wait below stays short.
    m_bWalkFolders = 0;
    g_nTransferCounter = m_nTotal + 1;
    while (!workerDone_) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    worker_.join();
  }
  g_nTransferCounter = -1;
  // The trees go first: their last selection changes must not reach this dialog's members.
  delete m_localTree;
  delete m_remoteTree;
}

void CDeviceFileCopyDlg::UpdatePaths() {
  localPathEdit_->setText(QString::fromStdString(m_strLocalPath));
  remotePathEdit_->setText(QString::fromStdString(m_strRemotePath));
}

// Runs f on the window thread and returns when it is done, so f may capture the caller's locals by
// reference. The window thread must keep handling events while a worker runs: if it just waited
// for the worker, each would wait for the other.
void CDeviceFileCopyDlg::OnUi(const std::function<void()>& f) {
  // A blocking queued call to the thread's own object would never return, so the window thread
  // calls f directly.
  if (QThread::currentThread() == thread()) {
    f();
    return;
  }
  QMetaObject::invokeMethod(this, f, Qt::BlockingQueuedConnection);
}

int CDeviceFileCopyDlg::Ask(const std::string& text, unsigned type, int helpId) {
  int answer = 0;
  OnUi([&] { answer = AskUser(text, type, helpId); });  // the worker thread asks through the UI thread
  return answer;
}

bool CDeviceFileCopyDlg::OnInitDialog() {
  otdr::ui::WaitCursor wait;
  m_localTree->Init(std::string(), true);
  const std::string here = LocalCurrentFolder();
  // A current folder that is not found in the tree leaves no selection, and the path field stays
  // empty unless the tree selects something itself.
  if (TreeNode* item = m_localTree->FindPathItem(here)) {
    m_localTree->m_hCurrent = item;
    m_localTree->ClearSelection();
    m_localTree->SelectItem(item);
    m_localTree->SetItemSelected(item, true);
    m_strLocalPath = m_localTree->GetItemPath(item);
  }
  m_localTree->ExpandToPath(here);
  m_localTree->SetRedraw(true);
  m_remoteTree->Init();
  m_remoteTree->FindCurrentLocationItem();
  m_remoteTree->SetRedraw(true);
  UpdatePaths();
  return true;
}

void CDeviceFileCopyDlg::OnCancel() {
  if (m_bBusy) return;  // the close button is disabled while a copy runs
  EndDialog(otdr::ui::IDCANCEL);
}

// ---- The copy buttons ------------------------------------------------------------------------------

void CDeviceFileCopyDlg::OnCopyToInstrument() {
  if (m_bBusy) return;
  m_bWalkFolders = 1;
  m_nTotal = 0;
  m_bRunning = 1;
  COtdrFileTreeCtrl& remote = *m_remoteTree;
  // An empty selection list is filled from the control, so a plain highlighted item counts as
  // well.
  if (remote.m_selection.empty()) remote.GetSelectedItems(remote.m_selection);
  TreeNode* current = remote.m_hCurrent;
  // An upload needs exactly one selected item on the remote side, and the current item must be a
  // folder; anything else could not name one target.
  if (!current || !remote.IsFolderItem(current) || remote.m_selection.size() != 1) {
    m_bRunning = 0;
    Ask(LoadStr(IDS_COPY_ERROR), MB_OK);
    return;
  }
  m_hTarget = remote.FolderOf(current);
  if (m_localTree->m_selection.empty()) m_localTree->GetSelectedItems(m_localTree->m_selection);
  // Set before the worker exists, because the loop in OnTransferStart runs only while the counter
  // is 0 or more.
  g_nTransferCounter = 0;
  m_nTotal = static_cast<int16_t>(m_localTree->CountSelectedFiles());
  StartWorker(true);
}

void CDeviceFileCopyDlg::OnCopyToLocal() {
  if (m_bBusy) return;
  m_bWalkFolders = 0;
  m_bRunning = 1;
  CFolderTreeCtrl& local = *m_localTree;
  COtdrFileTreeCtrl& remote = *m_remoteTree;
  if (local.m_selection.empty()) local.GetSelectedItems(local.m_selection);
  auto refuse = [&] {
    m_bRunning = 0;
    Ask(LoadStr(IDS_COPY_ERROR), MB_OK);
    local.SetRedraw(true);
  };
  // The target must be a single local item, and the remote root, the item without a parent, cannot
  // be downloaded.
  if (!local.m_hCurrent || !remote.m_hCurrent || !remote.m_hCurrent->Parent() || local.m_selection.size() > 1) {
    refuse();
    return;
  }
  if (remote.m_selection.empty()) remote.GetSelectedItems(remote.m_selection);
  TreeNode* target = remote.m_selection.empty() ? nullptr : local.FolderOf(local.m_hCurrent);
  if (!target) {
    refuse();
    return;
  }
  m_hTarget = target;
  const std::string path = local.GetItemPath(target);
  // The target folder has to be reachable before anything starts; this also makes it the current
  // folder, against which downloaded names are resolved.
  if (path.empty() || !SetLocalCurrentFolder(path)) {
    m_bRunning = 0;
    local.SetRedraw(true);
    return;
  }
  g_nTransferCounter = 0;
  m_nTotal = static_cast<int16_t>(remote.CountSelectedFiles());
  // Nothing to fetch, so neither the worker nor the progress window is started.
  if (m_nTotal == 0) {
    m_bRunning = 0;
    return;
  }
  m_bWalkFolders = 1;
  StartWorker(false);
}

void CDeviceFileCopyDlg::StartWorker(bool upload) {
  m_bBusy = true;
  // Cleared before the thread starts; afterwards it could wipe out the mark of a worker that is
  // already through.
  workerDone_ = false;
  // Assigning to a std::thread that is still joinable would terminate the program.
  if (worker_.joinable()) worker_.join();
  const int32_t count = m_nTotal;
  // Queued, so the nested loop of OnTransferStart begins after the button's handler has returned.
  // The count is copied because the call runs later.
  QMetaObject::invokeMethod(this, [this, count] { OnTransferStart(count); }, Qt::QueuedConnection);
  worker_ = std::thread([this, upload] {
    const bool ready = WaitForProgress();
    (void)ready;  // without the progress window every file is skipped and the copy ends
    if (upload) UploadSelection();
    else DownloadSelection();
    // Last statement of the thread: the destructor handles events until it sees this and then
    // joins.
    workerDone_ = true;
  });
}

// The worker waits here until the window thread has created the progress window, looking every 100
// ms and giving up after about 5 seconds.
bool CDeviceFileCopyDlg::WaitForProgress() {
  const auto start = std::chrono::steady_clock::now();
  while (!m_pProgress.load()) {
    if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kProgressWaitMs)) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return true;
}

// ---- Progress, cancel and completion --------------------------------------------------------------

void CDeviceFileCopyDlg::OnEnableButtons(bool enable) {
  for (int id : {kToInstrument, kToLocal, kNewFolder, kDelete, kClose})
    if (auto* b = DlgItem<QPushButton>(this, id)) b->setEnabled(enable);
  // The worker is the connection's and the local folder's only user while it runs.
  m_localTree->setEnabled(enable);
  m_remoteTree->setEnabled(enable);
}

void CDeviceFileCopyDlg::OnTransferStart(int32_t count) {
  OnEnableButtons(false);
  auto* progress = new CProgressDlg(LoadStr(IDS_PROGRESS_TITLE), this, false, true);
  progress->SetRange(0, count);
  m_counterSamples.clear();
  // This releases the worker from WaitForProgress, so the range has to be set before it.
  m_pProgress = progress;
  copyTimer_->start();
  // Events are handled until the completion sets the counter below 0; the loop sleeps while
  // nothing happens (the timer ticks every 100 ms).
  while (g_nTransferCounter.load() >= 0) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  // Cleared before the window is deleted, so that a later load finds null and not a dead window.
  m_pProgress = nullptr;
  delete progress;
}

void CDeviceFileCopyDlg::OnCopyTimer() {
  CProgressDlg* progress = m_pProgress.load();
  // A tick without a progress window has nothing to show and no cancel button to ask.
  if (!progress) return;
  while (m_counterSamples.size() >= 2) m_counterSamples.pop_front();
  const int32_t counter = g_nTransferCounter.load();
  // Together with the trimming above, the list holds the count of the previous tick and of this
  // one. A change from 3 to 4 moves the bar one step; 4 and 4 leave it alone.
  m_counterSamples.push_back(counter);
  if (m_counterSamples.front() < counter) progress->StepIt(std::string());
  // The running flag makes the cancel act once, although IsCanceled may stay true on later ticks.
  if (progress->IsCanceled() && m_bRunning) {
    otdr::ui::WaitCursor wait;
    const int16_t rest = static_cast<int16_t>(m_nTotal - counter);
    // The bar is moved over all files that remain: with 10 files and a counter of 4 it advances by
    // 6.
    if (rest > 0) progress->otdr::ui::ProgressDlg::StepIt(static_cast<uint32_t>(rest));
    // Above the total, which ends the loops over the selection: with 10 files the counter becomes
    // 11. The worker tests this between files.
    g_nTransferCounter = m_nTotal + 1;
    m_bRunning = 0;
    m_bWalkFolders = 0;
  }
}

void CDeviceFileCopyDlg::SetProgressText(const std::string& text) {
  OnUi([this, &text] {
    // Loaded on the window thread, which is also the one that deletes the window, so it cannot
    // vanish between the test and the call.
    if (CProgressDlg* p = m_pProgress.load()) p->SetText(QString::fromStdString(text));
  });
}

// Ends a copy on the window thread, called by both completions after they have refreshed their
// tree. The nested loop in OnTransferStart then sees the counter below 0 and removes the progress
// window.
void CDeviceFileCopyDlg::Finish() {
  m_bWalkFolders = 0;
  copyTimer_->stop();
  // The join comes before the counter is reset: a worker still counting could lift -1 to 0 and
  // keep the progress loop alive. It cannot block for long, since the worker posts the completion
  // after its last blocking request.
  if (worker_.joinable()) worker_.join();
  g_nTransferCounter = -1;
  m_bBusy = false;
  OnEnableButtons(true);
}

void CDeviceFileCopyDlg::OnUploadDone(TreeNode* item) {
  {
    // The inner block ends the wait cursor before the buttons are enabled again.
    otdr::ui::WaitCursor wait;
    m_remoteTree->RefreshFolder(item);
    m_remoteTree->SetRedraw(true);
  }
  Finish();
}

void CDeviceFileCopyDlg::OnDownloadDone(TreeNode* item) {
  if (item) {
    m_localTree->RefillFolder(item, TreeExpand::Expand);
    // The folder has just been refilled, so the lazy filling is switched off for this one Expand
    // and on again right after it.
    m_localTree->suppressLazyFill = true;
    m_localTree->Expand(item, TreeExpand::Expand);
    m_localTree->suppressLazyFill = false;
    m_localTree->SetRedraw(true);
  }
  Finish();
}

// ---- The worker: upload ------------------------------------------------------------------------------

void CDeviceFileCopyDlg::UploadSelection() {
  TreeNode* target = m_hTarget;
  OnUi([&] { m_remoteTree->EnterFolder(target); });
  size_t count = 0;
  OnUi([&] { count = m_localTree->m_selection.size(); });
  for (size_t i = 0; i < count; ++i) {
    TreeNode* item = nullptr;
    bool folder = false;
    std::string path;
    OnUi([&] {
      // The size was read in an earlier call, so the index is tested again here.
      if (i < m_localTree->m_selection.size()) item = m_localTree->m_selection[i];
      if (!item) return;
      // The walk depth starts anew for each selected item, so that UploadFolder recognises its
      // topmost call.
      m_localTree->m_nWalk = 0;
      folder = m_localTree->IsFolderItem(item);
      path = m_localTree->GetItemPath(item);
    });
    if (!item) continue;
    if (folder) {
      std::vector<std::string> usedNames;
      UploadFolder(item, target, usedNames);
      continue;
    }
    std::error_code ec;
    // Items that are no longer on the disk, or are not regular files, are passed over.
    if (!fs::is_regular_file(path, ec)) continue;
    SetLocalCurrentFolder(fs::path(path).parent_path().string());
    if (g_nTransferCounter.load() > m_nTotal) break;
    UploadFile(path);
  }
  m_bRunning = 0;
  // Posted without waiting: the completion joins this thread, so a blocking call would leave both
  // waiting for each other.
  QMetaObject::invokeMethod(this, [this, target] { OnUploadDone(target); }, Qt::QueuedConnection);
}

// Creates the folder on the instrument and copies the contents of the local one, calling itself
// for each subfolder. The entries come from the disk, while the tree supplies the nodes that the
// recursion needs.
bool CDeviceFileCopyDlg::UploadFolder(TreeNode* local, TreeNode* remote, std::vector<std::string>& usedNames) {
  if (!local || !remote) return false;
  // After a cancel the walk goes no deeper, and this counts as success.
  if (!m_bWalkFolders) return true;
  bool ok = true;
  TreeNode* newRemote = nullptr;
  std::string path;
  OnUi([&] {
    // The depth is 1 in the first call for a selected item, and only there are both nodes tested
    // for being folders.
    const bool top = ++m_localTree->m_nWalk == 1;
    if (top && (!m_localTree->IsFolderItem(local) || !m_remoteTree->IsFolderItem(remote))) {
      ok = false;
      return;
    }
    const std::string name = Utf8ToCp1252(m_localTree->GetItemText(local).toStdString());
    newRemote = m_remoteTree->CreateChildFolder(remote, name);
    // The node's children must be loaded before the loop below, which looks up each subfolder
    // among them.
    m_localTree->RefillFolder(local, TreeExpand::Expand);
    path = m_localTree->GetItemPath(local);
  });
  if (!ok || !newRemote) return false;
  if (!SetLocalCurrentFolder(path)) return false;
  std::error_code ec;
  fs::directory_iterator it(path, ec);
  if (ec) return false;
  for (const auto& entry : it) {
    std::error_code ec2;
    const std::string entryPath = entry.path().string();
    if (!entry.is_directory(ec2)) {
      UploadFile(entryPath);
      continue;
    }
    TreeNode* child = nullptr;
    OnUi([&] { child = m_localTree->FindChildItem(local, entry.path().filename().string()); });
    if (!child) return false;
    UploadFolder(child, newRemote, usedNames);
  }
  // Back to the parent folder on the instrument, where the caller goes on with its remaining
  // entries.
  g_otdrConnection.SetCurrentDirectory("..");
  return true;
}

void CDeviceFileCopyDlg::UploadFile(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(path, ec) || fs::is_directory(path, ec)) return;
  // Counted before the tests below, so skipped files also move the progress towards the total.
  ++g_nTransferCounter;
  if (!m_bRunning || !m_pProgress.load()) return;
  const std::string name = FileNameOf(path);
  SetProgressText(LoadStr(IDS_LOCAL) + " --> " + LoadStr(IDS_REMOTE) + " " + LoadStr(IDS_SENDING) + ":\n" + name);
  std::string catalogue;
  ReadCatalogue(catalogue);
  std::string instrumentName = Utf8ToCp1252(name);
  // Other models take a short file name, so the name on the instrument may differ from the local
  // one; the question and the deletion below use the instrument's form.
  if (!g_otdrConnection.IsPelorinMF()) MakeShortFileName(Utf8ToCp1252(name), instrumentName, nullptr);
  if (!catalogue.empty() && catalogue.find(instrumentName) != std::string::npos) {
    if (Ask(kReplaceQuestion + Cp1252ToUtf8(instrumentName), MB_YESNO | MB_ICONEXCLAMATION) == IDNO) return;
    // The old file goes first, and only after the user has agreed; a No leaves it in place and
    // skips this upload.
    g_otdrConnection.DeleteFile(instrumentName.c_str());
  }
  if (g_otdrConnection.SendFile(path.c_str(), instrumentName.c_str()) < 0) Ask(kTransferFailed + name, MB_OK);
}

// ---- The worker: download ------------------------------------------------------------------------------

void CDeviceFileCopyDlg::DownloadSelection() {
  TreeNode* target = m_hTarget;
  std::string localPath;
  OnUi([&] { localPath = m_localTree->GetItemPath(target); });
  SetLocalCurrentFolder(localPath);
  size_t count = 0;
  OnUi([&] { count = m_remoteTree->m_selection.size(); });
  for (size_t i = 0; i < count; ++i) {
    TreeNode* item = nullptr;
    std::string name;
    bool folder = false;
    OnUi([&] {
      if (i < m_remoteTree->m_selection.size()) item = m_remoteTree->m_selection[i];
      if (!item) return;
      name = m_remoteTree->ItemName(item);
      if (name.empty()) return;
      folder = m_remoteTree->IsFolderItem(item);
      // The instrument stands in the folder that holds the item: a folder walk then enters
      // the item itself, a file is fetched by its name.
      m_remoteTree->EnterFolder(item->Parent());
    });
    // Entries without a node or a name are left out; the instrument was not moved for them.
    if (!item || name.empty()) continue;
    if (folder) {
      if (!SetLocalCurrentFolder(localPath)) {
        Ask(LoadStr(IDS_FOLDER_NOT_CREATED), MB_OK | MB_ICONHAND, 200093);
        break;
      }
      OnUi([&] { m_localTree->m_hCurrent = target; });
      DownloadFolder(name, localPath);
      continue;
    }
    if (g_nTransferCounter.load() > m_nTotal) break;
    DownloadFile(name);
  }
  m_bRunning = 0;
  QMetaObject::invokeMethod(this, [this, target] { OnDownloadDone(target); }, Qt::QueuedConnection);
}

// Makes the local folder, enters the one on the instrument, reads its catalogue and fetches the
// entries line by line, calling itself for subfolders. Both sides step back to the parent at the
// end, so the caller can continue with its own list.
void CDeviceFileCopyDlg::DownloadFolder(const std::string& name, const std::string& localParent) {
  std::string dirName = name;
  // Catalogue lines put folder names in brackets: "[DATA]" has 6 characters, and substr(1, 4)
  // leaves "DATA". A name without brackets stays as it is.
  if (dirName.size() >= 2 && dirName.front() == '[' && dirName.back() == ']') dirName = dirName.substr(1, dirName.size() - 2);
  const std::string localName = Cp1252ToUtf8(dirName);
  // The name comes from the instrument and is about to become part of a local path, so it is
  // tested before any folder is created.
  if (!IsSafeLocalName(localName)) {
    Ask(LoadStr(IDS_UNSAFE_NAME) + localName, MB_OK | MB_ICONEXCLAMATION);
    return;
  }
  const std::string localPath = JoinPath(localParent, localName);
  std::error_code ec;
  // An existing folder is used as it is; whether a new one could be made shows when it is entered
  // below.
  if (!fs::is_directory(localPath, ec)) fs::create_directory(localPath, ec);
  if (!SetLocalCurrentFolder(localPath)) {
    Ask(LoadStr(IDS_FOLDER_NOT_CREATED), MB_OK | MB_ICONHAND, 200093);
    return;
  }
  const bool entered = g_otdrConnection.SetCurrentDirectory(dirName.c_str()) == 0;
  std::string catalogue;
  if (!entered) {
    Ask(LoadStr(IDS_FOLDER_NOT_ENTERED), MB_OK | MB_ICONHAND, 200094);
  } else if (!ReadCatalogue(catalogue)) {
    Ask(LoadStr(IDS_NO_CATALOGUE), MB_OK | MB_ICONHAND, 200080);
  }
  // With no line end left at the end, the last line is a real entry. After a failed entry or read
  // the text is empty and the loop does not run.
  catalogue = Trimmed(catalogue, " \t\r\n");
  size_t start = 0;
  while (!catalogue.empty() && start <= catalogue.size()) {
    const size_t cut = catalogue.find('\n', start);
    const std::string line = Trimmed(catalogue.substr(start, cut == std::string::npos ? std::string::npos : cut - start), "\n");
    // An empty line ends the list.
    if (line.empty()) break;
    // The entries for the folder itself and its parent are skipped; following them would make the
    // recursion endless. Of "[..]", "[A]" and "b.dat", the second is walked and the third
    // downloaded.
    if (line.find("[..]") == std::string::npos && line.find("[.]") == std::string::npos) {
      if (line.front() == '[' && line.back() == ']') {
        DownloadFolder(line, localPath);
      } else {
        const std::string file = LocalPathOf(Cp1252ToUtf8(line));
        std::error_code ec2;
        const bool there = IsSafeLocalName(Cp1252ToUtf8(line)) && fs::exists(file, ec2);
        if (!there || Ask(kOverwriteQuestion, MB_YESNO | MB_ICONEXCLAMATION) != IDNO) DownloadFile(line);
      }
    }
    // The last line has no line feed after it, so the loop ends here.
    if (cut == std::string::npos) break;
    start = cut + 1;
  }
  SetLocalCurrentFolder("..");
  // If the folder was not entered, the instrument still stands in the parent, and this step would
  // take it one level too high.
  if (entered) g_otdrConnection.SetCurrentDirectory("..");
}

bool CDeviceFileCopyDlg::DownloadFile(const std::string& name) {
  if (name.empty()) return false;
  // As in an upload, the file counts before it is known whether it will be copied.
  ++g_nTransferCounter;
  if (!m_bRunning || !m_pProgress.load()) return false;
  const std::string shown = Cp1252ToUtf8(name);
  SetProgressText(LoadStr(IDS_REMOTE) + " --> " + LoadStr(IDS_LOCAL) + " " + LoadStr(IDS_SENDING) + ":\n" + shown);
  // Tested before the name is turned into a local path, so a refused name neither removes nor
  // writes a file.
  if (!IsSafeLocalName(shown)) {
    Ask(LoadStr(IDS_UNSAFE_NAME) + shown, MB_OK | MB_ICONEXCLAMATION);
    return false;
  }
  const std::string local = LocalPathOf(shown);
  std::error_code ec;
  if (fs::exists(local, ec) && !fs::is_directory(local, ec)) {
    // A No keeps the local file and skips the transfer.
    if (Ask(kReplaceQuestion + shown, MB_YESNO | MB_ICONEXCLAMATION) == IDNO) return false;
    fs::remove(local, ec);
  }
  if (g_otdrConnection.GetFile(name.c_str(), local.c_str()) < 0) Ask(kTransferFailed + shown, MB_OK);
  if (!g_otdrConnection.IsPelorinMF()) {
    // On this worker thread: the library takes its calls one at a time, and this handle is the
    // worker's own, so the traces the window thread shows are not touched.
    int16_t error = 0;
    if (const OTDRHANDLE h = OTDRInitLib(&error)) {
      const bool wrong = OTDRCheckCRC(h, local.c_str()) != 0;
      // Freed before the message, which may stay open for as long as the user likes.
      OTDRFreeLib(h);
      if (wrong) Ask(kWrongCrc + shown, MB_OK);
    }
  }
  return true;
}

// ---- New folder and delete -----------------------------------------------------------------------------

void CDeviceFileCopyDlg::OnNewFolder() {
  // The tree with the smaller focus stamp is used, the local one when both are equal; OnDelete
  // chooses in the same way.
  const bool local = m_localTree->m_focusStamp <= m_remoteTree->m_focusStamp;
  if (local) {
    if (TreeNode* folder = m_localTree->FolderOf(m_localTree->m_hCurrent)) m_localTree->NewFolderAndEdit(folder);
  } else if (TreeNode* folder = m_remoteTree->FolderOf(m_remoteTree->m_hCurrent)) {
    m_remoteTree->NewFolderAndEdit(folder);
  }
  m_strLocalPath = m_localTree->m_strLastCreated;
  UpdatePaths();
  update();
}

// Asks once for the whole selection and then deletes item by item. On the local side the files go
// from the disk; on the instrument a node leaves the tree only after its deletion has succeeded.
void CDeviceFileCopyDlg::OnDelete() {
  const bool local = m_localTree->m_focusStamp <= m_remoteTree->m_focusStamp;
  CLazyTreeCtrl* tree = local ? static_cast<CLazyTreeCtrl*>(m_localTree) : static_cast<CLazyTreeCtrl*>(m_remoteTree);
  TreeNode* current = local ? m_localTree->m_hCurrent : m_remoteTree->m_hCurrent;
  std::vector<TreeNode*>& selection = local ? m_localTree->m_selection : m_remoteTree->m_selection;
  // The root has no parent and cannot be deleted.
  if (!current || !current->Parent() || selection.empty()) return;
  std::string question = LoadStr(IDS_DELETE_THEM) + ":\n\n";
  for (TreeNode* item : selection)
    if (item)
      question += (local ? m_localTree->GetItemPath(item) : Cp1252ToUtf8(m_remoteTree->GetItemPath(item))) + "\n";
  if (Ask(question, MB_YESNO | MB_ICONQUESTION, local ? 487 : 488) == IDNO) return;
  TreeNode* first = nullptr;
  // The list may hold null entries; the first real one decides which folder is entered before
  // deleting.
  for (TreeNode* item : selection)
    if (item && !first) first = item;
  if (!first) return;
  TreeNode* lastParent = nullptr;
  if (local) {
    // The current folder becomes the one that holds the first item, so the program does not stand
    // inside a folder it is about to delete.
    if (!SetLocalCurrentFolder(m_localTree->GetItemPath(first->Parent()))) return;
    for (size_t i = 0; i < selection.size(); ++i) {
      TreeNode* item = selection[i];
      if (!item) continue;
      const std::string path = m_localTree->GetItemPath(item);
      std::error_code ec;
      if (fs::is_directory(path, ec)) m_localTree->DeleteFolderTree(path);
      else fs::remove(path, ec);
      // Read before the node is removed; the parent then becomes the selected and current item in
      // its place.
      TreeNode* parent = item->Parent();
      m_localTree->DeleteItem(item);
      m_localTree->ClearSelection();
      if (parent) {
        m_localTree->SelectItem(parent);
        m_localTree->SetItemSelected(parent, true);
        m_localTree->m_hCurrent = parent;
      }
      lastParent = parent;
    }
    m_localTree->SetRedraw(true);
    return;
  }
  // If the instrument cannot enter the folder, nothing is deleted.
  if (!m_remoteTree->EnterFolder(first->Parent())) return;
  for (size_t i = 0; i < selection.size(); ++i) {
    TreeNode* item = selection[i];
    if (!item || m_remoteTree->ItemName(item).empty()) continue;
    lastParent = item->Parent();
    // The depth count starts anew for each item, before the recursive deletion uses it.
    m_remoteTree->m_nDeleteWalk = 0;
    if (m_remoteTree->IsFolderItem(item)) {
      if (m_remoteTree->DeleteRecursive(item)) m_remoteTree->DeleteItem(item);
    } else {
      // The instrument deletes by bare name in its current folder, so it must stand in the item's
      // own folder; selected items can lie in different ones.
      if (m_remoteTree->EnterFolder(item->Parent()) &&
          g_otdrConnection.DeleteFile(m_remoteTree->ItemName(item).c_str()) == 0)
        m_remoteTree->DeleteItem(item);
    }
  }
  tree->ClearSelection();
  // The parent of the last item handled becomes the selection, so that neither the list nor the
  // current item refers to a removed node.
  if (lastParent) {
    m_remoteTree->SelectItem(lastParent);
    m_remoteTree->SetItemSelected(lastParent, true);
    m_remoteTree->m_selection = {lastParent};
    m_remoteTree->m_hCurrent = lastParent;
  }
  m_remoteTree->SetRedraw(true);
}

}  // namespace kalviro
