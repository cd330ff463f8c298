// The program's one document: the display state the views share, the view activation
// functions, the window layout commands, turning a file given to the program into a project
// or a trace of the active project, and the document title.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "services/DocumentState.h"

namespace kalviro {

class CMeasurementControl;

class COtdrDoc : public DocumentState {
 public:
  COtdrDoc();
  ~COtdrDoc() override;

  bool OnNewDocument();
  // A ".prv" path opens a project, any other path adds a trace to the active project.
  bool OnOpenDocument(const std::string& path);
  void OnCloseDocument();
  void UpdateTitle();

  void ActivateProjectView() override;
  void ActivateGraphView(int tab) override;
  void ActivateTableView(int tab) override;
  void ActivateMiscView(bool isA, int tab) override;
  // Window menu 32821.
  void SaveWindowLayout() override;
  CMeasurementControl* Measurement() const override { return m_pMeasure.get(); }

 private:
  void RegisterCommands();

  std::unique_ptr<CMeasurementControl> m_pMeasure;
};

} // namespace kalviro
