/*
 * Ties the extensions .prv, .sor and .trc to this program on a freedesktop desktop, for the
 * current user only. Three files carry the state: a MIME package that maps file patterns to types,
 * a desktop entry with the program's path, and the list of default applications. Associate changes
 * all three and then starts the desktop's cache tools, while IsAssociated reads all three back and
 * accepts only when they agree. RemoveAssociation takes the pattern out of the package alone. The
 * dialog and the startup check work on the three extensions through these functions.
 */
#include "app/Associations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "base/PathUtil.h"
#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "app/OtdrApp.h"

namespace kalviro {
namespace {

constexpr const char* kPackageFile = "otdrkalviro.xml";
constexpr const char* kDefaultSection = "[Default Applications]";

struct MimeType {
  std::string comment;
  std::set<std::string> globs;  // "*.sor"
};
using Package = std::map<std::string, MimeType>;  // type -> description and globs

// A null result marks an unknown id, and Associate refuses it before it touches any file.
const char* TypeOf(const std::string& progId) {
  if (progId == kProjectProgId) return "application/x-otdrkalviro-project";
  if (progId == kTraceProgId) return "application/x-otdrkalviro-trace";
  return nullptr;
}

QString Root() { return QString::fromStdString(AssociationRoot()); }
QString PackagePath() { return Root() + "/mime/packages/" + kPackageFile; }
QString DesktopPath() { return Root() + "/applications/" + kDesktopFile; }
QString DefaultsPath() { return QString::fromStdString(DefaultApplicationsList()); }

// QSaveFile writes to a temporary file and replaces the target only in commit(). After a failed
// write commit() returns false and the old file stays whole, which is why the result of write() is
// not looked at.
bool WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QSaveFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return false;
  f.write(bytes);
  return f.commit();
}

// A package that is absent or cannot be read counts as empty, so the first association starts from
// nothing. At an XML error the loop ends and what was read up to there is returned.
Package ReadPackage() {
  Package pkg;
  QFile f(PackagePath());
  if (!f.open(QIODevice::ReadOnly)) return pkg;
  QXmlStreamReader xml(&f);
  std::string type;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      if (xml.name() == u"mime-type") {
        type = xml.attributes().value("type").toString().toStdString();
        // Creates the entry even if no pattern follows, so that a type whose patterns were all
        // removed survives the next rewrite.
        pkg[type];
      } else if (!type.empty() && xml.name() == u"comment" && xml.attributes().isEmpty()) {
        // Only the comment without attributes is taken. One with a language attribute is a
        // translation and must not overwrite the id kept in the plain comment.
        pkg[type].comment = xml.readElementText().toStdString();
      } else if (!type.empty() && xml.name() == u"glob") {
        pkg[type].globs.insert(xml.attributes().value("pattern").toString().toStdString());
      }
    } else if (xml.isEndElement() && xml.name() == u"mime-type") {
      // Outside a mime-type element no type is current, so a stray comment or glob there is not
      // credited to the last type.
      type.clear();
    }
  }
  return pkg;
}

// Rewrites the whole package from the map, so only types, plain comments and patterns come
// through. Map and set are sorted, which gives the same text for the same content.
bool WritePackage(const Package& pkg) {
  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  xml.setAutoFormatting(true);
  xml.writeStartDocument();
  xml.writeStartElement("mime-info");
  xml.writeDefaultNamespace("http://www.freedesktop.org/standards/shared-mime-info");
  for (const auto& [type, mime] : pkg) {
    xml.writeStartElement("mime-type");
    xml.writeAttribute("type", QString::fromStdString(type));
    xml.writeTextElement("comment", QString::fromStdString(mime.comment));
    for (const std::string& glob : mime.globs) {
      xml.writeEmptyElement("glob");
      xml.writeAttribute("pattern", QString::fromStdString(glob));
    }
    xml.writeEndElement();
  }
  xml.writeEndElement();
  xml.writeEndDocument();
  return WriteFile(PackagePath(), bytes);
}

