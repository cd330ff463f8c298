// The pages of the new-project wizard: the first page (name, folder, assignment kind, bundles,
// custom folders), the custom-folders page, the manual assignment page with the assignment
// table and the file-mask operations that fill it, and the automatic assignment page.
#pragma once
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "widgets/PropertySheet.h"
#include "base/ObList.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTreeWidget;

namespace kalviro {

class CProject;
class UpDown;

// The path separator this system writes into the paths it builds.
inline constexpr char kPathSep = '/';

class CProjectWizardPage1 : public CPropertyPage {
  Q_OBJECT
 public:
  static constexpr int kId = 666;
  CProjectWizardPage1();
  ~CProjectWizardPage1() override;  // writes the six "ProjWizard" values

  int32_t AssignmentType = -1;  // 0 automatic, 1 manual
  bool CustomDirs = false;
  std::string ProjectDir;
  std::string ProjectName;
  bool Bundles = false;
  int32_t FibersPerBundle = 12;
  std::string PreviousName;

  bool OnSetActive() override;
  int OnWizardNext() override;
  // Reads the controls into the fields (the bundle size with its range prompt); false when a
  // value was refused.
  bool ReadFields();
  void ShowFields();
  void Browse();

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;

 private:
  void NameChanged();
  void ApplyBundleRule();

  QRadioButton *autoRadio_ = nullptr, *manualRadio_ = nullptr;
  QCheckBox *customCheck_ = nullptr, *bundlesCheck_ = nullptr;
  QLineEdit *dirEdit_ = nullptr, *nameEdit_ = nullptr, *bundleEdit_ = nullptr;
  UpDown* bundleSpin_ = nullptr;
  QWidget* bundleLabel_ = nullptr;
  bool showing_ = false;
};

class CProjectWizardPageFolders : public CPropertyPage {
  Q_OBJECT
 public:
  static constexpr int kId = 671;
  CProjectWizardPageFolders();

  std::string NewFolderName;
  // The result: folder name -> module kind, ordered by name byte by byte.
  std::map<std::string, int32_t> CustomFolders;

  bool OnSetActive() override;
  int OnWizardNext() override;
  int OnWizardBack() override;
  void Add();
  void RemoveSelected();
  void RemoveAll();
  // The names of the chosen list's first column, in list order.
  std::vector<std::string> ChosenNames() const;
  QTreeWidget* ChosenFolders() const { return chosen_; }

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;
  // Enter in the name field adds the folder, as "&Adicionar" is the page's default button.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void UpdateButtons();
  QLineEdit* nameEdit_ = nullptr;
  QListWidget* modules_ = nullptr;
  QTreeWidget* chosen_ = nullptr;
  QPushButton *add_ = nullptr, *removeSel_ = nullptr, *removeAll_ = nullptr;
};

struct TraceAssignment {
  int32_t ModuleKind = -1;
  std::string SourcePath;  // empty: a free entry
  std::string Folder;
  int32_t Fiber = -1;
  bool IsFree() const { return SourcePath.empty(); }
};

class CProjectWizardPage2_Manual : public CPropertyPage {
  Q_OBJECT
 public:
  static constexpr int kId = 670;
  static constexpr int kEntries = 6000;
  CProjectWizardPage2_Manual();
  ~CProjectWizardPage2_Manual() override;  // writes "ProjWizard"/"DefNumberFibers"

  int16_t LastAssigned = 0;
  std::vector<TraceAssignment> Assignments;  // kEntries entries
  TraceAssignment CurrentAssignment;
  int32_t NumFibers = 8;
  std::string DirectionIdA = "A", DirectionIdB = "B";
  int32_t PrevNumFibers = 8;
  std::string SavedCurrentDir;

  bool OnSetActive() override;
  int OnWizardBack() override;
  bool OnWizardFinish() override;

