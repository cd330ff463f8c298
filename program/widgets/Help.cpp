/*
 * Opens the help file at a context id, with a second file as fallback, and shows the version in
 * the About box. AppWinHelp turns framework ids into plain ones and passes them to ShowHtmlHelp,
 * which fills in the shared path on first use and calls Open. The path outlives the request, so
 * the file tried last is where the next request starts until ResetHelpFile clears it.
 */
#include "widgets/Help.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "base/PathUtil.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "base/Version.h"
#include "widgets/DialogUtil.h"

namespace kalviro {
namespace {

constexpr const char* kFirstHelpFile = "OTDRKalviroHelpDesk.chm";
constexpr const char* kSecondHelpFile = "Help_OTDRKalviro.chm";
constexpr uint32_t kFrameworkOffset = 0x30000;

std::string& HelpPath() {
  static std::string path;
  return path;
}
HelpOpener& Opener() {
  static HelpOpener opener;
  return opener;
}

std::string ProgramFolder() { return S(QCoreApplication::applicationDirPath()); }

bool Open(const std::string& file, uint32_t contextId, int command) {
  // A set opener answers alone, before the file check, so it is also called for files that do not
  // exist.
  if (Opener()) return Opener()(file, contextId, command);
  // A help file that is not there gives no window.
  if (!FileExists(file)) return false;
  return QDesktopServices::openUrl(QUrl::fromLocalFile(Q(file)));
}

} // namespace

void SetHelpOpener(HelpOpener opener) { Opener() = std::move(opener); }
void ResetHelpFile() { HelpPath().clear(); }

bool HelpFilesPresent() {
  const std::string folder = ProgramFolder();
  // Either of the two files is enough.
  return !folder.empty() && (FileExists(JoinPath(folder, kFirstHelpFile)) ||
                             FileExists(JoinPath(folder, kSecondHelpFile)));
}

void ShowHtmlHelp(uint32_t data, int command) {
  std::string& path = HelpPath();
  if (path.empty()) {
    const std::string folder = ProgramFolder();
    if (!folder.empty()) path = JoinPath(folder, kFirstHelpFile);
  }
  if (path.empty()) return;
  if (data == 0xFFFFFFFFu) {
    Open(path, data, command);
    return;
  }
  if (Open(path, data, 15)) return;
  // path refers to the shared string, so the switch to the second file lasts for later requests.
  // If that file does not open at the id either, the last try opens it with no id.
  path = JoinPath(FolderOf(path), kSecondHelpFile);
  if (Open(path, data, 15)) return;
  Open(path, 0xFFFFFFFFu, 0);
}

uint32_t HelpContextOf(uint32_t data, uint32_t command) {
  uint32_t id = command == 1 ? data : 0;
  // 0x30000 is 196608, so 396608 to 396808 become 200000 to 200200 and 596610 becomes 400002;
  // other ids pass unchanged, and a command other than 1 gives 0.
  if ((id >= kFrameworkOffset + 200000 && id <= kFrameworkOffset + 200200) ||
      id == kFrameworkOffset + 400002)
    id -= kFrameworkOffset;
  return id;
}

void AppWinHelp(uint32_t data, uint32_t command) { ShowHtmlHelp(HelpContextOf(data, command), 0); }

double GetProgramVersion(std::string& text) {
  text.clear();
  int v[4] = {0, 0, 0, 0};
  if (std::sscanf(kProgramVersionText, "%d.%d.%d.%d", &v[0], &v[1], &v[2], &v[3]) != 4) return 0.0;
  text = Format("%d.%d.%d.%d", v[0], v[1], v[2], v[3]);
  return v[0] + 0.1 * v[1];
}

CAboutDlg::CAboutDlg(QWidget* parent) : otdr::ui::Dialog(parent) {}

bool CAboutDlg::OnInitDialog() {
  setWindowTitle(QString::fromUtf8("Sobre o ") + Q(LoadStr(IDS_APP_TITLE)));
  auto* layout = new QVBoxLayout(this);
  std::string version;
  GetProgramVersion(version);
  auto* name = new QLabel(Q(LoadStr(IDS_APP_TITLE)) + QString::fromUtf8(" versão ") + Q(version), this);
  QFont f = name->font();
  f.setBold(true);
  name->setFont(f);
  layout->addWidget(name);
  layout->addWidget(new QLabel(Q(LoadStr(IDS_APP_CAPTION)), this));
  layout->addWidget(new QLabel(QString::fromUtf8("Copyright \u00a9 ") + Q(LoadStr(IDS_MAKER)), this));
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  row->addWidget(ok);
  layout->addLayout(row);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  return true;
}

} // namespace kalviro