// The program path as one Exec argument: quoted, with the desktop entry's escapes.
std::string ExecArgument(const std::string& path) {
  // Two levels of escaping, the argument's and then the entry's. For /opt/a$b the first loop gives
  // "/opt/a\$b" and the second "/opt/a\\$b", both with the quotes.
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    // A single percent sign would start a field code such as %f, so a literal one is doubled.
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;  // the string level of the entry doubles backslashes
  for (char c : quoted) {
    if (c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// The program path of an Exec value that starts a quoted or plain argument and ends in " %f";
// empty when the value has another form.
std::string ExecProgram(const std::string& exec) {
  // Undoes ExecArgument in reverse order: first the entry's string level, then the quoted
  // argument. From "/opt/a\\$b" %f the first loop makes "/opt/a\$b" %f, and the second part yields
  // /opt/a$b.
  std::string value;
  for (size_t i = 0; i < exec.size(); ++i) {
    if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
    value += exec[i];
  }
  std::string program;
  size_t i = 0;
  if (!value.empty() && value[0] == '"') {
    for (i = 1; i < value.size() && value[i] != '"'; ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      else if (value[i] == '%' && i + 1 < value.size() && value[i + 1] == '%') ++i;
      program += value[i];
    }
    // No closing quote was found, so the value is not one that can be read back.
    if (i >= value.size()) return std::string();
    ++i;
  } else {
    while (i < value.size() && value[i] != ' ') program += value[i++];
  }
  // What follows the program must be exactly one blank and %f. With further arguments the result
  // is empty, and IsAssociated then reports no association.
  return value.substr(i) == " %f" ? program : std::string();
}

std::string ReadDesktopExec() {
  QFile f(DesktopPath());
  if (!f.open(QIODevice::ReadOnly)) return std::string();
  while (!f.atEnd()) {
    const std::string line = Trim(f.readLine().toStdString());
    if (line.rfind("Exec=", 0) == 0) return line.substr(5);
  }
  return std::string();
}

bool WriteDesktopEntry(const std::string& programPath) {
  std::string text = "[Desktop Entry]\nType=Application\n";
  text += "Name=" + LoadStr(IDS_APP_TITLE) + "\n";
  text += "Comment=" + LoadStr(IDS_APP_CAPTION) + "\n";
  text += "Exec=" + ExecArgument(programPath) + " %f\n";
  // The entry names both types whichever extension is being associated, since one entry serves
  // them all. Which files really belong to a type is decided by the patterns in the package.
  text += "MimeType=application/x-otdrkalviro-project;application/x-otdrkalviro-trace;\n";
  text += "Terminal=false\nCategories=Science;Engineering;\n";
  return WriteFile(DesktopPath(), QByteArray::fromStdString(text));
}

// The first application of a type in the defaults list.
std::string DefaultApplication(const std::string& type) {
  QFile f(DefaultsPath());
  if (!f.open(QIODevice::ReadOnly)) return std::string();
  bool inSection = false;
  while (!f.atEnd()) {
    const std::string line = Trim(f.readLine().toStdString());
    if (!line.empty() && line[0] == '[') {
      // Each header switches the flag, so lines under other headings, even for the same type, are
      // ignored.
      inSection = line == kDefaultSection;
      continue;
    }
    if (!inSection || line.rfind(type + "=", 0) != 0) continue;
    std::string apps = line.substr(type.size() + 1);
    // The list may hold several applications: from a.desktop;b.desktop; this returns a.desktop.
    // Without a semicolon find gives npos and the whole value is taken.
    return Trim(apps.substr(0, apps.find(';')));
  }
  return std::string();
}

// Sets the default application of a type, keeping every other line.
bool SetDefaultApplication(const std::string& type, const std::string& desktop) {
  std::vector<std::string> lines;
  QFile f(DefaultsPath());
  if (f.open(QIODevice::ReadOnly)) {
    while (!f.atEnd()) {
      std::string line = f.readLine().toStdString();
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      // Lines are kept without their line ends and written back with a plain LF each. A list that
      // cannot be opened leaves the vector empty and a new file is built.
      lines.push_back(line);
    }
    f.close();
  }
  const std::string entry = type + "=" + desktop + ";";
  bool inSection = false, done = false;
  // The line before which a new entry may go: the next header if one follows the section, else the
  // end of the file.
  size_t sectionEnd = lines.size();
  bool sectionFound = false;
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    const std::string line = Trim(lines[i]);
    if (!line.empty() && line[0] == '[') {
      if (inSection) {
        sectionEnd = i;
        break;
      }
      inSection = line == kDefaultSection;
      sectionFound = sectionFound || inSection;
      continue;
    }
    if (inSection && line.rfind(type + "=", 0) == 0) {
      // The whole line is replaced, so other applications listed for this type are dropped from
      // it.
      lines[i] = entry;
      done = true;
    }
  }
  if (!done) {
    if (!sectionFound) {
      lines.push_back(kDefaultSection);
      lines.push_back(entry);
    } else {
      while (sectionEnd > 0 && Trim(lines[sectionEnd - 1]).empty()) --sectionEnd;
      // The entry goes right after the last line of the section that is not blank. With the
      // section header at 0, one entry at 1, a blank at 2 and the next header at 3, sectionEnd
      // falls from 3 to 2 and the blank line still separates the sections.
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(sectionEnd), entry);
    }
  }
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return WriteFile(DefaultsPath(), QByteArray::fromStdString(text));
}

// The desktop's caches follow the files when their tools are installed; nothing waits.
void RefreshDesktopDatabases() {
  // A tool that is not installed is skipped. A detached process is not waited for, so the desktop
  // may notice the change a little after the call has returned.
  const QString mimeTool = QStandardPaths::findExecutable("update-mime-database");
  if (!mimeTool.isEmpty()) QProcess::startDetached(mimeTool, {Root() + "/mime"});
  const QString desktopTool = QStandardPaths::findExecutable("update-desktop-database");
  if (!desktopTool.isEmpty()) QProcess::startDetached(desktopTool, {Root() + "/applications"});
}

std::string ProgramPath() { return QCoreApplication::applicationFilePath().toStdString(); }

// Parallel to kProgIds: the same index gives an extension and its id, and also the dialog's row.
// The two trace extensions share one id and so one MIME type.
constexpr const char* kExts[3] = {".prv", ".sor", ".trc"};
constexpr const char* kProgIds[3] = {kProjectProgId, kTraceProgId, kTraceProgId};

} // namespace

