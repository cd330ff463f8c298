// The two export dialogs: the ASCII export's options and the spreadsheet export's tables and
// folder.
#pragma once
#include <functional>
#include <string>

#include "otdr/ui/dialogs.h"

class QCheckBox;
class QLabel;
class QRadioButton;
class QButtonGroup;

namespace kalviro {

struct SpreadsheetChoice;

// "Opções de exportação": four sections, the separator and the number of data points.
class CExportOptionsDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CExportOptionsDlg(QWidget* parent = nullptr);

  int32_t m_bHeader = 0, m_bParameters = 0, m_bTraceData = 0, m_bEventTable = 0;
  int m_nSeparator = -1;   // 0 comma, 1 TAB, 2 blank
  int m_nDataPoints = -1;  // 0 all, 1 256, 2 512, 3 1024, 4 4096

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  QCheckBox *header_, *params_, *trace_, *table_;
  QButtonGroup *separator_, *points_;
};

// "Exportar para o Excel": the tables, the splice-box choices and the output folder.
class CExportExcelDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CExportExcelDlg(QWidget* parent = nullptr);

  std::string m_strFolder;
  int32_t m_bEventGrid = 0, m_bMicroBend = 0, m_bTestGrid = 0, m_bTechSummary = 0;
  int32_t m_bAllTables = 1;
  std::string m_strFolderShown;
  int32_t m_bSpliceBoxesOnly = 0, m_bSpliceBoxesOnlyAll = 0;

  // The folder picked with "&Diretório..." is kept until the program ends.
  static bool FolderChosen();
  static void ForgetChosenFolder();  // tests
  // The folder browser (tests replace it); empty answer: cancelled.
  static std::function<std::string(const std::string& title, const std::string& start)> browse;
  // The shown form of a folder: itself below 80 characters, else its first 10 characters,
  // "..." and its part from the last separator on.
  static std::string ShortFolderText(const std::string& folder);

  // The dialog's values as the export takes them.
  SpreadsheetChoice Choice() const;

  QCheckBox *eventBox, *microBox, *testBox, *techBox, *spliceBox, *spliceAllBox;
  QRadioButton *allRadio, *someRadio;
  QLabel* folderLabel;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  void UpdateControls();
  void OnBrowse();
  void TakeValues();
};

} // namespace kalviro
