// A picture of the project view with a sample project: locations A and B, fibres in bundles,
// a custom folder and a two-way result folder, traces in every display state.
#include <QImage>
#include <QMdiArea>

#include "tests/projectview/ProjectViewFixture.h"
#include "app/MainFrame.h"

using namespace kalviro;

using ProjectViewPicture = ProjectViewFixture;

TEST_F(ProjectViewPicture, SampleProject) {
  StartView();
  // Four fibres in bundles of two: fibres 1 and 2 go under Feixe001, 3 and 4 under Feixe002.
  CProject* p = SampleProject(4, 2);
  CKLFile* both = AddLoadedFile(p, "A-0001-1550.sor", "A", 1);
  CKLFile* table = AddLoadedFile(p, "B-0001-1550.sor", "B", 1);
  CKLFile* current = AddLoadedFile(p, "A-0003-1310.sor", "A", 3);
  CKLFile* other = AddLoadedFile(p, "AB-0002.sor", "AB", 2);
  View()->AddTwoWayResultFolder(p);
  AddFile(p, "C-0004.sor", "Cliente", 4)->SetModified(true);
  Rebuild();
  // Without a sample trace these pointers are null; the picture is then still taken, only without
  // the display states.
  if (both && table && current && other) {
    View()->AddFileToViews(both, true, true, false);
    View()->AddFileToViews(table, false, true, false);
    View()->AddFileToViews(other, true, true, false);
    View()->AddFileToViews(current, true, true, true);
  }
  p->label = "Rota Norte";
  View()->RemoveEmptyFolders();
  Tree()->ExpandAll(nullptr);
  otdr::ui::ChildFrame* frame = View()->GetParentFrame();
  frame->showNormal();
  frame->setGeometry(0, 0, 340, 760);
  // With the mark written out, the path matches only while the project is shown as modified.
  Click(Item("Rota Norte */OTDR/Feixe001/Fibra001/Localização B/b1.sor"));
  // Control adds this file to the selection, so the picture shows two selected rows.
  Click(Item("Rota Norte */OTDR/Feixe001/Fibra002/Localização A/a2.sor"), Qt::ControlModifier);
  Pump(50);

  const QImage shot = frame->grab().toImage();
  const QString file = QString(SCREENSHOT_DIR) + "/project-view.png";
  ASSERT_TRUE(shot.save(file));
  // The image is measured in device pixels: at a ratio of 2 the 340 x 760 frame gives 680 x 1520.
  EXPECT_EQ(shot.size(), frame->size() * shot.devicePixelRatio());
  std::printf("screenshot: %s\n", file.toLocal8Bit().constData());
}
