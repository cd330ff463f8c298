// The multifibre test file (.met): a key file naming the measurement settings files (.set)
// of a series of measurements on a mainframe, each with its checksum, the folder they lie
// in and the project they belong to; and the dialog (784) that builds, opens and saves it.
#pragma once
#include <QString>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "otdr/ui/dialogs.h"

class QTreeWidget;

namespace kalviro {

struct MetFileData {
  std::string programVersion;  // "%d.%d.%d.%d"
  std::string projectName;
  std::string projectPath;
  std::string settingsFolder;  // written only when not empty
  // Settings file name (without folder) -> full path, in name order; each is written with
  // the checksum of its full path.
  std::map<std::string, std::string> files;
};

// Writes the file anew; false when it cannot be written.
bool WriteMetFile(const std::string& path, const MetFileData& data);

// The settings file names of a .met file in key order (AF1, AF2, ... up to the first key
// that is missing or empty); false when the file cannot be read.
bool ReadMetFileNames(const std::string& path, std::vector<std::string>* names);

// A name of a .met file may only name a file inside the folder it is resolved against.
bool IsPlainFileName(const std::string& name);

// At most maxChars characters: a longer path keeps its beginning and its file name, joined by
// "...".
std::string ShortenPath(const std::string& path, size_t maxChars = 45);

class CMultiFibreTestDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  enum : int {
    kList = 4526, kAdd = 4527, kRemove = 1056, kSave = 1059, kOpen = 33201, kCreate = 4528,
    kHelp = 9, kHelpContext = 4118,
  };

  explicit CMultiFibreTestDlg(QWidget* parent = nullptr);

  QString m_strSettingsFolder;
  uint8_t m_bCreatingSettings = 0;
  // Settings file name -> full path of every listed file whose folder is known.
  std::map<std::string, std::string> m_files;
  QString m_strMetPath;

  // The list rows' file names and status texts, top to bottom.
  std::vector<std::pair<std::string, std::string>> Rows() const;

 protected:
  bool OnInitDialog() override;

 private:
  void OnAdd();
  void OnRemove();
  void OnSave();
  void OnOpen();
  void OnCreateSettings();
  bool HasRow(const std::string& name) const;
  void AddRow(const std::string& name, bool exists);

  QTreeWidget* list_;
};

}  // namespace kalviro
