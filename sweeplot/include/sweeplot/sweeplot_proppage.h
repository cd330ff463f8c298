#pragma once
// The General property page of the plot control: exchanges its fields with the control's
// properties by name (Caption, Enabled, ShowEventBar, AllowMarkerEdits, BorderStyle, Grid,
// Dotted). A property the control does not have is left alone.

#include <QPointer>
#include <QWidget>

#include <cstdint>

#include "sweeplot_ctrl.h"

class QCheckBox;
class QLineEdit;

class SWEEPLOT_API CSweeplotPropPage : public QWidget {
  Q_OBJECT
 public:
  explicit CSweeplotPropPage(QWidget* parent = nullptr);

  // The control whose properties the page shows; reads them into the page.
  void SetObject(QObject* control);
  // Writes the page's fields into the control's properties.
  void Apply();

  QString m_caption = QStringLiteral("Sweeplot");
  int32_t m_enabled = 1;
  int32_t m_eventBar = 0;
  int32_t m_markerEdits = 0;
  int16_t m_border = 0;
  int32_t m_grid = 1;
  int32_t m_dotted = 0;

 private:
  void ToControls();
  void FromControls();
  QPointer<QObject> control_;
  QLineEdit* caption_ = nullptr;
  QCheckBox* checks_[6] = {};
};
