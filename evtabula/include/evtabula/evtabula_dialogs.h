// The event table control's own dialogs and its property page. Dialog results keep the
// Windows integers (IDOK 1, IDCANCEL 2, IDYES 6, IDNO 7).
#pragma once

#include <QDialog>
#include <QWidget>

#include "evtabula/evtabula_ctrl.h"

class QButtonGroup;
class QLabel;

namespace evtabula {

// "Length Units": three radio buttons, Meters (0), Feet (1), Miles (2). The index is taken as
// the control's length unit (0 km, 1 kft, 2 mi).
class EVTABULA_API CLengthUnitsDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CLengthUnitsDlg(QWidget* parent = nullptr);
  // The checked button's index; -1 after construction. Set before running, read after OK.
  int SelectedUnit() const { return selectedUnit_; }
  void SetSelectedUnit(int unit);
  // Runs the dialog (through the control's modal runner) and returns IDOK or IDCANCEL.
  int DoModal();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  QButtonGroup* group_;
  int selectedUnit_ = -1;
};

// "About Orvanta Evtabula Control".
class EVTABULA_API CEvtabulaAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CEvtabulaAboutDlg(QWidget* parent = nullptr);
};

// "Confirm Operation": a text and the buttons Yes (IDYES), No (IDNO), Yes to All (IDOK) and
// Cancel (IDCANCEL). No operation of the control opens it; containers may.
class EVTABULA_API CConfirmOperationDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CConfirmOperationDlg(QWidget* parent = nullptr);
  void SetText(const QString& text);
  QString Text() const;
  int DoModal();

 private:
  QLabel* text_;
};

// The control's "General" property page: it has no fields and binds no property.
class EVTABULA_API CEvtabulaPropPage : public QWidget {
  Q_OBJECT
 public:
  explicit CEvtabulaPropPage(QWidget* parent = nullptr);
  QString Caption() const;
};

// Runs a dialog through the control's modal runner (SetModalRunner).
EVTABULA_API int RunModal(QDialog& dialog);

}  // namespace evtabula
