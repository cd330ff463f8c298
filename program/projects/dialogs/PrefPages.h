// Pages of the preferences sheet whose settings have their owners in the program: general
// (document), zoom and marker, trace display, event table (application) and level markers
// (application and its own registry values).
#pragma once
#include <cstdint>
#include <string>

#include "projects/dialogs/PropertySheet.h"

class QAbstractButton;
class QLineEdit;

namespace kalviro {

class COtdrApp;
class COtdrDoc;
class CProjectView;

class CPrefGeneral : public CPropertyPage {
  Q_OBJECT
 public:
  explicit CPrefGeneral(COtdrDoc* doc);
  int showEventsBeforeOffset = 0;
  int lengthUnit = 0;
  void OnOK() override;

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;

 private:
  COtdrDoc* doc_;
};

class CPrefZoomMkr : public CPropertyPage {
  Q_OBJECT
 public:
  explicit CPrefZoomMkr(COtdrApp& app);
  int zoomSource = 2;
  void OnOK() override;

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;

 private:
  COtdrApp& app_;
};

class CPrefProj : public CPropertyPage {
  Q_OBJECT
 public:
  explicit CPrefProj(CProjectView& view);
  int openLastProject = 0, removeEmptyFolders = 0;
  void OnOK() override;

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;

 private:
  CProjectView& view_;
};

class CPrefTrace : public CPropertyPage {
  Q_OBJECT
 public:
  explicit CPrefTrace(COtdrApp& app);
  int thickness = 1, dotted = 0, eventBar = 0, eventNumbering = 0, grid = 0;
  bool OnKillActive() override;
  void OnOK() override;

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;

 private:
  COtdrApp& app_;
};

class CPrefEventTable : public CPropertyPage {
  Q_OBJECT
 public:
  explicit CPrefEventTable(COtdrApp& app);
  int currentOnly = 0;
  void OnOK() override;

 protected:
  void BuildControls() override;
  bool OnInitDialog() override;

 private:
  COtdrApp& app_;
};

class CPrefAuxMarkers : public CPropertyPage {
  Q_OBJECT
 public:
  explicit CPrefAuxMarkers(COtdrApp& app);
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
  COtdrApp& app_;
};

// The preferences sheet "Centro de preferências"; true after OK.
bool RunPreferences(COtdrApp* app, QWidget* parent);

} // namespace kalviro
