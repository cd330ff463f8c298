/*
 * Keeps a list of settings file names in a tree widget and moves it to and from a key file with
 * numbered entries. m_files maps names to full paths, while the rows carry the whole name as item
 * data and a possibly shortened one as text, so adding and removing have to change both. Saving
 * writes the m_files entries that still have a row. Opening replaces the rows and the map and
 * looks the names up beside the opened file, which is why added files must share one folder and
 * the saved file must lie in it too.
 */
#include "instrument/remote/MultiFibreTestDlg.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <strings.h>

#include <cstdio>

#include "instrument/remote/RemoteUi.h"
#include "instrument/ui/DialogItems.h"
#include "ondrix.h"
#include "model/Project.h"
#include "widgets/Help.h"
#include "base/KeyFile.h"
#include "base/PathUtil.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "base/CommandIds.h"
#include "services/MainWindow.h"
#include "services/AppServices.h"

namespace kalviro {
namespace {

enum : int {
  IDS_SET_EXT = 12, IDS_SET_FILTER = 13, IDS_MET_EXT = 135, IDS_MET_FILTER = 136, IDS_FOUND = 137,
  IDS_MISSING = 138, IDS_SAME_FOLDER = 182,
};
constexpr const char* kInternal = "INTERNAL_INFO";
constexpr const char* kProject = "PROJECT_INFO";
constexpr const char* kSettings = "SETTING_FILES";
constexpr double kMetVersion = 1.0;
constexpr size_t kRowChars = 45;

// Compares the paths as text without regard to case: "/data/Set" and "/data/set" count as the same
// folder.
bool SameFolder(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// The whole name of a row; the row may show it shortened.
std::string RowName(const QTreeWidgetItem* item) { return item->data(0, Qt::UserRole).toString().toStdString(); }

// The folder the last file dialog of this dialog showed, during this run.
std::string& LastFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

// Each AF value is the name, a tab and the checksum in decimal, for instance a.set, a tab and
// 4660. The numbers must run from 1 without a gap, because ReadMetFileNames stops at the first key
// it does not find.
bool WriteMetFile(const std::string& path, const MetFileData& data) {
  // Starts with no file at this path, so nothing of an earlier list is carried over.
  std::remove(FsPath(path).c_str());
  CKeyFile file;
  file.Create(path, true);
  file.SetString(kInternal, "METAFILEVERSION", Format("%3.2f", kMetVersion));
  file.SetString(kInternal, "Kalviro_Version", data.programVersion);
  file.SetString(kProject, "Proj_Name", data.projectName);
  file.SetString(kProject, "Proj_File_Name", data.projectPath);
  if (!data.settingsFolder.empty()) file.SetString(kSettings, "DIR_KL", data.settingsFolder);
  int count = 0;
  for (const auto& [name, fullPath] : data.files) {
    const uint16_t crc = OTDRCalculateFileCRC(FsPath(fullPath).c_str());
    file.SetString(kSettings, Format("AF%d", ++count), name + "\t" + Format("%ld", static_cast<long>(crc)));
  }
  return file.Write(false) != CKeyFile::kError;
}

bool ReadMetFileNames(const std::string& path, std::vector<std::string>* names) {
  // Emptied before the file is tried, so a failed read leaves no names from an earlier call.
  names->clear();
  CKeyFile file;
  if (!FileExists(path) || !file.Open(path, false, false, true, false)) return false;
  for (int n = 1;; ++n) {
    const std::string value = file.GetString(kSettings, Format("AF%d", n), "");
    if (value.empty()) break;
    // The name ends at the tab that WriteMetFile puts in, or failing that at the first comma. With
    // neither, end is npos and substr takes the whole value.
    size_t end = value.find('\t');
    if (end == std::string::npos) end = value.find(',');
    names->push_back(value.substr(0, end));
  }
  return true;
}

// Rejects an empty name, the two dot entries and anything with a slash, backslash, colon or null
// byte: "a.set" passes, "sub/a.set" and "C:a.set" do not.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of("/\\:") == std::string::npos && name.find('\0') == std::string::npos;
}

std::string ShortenPath(const std::string& path, size_t maxChars) {
  if (path.size() <= maxChars) return path;
  const std::string name = FileNameOf(path);
  // The name alone fills the space, so only its end is kept: with 45 allowed, a name of 50 becomes
  // "..." and its last 42. maxChars must be at least 3, since the subtraction is unsigned.
  if (name.size() + 3 >= maxChars) return "..." + name.substr(name.size() - (maxChars - 3));
  // With 45 allowed and a name of 12, the first 45 - 3 - 12 = 30 characters stay, which makes
  // exactly 45 in all.
  return path.substr(0, maxChars - 3 - name.size()) + "..." + name;
}

// ---- the dialog ----------------------------------------------------------------------------

CMultiFibreTestDlg::CMultiFibreTestDlg(QWidget* parent) : Dialog(parent) {
  setWindowTitle(Qs("Configuração do teste de multifibra"));
  auto* layout = new QHBoxLayout(this);
  list_ = WithId(new QTreeWidget(this), kList);
  list_->setColumnCount(2);
  list_->setHeaderLabels({Qs("File"), Qs("Status")});
  list_->setRootIsDecorated(false);
  list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  list_->setColumnWidth(0, 310);
  list_->setColumnWidth(1, 50);
  list_->header()->setStretchLastSection(true);
  list_->setMinimumSize(400, 260);
  layout->addWidget(list_, 1);
  auto* column = new QVBoxLayout;
  struct ButtonDef {
    int id;
    const char* text;
    void (CMultiFibreTestDlg::*handler)();
  };
  const ButtonDef buttons[] = {
      {kAdd, "Adicionar arquivo(s)", &CMultiFibreTestDlg::OnAdd},
      {kRemove, "Remover arquivo(s)", &CMultiFibreTestDlg::OnRemove},
      {kSave, "Salvar arquivo MFT...", &CMultiFibreTestDlg::OnSave},
      {kOpen, "Abrir arquivo MFT...", &CMultiFibreTestDlg::OnOpen},
      {kCreate, "Criar arquivo conf...", &CMultiFibreTestDlg::OnCreateSettings},
  };
  for (const ButtonDef& b : buttons) {
    auto* button = WithId(new QPushButton(Qs(b.text), this), b.id);
    button->setAutoDefault(false);
    column->addWidget(button);
    // h copies the handler pointer, because b and the table no longer exist when the button is
    // clicked.
    connect(button, &QPushButton::clicked, this, [this, h = b.handler] { (this->*h)(); });
  }
  column->addStretch();
  auto* cancel = WithId(new QPushButton(Qs("Cancelar"), this), otdr::ui::IDCANCEL);
  auto* help = WithId(new QPushButton(Qs("Ajuda"), this), kHelp);
  cancel->setAutoDefault(false);
  help->setAutoDefault(false);
  column->addWidget(cancel);
  column->addWidget(help);
  layout->addLayout(column);
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  connect(help, &QPushButton::clicked, this, [] { AppWinHelp(kHelpContext, 1); });
}

bool CMultiFibreTestDlg::OnInitDialog() {
  CenterDialog(this);
  return true;
}

// Returns the texts as displayed, so a long name comes back shortened; RowName gives the whole
// one.
std::vector<std::pair<std::string, std::string>> CMultiFibreTestDlg::Rows() const {
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 0; i < list_->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = list_->topLevelItem(i);
    rows.emplace_back(item->text(0).toStdString(), item->text(1).toStdString());
  }
  return rows;
}

// Compares whole names rather than displayed ones, as two long names can shorten to the same text.
// Case is ignored.
bool CMultiFibreTestDlg::HasRow(const std::string& name) const {
  for (int i = 0; i < list_->topLevelItemCount(); ++i)
    if (strcasecmp(RowName(list_->topLevelItem(i)).c_str(), name.c_str()) == 0) return true;
  return false;
}

void CMultiFibreTestDlg::AddRow(const std::string& name, bool exists) {
  // Constructing the item with the tree as parent appends the row and gives the tree ownership of
  // it.
  auto* item = new QTreeWidgetItem(list_);
  item->setText(0, Qs(ShortenPath(name, kRowChars)));
  item->setData(0, Qt::UserRole, Qs(name));
  item->setText(1, Qs(LoadStr(exists ? IDS_FOUND : IDS_MISSING)));
}

void CMultiFibreTestDlg::OnAdd() {
  FileDialogRequest request;
  request.defaultExt = LoadStr(IDS_SET_EXT);
  request.filter = LoadStr(IDS_SET_FILTER);
  request.flags = OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_READONLY_HIDDEN;
  std::vector<std::string> chosen;
  // Asks again until the chosen files lie in the settings folder or the user cancels. If no folder
  // is set yet, this choice sets it.
  for (;;) {
    request.initialName = LastFolder().empty() ? std::string() : LastFolder() + "/";
    const auto answer = GetPrompts().FileDialog(request);
    if (!answer) return;
    // The choice may come back in paths or only in path; both cases become one list.
    chosen = answer->paths.empty() ? std::vector<std::string>{answer->path} : answer->paths;
    if (chosen.empty() || chosen.front().empty()) return;
    const std::string folder = FolderOf(chosen.front());
    LastFolder() = folder;
    if (m_strSettingsFolder.isEmpty()) {
      m_strSettingsFolder = Qs(folder);
      break;
    }
    if (SameFolder(folder, m_strSettingsFolder.toStdString())) break;
    MessageBoxId(IDS_SAME_FOLDER, MB_OK | MB_ICONEXCLAMATION);
  }
  for (const std::string& path : chosen) {
    // Lets the window repaint between files while a long selection is added.
    QCoreApplication::processEvents();
    const std::string name = FileNameOf(path);
    if (name.empty() || HasRow(name)) continue;  // listed once, by name
    m_files[name] = path;
    AddRow(name, FileExists(path));
  }
}

void CMultiFibreTestDlg::OnRemove() {
  // selectedItems returns a list of its own, so deleting an item, which also takes it out of the
  // tree, does not disturb the loop. The map entry goes first because RowName needs the item
  // alive.
  for (QTreeWidgetItem* item : list_->selectedItems()) {
    m_files.erase(RowName(item));
    delete item;
  }
}

void CMultiFibreTestDlg::OnSave() {
  // With nothing to save, the button just closes the dialog.
  if (list_->topLevelItemCount() == 0) {
    OnCancel();
    return;
  }
  FileDialogRequest request;
  request.save = true;
  request.defaultExt = LoadStr(IDS_MET_EXT);
  request.filter = LoadStr(IDS_MET_FILTER);
  request.flags = OFN_OVERWRITEPROMPT | OFN_READONLY_HIDDEN;
  std::string path;
  for (;;) {
    const auto answer = GetPrompts().FileDialog(request);
    if (!answer || answer->path.empty()) return;
    path = answer->path;
    const std::string folder = FolderOf(path);
    const std::string settings = m_strSettingsFolder.toStdString();
    // OnOpen resolves the names against the folder of the opened file, so a file saved elsewhere
    // would not find its settings. If either folder is unknown there is nothing to compare and the
    // choice stands.
    if (settings.empty() || folder.empty() || SameFolder(folder, settings)) break;
    MessageBoxId(IDS_SAME_FOLDER, MB_OK | MB_ICONEXCLAMATION);
    path.clear();
  }
  m_strMetPath = Qs(path);

  MetFileData data;
  GetProgramVersion(data.programVersion);
  // Without application services or an active project, both project fields stay empty.
  if (AppServices* app = AppServices::Get()) {
    if (const CProject* project = app->GetActiveProject()) {
      data.projectName = project->label;
      data.projectPath = project->filePath;
    }
  }
  data.settingsFolder = m_strSettingsFolder.toStdString();
  // Rows whose name was not plain have no entry in m_files, so they are shown but not saved.
  for (const auto& [name, fullPath] : m_files)
    if (HasRow(name)) data.files.emplace(name, fullPath);
  // A failed write leaves the dialog open with its list, ready for another try.
  if (!WriteMetFile(path, data)) return;
  EndDialog(otdr::ui::IDCANCEL);
}

void CMultiFibreTestDlg::OnOpen() {
  FileDialogRequest request;
  request.defaultExt = LoadStr(IDS_MET_EXT);
  request.filter = LoadStr(IDS_MET_FILTER);
  request.flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  const auto answer = GetPrompts().FileDialog(request);
  if (!answer || answer->path.empty() || !FileExists(answer->path)) return;
  std::vector<std::string> names;
  // Read before anything is cleared: a file that cannot be read leaves the present list as it was.
  if (!ReadMetFileNames(answer->path, &names)) return;
  list_->clear();
  m_files.clear();
  m_strMetPath = Qs(answer->path);
  // The names are looked up beside the .met file, and only as plain names in that folder.
  const std::string folder = FolderOf(answer->path);
  m_strSettingsFolder = Qs(folder);
  for (const std::string& name : names) {
    const bool plain = IsPlainFileName(name);
    const std::string fullPath = JoinPath(folder, name);
    // A name that is not plain is listed as missing without a look at the disk, and a folder of
    // that name does not count as a file.
    const bool exists = plain && FileExists(fullPath) && !DirectoryExists(fullPath);
    // Tested before AddRow, since afterwards the new row itself would be found and the path never
    // stored. A plain name whose file is missing still gets its path, so a later save keeps it.
    if (plain && !HasRow(name)) m_files[name] = fullPath;
    AddRow(name, exists);
  }
}

void CMultiFibreTestDlg::OnCreateSettings() {
  // Set only around the command, so that code reached through it can tell where the request came
  // from. Without a main window nothing is sent and the flag is cleared all the same.
  m_bCreatingSettings = 1;
  if (AppServices* app = AppServices::Get(); app && app->m_pMainWnd)
    otdr::ui::SendMessage(app->m_pMainWnd->hwnd(), otdr::ui::WM_COMMAND, cmd::kMeasureRun, 0);
  m_bCreatingSettings = 0;
}

}  // namespace kalviro
