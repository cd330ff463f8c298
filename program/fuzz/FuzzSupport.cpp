/*
 * Lets a fuzz process run without a user and keeps its settings and input in one temporary folder.
 * Init points the settings there and installs prompts that answer by themselves; WriteInput then
 * supplies a path for readers that need one. Whichever call needs the folder first creates it.
 */
#include "fuzz/FuzzSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "base/Profile.h"
#include "base/Prompts.h"

namespace kalviro::fuzz {
namespace {

class QuietPrompts : public Prompts {
 public:
  int MessageBox(const MessageBoxRequest& r) override { return CancellingAnswer(r.type); }
  std::optional<FileDialogResult> FileDialog(const FileDialogRequest&) override {
    return std::nullopt;
  }
  std::optional<uint32_t> ChooseColor(uint32_t) override { return std::nullopt; }
};

void RemoveFolder() {
  std::error_code ec;
  std::filesystem::remove_all(Folder(), ec);
}

}  // namespace

const std::string& Folder() {
  // Kept until the very end: the exit handler that removes the folder still needs its name.
  static const std::string* folder = [] {
    // mkdtemp fills in the X's in place, so this must be a writable array.
    char tmpl[] = "/tmp/kalviro_fuzz_XXXXXX";
    if (!::mkdtemp(tmpl)) std::abort();
    std::atexit(RemoveFolder);
    return new std::string(tmpl);
  }();
  return *folder;
}

void Init() {
  // Static because SetPrompts receives its address and prompts can come up after Init returns.
  static QuietPrompts prompts;
  static const bool done = [] {
    const std::string settings = Folder() + "/settings";
    ::mkdir(settings.c_str(), 0700);
    Profile::SetFolder(settings);
    SetPrompts(&prompts);
    return true;
  }();
  (void)done;
}

void WriteSeed(const std::string& path, std::string_view bytes) {
  // Opening with "wb" empties an existing file, so a short input leaves no tail of a longer one
  // before it.
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
}

std::string WriteInput(const std::string& name, const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/" + name;
  WriteSeed(path, std::string_view(reinterpret_cast<const char*>(data), size));
  return path;
}

std::string CorpusFolder(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    struct stat st {};
    // For "-runs=5 notes.txt corpus" the option and the plain file are passed over and "corpus" is
    // returned.
    if (argv[i][0] != '-' && ::stat(argv[i], &st) == 0 && S_ISDIR(st.st_mode)) return argv[i];
  }
  return std::string();
}

}  // namespace kalviro::fuzz
