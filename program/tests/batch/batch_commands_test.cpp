// The batch commands in the running program: enabled in the menus and the process bar, the
// question before Process Multiple, the empty project, and the template A the project picks.
#include "tests/app/AppFixture.h"

#include <QApplication>
#include <QTimer>

#include <filesystem>

#include "batch/ProcMultPages.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/CommandIds.h"
#include "app/MainFrame.h"

using namespace kalviro;

namespace {

class BatchCommands : public AppFixture {};

TEST_F(BatchCommands, AreWiredAndAskBeforeTheyRun) {
  ASSERT_TRUE(Start());
  dismisser.reset();
  otdr::ui::CommandRouter& r = app->MainFrame()->Router();
  for (uint32_t id : {cmd::kProcessMultiple, cmd::kProcessMultipleBar, cmd::kCreateTemplate,
                      cmd::kCopyToB, cmd::kProcessAB})
    EXPECT_TRUE(r.Update(id).enabled()) << id;

  prompts.boxes.clear();
  r.Execute(cmd::kCreateTemplate);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].stringId, 134) << "the new project is empty";

  CProject* p = app->GetActiveProject();
  auto* f = new CKLFile;
  f->label = "a.sor";
  f->owner = p;
  p->files.push_back(f);
  p->templateA = f;  // the current trace (none) is not template A
  prompts.boxAnswers.push_back(IDNO);
  r.Execute(cmd::kProcessMultiple);
  ASSERT_EQ(prompts.boxes.size(), 2u);
  EXPECT_EQ(prompts.boxes[1].stringId, 61229);
}

TEST_F(BatchCommands, ProjectWithoutTemplateBuildsOneFromItsFirstLocationATrace) {
  const std::string trace = SampleTrace();
  if (trace.empty()) GTEST_SKIP() << "no test trace";
  ASSERT_TRUE(Start());
  dismisser.reset();
  CProject* p = app->GetActiveProject();
  std::vector<CKLFile*> files;
  for (const char* name : {"a1.sor", "a2.sor"}) {
    const std::string copy = Folder().toStdString() + "/" + name;
    std::filesystem::copy_file(trace, copy);
    auto* f = new CKLFile;
    f->path = copy;
    f->label = name;
    f->location = p->locationAName;
    f->fibre = static_cast<int32_t>(files.size()) + 1;
    f->owner = p;
    prompts.boxAnswers.push_back(IDYES);  // a checksum question, when the sample asks it
    ASSERT_TRUE(f->Load(false));
    f->LoadEvents(true);
    f->traceKind = 1;
    p->files.push_back(f);
    files.push_back(f);
  }
  // A splice that only the second trace knows is gathered into the template.
  const OTDRHANDLE h2 = files[1]->Handle();
  const int32_t at = OTDRGetPositionFromIndex(
      h2, static_cast<uint32_t>(OTDRGetIndexFromPosition(h2, files[1]->fibreEnd / 3)));
  OTDRSetEvent(h2, nullptr, 2, at, nullptr, nullptr);
  files[1]->LoadEvents(true);
  p->SetTemplateTraceA(nullptr);
  EXPECT_EQ(p->templateA, files[0]);
  bool gathered = false;
  for (const auto& ev : files[0]->events) gathered |= ev->position == at;
  EXPECT_TRUE(gathered);
}

} // namespace
