// Shared parts of the reader fuzz targets: one fixed file per process in a private temporary
// folder (readers that take a path read the input from there), a quiet program state, and the
// corpus folder seeds are written into.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kalviro::fuzz {

// Sets up the program state once: settings in the private folder, message boxes answered
// silently with their cancelling button.
void Init();
// The private folder of this process (made on first use, removed at exit).
const std::string& Folder();
// Writes bytes to Folder()/name and answers its path; the same name gives the same file.
std::string WriteInput(const std::string& name, const uint8_t* data, size_t size);
// The first folder among the command line arguments (the corpus libFuzzer writes to), or "".
std::string CorpusFolder(int argc, char** argv);
void WriteSeed(const std::string& path, std::string_view bytes);

}  // namespace kalviro::fuzz
