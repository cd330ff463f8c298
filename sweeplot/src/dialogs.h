#pragma once
// The Length Units dialog and the About box of the plot control.

#include <QDialog>

class QRadioButton;

namespace sweeplot {

class CLengthUnitsDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CLengthUnitsDlg(QWidget* parent);
  // The chosen button's number in the group: 0 Meters, 1 Feet, 2 Miles; -1 none.
  int m_selection = -1;
  // 1 (OK) or 2 (Cancel); the selection is read back only on OK.
  int DoModal();

 private:
  QRadioButton* buttons_[3] = {};
};

class CSweeplotAboutDlg : public QDialog {
  Q_OBJECT
 public:
  explicit CSweeplotAboutDlg(QWidget* parent);
};

}  // namespace sweeplot
