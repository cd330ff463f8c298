/*
 * Routes each question of the program to one Prompts service. The helper functions fill a
 * MessageBoxRequest and pass it to GetPrompts, which returns the installed service or, when none
 * is set, a headless one that prints messages and cancels. ScriptedPrompts records each question
 * and answers from its queues, falling back on the same cancelling answers.
 */
#include "base/Prompts.h"

#include <cstdio>

#include "base/StringTable.h"

namespace kalviro {
namespace {

class HeadlessPrompts : public Prompts {
 public:
  int MessageBox(const MessageBoxRequest& r) override {
    std::fprintf(stderr, "%s: %s\n", r.caption.empty() ? LoadStr(IDS_APP_TITLE).c_str()
                                                       : r.caption.c_str(),
                 r.text.c_str());
    return CancellingAnswer(r.type);
  }
  std::optional<FileDialogResult> FileDialog(const FileDialogRequest&) override {
    return std::nullopt;
  }
  std::optional<uint32_t> ChooseColor(uint32_t) override { return std::nullopt; }
};

HeadlessPrompts g_headless;
Prompts* g_prompts = nullptr;

} // namespace

// Only the pointer is kept, so the service must outlive its use or be replaced by nullptr first.
void SetPrompts(Prompts* prompts) { g_prompts = prompts; }
Prompts& GetPrompts() { return g_prompts ? *g_prompts : g_headless; }

int CancellingAnswer(unsigned type) {
  // The mask drops the icon bits: MB_YESNO with MB_ICONQUESTION is 0x24, which leaves 0x4 and
  // gives IDNO. A plain MB_OK box has no other button, hence IDOK.
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_YESNOCANCEL:
    case MB_RETRYCANCEL: return IDCANCEL;
    case MB_ABORTRETRYIGNORE: return IDABORT;
    case MB_YESNO: return IDNO;
    default: return IDOK;
  }
}

// The id travels with the text, so a service can recognise the message without comparing wording.
int MessageBoxId(int stringId, unsigned type, int helpId) {
  MessageBoxRequest r;
  r.stringId = stringId;
  r.text = LoadStr(stringId);
  r.type = type;
  r.helpId = helpId;
  return GetPrompts().MessageBox(r);
}

int MessageBoxText(const std::string& text, const std::string& caption, unsigned type,
                   int helpId) {
  MessageBoxRequest r;
  r.text = text;
  r.caption = caption;
  r.type = type;
  r.helpId = helpId;
  return GetPrompts().MessageBox(r);
}

int FileWriteFailedBox(const std::string& path, unsigned type) {
  return MessageBoxText(LoadStr(IDS_FILE_WRITE_FAILED) + path + LoadStr(IDS_FILE_READ_ONLY_HINT),
                        LoadStr(IDS_FILE_IO_ERROR), type);
}

int ScriptedPrompts::MessageBox(const MessageBoxRequest& request) {
  boxes.push_back(request);
  if (boxAnswers.empty()) return CancellingAnswer(request.type);
  const int a = boxAnswers.front();
  boxAnswers.pop_front();
  return a;
}

std::optional<FileDialogResult> ScriptedPrompts::FileDialog(const FileDialogRequest& request) {
  fileDialogs.push_back(request);
  if (fileAnswers.empty()) return std::nullopt;
  // Copied before pop_front destroys the element. A queued nullopt uses up one entry and plays a
  // cancelled dialog.
  auto a = fileAnswers.front();
  fileAnswers.pop_front();
  return a;
}

std::optional<uint32_t> ScriptedPrompts::ChooseColor(uint32_t) {
  ++colorDialogs;
  if (colorAnswers.empty()) return std::nullopt;
  auto a = colorAnswers.front();
  colorAnswers.pop_front();
  return a;
}

} // namespace kalviro
