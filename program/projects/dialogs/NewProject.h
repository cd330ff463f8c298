// The new-project command: runs the wizard and turns its results into a project directory
// with copies of the chosen traces and a saved project file.
#pragma once
#include <string>

class QWidget;

namespace kalviro {

class AppServices;
class CProject;
class CProjectWizardPage1;
class CProjectWizardPageFolders;
class CProjectWizardPage2_Manual;
class CProjectWizardPage2_Auto;

// Gives the automatic page the remembered values before the wizard runs.
void PrimeAutoPage(CProjectWizardPage2_Auto& page);

// After Finish: builds, fills and saves the project. Null when nothing was created (empty
// assignment table, project folder not made). The caller owns the project.
CProject* BuildNewProject(CProjectWizardPage1& first, CProjectWizardPageFolders& folders,
                          CProjectWizardPage2_Manual& manual, CProjectWizardPage2_Auto& autoPage);

// Makes the project's base folder and its module tree; false (after the message) when the
// base folder cannot be made.
bool CreateProjectFolders(const CProject& project, const std::string& base);

// The whole command: wizard, project, activation and views.
void OnNewProjectWizard(AppServices* app, QWidget* parent);

} // namespace kalviro
