/*
 * Builds the two-list transfer dialog, shows the local folder beside the instrument's current
 * folder, and handles browsing, deleting and the start of copies, which CopyBetween carries out.
 * Each list item shows readable text but carries the entry's own bytes, and commands use those
 * bytes. Brackets mark the kind of entry: "[-" opens a device or drive, "[" a folder, anything
 * else is a file. The instrument keeps its own current device and folder, so after a change the
 * remote list is read again rather than worked out here. Handlers lock the controls while they use
 * the connection and return early when it is busy.
 */
#include "instrument/transfer/FileTransferDlg.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "instrument/OtdrConnection.h"
#include "instrument/transfer/TransferNames.h"
#include "instrument/ui/DialogItems.h"
#include "otdr/ui/busy.h"
#include "widgets/Help.h"
#include "base/Cp1252.h"
#include "base/Prompts.h"
#include "base/StringTable.h"

namespace kalviro {
namespace fs = std::filesystem;

namespace {


constexpr uint32_t kCatalogueTooLong = 32344;

// The format must take exactly two long values, such as two %ld; the result is cut at 95
// characters.
std::string Printf(const char* format, long a, long b) {
  char t[96];
  std::snprintf(t, sizeof t, format, a, b);
  return t;
}

// The remote list keeps the instrument's bytes (Windows-1252); its items show them decoded.
std::string ToLocal(const std::string& remoteName) { return Cp1252ToUtf8(remoteName); }

// rfind with position 0 tests only the start of the string and does not search the rest.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// The name inside a folder entry's brackets.
std::string Unbracket(const std::string& s) { return s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string(); }

// "\..." and the last component for a text of 18 characters or more.
std::string Shortened(const std::string& text, char separator) {
  // With '/', "/home/user/traces/2024" has 22 characters and becomes "/.../2024"; a path of 17
  // characters or fewer is shown whole.
  if (text.size() < 18) return text;
  const std::string ellipsis = std::string(1, separator) + "...";
  const size_t last = text.find_last_of(separator);
  // Without a separator substr would throw on npos, so the whole text follows the dots instead.
  if (last == std::string::npos || last == 0) return ellipsis + text;
  return ellipsis + text.substr(last);
}

}  // namespace

CFileTransferDlg::CFileTransferDlg(QWidget* parent) : otdr::ui::Dialog(parent) {
  setWindowTitle(QString::fromUtf8("Copiar arquivos OTDR"));
  // The hints leave a title bar without a close button, so closing goes through the dialog's own
  // button, which checks the connection first.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  auto* grid = new QGridLayout(this);
  auto label = [this](int id, const char* text, bool centred) {
    auto* l = WithId(new QLabel(Qs(text), this), id);
    if (centred) l->setAlignment(Qt::AlignCenter);
    return l;
  };
  grid->addWidget(label(kLocalLabel, "Local", true), 0, 0);
  grid->addWidget(label(kRemoteLabel, "Remoto", true), 0, 2);
  grid->addWidget(label(kLocalFolder, "<atual>", false), 1, 0);
  grid->addWidget(label(kRemoteFolder, "<atual>", false), 1, 2);
  local_ = WithId(new QListWidget(this), kLocalList);
  remote_ = WithId(new QListWidget(this), kRemoteList);
  for (QListWidget* l : {local_, remote_}) {
    l->setSelectionMode(QAbstractItemView::ExtendedSelection);
    l->setMinimumSize(220, 260);
  }
  grid->addWidget(local_, 2, 0);
  grid->addWidget(remote_, 2, 2);
  auto* middle = new QVBoxLayout;
  auto button = [this](int id, const char* text) { return WithId(new QPushButton(Qs(text), this), id); };
  QPushButton* send = button(kSend, ">>");
  QPushButton* receive = button(kReceive, "<<");
  QPushButton* del = button(kDelete, "&Excluir");
  middle->addStretch();
  middle->addWidget(send);
  middle->addWidget(receive);
  middle->addSpacing(12);
  middle->addWidget(del);
  middle->addStretch();
  grid->addLayout(middle, 2, 1);

  auto* lamps = new QHBoxLayout;
  for (auto [id, text] : {std::pair{kLampCd, "CD"}, std::pair{kLampTxd, "TxD"}, std::pair{kLampRxd, "RxD"}}) {
    auto* lamp = WithId(new QRadioButton(Qs(text), this), id);
    // Radio buttons under one parent switch each other off by default. The lamps are independent:
    // CD stays lit while TxD or RxD goes on and off.
    lamp->setAutoExclusive(false);
    // The lamps only display a state, so clicks and keyboard focus are kept away from them.
    lamp->setAttribute(Qt::WA_TransparentForMouseEvents);
    lamp->setFocusPolicy(Qt::NoFocus);
    lamps->addWidget(lamp);
  }
  lamps->addStretch();
  lamps->addWidget(label(kConnection, "", false));
  grid->addLayout(lamps, 3, 0, 1, 3);
  grid->addWidget(label(kStatus, "", false), 4, 0, 1, 3);

  auto* buttons = new QHBoxLayout;
  QPushButton* cancel = button(kCancel, "C&ancelar");
  // Cancel is the reverse of the other buttons: it is available only while a copy has them locked.
  cancel->setEnabled(false);
  QPushButton* close = button(kClose, "&Fechar");
  close->setDefault(true);
  QPushButton* help = button(kHelp, "Ajuda");
  buttons->addStretch();
  buttons->addWidget(cancel);
  buttons->addWidget(close);
  buttons->addWidget(help);
  grid->addLayout(buttons, 5, 0, 1, 3);

  connect(send, &QPushButton::clicked, this, [this] { OnSendFiles(); });
  connect(receive, &QPushButton::clicked, this, [this] { OnReceiveFiles(); });
  connect(del, &QPushButton::clicked, this, [this] { OnDelete(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(close, &QPushButton::clicked, this, [this] { OnCloseButton(); });
  // The application's help on this dialog's topic (the framework's resource offset + 118).
  connect(help, &QPushButton::clicked, this, [] { AppWinHelp(0x20000u + 118u, 1u); });
  connect(local_, &QListWidget::itemDoubleClicked, this, [this] { OnLocalDblClk(); });
  connect(remote_, &QListWidget::itemDoubleClicked, this, [this] { OnRemoteDblClk(); });
}

// Any other id gives a null pointer, which callers that cannot be sure of their id have to test.
QListWidget* CFileTransferDlg::List(int id) const {
  return id == kLocalList ? local_ : id == kRemoteList ? remote_ : nullptr;
}

// Returns the stored bytes in row order, and an empty vector for an unknown list.
std::vector<std::string> CFileTransferDlg::Entries(int listId) const {
  std::vector<std::string> out;
  if (QListWidget* l = List(listId))
    for (int i = 0; i < l->count(); ++i) out.push_back(l->item(i)->data(Qt::UserRole).toByteArray().toStdString());
  return out;
}

namespace {
std::string ItemBytes(QListWidgetItem* item) { return item->data(Qt::UserRole).toByteArray().toStdString(); }

// Only the shown text is decoded for a remote entry. The stored bytes stay as the instrument sent
// them, so a name goes back in a command exactly as it came.
QListWidgetItem* MakeItem(const std::string& bytes, bool remote) {
  auto* item = new QListWidgetItem(QString::fromStdString(remote ? ToLocal(bytes) : bytes));
  item->setData(Qt::UserRole, QByteArray::fromStdString(bytes));
  return item;
}
}  // namespace

void CFileTransferDlg::SetLamp(int id, bool on) {
  if (auto* lamp = DlgItem<QRadioButton>(this, id)) lamp->setChecked(on);
}

void CFileTransferDlg::SetStatus(const std::string& text) {
  if (auto* l = DlgItem<QLabel>(this, kStatus)) l->setText(Qs(text));
}

// The flag allows one wait cursor at a time, so a repeated call does not stack a second one that a
// single EndWait would leave behind.
void CFileTransferDlg::BeginWait() {
  if (waitShown_) return;
  waitShown_ = true;
  otdr::ui::BeginWaitCursor();
}

// Does nothing when no wait is shown, which lets RestoreControls run on any way out.
void CFileTransferDlg::EndWait() {
  if (!waitShown_) return;
  waitShown_ = false;
  otdr::ui::EndWaitCursor();
}

// Locks the lists as well as the buttons, because the copy holds row numbers that a double click
// would make invalid by refilling the list. Cancel gets the opposite state; callers whose work
// cannot be cancelled switch it off again afterwards.
void CFileTransferDlg::EnableCopyControls(bool enable) {
  for (int id : {kDelete, kSend, kReceive})
    if (auto* b = DlgItem<QPushButton>(this, id)) b->setEnabled(enable);
  local_->setEnabled(enable);
  remote_->setEnabled(enable);
  if (auto* c = DlgItem<QPushButton>(this, kCancel)) c->setEnabled(!enable);
}

void CFileTransferDlg::RestoreControls() {
  EnableCopyControls(true);
  EndWait();
}

// ---- Start, lists and labels ------------------------------------------------------------------

bool CFileTransferDlg::OnInitDialog() {
  SetLamp(kLampCd, true);
  m_bCancelRequested = 0;
  // The link actually used: a serial line with its settings, or the USB or LAN link.
  const OtdrPortSettings& s = g_otdrConnection.m_portSettings;
  std::string connection = "Conectado: " + g_otdrConnection.LinkName();
  // Line settings mean something only on a serial connection. 115200 baud, 8 data bits, parity 0
  // and a stop value of 1 are shown as ": 115200,8,N,1"; parity 0 is printed as N.
  if (!g_otdrConnection.m_bViaLink) {
    char settings[96];
    std::snprintf(settings, sizeof settings, ": %ld,%d,%c,%d", static_cast<long>(s.TransferBaud),
                  static_cast<int>(s.DataBits), s.Parity ? static_cast<char>(s.Parity) : 'N',
                  static_cast<int>(s.StopBits));
    connection += settings;
  }
  if (auto* l = DlgItem<QLabel>(this, kConnection)) l->setText(Qs(connection));
  // The empty string stands for the current local folder.
  FillLocalList(std::string());
  UpdateFolderLabels(kLocalList);

  if (g_otdrConnection.IsTivaOtdr()) {
    char code[64] = {};
    int32_t freeBytes = 0, totalBytes = 0;
    // The warning is given only when the current device's code begins with "FLAS" and fewer than
    // 50000 bytes are free. If either query fails the check is passed over and the dialog opens as
    // usual.
    if (g_otdrConnection.GetStorageDevice(code, sizeof code) >= 0 && StartsWith(code, "FLAS") &&
        g_otdrConnection.GetFreeSpace(&freeBytes, &totalBytes) == 0 && freeBytes < 50000) {
      // Added in 64 bits because two large 32-bit values could overflow. The second figure shown
      // is this sum: 40960 and 983040 bytes read as (40K / 1000K).
      const int64_t sum = static_cast<int64_t>(freeBytes) + totalBytes;
      AskUser(LoadStr(IDS_LOW_SPACE) + Printf(" (%ldK / %ldK)\n", freeBytes / 1024, static_cast<long>(sum / 1024)) +
              LoadStr(IDS_ASK_FOR_SPACE),
          MB_OK | MB_ICONEXCLAMATION, 200089);
    }
  }
  RefreshRemoteList();
  UpdateFolderLabels(kRemoteList);
  // The dialog opens even when the instrument's catalogue could not be read; the user has then
  // seen the message and the remote list is empty.
  return true;
}

void CFileTransferDlg::UpdateFolderLabels(int listId) {
  std::string folder, drive;
  // When the folder cannot be told, for example on a busy connection, the old labels stay.
  if (!GetCurrentFolderText(listId, folder, drive)) return;
  if (listId == kLocalList) {
    DlgItem<QLabel>(this, kLocalFolder)->setText(Qs(folder));
    DlgItem<QLabel>(this, kLocalLabel)
        ->setText(Qs(LoadStr(IDS_LOCAL) + ": [-" + std::string(1, drive.empty() ? '/' : drive[0]) + "-]"));
  } else {
    DlgItem<QLabel>(this, kRemoteFolder)->setText(Qs(ToLocal(folder)));
    DlgItem<QLabel>(this, kRemoteLabel)->setText(Qs(LoadStr(IDS_REMOTE) + ": [-" + DeviceLabelOfCode(drive) + "-]"));
  }
}

// Changes the current local folder, not just the display, because the copy and delete code builds
// its paths from it.
bool CFileTransferDlg::FillLocalList(const std::string& folder) {
  std::vector<std::string> listing;
  const std::string target = folder.empty() ? LocalCurrentFolder() : folder;
  if (!SetLocalCurrentFolder(target)) return false;
  if (!ListLocalFolder(LocalCurrentFolder(), kListDrives | kListFolders | kListFiles, listing)) return false;
  // Cleared only after the new listing was read, so a failure leaves the old rows in place.
  local_->clear();
  for (const std::string& e : listing) local_->addItem(MakeItem(e, false));
  return true;
}

bool CFileTransferDlg::GetCaretEntry(int listId, std::string& text) const {
  QListWidget* l = List(listId);
  if (!l || !l->currentItem()) return false;
  text = ItemBytes(l->currentItem());
  // Only bracketed entries can be opened, so a double click on a file does nothing.
  return StartsWith(text, "[");
}

// Reads the catalogue and the device list, joins them into one text and shows it in three groups:
// devices in the order received, then folders, then files, the last two sorted without regard to
// case. The early returns come before the list is cleared, so after a failure the previous rows
// remain.
bool CFileTransferDlg::RefreshRemoteList() {
  std::vector<char> buffer(kCatalogueBytes + 1, 0);
  uint32_t length = kCatalogueBytes;
  const int32_t status = g_otdrConnection.GetDirectoryList(buffer.data(), &length);
  if (status != 0 || length < 1) {
    AskUser(LoadStr(IDS_NO_CATALOGUE), MB_OK | MB_ICONHAND, 200080, IDS_NO_CATALOGUE);
    return false;
  }
  // A catalogue of this length or more counts as cut off, and it is reported instead of being
  // shown as if it were complete.
  if (length >= kCatalogueTooLong) {
    AskUser(LoadStr(IDS_CATALOGUE_INCOMPLETE), MB_OK | MB_ICONEXCLAMATION, 200081, IDS_CATALOGUE_INCOMPLETE);
    return false;
  }
  std::string text(buffer.data(), strnlen(buffer.data(), std::min<uint32_t>(length, kCatalogueBytes)));
  char devices[kDeviceListBytes + 1] = {};
  uint32_t deviceLength = kDeviceListBytes - 1;
  if (g_otdrConnection.GetStorageDeviceList(devices, &deviceLength) != 0 || deviceLength < 1) {
    // A missing device list is reported but does not stop the refresh; folders and files are still
    // shown.
    AskUser(LoadStr(IDS_NO_DEVICE_INFO), MB_OK | MB_ICONHAND, 200082, IDS_NO_DEVICE_INFO);
  } else {
    text.append(devices, strnlen(devices, std::min<uint32_t>(deviceLength, kDeviceListBytes)));
  }
  remote_->clear();
  work_.clear();
  const std::vector<std::string> lines = SplitCatalogueLines(text);
  for (const std::string& line : lines) {
    // Devices are tested first, because their "[-" also begins with the "[" that marks a folder.
    if (StartsWith(line, "[-")) remote_->addItem(MakeItem(line, true));
    else if (StartsWith(line, "[")) work_.insert(std::upper_bound(work_.begin(), work_.end(), line, LessNoCase), line);
  }
  // The entry for the folder itself is left out, while "[..]" stays as the way up.
  for (const std::string& e : work_)
    if (e != "[.]") remote_->addItem(MakeItem(e, true));
  // work_ is shared by both passes, so it must be empty before the files are sorted into it.
  work_.clear();
  for (const std::string& line : lines)
    if (!line.empty() && !StartsWith(line, "[")) work_.insert(std::upper_bound(work_.begin(), work_.end(), line, LessNoCase), line);
  for (const std::string& e : work_) remote_->addItem(MakeItem(e, true));
  work_.clear();
  return true;
}

// Gives the folder already shortened for display, so the result must not be used as a path. False
// means nothing usable was read: a local path that is empty or longer than 255 characters, a busy
// connection or a failed query.
bool CFileTransferDlg::GetCurrentFolderText(int listId, std::string& folder, std::string& drive) {
  if (listId == kLocalList) {
    const std::string path = LocalCurrentFolder();
    if (path.empty() || path.size() > 255) return false;
    drive = "/";
    folder = Shortened(path, '/');
    return true;
  }
  if (g_otdrConnection.IsBusy()) return false;
  char code[64] = {};
  char current[COtdrConnection::kTextCapacity] = {};
  if (g_otdrConnection.GetStorageDevice(code, sizeof code) < 0 ||
      g_otdrConnection.GetCurrentDirectory(current, sizeof current) < 0)
    return false;
  drive = code;
  std::string text = current;
  // The instrument's path is shown with backslashes and a leading one: "DATA/JOB1" becomes
  // "\DATA\JOB1".
  std::replace(text.begin(), text.end(), '/', '\\');
  if (text.empty() || text[0] != '\\') text.insert(text.begin(), '\\');
  folder = Shortened(text, '\\');
  return true;
}

// Works out the full target path from the instrument's current folder and enters that, rather than
// sending the bare name.
void CFileTransferDlg::EnterRemoteFolder(const std::string& name) {
  char current[COtdrConnection::kTextCapacity] = {};
  if (g_otdrConnection.GetCurrentDirectory(current, sizeof current) != 0) return;
  // Closing separators are trimmed so that joining does not double them: "/" becomes empty, and
  // adding JOB1 gives "/JOB1".
  std::string path = current;
  while (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  // Going up cuts the last component: "/DATA/JOB1" gives "/DATA", and "/DATA" gives an empty path,
  // which is turned into "/" below.
  if (name == "..") {
    const size_t cut = path.find_last_of("/\\");
    path.erase(cut == std::string::npos ? 0 : cut);
  } else {
    path += "/" + name;
  }
  if (path.empty()) path = "/";
  // The same walk as the copy trees': the whole path when the command takes it, else a level
  // at a time; a refusal is told, not listed as the old folder.
  if (g_otdrConnection.EnterFolder(path) == 0) return;
  char code[64] = {};
  g_otdrConnection.GetStorageDevice(code, sizeof code);
  std::string shown = path;
  std::replace(shown.begin(), shown.end(), '/', '\\');
  MessageBoxText(kFolderRefused + Cp1252ToUtf8(DeviceNameOfCode(code) + shown), "", MB_OK | MB_ICONEXCLAMATION);
}

// The shortest entry accepted is three characters, as in "[.]". Returns false without touching
// anything when the connection is busy or the entry has no opening bracket.
bool CFileTransferDlg::OpenEntry(const std::string& entry, int listId) {
  if (g_otdrConnection.IsBusy() || entry.size() < 3 || entry[0] != '[') return false;
  const std::string inner = entry.substr(0, entry.size() - 1);  // without the closing bracket
  if (listId == kLocalList) {
    // A local drive entry leads to the root; any other name is joined to the current folder.
    if (StartsWith(inner, "[-")) FillLocalList("/");
    else FillLocalList(JoinPath(LocalCurrentFolder(), inner.substr(1)));
    UpdateFolderLabels(kLocalList);
    return true;
  }
  EnableCopyControls(false);
  // EnableCopyControls(false) has just switched Cancel on, but nothing here looks at a cancel
  // request.
  if (auto* c = DlgItem<QPushButton>(this, kCancel)) c->setEnabled(false);
  SetLamp(kLampRxd, true);
  // "[.]" changes neither device nor folder and just reads the list again, which OnDelete uses for
  // its refresh.
  if (StartsWith(inner, "[-")) g_otdrConnection.SetStorageDevice(DeviceCodeOfEntry(entry).c_str());
  else if (entry != "[.]") EnterRemoteFolder(inner.substr(1));
  RefreshRemoteList();
  UpdateFolderLabels(kRemoteList);
  SetLamp(kLampRxd, false);
  EnableCopyControls(true);
  return true;
}

void CFileTransferDlg::OnLocalDblClk() {
  std::string entry;
  if (GetCaretEntry(kLocalList, entry)) OpenEntry(entry, kLocalList);
}

void CFileTransferDlg::OnRemoteDblClk() {
  std::string entry;
  if (GetCaretEntry(kRemoteList, entry)) OpenEntry(entry, kRemoteList);
}

// Both lists are handled in turn, each with its own question. A list is read again only if its
// deletion went through to the end; with nothing selected or a cancelled question it is left
// alone.
void CFileTransferDlg::OnDelete() {
  if (DeleteSelected(kLocalList)) OpenEntry("[.]", kLocalList);
  if (DeleteSelected(kRemoteList)) OpenEntry("[.]", kRemoteList);
}

bool CFileTransferDlg::DeleteSelected(int listId) {
  if (g_otdrConnection.IsBusy()) return false;
  QListWidget* list = List(listId);
  EnableCopyControls(false);
  if (auto* c = DlgItem<QPushButton>(this, kCancel)) c->setEnabled(false);
  // The destructor unlocks the controls on each return below, so a new early return needs no extra
  // code.
  struct Enable {
    CFileTransferDlg* d;
    ~Enable() { d->EnableCopyControls(true); }
  } enable{this};
  // The names are copied before any question is asked, so the loop below does not depend on the
  // list items.
  std::vector<std::string> selected;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) selected.push_back(ItemBytes(list->item(i)));
  const int n = static_cast<int>(selected.size());
  if (n < 1 || n > kMaxSelection) return false;
  const std::string title = LoadStr(listId == kLocalList ? IDS_DELETE_TITLE_LOCAL : IDS_DELETE_TITLE_REMOTE);
  const auto shown = [listId](const std::string& s) { return listId == kRemoteList ? ToLocal(s) : s; };
  bool askEach = false;
  // For several entries Yes deletes them all without further questions, No asks about each one,
  // and Cancel deletes nothing.
  if (n > 1) {
    const int a = AskUser(title + ".\n" + std::to_string(n) + " " + LoadStr(IDS_DELETE_MANY),
                      MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    if (a == IDCANCEL) return false;
    askEach = a == IDNO;
  } else if (AskUser(title + ".\n" + LoadStr(IDS_DELETE_FILE) + " " + shown(selected[0]) + "?",
                 MB_OKCANCEL | MB_ICONEXCLAMATION) == IDCANCEL) {
    return false;
  }
  for (const std::string& text : selected) {
    std::string name = text;
    // A folder entry loses its brackets here. On the local side it is then refused below, because
    // directories are not removed.
    if (!name.empty() && name[0] == '[') name = Unbracket(name);
    name = EntryName(name);
    if (askEach && AskUser(title + ".\n" + LoadStr(IDS_DELETE_FILE) + " " + shown(name) + "?",
                       MB_OKCANCEL | MB_ICONEXCLAMATION) == IDCANCEL)
      continue;
    if (listId == kLocalList) {
      std::error_code ec;
      const std::string path = LocalPathOf(name);
      // The tests run from left to right, so nothing on the disk is touched unless the name passes
      // first. remove also gives false for a file that is already gone, and that is reported like
      // any other failure.
      const bool removed = IsSafeLocalName(name) && !fs::is_directory(path, ec) && fs::remove(path, ec);
      if (!removed)
        AskUser(title + ".\n" + LoadStr(IDS_CANNOT_REMOVE) + " " + name, MB_OK | MB_ICONEXCLAMATION, 200079);
    } else {
      SetLamp(kLampTxd, true);
      SetStatus(LoadStr(IDS_DELETING) + " " + ToLocal(name) + " " + LoadStr(IDS_ON_REMOTE));
      g_otdrConnection.DeleteFile(name.c_str());
      SetLamp(kLampTxd, false);
    }
  }
  SetStatus("  ");
  return true;
}

// Only leaves a request. CopyBetween and TransferFolder look at it between entries, so the file
// being transferred is still completed.
void CFileTransferDlg::OnCancel() { m_bCancelRequested = 1; }

void CFileTransferDlg::OnCloseButton() {
  // The dialog stays open while the connection is in use.
  if (g_otdrConnection.IsBusy()) return;
  EndDialog(otdr::ui::IDOK);
}

void CFileTransferDlg::OnReceiveFiles() {
  // A request left from an earlier run, such as one that ended a folder walk on the last entry,
  // would otherwise bring up the cancel question at the first entry of this copy.
  m_bCancelRequested = 0;
  CopyBetween(kRemoteList, kLocalList);
}

void CFileTransferDlg::OnSendFiles() {
  m_bCancelRequested = 0;
  CopyBetween(kLocalList, kRemoteList);
}

}  // namespace kalviro