  // Stores one entry in the first free slot; -1 when the table is full.
  int16_t AddAssignment(const std::string& path, int32_t moduleKind, const std::string& folder,
                        int32_t fiber);
  // Where the new-project command copies an assigned trace. The project's location names and
  // direction identifiers decide the direction folder; other locations (custom folders) get a
  // folder of their own name. base gains a trailing separator when it has none.
  static std::string BuildAssignedTracePath(std::string& base, int32_t moduleKind, bool measured,
                                            const std::string& location,
                                            const std::string& sourcePath, bool withFileName,
                                            const CProject* project);
  // Index of the highest used entry, -1 when none.
  int16_t HighestUsed() const;

  // The automatic assignment by file mask (the mask from the project-view settings).
  int16_t ScanDirectory(const std::string& dir, bool subDirs) const;
  int AutoAssign(const std::string& dir, bool subDirs, int32_t numFibers, const std::string& idA,
                 const std::string& idB);
  int AssignFromDirectory(const std::string& dir, bool subDirs, int32_t numFibers);
  std::string BuildSearchPattern() const;
  int16_t FiberFromName(const std::string& name) const;
  std::string DirectionFromName(const std::string& name) const;
  bool MatchesMask(const std::string& name) const;
  static int16_t ProbeTraceKind(const std::string& path);

  // The controls' actions.
  void AddFiles();
  void DeleteSelected();
  void ClearAll();
  void NumFibersChanged();
  void RefillList();
  QComboBox* ModuleList() const { return modules_; }
  QComboBox* FolderList() const { return folders_; }
  QComboBox* FiberList() const { return fibers_; }
  QListWidget* PathList() const { return paths_; }
  UpDown* FiberSpin() const { return numSpin_; }

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;

 private:
  int32_t SelectedModuleKind() const;
  void FillFibers(int keep);
  bool Matches(const TraceAssignment& a) const;

  QLineEdit* numEdit_ = nullptr;
  UpDown* numSpin_ = nullptr;
  QComboBox *modules_ = nullptr, *folders_ = nullptr, *fibers_ = nullptr;
  QListWidget* paths_ = nullptr;
  bool changing_ = false;
};

// One entry of the automatic page's directory list.
class DirectoryEntry : public MyCObject {
 public:
  const char* GetKey() const override { return SortKey.c_str(); }
  std::string EntryName;
  uint8_t IsDirectory = 0;
  int32_t IconIndex = 0;
  std::string SortKey;
};

class CProjectWizardPage2_Auto : public CPropertyPage {
  Q_OBJECT
 public:
  static constexpr int kId = 678;
  CProjectWizardPage2_Auto();

  bool IncludeSubDirs = false;
  std::string SourceDir;
  std::string DirectionIdB, DirectionIdA;
  std::string NameMask = ">????????";
  std::string ExtMask = "%%%";
  MyCObList DirEntries{true};

  bool OnSetActive() override;
  int OnWizardBack() override;
  bool OnWizardFinish() override;

  void ReadFields();
  void ShowFields();
  void RefillDirectory();
  // Double click on the entry with this name.
  void OpenEntry(const std::string& name);
  void Browse();
  void Defaults();
  void BuildExample();
  std::string ExampleText() const;
  QListWidget* DirList() const { return dirList_; }

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;

 private:
  QCheckBox* subDirs_ = nullptr;
  QLineEdit *sourceEdit_ = nullptr, *idA_ = nullptr, *idB_ = nullptr, *mask_ = nullptr,
            *example_ = nullptr;
  QListWidget* dirList_ = nullptr;
  bool showing_ = false;
};

// The example name of a mask ("ATraceDat.003" for the defaults with identifier A "A").
std::string MaskExample(const std::string& nameMask, const std::string& extMask,
                        const std::string& idA, const std::string& idB);
// Splits the mask edit's text at its last ".".
void SplitMask(const std::string& text, std::string* nameMask, std::string* extMask);

} // namespace kalviro
