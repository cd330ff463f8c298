// The report's dialogs: the print setup ("Configurar impressão"), the trace information
// ("Informações do traço") and the event mask of the trace test ("Máscara evento").
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "otdr/ui/dialogs.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTreeWidget;

namespace evtabula {
class CEvtabulaCtrl;
}

namespace kalviro {

// A bitmap file's test: the open file when it begins with a bitmap file header ("BM"), else
// null with message 636 (cannot be opened) or 638 (not a bitmap). The closing form closes it.
std::FILE* CheckBitmapFile(const std::string& path);
bool CheckBitmapFileClosed(const std::string& path);

class CPrintSetupDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CPrintSetupDlg(QWidget* parent = nullptr);

  int32_t m_bEventTable = 1;
  int32_t m_bLogo = 1;
  int32_t m_bMarker = 1;
  int32_t m_bTraceInfo = 1;
  int32_t m_bTrace = 1;
  int m_nEventTableOption = 0;   // 0 combined, 1 separate, 2 current only
  int m_nTraceBoxOption = 0;
  int32_t m_bPassFailTable = 0;
  int m_nPassFailTableOption = 0;
  int32_t m_bProjectInfo = 0;
  int32_t m_bEventGrid = 0;
  int32_t m_bPassFailGrid = 0;
  int m_nGridCols = 0;           // 1..15
  int m_nMuffs = 0;              // 1..2
  int32_t m_bMicroBend = 0;
  int32_t m_bTechSummary = 0;
  int m_nLocForParams = -1;      // 0 graph view's files, 1 table view's
  std::string m_strCustomLogo;   // full path; empty: the built-in logo
  std::string m_strLogoDir;      // "Printer"/"Logo Dir", read only
  int32_t m_bPreview = 0;

  // The printer setup of "Im&pres..." (the application's printer); tests replace it.
  static std::function<void(QWidget* parent)> printerSetup;

  // Controls, for the tests.
  QCheckBox *eventTableBox, *logoBox, *markerBox, *traceInfoBox, *traceBox, *passFailBox,
      *projectInfoBox, *eventGridBox, *passFailGridBox, *microBendBox, *techSummaryBox;
  QButtonGroup *eventTableGroup, *traceBoxGroup, *passFailGroup, *locForParamsGroup;
  QGroupBox *eventTableFrame, *traceBoxFrame, *passFailFrame, *gridFrame, *muffsFrame, *paramsFrame;
  QLabel *gridLabel, *muffsLabel;
  QSpinBox *gridColsSpin, *muffsSpin;
  QComboBox* logoCombo;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  // Reads the controls into the members (numbers validated, logo file checked); false keeps
  // the dialog open.
  bool Exchange();
  void ToControls();
  void ApplyEnabling();
  void OnPreview();
};

class CTraceInfoDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CTraceInfoDlg(QWidget* parent = nullptr);

  std::array<std::string, 5> m_strComment;  // 41 characters each
  std::string m_strMainframe;
  std::string m_strModule;
  std::array<std::string, 5> m_strLabel;    // 15 characters each

  // Places a text on the clipboard; false when the clipboard cannot be opened.
  static std::function<bool(const std::string& text)> clipboardWriter;
  // The text "&Copiar " places (at most 1,023 characters).
  std::string ClipboardText() const;

  QLineEdit* commentEdit[5];
  QLineEdit* labelEdit[5];
  QPushButton *editLabelsButton, *copyButton, *clearButton, *okButton, *cancelButton;

 protected:
  bool OnInitDialog() override;
  // Enter: takes the fields and moves to the next one; only "OK" closes the dialog.
  void OnOK() override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void ReadControls();
  void WriteControls();
  void OnEdited();
  void OnCopy();
  QLabel *mainframeText_, *moduleText_;
};

class CEventMaskDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  // table: the table view's event table control (null or without a window: an empty list);
  // lengthUnit: the document's.
  CEventMaskDlg(QWidget* parent, evtabula::CEvtabulaCtrl* table, int16_t lengthUnit);

  std::array<int16_t, 200> eventMarks{};  // 1 masked, 0 tested; entry i for event i
  int32_t anyMarked = 0;

  void OnSelectAll();
  void OnSelectNone();
  // The texts of a row's type and location columns.
  static QString TypeText(int16_t type);
  static QString LocationText(int32_t distance, int16_t lengthUnit);

  QTreeWidget* list;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  evtabula::CEvtabulaCtrl* table_;
  int16_t unit_;
};

}  // namespace kalviro
