// The modeless two-way average and subtraction wizards: the user picks the traces (and, for
// the two-way average, a reference event in each) in the views while the wizard stays open;
// the wizard hands the choice over and posts the command that builds the result.
#pragma once
#include <QString>

#include <cstdint>
#include <vector>

#include "views/TraceBrowse.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace kalviro {

class CKLFile;

// Commands the wizards post to the main window.
inline constexpr uint32_t kCmdTwoWayPairResult = 32905;
inline constexpr uint32_t kCmdTwoWayBatchResult = 32908;
inline constexpr uint32_t kCmdSubtractResult = 32904;

class CTwoWayWizardDlg : public CModelessPromptDlg {
  Q_OBJECT
 public:
  explicit CTwoWayWizardDlg(bool batch);
  ~CTwoWayWizardDlg() override;

  // The "Próx.>>" / "Terminar" button.
  void OnNext() { OnOK(); }
  void SelectAll(bool on);
  // Items of the wavelength list: text and wavelength, and whether each is ticked.
  int WavelengthCount() const;
  uint32_t WavelengthAt(int index) const;
  void SetTicked(int index, bool on);

  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QListWidget* WavelengthList() const { return list_; }
  QLineEdit* LastFibreEdit() const { return lastFibre_; }
  QCheckBox* PulseWidthBox() const { return pulseWidth_; }
  QLabel* TextControl() const { return textControl_; }

  int32_t m_nLastFibre = 0;
  int32_t m_bPulseWidthMayDiffer = 0;
  CKLFile* m_pFirstTrace = nullptr;
  CKLFile* m_pSecondTrace = nullptr;
  int16_t m_nFirstEvent = -1;
  int16_t m_nSecondEvent = -1;
  const uint8_t m_bBatch;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void TakeValues();
  void UpdateOk();
  void HideList();
  // The selected row of the event table for the current trace: its number, or -1 (after the
  // message) when none or a landmark is selected.
  int16_t SelectedEvent(CKLFile* trace) const;
  void FinishFirst(CKLFile* trace, int16_t event);
  void Close(bool refresh);

  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QLabel* heading_ = nullptr;
  QPushButton* all_ = nullptr;
  QPushButton* none_ = nullptr;
  QListWidget* list_ = nullptr;
  QLineEdit* lastFibre_ = nullptr;
  QCheckBox* pulseWidth_ = nullptr;
  QWidget* listPart_ = nullptr;
};

class CSubtractWizardDlg : public CModelessPromptDlg {
  Q_OBJECT
 public:
  CSubtractWizardDlg();
  ~CSubtractWizardDlg() override;

  void OnNext() { OnOK(); }
  // The start position of a trace by the chosen kind (millimetres).
  int32_t StartPosition(CKLFile* trace) const;

  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QLineEdit* PositionEdit() const { return position_; }
  QLabel* UnitStatic() const { return unit_; }
  QLabel* StepStatic() const { return step_; }
  QLabel* TextControl() const { return textControl_; }
  QRadioButton* KindButton(int kind) const;

  int32_t m_nStartPosType = 0;
  double m_dPosition = 0.0;
  CKLFile* m_pFirstTrace = nullptr;
  CKLFile* m_pSecondTrace = nullptr;
  int32_t m_nFirstStart = 0;
  int32_t m_nSecondStart = 0;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  // Reads the dialog's values; false (after the message) when the typed position is no number
  // in 0.0..9999.9999.
  bool TakeValues();
  void Close();

  QLabel* unit_ = nullptr;
  QLineEdit* position_ = nullptr;
  QLabel* step_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
  std::vector<QRadioButton*> kinds_;
};

// Commands 32898 and 32956 (batch): the two-way wizard, replacing one still open.
void StartTwoWayWizard(bool batch);
// Command 32893: the subtraction wizard, unless a processing wizard is open.
void StartSubtractWizard();
// The open wizards (null when none).
CTwoWayWizardDlg* OpenTwoWayWizard();
CSubtractWizardDlg* OpenSubtractWizard();

} // namespace kalviro
