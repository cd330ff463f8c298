/*
 * Keeps named values in an INI file through QSettings, addressed by section and key without regard
 * to case. Reads and writes take the same path: FindGroup and FindKey turn the two names into the
 * spelling the file already holds, and QSettings is asked for exactly that name. App hands out one
 * shared Profile, made at its first call in the folder SetFolder chose or else in the default one.
 * Flush and the destructor push pending changes to the file.
 */
#include "base/Profile.h"

#include <QByteArray>
#include <QDir>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <QVariant>

#include <cstdlib>
#include <mutex>

#include "base/StrUtil.h"

namespace kalviro {
namespace {

constexpr const char* kFileName = "OTDR Kalviro III+.ini";
constexpr const char* kMaker = "Orvanta Technologies";

// QSettings takes "/" and "\" in a name as group separators; the registry does not, so
// they and the escape character itself are written as %XX inside names.
QString EscapeName(const std::string& name) {
  // Works on UTF-8 bytes: the three escaped characters are ASCII and cannot occur inside a
  // multi-byte character. The backslash is 0x5C, so Modules\OTDR becomes Modules%5COTDR; a plain %
  // becomes %25, which keeps a name that really contains %5C apart from it.
  std::string out;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == '%') {
      static const char hex[] = "0123456789ABCDEF";
      out += '%';
      out += hex[(static_cast<unsigned char>(c) >> 4) & 0xF];
      out += hex[static_cast<unsigned char>(c) & 0xF];
    } else {
      out += c;
    }
  }
  return QString::fromUtf8(out);
}

struct AppStore {
  std::mutex mutex;
  std::string folder;
  std::unique_ptr<Profile> profile;
};

AppStore& Store() {
  static AppStore store;
  return store;
}

std::string DefaultFolder() {
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (base.isEmpty()) base = QDir::homePath() + "/.config";
  return (base + "/" + kMaker).toStdString();
}

} // namespace

// The lock covers the creation and the switch of the store, not the use of the returned Profile.
Profile& Profile::App() {
  AppStore& s = Store();
  std::lock_guard lock(s.mutex);
  if (!s.profile) {
    const std::string folder = s.folder.empty() ? DefaultFolder() : s.folder;
    QDir().mkpath(QString::fromStdString(folder));
    s.profile = std::make_unique<Profile>(folder + "/" + kFileName);
  }
  return *s.profile;
}

// Pending changes go to the old file first; the next App call opens the new one, and an empty
// folder brings back the default. The old Profile is destroyed here, so a reference taken from App
// earlier must not be used afterwards.
void Profile::SetFolder(const std::string& folder) {
  AppStore& s = Store();
  std::lock_guard lock(s.mutex);
  if (s.profile) s.profile->Flush();
  s.profile.reset();
  s.folder = folder;
}

Profile::Profile(const std::string& iniPath)
    : path_(iniPath),
      settings_(std::make_unique<QSettings>(QString::fromStdString(iniPath), QSettings::IniFormat)) {}

Profile::~Profile() { Flush(); }

// A match returns the stored spelling, so a write updates the existing section instead of adding a
// second one that differs in case. Without a match the escaped name is returned, under which a
// write creates the section.
std::string Profile::FindGroup(const std::string& section) const {
  const QString wanted = EscapeName(section);
  for (const QString& g : settings_->childGroups())
    if (g.compare(wanted, Qt::CaseInsensitive) == 0) return g.toStdString();
  return wanted.toStdString();
}

// The group must come from FindGroup, since it is not escaped again here. The loop leaves by break
// so that endGroup is reached; a group left open would shift every later name below it.
std::string Profile::FindKey(const std::string& group, const std::string& key) const {
  const QString wanted = EscapeName(key);
  settings_->beginGroup(QString::fromStdString(group));
  QString found = wanted;
  for (const QString& k : settings_->childKeys())
    if (k.compare(wanted, Qt::CaseInsensitive) == 0) { found = k; break; }
  settings_->endGroup();
  return group + "/" + found.toStdString();
}

std::string Profile::GetString(const std::string& section, const std::string& key,
                               const std::string& def) const {
  const QVariant v = settings_->value(QString::fromStdString(FindKey(FindGroup(section), key)));
  if (!v.isValid()) return def;
  // QSettings reads an INI value with unquoted commas as a list; joining makes one text of it
  // again.
  if (v.typeId() == QMetaType::QStringList) return v.toStringList().join(",").toStdString();
  return v.toString().toStdString();
}

// Only a missing value gives the default: a stored text without digits reads as 0, even when def
// is 5.
int32_t Profile::GetInt(const std::string& section, const std::string& key, int32_t def) const {
  const QVariant v = settings_->value(QString::fromStdString(FindKey(FindGroup(section), key)));
  if (!v.isValid()) return def;
  return AToI(v.toString().toStdString());
}

double Profile::GetDouble(const std::string& section, const std::string& key, double def) const {
  const QVariant v = settings_->value(QString::fromStdString(FindKey(FindGroup(section), key)));
  if (!v.isValid()) return def;
  return AToF(v.toString().toStdString());
}

std::optional<std::vector<uint8_t>> Profile::GetBinary(const std::string& section,
                                                       const std::string& key) const {
  const QVariant v = settings_->value(QString::fromStdString(FindKey(FindGroup(section), key)));
  // A value stored as text is no byte array and counts as missing.
  if (!v.isValid() || v.typeId() != QMetaType::QByteArray) return std::nullopt;
  const QByteArray b = v.toByteArray();
  return std::vector<uint8_t>(b.begin(), b.end());
}

bool Profile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  settings_->setValue(QString::fromStdString(FindKey(FindGroup(section), key)),
                      QString::fromStdString(value));
  return settings_->status() == QSettings::NoError;
}

bool Profile::WriteInt(const std::string& section, const std::string& key, int32_t value) {
  return WriteString(section, key, std::to_string(value));
}

bool Profile::WriteBinary(const std::string& section, const std::string& key,
                          const std::vector<uint8_t>& bytes) {
  settings_->setValue(QString::fromStdString(FindKey(FindGroup(section), key)),
                      QByteArray(reinterpret_cast<const char*>(bytes.data()),
                                 static_cast<qsizetype>(bytes.size())));
  return settings_->status() == QSettings::NoError;
}

bool Profile::Flush() {
  settings_->sync();
  return settings_->status() == QSettings::NoError;
}

} // namespace kalviro
