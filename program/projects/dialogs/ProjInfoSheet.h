// The project-information sheet: general, customer and cable pages with the cable page's
// fibre grouping, lead-in/out and cable limits dialogs.
#pragma once
#include <cstdint>
#include <string>

#include "widgets/PropertySheet.h"

class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace kalviro {

class CProject;
class UpDown;

class CProjInfoMain : public CPropertyPage {
  Q_OBJECT
 public:
  CProjInfoMain();
  std::string ProjectName, Operator, GeneralNotes;
  int64_t StartTime = 0, EndTime = 0;
  bool OnKillActive() override;
  void OnOK() override;
  void ReadControls();

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;

 private:
  bool DatesInOrder();
  QLineEdit *name_ = nullptr, *operator_ = nullptr;
  QDateTimeEdit *start_ = nullptr, *end_ = nullptr;
  QPlainTextEdit* notes_ = nullptr;
};

class CProjInfoCustomer : public CPropertyPage {
  Q_OBJECT
 public:
  CProjInfoCustomer();
  std::string Company, InternalProjId, OrderNumber, ContactName, ContactAddress, ContactPhone,
      ContactMobile, ContactFax, ContactEmail, ContactNotes;
  bool OnKillActive() override;
  void OnOK() override { OnKillActive(); }

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;
};

class CFiberGroupingDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CFiberGroupingDlg(QWidget* parent);
  int16_t LooseFibers = 0;
  int32_t NumFibersBundle = 0, NumBundles = 0, NumTotalFibers = 0;
  void ApplyEnabling();

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  bool built_ = false;
};

class CLeadFibersDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CLeadFibersDlg(QWidget* parent);
  double LeadInLength = 0, LeadOutLength = 0;  // in the document's length unit

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  bool built_ = false;
};

class CCableSpecDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CCableSpecDlg(QWidget* parent);
  double FiberAttn1550 = 0;  // per document length unit
  double MaxSpliceLoss = 0;
  int32_t MaxNumSplices = 0;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  bool built_ = false;
};

class CProjInfoCable : public CPropertyPage {
  Q_OBJECT
 public:
  CProjInfoCable();
  std::string CableManufacturer, CableType, LocationStart, LocationStop, CableNotes;
  double CableLength = 0;  // in the document's length unit
  int32_t NumSplices = 0, NumConnectors = 0;
  CFiberGroupingDlg grouping{nullptr};
  CLeadFibersDlg lead{nullptr};
  CCableSpecDlg limitsDlg{nullptr};  // attenuation and splice limits of the cable
  bool OnKillActive() override;
  void OnOK() override { OnKillActive(); }

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;
};

// The project-information command: fills the pages from the project's record, runs the sheet
// and, after OK, writes the values back (units converted) and marks the project modified.
// IDOK or IDCANCEL.
int RunProjectInfoSheet(CProject& project, QWidget* parent);

// The values of the pages from a record and back, with the document's length unit.
void FillProjInfoPages(const CProject& project, CProjInfoMain& main, CProjInfoCustomer& customer,
                       CProjInfoCable& cable);
void StoreProjInfoPages(CProject& project, const CProjInfoMain& main,
                        const CProjInfoCustomer& customer, const CProjInfoCable& cable);

} // namespace kalviro
