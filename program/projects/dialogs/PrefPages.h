// Pages of the preferences sheet whose settings have their owners in the program: general
// (document), zoom and marker, trace display, event table (application) and level markers
// (application and its own registry values).
#pragma once
#include <cstdint>
#include <string>

#include "widgets/PropertySheet.h"

class QAbstractButton;
class QLineEdit;

namespace kalviro {

class AppServices;
class DocumentState;
class ProjectViewOps;
class CTabView;

class CPrefGeneral : public CPropertyPage {
  Q_OBJECT
 public:
  explicit CPrefGeneral(DocumentState* doc);
  int showEventsBeforeOffset = 0;
  int lengthUnit = 0;
  void OnOK() override;

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;

 private:
  DocumentState* doc_;
};

class CPrefZoomMkr : public CPropertyPage {
  Q_OBJECT
 public:
  explicit CPrefZoomMkr(AppServices& app);
  int zoomSource = 2;
  void OnOK() override;

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;

 private:
  AppServices& app_;
};

class CPrefProj : public CPropertyPage {
  Q_OBJECT
 public:
  explicit CPrefProj(ProjectViewOps& view);
  int openLastProject = 0, removeEmptyFolders = 0;
  void OnOK() override;

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;

 private:
  ProjectViewOps& view_;
};

class CPrefTrace : public CPropertyPage {
  Q_OBJECT
 public:
  explicit CPrefTrace(AppServices& app);
  int thickness = 1, dotted = 0, eventBar = 0, eventNumbering = 0, grid = 0;
  bool OnKillActive() override;
  void OnOK() override;

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;

 private:
  AppServices& app_;
};

class CPrefEventTable : public CPropertyPage {
  Q_OBJECT
 public:
  explicit CPrefEventTable(AppServices& app);
  int currentOnly = 0;
  void OnOK() override;

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;

 private:
  AppServices& app_;
};

// The event grid settings of the table view (both of its event grid pages).
class CPrefEventGrid : public CPropertyPage {
  Q_OBJECT
 public:
  explicit CPrefEventGrid(CTabView& view);
  int fixStatistics = 0, nonSpliceBoxesOnly = 0, spliceBoxesOnly = 0, bothKinds = 1, allItems = 0;
  void OnOK() override;

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;

 private:
  CTabView& view_;
};

// The micro-bending grid's filters (both of its pages) and the program-wide delta limit.
class CPrefMBGrid : public CPropertyPage {
  Q_OBJECT
 public:
  explicit CPrefMBGrid(CTabView& view);
  int nonSpliceBoxesOnly = 0, spliceBoxesOnly = 0, bothKinds = 1;
  int32_t deltaLimit = 0;  // thousandths of a dB
  void OnOK() override;
  void OnDeltaLimits();

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;

 private:
  CTabView& view_;
};

// The trace test overview's choice of files and of names.
class CPrefPFOverView : public CPropertyPage {
  Q_OBJECT
 public:
  explicit CPrefPFOverView(CTabView& view);
  int whichFiles = 0, nameStyle = 0;
  void OnOK() override;

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;

 private:
  CTabView& view_;
};

class CPrefAuxMarkers : public CPropertyPage {
  Q_OBJECT
 public:
  explicit CPrefAuxMarkers(AppServices& app);
  std::string section = "Aux. Markers";
  int32_t minSpacing = 20;
  double slopeDiff = 17.5;
  bool OnKillActive() override;
  void OnOK() override;
  void OnDefaultValues();
  void OnUserValues();

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;

 private:
  void ReadRegistry();
  void ShowFields();
  bool Exchange();
  AppServices& app_;
};

// The preferences sheet "Centro de preferências"; true after OK.
bool RunPreferences(AppServices* app, QWidget* parent);

} // namespace kalviro
