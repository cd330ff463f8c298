/*
 * Starts the program for the project view tests, fills the active project with trace file objects
 * and turns tree items into mouse and key events. StartView has to succeed before anything that
 * goes through View or Tree, as View gives null when the application has no project view. New file
 * objects join the project's list first and need a Rebuild, or the view's own add calls, to appear
 * as items. Item then finds them by label path, and the mouse helpers turn them into viewport
 * points. WhenDialog has to come before the call that opens a modal dialog, because that call
 * blocks.
 */
#include "tests/projectview/ProjectViewFixture.h"

#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include "base/StringTable.h"
#include "app/MainFrame.h"
#include "app/OtdrDoc.h"

using namespace kalviro;

void ProjectViewFixture::SetUp() {
  AppFixture::SetUp();
  // Dialogs are driven by the tests themselves.
  dismisser.reset();
}

void ProjectViewFixture::StartView() {
  ASSERT_TRUE(Start());
  CMainFrame* main = app->Frame();
  // Back to the normal state first, so that the geometry applies to the window as shown.
  main->showNormal();
  main->setGeometry(0, 0, 1280, 800);
  Pump(20);
  ASSERT_NE(View(), nullptr);
  View()->GetParentFrame()->showMaximized();
  Pump(20);
}

CProjectView* ProjectViewFixture::View() const {
  return dynamic_cast<CProjectView*>(app->m_pProjectView);
}

CProject* ProjectViewFixture::Active() const { return AppContext::Get().activeProject; }

CKLFile* ProjectViewFixture::AddFile(CProject* project, const std::string& name,
                                     const std::string& location, int32_t fibre, int16_t module,
                                     const std::string& path) {
  auto* f = new CKLFile;
  f->path = path.empty() ? Folder().toStdString() + "/" + name : path;
  f->label = name;
  f->location = location;
  f->fibre = fibre;
  f->moduleKind = module;
  f->owner = project;
  // Taken before the push below, so a project's first file gets palette index 1 and its third
  // index 3.
  f->SetColor(AppContext::Get().PaletteColor(static_cast<int>(project->files.size()) + 1));
  project->files.push_back(f);
  return f;
}

// Null means either no sample trace or a failed load. The files made here share the sample's path,
// so a test that saves one has to give it a path of its own first.
CKLFile* ProjectViewFixture::AddLoadedFile(CProject* project, const std::string& name,
                                           const std::string& location, int32_t fibre) {
  const std::string trace = SampleTrace();
  if (trace.empty()) return nullptr;
  CKLFile* f = AddFile(project, name, location, fibre, kModuleOtdr, trace);
  if (!f->Load(false)) return nullptr;
  return f;
}

// Works on the active project in place and appends: a second call in one test doubles the files
// unless they were removed in between.
CProject* ProjectViewFixture::SampleProject(int32_t fibres, int32_t perBundle) {
  CProject* p = Active();
  p->label = "Rota";
  p->totalFibers = static_cast<int16_t>(fibres);
  p->fibersPerBundle = perBundle;
  p->folderTables[kModuleOtdr]["Cliente"] = kFolderCustom;
  AddFile(p, "a1.sor", "A", 1);
  AddFile(p, "b1.sor", "B", 1);
  AddFile(p, "a2.sor", "A", 2);
  AddFile(p, "c2.sor", "Cliente", 2);
  if (fibres >= 3) AddFile(p, "b3.sor", "B", 3);
  sample = p;
  Rebuild();
  return p;
}

void ProjectViewFixture::Rebuild() {
  View()->RebuildAllProjects();
  Tree()->ExpandAll(nullptr);
  Pump(5);
}

// Goes down one level per path part, starting at null, for which the tree gives its top-level
// items. For "Rota/OTDR" the parts start at 0 and 5. The first matching sibling wins, and one part
// without a match makes the whole result null.
TreeNode* ProjectViewFixture::Item(const std::string& path) const {
  TreeNode* item = nullptr;
  size_t start = 0;
  while (start <= path.size()) {
    const size_t slash = path.find('/', start);
    // In the last part slash is npos; the length is then larger than what is left and substr stops
    // at the end.
    const QString label = QString::fromStdString(path.substr(start, slash - start));
    TreeNode* found = nullptr;
    for (TreeNode* c = Tree()->GetChildItem(item); c; c = Tree()->GetNextSiblingItem(c))
      if (QString text = Tree()->GetItemText(c); text == label || text == label + " *") {
        found = c;
        break;
      }
    if (!found) return nullptr;
    item = found;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return item;
}

QString ProjectViewFixture::Text(TreeNode* item) const { return Tree()->GetItemText(item); }

QPoint ProjectViewFixture::LabelPoint(TreeNode* item) const {
  // Away from the edges, where a drag scrolls the tree.
  Tree()->scrollToItem(item, QAbstractItemView::PositionAtCenter);
  // Pending scroll and layout work has to finish before the text rectangle is read. The point
  // holds only until the tree scrolls again.
  QApplication::processEvents();
  const QRect r = Tree()->GetItemTextRect(item);
  return QPoint(r.left() + 6, r.center().y());
}

void ProjectViewFixture::Click(TreeNode* item, Qt::KeyboardModifiers keys) {
  QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, keys, LabelPoint(item));
}

void ProjectViewFixture::RightClick(TreeNode* item) {
  QTest::mousePress(Tree()->viewport(), Qt::RightButton, Qt::NoModifier, LabelPoint(item));
  QTest::mouseRelease(Tree()->viewport(), Qt::RightButton, Qt::NoModifier, LabelPoint(item));
}

void ProjectViewFixture::DoubleClick(TreeNode* item) {
  const QPoint p = LabelPoint(item);
  QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, p);
  QTest::mouseDClick(Tree()->viewport(), Qt::LeftButton, Qt::NoModifier, p);
}

void ProjectViewFixture::Key(int key, Qt::KeyboardModifiers keys) {
  QTest::keyClick(Tree(), static_cast<Qt::Key>(key), keys);
}

void ProjectViewFixture::Drag(TreeNode* from, TreeNode* to) {
  QWidget* vp = Tree()->viewport();
  const QPoint a = LabelPoint(from);
  QTest::mousePress(vp, Qt::LeftButton, Qt::NoModifier, a);
  QTest::qWait(230);
  QTest::mouseMove(vp, a + QPoint(0, 12));
  // Taken only after the press, because LabelPoint scrolls the tree to the target and would have
  // made point a stale.
  const QPoint b = LabelPoint(to);
  QTest::mouseMove(vp, b);
  QTest::mouseRelease(vp, Qt::LeftButton, Qt::NoModifier, b);
}

std::vector<std::string> ProjectViewFixture::SelectedLabels() const {
  std::vector<std::string> out;
  for (TreeNode* it = Tree()->GetFirstSelected(); it; it = Tree()->GetNextSelected(it))
    out.push_back(Tree()->GetItemText(it).toStdString());
  return out;
}

// Takes the first visible modal QDialog of whatever class, so action checks the type itself. Each
// call serves one dialog and polls until one comes up, so pair it with one modal run.
void ProjectViewFixture::WhenDialog(std::function<void(QDialog*)> action) {
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, action] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    // Stopped before action runs, so that an event loop inside action cannot fire it again. The
    // timer is still emitting its signal here, hence deleteLater.
    timer->stop();
    timer->deleteLater();
    action(dialog);
  });
  timer->start(10);
}