std::string DefaultApplicationsList() {
  // The user's list lives in the config folder; the data folder's copy is the deprecated place.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString() + "/mimeapps.list";
}

std::string AssociationRoot() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation).toStdString();
}

bool IsAssociated(const std::string& ext, const std::string& progId, const std::string& programPath) {
  const Package pkg = ReadPackage();
  const std::string glob = "*" + ext;
  std::string type;
  for (const auto& [t, mime] : pkg)
    if (mime.globs.count(glob)) type = t;
  // The type's comment doubles as the store for the program id. Associate writes it there and this
  // test reads it back.
  if (type.empty() || pkg.at(type).comment != progId) return false;
  if (DefaultApplication(type) != kDesktopFile) return false;
  // The desktop entry is shared, so if the program is moved, all three extensions read as not
  // associated until one of them is associated again.
  const std::string program = ExecProgram(ReadDesktopExec());
  return !program.empty() && StrICmp(program, programPath) == 0;
}

bool Associate(const std::string& ext, const std::string& progId, const std::string& programPath) {
  const char* type = TypeOf(progId);
  if (!type) return false;
  Package pkg = ReadPackage();
  const std::string glob = "*" + ext;
  // The pattern is first taken from every type, so an extension belongs to no more than one.
  for (auto& [t, mime] : pkg) mime.globs.erase(glob);
  pkg[type].comment = progId;
  pkg[type].globs.insert(glob);
  // Stops at the first step that fails. Files already written by then stay written, and the caches
  // are not refreshed.
  if (!WritePackage(pkg) || !WriteDesktopEntry(programPath) || !SetDefaultApplication(type, kDesktopFile))
    return false;
  RefreshDesktopDatabases();
  return true;
}

