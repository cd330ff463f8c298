/*
 * Gives each test a fresh folder and default program state. SetUp moves the profile into that
 * folder before the state is reset, and TearDown detaches the prompts and profile before deleting
 * it.
 */
#include "tests/TestSupport.h"

#include <fstream>
#include <sstream>
#include <unistd.h>

#include "model/Project.h"
#include "model/AppContext.h"
#include "base/Profile.h"

namespace kalviro::test {

void ProgramTest::SetUp() {
  // mkdtemp writes the final name over the X characters, so this must be a writable array.
  char tmpl[] = "/tmp/kalviro_test_XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  dir_ = tmpl;
  std::filesystem::create_directories(dir_ / "settings");
  Profile::SetFolder((dir_ / "settings").string());
  GetProjectViewSettings() = ProjectViewSettings();
  AppContext::Get().Reset();
  SetPrompts(&prompts_);
}

void ProgramTest::TearDown() {
  AppContext::Get().Reset();
  SetPrompts(nullptr);
  Profile::SetFolder(std::string());
  std::error_code ec;
  // A test may have taken rights from the folder; the error code keeps a failed clean-up from
  // throwing.
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(dir_, ec);
}

std::string ProgramTest::ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void ProgramTest::WriteBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

} // namespace kalviro::test
