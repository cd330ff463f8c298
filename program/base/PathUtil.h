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

// The key under which two spellings of one path are equal: separators unified, "." and ".."
// resolved, letters folded (the program compares its paths without regard to case).
std::string PathKey(std::string_view path);
inline bool SamePath(std::string_view a, std::string_view b) { return PathKey(a) == PathKey(b); }

// The program's own data folder in the user's data location, ending in a separator.
std::string DefaultDataFolder();

bool FileExists(std::string_view path);       // any entry (file or folder) with that path
bool DirectoryExists(std::string_view path);

// Creates every level of the folder of path (its file name is ignored); false, with a message
// naming the level, when one cannot be made.
bool MakeDirectoryPath(const std::string& path);
// Deletes a folder with everything below it, read-only entries included; 1 on success, 0
// when the folder is still there. Entries that cannot be deleted stay.
int DeleteDirectoryTree(const std::string& folder);

} // namespace kalviro