bool RemoveAssociation(const std::string& ext) {
  Package pkg = ReadPackage();
  bool removed = false;
  // The erase stands before the ||, so it still runs for the remaining types after one has
  // matched. Type, desktop entry and default stay, because .sor and .trc share them: removing .trc
  // must leave .sor working.
  for (auto& [t, mime] : pkg) removed = mime.globs.erase("*" + ext) > 0 || removed;
  if (!removed || !WritePackage(pkg)) return false;
  RefreshDesktopDatabases();
  return true;
}

CFileAssocDlg::CFileAssocDlg(bool atStartup, QWidget* parent)
    : otdr::ui::Dialog(parent), atStartup_(atStartup) {
  setWindowTitle(QStringLiteral("Associações do arquivo"));
  auto* layout = new QVBoxLayout(this);
  prompt_ = new QLabel(this);
  prompt_->setObjectName("4347");
  prompt_->setWordWrap(true);
  layout->addWidget(prompt_);
  auto* grid = new QGridLayout;
  const int boxIds[3] = {4344, 4345, 4346}, stateIds[3] = {4348, 4349, 4350};
  for (int i = 0; i < 3; ++i) {
    boxes_[i] = new QCheckBox(QString::fromLatin1(kExts[i]), this);
    boxes_[i]->setObjectName(QString::number(boxIds[i]));
    states_[i] = new QLabel(this);
    states_[i]->setObjectName(QString::number(stateIds[i]));
    grid->addWidget(boxes_[i], i, 0);
    grid->addWidget(states_[i], i, 1);
  }
  layout->addLayout(grid);
  layout->addWidget(new QLabel(QStringLiteral("Nota: Ao se desfazer a seleção, remove-se a associação."), this));
  neverBox_ = new QCheckBox(QStringLiteral("Nunca efetuar essa verificação na inicialização."), this);
  neverBox_->setObjectName("4256");
  layout->addWidget(neverBox_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Cancelar"), this);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(cancel, &QPushButton::clicked, this, [this] { OnCancel(); });
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  const std::string program = ProgramPath();
  // The ticks start from the real state on disk. associated_ keeps that state for the labels,
  // while checked_ later takes the user's choice.
  for (int i = 0; i < 3; ++i) checked_[i] = associated_[i] = IsAssociated(kExts[i], kProgIds[i], program);
}

bool CFileAssocDlg::OnInitDialog() {
  prompt_->setText(QString::fromStdString(LoadStr(atStartup_ ? 85 : 86)));
  for (int i = 0; i < 3; ++i) {
    boxes_[i]->setChecked(checked_[i]);
    states_[i]->setText(QString::fromStdString(LoadStr(associated_[i] ? 87 : 88)));
  }
  neverBox_->setChecked(neverCheck_);
  return true;
}

void CFileAssocDlg::OnOK() {
  for (int i = 0; i < 3; ++i) checked_[i] = boxes_[i]->isChecked();
  neverCheck_ = neverBox_->isChecked();
  // The application keeps the opposite sense: a ticked "never" box clears the flag that
  // CheckFileAssociations looks at.
  if (COtdrApp* app = COtdrApp::Get()) app->m_bCheckRegistration = !neverCheck_;
  const std::string program = ProgramPath();
  // Each row is applied, changed or not. A ticked one is written again, which also renews the
  // program path, and for an unticked one without an association RemoveAssociation writes nothing.
  for (int i = 0; i < 3; ++i) {
    if (checked_[i])
      Associate(kExts[i], kProgIds[i], program);
    else
      RemoveAssociation(kExts[i]);
  }
  EndDialog(otdr::ui::IDOK);
}

void CheckFileAssociations(QWidget* parent) {
  COtdrApp* app = COtdrApp::Get();
  // The user has switched the startup check off. Without an application object there is no such
  // setting, and the check goes on.
  if (app && !app->m_bCheckRegistration) return;
  const std::string program = ProgramPath();
  bool all = true;
  for (int i = 0; i < 3; ++i) all = IsAssociated(kExts[i], kProgIds[i], program) && all;
  if (all) return;
  CFileAssocDlg dlg(true, parent);
  // Getting this far means that the check is switched on, so the box starts unticked.
  dlg.SetNeverCheck(false);
  dlg.DoModal();
}

} // namespace kalviro
