// The document's commands that change how the current trace is shown or marked (length unit,
// coupled markers, zoom, analysis markers, offsets, spreading) and that edit its events and
// landmarks, most of them through the graph plot page's event commands.
#pragma once
#include "otdr/ui/dialogs.h"

class QButtonGroup;

namespace kalviro {

class DocumentState;

// "Unidades de comprimento": the length unit as the index of three radio buttons (-1 none).
class CLengthUnitsDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  explicit CLengthUnitsDlg(QWidget* parent = nullptr);
  int m_nUnit = -1;
  QButtonGroup* units;

 protected:
  bool OnInitDialog() override;
  void OnOK() override;
};

void RegisterDisplayDocCommands(DocumentState& doc);

// Couples (or uncouples) markers A and B on the graph plot and both overview plots.
void SetMarkersCoupled(DocumentState& doc, bool coupled);

} // namespace kalviro
