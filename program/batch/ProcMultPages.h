// The Process Multiple wizard: the project-trace page with its filter and locations dialog,
// the file-system page, the trace-information page, the event-table page and the ASCII page
// whose Next runs the batch; the source-choice dialog of print-several-files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "widgets/PropertySheet.h"
#include "otdr/ui/dialogs.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace kalviro {

class CKLFile;
class CProgressDlg;
class CWizardSheet;
class MyCObList;
class UpDown;

inline constexpr const char* kProcMultSection = "Process Multiple";

// "Process Multiple"/"SourceType": 0 project traces, else the file list.
int32_t ProcMultSourceType();

// "Localizações": picks further location folders for the filter.
class CLocationSelectDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CLocationSelectDlg(QWidget* parent = nullptr);
  std::vector<std::string> offered;
  std::vector<std::string> chosen;
  QListWidget* List() const { return list_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void CheckAll(bool on);
  QListWidget* list_;
};

// The source choice as a wizard page: project traces or files; it keeps "SourceType". The
// Process Multiple command does not use it (its sheet starts with the project page).
class CProcMultPage1 : public CPropertyPage {
  Q_OBJECT
 public:
  static constexpr int kId = 4117;
  CProcMultPage1();

  bool OnSetActive() override;
  int OnWizardNext() override;

 protected:
  void BuildControls() override;

 private:
  QRadioButton *project_ = nullptr, *files_ = nullptr;
};

class CProcMultPage2_Proj : public CPropertyPage {
  Q_OBJECT
 public:
  static constexpr int kId = 4118;
  CProcMultPage2_Proj();
  ~CProcMultPage2_Proj() override;  // writes the page's settings

  // Settings (profile "Process Multiple").
  int32_t m_nProjectSource = 0;  // 0 all, 1 table view, 2 graph view, 3 filter
  int32_t m_bLocation = 0, m_bLocA = 0, m_bLocB = 0, m_b2Way = 0, m_bMore = 0;
  std::vector<std::string> m_MoreLocations;
  int32_t m_bWaveLength = 0, m_nWaveFrom = 0, m_nWaveTo = 5;
  int32_t m_bPulseWidth = 0, m_nPulseFrom = 0, m_nPulseTo = 7;
  int32_t m_bRanges = 0, m_nRangeType = 0, m_nStepsOrRanges = 0;
  int32_t m_nStepStart = 1, m_nStepSize = 12;
  std::string m_strFreeRanges;

  // Derived by CollectTraces.
  uint16_t m_nWaveMin = 850, m_nWaveMax = 1650, m_nPulseMin = 5, m_nPulseMax = 10000;
  std::vector<int32_t> m_Fibres;
  std::vector<std::string> m_Locations;

  void CollectTraces();
  bool MatchesFilter(CKLFile* file);
  // Appends an entry for every chosen trace of the active project.
  void BuildTraceList(MyCObList* list);
  // The further locations: the dialog over the project's folders.
  void ChooseLocations();

  bool OnSetActive() override;
  bool OnKillActive() override;
  int OnWizardNext() override { return 102; }
  int OnWizardBack() override { return 4117; }
  // Controls into members; refreshes which are shown.
  void TakeValues();
  void ShowValues();
  void UpdateVisibility();

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;

 private:
  void ClickedChoice();
  std::vector<QRadioButton*> source_;
  QRadioButton *steps_ = nullptr, *free_ = nullptr;
  QCheckBox *location_ = nullptr, *locA_ = nullptr, *locB_ = nullptr, *twoWay_ = nullptr,
            *more_ = nullptr, *wave_ = nullptr, *pulse_ = nullptr, *ranges_ = nullptr;
  QPushButton* moreButton_ = nullptr;
  QComboBox *waveFrom_ = nullptr, *waveTo_ = nullptr, *pulseFrom_ = nullptr, *pulseTo_ = nullptr,
            *rangeType_ = nullptr;
  QLineEdit *stepStart_ = nullptr, *stepSize_ = nullptr, *freeRanges_ = nullptr;
  UpDown *startSpin_ = nullptr, *sizeSpin_ = nullptr;
  QWidget *filterBox_ = nullptr, *locGroup_ = nullptr, *waveGroup_ = nullptr,
          *pulseGroup_ = nullptr, *rangeGroup_ = nullptr, *stepsGroup_ = nullptr,
          *freeHint_ = nullptr;
  bool loading_ = false;
};

class CProcMultPage2_FileSys : public CPropertyPage {
  Q_OBJECT
 public:
  static constexpr int kId = 4119;
  CProcMultPage2_FileSys();

  QListWidget* List() const { return list_; }
  void AddFiles();
  void RemoveSelected();
  void RemoveAll();
  // The run's list from the rows: each trace loaded into a trace file object of its own.
  void LoadFileSystemTraces(MyCObList* list, CProgressDlg* progress);

