// Path helpers. Paths stored by the program may come from Windows (backslashes) or from
// this system (slashes); every helper here takes both as separators.
#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace kalviro {

inline bool IsPathSeparator(char c) { return c == '\\' || c == '/'; }

// Position of the last separator, or npos.
size_t LastSeparator(std::string_view path);

// Text after the last separator (the whole path when it has none).
std::string FileNameOf(std::string_view path);

// Text before the last separator, without it; empty when the path has none.
std::string FolderOf(std::string_view path);

// The path without the last '.' of its file name and what follows.
std::string WithoutExtension(std::string_view path);

// folder + separator + name; no separator is added when folder is empty or ends with one.
std::string JoinPath(std::string_view folder, std::string_view name);

// The path as this file system reads it: backslashes become slashes.
std::filesystem::path FsPath(std::string_view path);

bool FileExists(std::string_view path);       // any entry (file or folder) with that path
bool DirectoryExists(std::string_view path);

} // namespace kalviro
