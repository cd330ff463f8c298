// Save As of projects and trace files: a cancelled dialog keeps the object's file.
#include <gtest/gtest.h>

#include "tests/TestSupport.h"
#include "model/KLFile.h"
#include "model/Project.h"

namespace kalviro {
namespace {

using program_SaveAs = test::ProgramTest;

TEST_F(program_SaveAs, ACancelledProjectSaveAsKeepsThePathAndName) {
  CProject p;
  p.SetDefaults();
  const std::string first = Path("first.prv");
  ASSERT_TRUE(p.Save(first));
  p.SetModified(true);
  EXPECT_FALSE(p.SaveAs(""));  // the dialog is cancelled
  ASSERT_EQ(prompts_.fileDialogs.size(), 1u);
  EXPECT_TRUE(prompts_.fileDialogs[0].initialName.empty());
  EXPECT_EQ(p.filePath, first);
  EXPECT_EQ(p.label, "first");
  EXPECT_TRUE(p.IsModified());
  // The next save goes to the same file without a dialog.
  EXPECT_TRUE(p.Save(""));
  EXPECT_EQ(prompts_.fileDialogs.size(), 1u);
  // A chosen path is taken even when it is the project's own.
  prompts_.fileAnswers.push_back(FileDialogResult{Path("second.prv"), 1});
  EXPECT_TRUE(p.SaveAs(""));
  EXPECT_EQ(p.filePath, Path("second.prv"));
  EXPECT_EQ(p.label, "second");
  EXPECT_TRUE(p.SaveAs(Path("third.prv")));
  EXPECT_EQ(p.label, "third");
}

TEST_F(program_SaveAs, ACancelledTraceSaveAsKeepsThePath) {
  CKLFile f;
  f.path = Path("trace.sor");
  f.label = "trace.sor";
  EXPECT_FALSE(f.SaveAs());
  EXPECT_EQ(prompts_.fileDialogs.size(), 1u);
  EXPECT_EQ(f.path, Path("trace.sor"));
  EXPECT_EQ(f.label, "trace.sor");
}

} // namespace
} // namespace kalviro
