// The copy dialogs in a test: an offscreen application, message boxes answered by a rule and
// recorded, a private local folder, and the test instrument over TCP or a pseudo-terminal.
#pragma once
#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/Prompts.h"
#include "sim_process.h"

class QWidget;

// Answers every box by a rule (by default Yes or OK) and records the texts.
class RulePrompts : public kalviro::Prompts {
 public:
  std::function<int(const kalviro::MessageBoxRequest&)> rule;
  std::vector<kalviro::MessageBoxRequest> boxes;

  int MessageBox(const kalviro::MessageBoxRequest& request) override;
  std::optional<kalviro::FileDialogResult> FileDialog(const kalviro::FileDialogRequest&) override {
    return std::nullopt;
  }
  std::optional<uint32_t> ChooseColor(uint32_t) override { return std::nullopt; }

  int Count(int stringId) const;
  // Texts shown, joined by " | ".
  std::string Texts() const;
};

class TransferTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  void StartSim(const std::string& kind, bool pty);
  // Opens the connection object on the running simulator.
  void Open();
  // A file in the instrument's storage device folder (made with its folders).
  std::filesystem::path Stored(const std::string& relative, const std::string& bytes = "x");
  std::filesystem::path Local(const std::string& relative, const std::string& bytes = "l");
  static std::string Read(const std::filesystem::path& p);
  static void SavePicture(QWidget* widget, const char* name);

  RulePrompts prompts;
  otdrsim::SimProcess sim;
  std::filesystem::path localRoot;
  bool pty_ = false;

 private:
  QTemporaryDir dir_;
};

QApplication* TransferApp();
