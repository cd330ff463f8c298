// The questions the program's logic asks the user: message boxes, file dialogs and the colour
// dialog. The windowed program installs Qt dialogs; tests install ScriptedPrompts. Without
// any installed service the program runs headless: messages go to stderr and every question
// takes its cancelling answer.
#pragma once
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace kalviro {

// Message box types and results keep the Windows values.
enum : unsigned {
  MB_OK = 0x0,
  MB_OKCANCEL = 0x1,
  MB_ABORTRETRYIGNORE = 0x2,
  MB_YESNOCANCEL = 0x3,
  MB_YESNO = 0x4,
  MB_RETRYCANCEL = 0x5,
  MB_TYPEMASK = 0xF,
  MB_ICONHAND = 0x10,
  MB_ICONQUESTION = 0x20,
  MB_ICONEXCLAMATION = 0x30,
  MB_ICONASTERISK = 0x40,
};
enum : int { IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7 };

struct MessageBoxRequest {
  int stringId = 0;       // the text's string id; 0 when the text is composed
  std::string text;       // the full text shown
  std::string caption;    // empty: the program's title
  unsigned type = MB_OK;  // buttons | icon
  int helpId = 0;
};

// File dialog options keep the Windows flag values the callers pass.
enum : uint32_t {
  OFN_READONLY_HIDDEN = 0x4,
  OFN_OVERWRITEPROMPT = 0x2,
  OFN_ALLOWMULTISELECT = 0x200,
  OFN_PATHMUSTEXIST = 0x800,
  OFN_FILEMUSTEXIST = 0x1000,
};

struct FileDialogRequest {
  bool save = false;
  std::string title;
  std::string defaultExt;
  std::string initialName;
  std::string filter;      // "Text|pattern|Text|pattern||"
  int filterIndex = 1;     // 1-based entry shown first
  uint32_t flags = 0;
  int helpId = 0;
};

struct FileDialogResult {
  std::string path;
  int filterIndex = 1;     // 1-based entry chosen
  std::vector<std::string> paths = {};  // with OFN_ALLOWMULTISELECT: every file chosen, path first
};

class Prompts {
 public:
  virtual ~Prompts() = default;
  virtual int MessageBox(const MessageBoxRequest& request) = 0;
  virtual std::optional<FileDialogResult> FileDialog(const FileDialogRequest& request) = 0;
  virtual std::optional<uint32_t> ChooseColor(uint32_t initial) = 0;  // COLORREF
};

// The installed service (nullptr restores the headless one). The caller keeps ownership.
void SetPrompts(Prompts* prompts);
Prompts& GetPrompts();

// Shows a message box with the text of a string id.
int MessageBoxId(int stringId, unsigned type, int helpId = 0);
// Shows a composed text.
int MessageBoxText(const std::string& text, const std::string& caption, unsigned type,
                   int helpId = 0);

// The "could not write" message naming path, with the buttons and icon of type; the answer.
int FileWriteFailedBox(const std::string& path, unsigned type = MB_OK | MB_ICONEXCLAMATION);

// The answer a box of this type gets when nobody can answer: the cancelling button.
int CancellingAnswer(unsigned type);

// Answers from queues and records what was asked. An empty queue gives the cancelling answer.
class ScriptedPrompts : public Prompts {
 public:
  std::deque<int> boxAnswers;
  std::deque<std::optional<FileDialogResult>> fileAnswers;
  std::deque<std::optional<uint32_t>> colorAnswers;
  std::vector<MessageBoxRequest> boxes;
  std::vector<FileDialogRequest> fileDialogs;
  int colorDialogs = 0;

  int MessageBox(const MessageBoxRequest& request) override;
  std::optional<FileDialogResult> FileDialog(const FileDialogRequest& request) override;
  std::optional<uint32_t> ChooseColor(uint32_t initial) override;
};

} // namespace kalviro
