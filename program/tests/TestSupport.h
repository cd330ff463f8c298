// Shared helpers of the program's tests: a temporary folder per test, file helpers, and a
// program state reset before every test (settings in a temporary folder, no windows,
// scripted prompts).
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/Prompts.h"

namespace kalviro::test {

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  static std::string ReadBytes(const std::string& path);
  static void WriteBytes(const std::string& path, const std::string& bytes);

  std::filesystem::path dir_;
  ScriptedPrompts prompts_;
};

} // namespace kalviro::test
