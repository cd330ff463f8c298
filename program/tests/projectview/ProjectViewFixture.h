// The program started offscreen with its project view, a sample project built in the test,
// and helpers that drive the tree with real mouse and key events.
#pragma once
#include <QPoint>

#include <string>
#include <vector>

#include "tests/app/AppFixture.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "projects/view/ProjectView.h"

class QDialog;

class ProjectViewFixture : public AppFixture {
 protected:
  void SetUp() override;

  // Starts the program; the main window is 1280 x 800 and the project view's frame fills it.
  void StartView();
  kalviro::CProjectView* View() const;
  kalviro::CProjViewTreeCtrl* Tree() const { return View()->Tree(); }
  kalviro::CProject* Active() const;

  // A trace file object of the project (not loaded unless the path is a real trace and load).
  kalviro::CKLFile* AddFile(kalviro::CProject* project, const std::string& name,
                            const std::string& location, int32_t fibre, int16_t module = 0,
                            const std::string& path = std::string());
  // A loaded trace of the shared test data under another name (skips when there is none).
  kalviro::CKLFile* AddLoadedFile(kalviro::CProject* project, const std::string& name,
                                  const std::string& location, int32_t fibre);
  // The active project as "Rota": fibres, a bundle when perBundle > 0, the custom folder
  // "Cliente", files in A, B and the custom folder; the tree rebuilt and expanded.
  kalviro::CProject* SampleProject(int32_t fibres = 3, int32_t perBundle = 0);
  void Rebuild();

  // The item reached by labels from the root, "Rota/OTDR/Fibra001/Localização A/a.sor"; a
  // label matches with or without the modified mark " *".
  kalviro::TreeNode* Item(const std::string& path) const;
  QString Text(kalviro::TreeNode* item) const;
  QPoint LabelPoint(kalviro::TreeNode* item) const;
  void Click(kalviro::TreeNode* item, Qt::KeyboardModifiers keys = Qt::NoModifier);
  void RightClick(kalviro::TreeNode* item);
  void DoubleClick(kalviro::TreeNode* item);
  void Key(int key, Qt::KeyboardModifiers keys = Qt::NoModifier);
  // Presses on the first item, waits past the drag delay, moves over the target and releases.
  void Drag(kalviro::TreeNode* from, kalviro::TreeNode* to);
  std::vector<std::string> SelectedLabels() const;

  // Runs action once a modal dialog of type T is up (checked every 10 ms while the caller's
  // own modal run goes on).
  void WhenDialog(std::function<void(QDialog*)> action);

  kalviro::CProject* sample = nullptr;
};
