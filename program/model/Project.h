// One open project: trace files of a fibre cable organised by module kind, location and
// fibre, with its information, filter and template traces. Stored in a .prv key file;
// older binary project files are read too.
#pragma once
#include <array>
#include <cstdint>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "model/ProjInfo.h"
#include "model/TraceFilter.h"
#include "model/TreeItems.h"

namespace kalviro {

class CKeyFile;
class CKLFile;
class ProgressSink;

// Process-wide settings of the project view (section "ProjectView").
struct ProjectViewSettings {
  bool loaded = false;
  std::string baseDirectory;   // working copy of "AutoCreateStartDir", not written back
  std::string startDirectory;  // "AutoCreateStartDir"
  std::string fileMask = ">????????";
  std::string extMask = "%%%";
  bool useSubfolders = false;
};
ProjectViewSettings& GetProjectViewSettings();

// The most trace files a project file may list: the project counts them in 16 bits.
inline constexpr size_t kMaxProjectTraces = 32767;

class CProject : public CTreeItem {
 public:
  CProject();
  ~CProject() override;
  CProject(const CProject&) = delete;
  CProject& operator=(const CProject&) = delete;

  int GetImage() const override { return GetTreeImage(); }
  int GetExpandedImage() const override { return GetTreeImage(); }
  int GetSelectedImage() const override { return GetTreeImage(); }
  int GetExpandedSelectedImage() const override { return GetTreeImage(); }
  int GetTreeImage() const;

  void SetDefaults();
  void SetBrowserDefaults();
  bool SetModified(bool value);  // returns the previous value
  bool IsModified() const { return modified; }
  CKLFile* SetTemplateTraceA(CKLFile* file);
  CKLFile* SetTemplateTraceB(CKLFile* file);
  void ClearTemplateTrace(int bits);
  bool CanClose() const { return true; }
  void DeleteAllFiles();
  // Looks below folder for a file named as name's last part (without regard to case);
  // found keeps its value when nothing matches. Symbolic links to folders are not followed.
  static void FindFileRecursive(std::string& found, const std::string& folder,
                                const std::string& name);
  CKLFile* FindPartnerFile(CKLFile* file) const;
  void SortFiles(int kind);

  // Project file.
  bool Open(const std::string& path, ProgressSink* progress);
  bool ReadKeyFile(const std::string& path, ProgressSink* progress);
  bool ReadOldFormat(const std::string& path, ProgressSink* progress);
  void LoadAllFiles(ProgressSink* progress);
  // The message that lists trace files that were not found; they stay in the project.
  static void ReportMissingFiles(const std::vector<std::string>& paths);
  bool Save(const std::string& path);
  // With an empty path the save-as dialog; a cancelled dialog keeps the project's path.
  bool SaveAs(const std::string& path);
  // The project's sections as the writer sets them (used by Save).
  void WriteKeys(CKeyFile& file) const;

  static void LoadProjectViewSettings();
  static void SaveProjectViewSettings();

  std::string filePath;
  int16_t totalFolders = 0;
  int16_t totalFibers = 0;
  int16_t totalTraces = 0;
  std::string defaultFolderName;
  std::string directionIdA = "A", directionIdB = "B";
  std::string locationAName, locationBName;
  // Result and custom folders per module kind: location code -> folder kind.
  std::array<std::map<std::string, int32_t>, kModuleKinds> folderTables;
  CTraceFilter filter;
  std::string versionText;
  std::vector<CKLFile*> files;  // owned
  int64_t creationTime = 0;     // seconds since 1970
  CProjInfo info;
  int32_t fibersPerBundle = 0;
  bool oldFormat = false;
  int32_t twoWayBatchLastFibre = 0;
  bool twoWayPulseWidthsMayDiffer = false;
  int32_t leadoutA = 0, leadoutB = 0;
  CKLFile* templateA = nullptr;
  CKLFile* templateB = nullptr;

 private:
  // Writes the project file at target; with newPath the project takes that path and name
  // first.
  bool WriteTo(const std::string& target, bool newPath);
  void RedrawItem(CTreeItem* item);
  bool modified = false;
};

// Multi-line texts in the project file: 0x01 stands for a line break.
std::string EncodeMultiLine(std::string text);
// The folder table code of a custom folder the user named: a name that the project file
// would read back as another folder gets "_", the fixed codes ("A", "B", "AB", "S") at
// the end and two-way names ("TwoWay", "Two-Way", "Two Way" at the start) in front.
std::string CustomFolderCode(const std::string& name);
// A file that exists and can be read but is neither kind of project file (empty, binary, in
// another encoding): the reader refuses it without a word, the open commands tell the user.
bool IsUnrecognisedProjectFile(const std::string& path);
// The damaged-project message for path.
void ReportDamagedProject(const std::string& path);
// The project file reader takes an OTDR folder of this name for the two-way results folder.
bool ReadAsTwoWayFolder(const std::string& code);
std::string DecodeMultiLine(std::string text);

} // namespace kalviro
