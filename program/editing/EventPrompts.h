// The small prompts of event editing: the reference text of a landmark or comment, the
// step-by-step placement of an event's sub-markers (modeless), the splice box of an event or
// of a location of the event grid, and the position of a new event.
#pragma once
#include <cstdint>
#include <string>

#include <ondrix.h>

#include "otdr/ui/dialogs.h"
#include "views/TraceBrowse.h"

class QButtonGroup;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kalviro {

class CKLFile;
class CTraceGroup;
class UpDown;
struct CEvent;

// "Informe o texto de referência": one text of at most 49 characters under a prompt.
class CReferenceTextDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  static constexpr int kMaxText = 49;
  explicit CReferenceTextDlg(QWidget* parent = nullptr);

  std::string m_strReference;  // UTF-8, in and out
  std::string m_strPrompt;     // shown when not empty

  QLineEdit* referenceEdit;
  QLabel* promptText;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

// "Adicionar novo evento": the position of a new event in the document's unit.
class CNewEventPosDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CNewEventPosDlg(QWidget* parent = nullptr);

  uint8_t m_bNonReflective = 0;
  uint8_t m_bReflective = 0;
  double m_dPosition = 0;  // document unit, from the horizontal offset

  QLineEdit* positionEdit;
  QLabel* positionLabel;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

// The modeless placement of an event's sub-markers on the graph plot: reflectance markers
// first (step kind 1), splice markers only (2), or splice markers of a new end event (4).
// OK on the last step stores the event through the event table control.
class CEventStepDlg : public CModelessPromptDlg {
  Q_OBJECT
 public:
  explicit CEventStepDlg(QWidget* parent = nullptr);
  ~CEventStepDlg() override;

  // The element being built (null keeps the one held), the index of the event it replaces
  // (-1 none), the step kind, the jump-to-event mode to restore and the caller's value.
  void SetStepContext(const OtdrEventTableElement* element, int16_t replacedIndex, int16_t stepKind,
                      int32_t previousJump, int32_t value);

  const OtdrEventTableElement& Element() const { return m_element; }
  QPushButton* okButton;
  QPushButton* cancelButton;

  // The dialog open now, or null.
  static CEventStepDlg* Current();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  void ApplyEvent();

  OtdrEventTableElement m_element{};
  int16_t m_nReplacedIndex = -1;
  int16_t m_nStepKind = 1;
  int32_t m_nPreviousJump = 1;
  int32_t m_nValue = 0;
};

// "Denominação da caixa de emenda": gives one event (single target) or one location of the
// event grid's trace group (group target) a splice box, numbered or named. Mode, continue
// flag and names live in "SpliceBox Naming", written back whether confirmed or not.
class CSpliceBoxNamingDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  static constexpr const char* kSection = "SpliceBox Naming";
  explicit CSpliceBoxNamingDlg(QWidget* parent = nullptr);
  ~CSpliceBoxNamingDlg() override;

  void SetTarget(CKLFile* file, CEvent* event);
  void SetGroupTarget(CTraceGroup* group, int32_t traceRow, int32_t location);

  // IDCANCEL without showing anything when the target is incomplete.
  int DoModal();
  // Removes the target event's splice box without the dialog.
  void ClearSpliceBox();

  int m_nMode = 0;          // 0 assign "name n", 1 fixed name
  int32_t m_bContinue = 1;  // number every following entry
  std::string m_strAssignName, m_strNamingName;
  int m_nNumber = 1;

  QLabel* positionText;
  QPushButton* okButton;
  QLineEdit *namingEdit, *numberEdit, *assignEdit;
  UpDown* numberSpin;
  QCheckBox* continueBox;
  QRadioButton *assignRadio, *namingRadio;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  bool TargetComplete() const;
  void UpdateControls();
  void ApplySingle();
  void ApplyGroup();

  CKLFile* file_ = nullptr;
  CEvent* event_ = nullptr;
  bool group_ = false;
  CTraceGroup* traceGroup_ = nullptr;
  int32_t traceRow_ = -1;
  int32_t location_ = -1;
};


// The splice box naming dialog for a location of the event grid's trace group; with clear the
// trace row's box at that location is removed without the dialog.
int RunGroupSpliceBoxNaming(CTraceGroup* group, int32_t traceRow, int32_t location, bool clear);

// Puts the prompts into the views' event commands and the event grid's splice-box commands.
void InstallEventEditDialogs();

} // namespace kalviro