  bool OnSetActive() override;
  int OnWizardNext() override { return 102; }
  int OnWizardBack() override { return 4117; }

 protected:
  void BuildControls() override;

 private:
  void UpdateButtons();
  QListWidget* list_ = nullptr;
  QPushButton *removeSel_ = nullptr, *removeAll_ = nullptr;
};

class CProcMultPage3 : public CPropertyPage {
  Q_OBJECT
 public:
  static constexpr int kId = 102;
  CProcMultPage3();
  ~CProcMultPage3() override;

  int32_t m_bTraceInfo = 0;
  int32_t m_bComment[5] = {0, 0, 0, 0, 0};
  int32_t m_bZoomMarker = 0;
  int32_t m_bHorzOffset = 0;
  double m_dTolerance = 0;  // document length unit

  bool OnSetActive() override;
  bool OnKillActive() override;
  int OnWizardBack() override { return ProcMultSourceType() > 0 ? 4119 : 4118; }
  // Controls into members; false when the tolerance was refused.
  bool TakeValues();
  void UpdateVisibility();

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;

 private:
  QCheckBox *info_ = nullptr, *zoom_ = nullptr, *offset_ = nullptr;
  QCheckBox* comments_[5] = {};
  QLabel *tolLabel_ = nullptr, *unit_ = nullptr;
  QLineEdit* tolerance_ = nullptr;
};

class CProcMultPage4 : public CPropertyPage {
  Q_OBJECT
 public:
  static constexpr int kId = 4120;
  CProcMultPage4();
  ~CProcMultPage4() override;

  int32_t m_bEventTable = 0, m_nScanOrCopy = 0, m_nAddOrReplace = 0, m_bUseThresholds = 0;
  int32_t m_bPassFail = 0, m_bRefractiveIndex = 0, m_bScatter = 0, m_bCorrectLengths = 0;
  int32_t m_nApplyOrUndo = 0;
  int32_t m_bFibreNumber = 0;  // not kept: off whenever the wizard opens

  bool OnSetActive() override;
  bool OnKillActive() override;
  void TakeValues();
  void UpdateVisibility();
  // The trace test limits of the current trace, edited and applied to it; the batch's trace
  // test takes them from there through the template.
  void EditTestParameters();

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;

 private:
  QCheckBox *events_ = nullptr, *thresholds_ = nullptr, *passFail_ = nullptr, *index_ = nullptr,
            *scatter_ = nullptr, *lengths_ = nullptr, *fibre_ = nullptr;
  QRadioButton *scan_ = nullptr, *copy_ = nullptr, *add_ = nullptr, *replace_ = nullptr,
               *apply_ = nullptr, *undo_ = nullptr;
  QPushButton *tolerance_ = nullptr, *testParams_ = nullptr;
};

class CProcMultPage5 : public CPropertyPage {
  Q_OBJECT
 public:
  static constexpr int kId = 4121;
  CProcMultPage5();
  ~CProcMultPage5() override;

  int32_t m_bAsciiExport = 0, m_bOneFile = 0;
  uint32_t m_nAsciiOptions = 271;
  int32_t m_nAsciiSep = 9;
  std::string m_strFileName, m_strOutputDir;

  bool OnSetActive() override;
  int OnWizardNext() override;  // runs the batch and stays
  int OnWizardBack() override;
  void TakeValues();
  void UpdateVisibility();
  void ExportOptions();
  void BrowseFolder();
  // The batch over the chosen traces; the result list shows each processed path.
  void RunBatch();
  QListWidget* ResultList() const { return results_; }

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;

 private:
  QCheckBox *export_ = nullptr, *oneFile_ = nullptr;
  QPushButton *options_ = nullptr, *browse_ = nullptr;
  QGroupBox *frame1_ = nullptr, *frame2_ = nullptr;
  QLabel *nameLabel_ = nullptr, *dirLabel_ = nullptr;
  QLineEdit *fileName_ = nullptr, *outputDir_ = nullptr;
  QListWidget* results_ = nullptr;
  QString savedNextText_;
  bool nextTextSaved_ = false;
};

// "Processar vários traços": project traces or files of the file system.
class CProcMultSourceDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CProcMultSourceDlg(QWidget* parent = nullptr);
  int32_t m_nPrinting = 0;
  QRadioButton* ProjectRadio() const { return project_; }
  QRadioButton* FilesRadio() const { return files_; }

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  QRadioButton *project_, *files_;
};

// The wizard's pages on their sheet, in the order the command adds them.
struct ProcMultWizard {
  CProcMultPage2_Proj proj;
  CProcMultPage2_FileSys fileSys;
  CProcMultPage3 page3;
  CProcMultPage4 page4;
  CProcMultPage5 page5;
  CWizardSheet* sheet;
  explicit ProcMultWizard(QWidget* parent);
  ~ProcMultWizard();
};

} // namespace kalviro
