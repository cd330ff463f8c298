/*
 * Takes paths apart, compares them and works on the folders they name, accepting both '\\' and '/'
 * as separators. The splitting functions work on the text alone; whatever touches the disk first
 * passes through FsPath, which turns backslashes into slashes. Disk errors are collected in error
 * codes and end up in the return values.
 */
#include "base/PathUtil.h"

#include <cctype>
#include <cstdio>
#include <system_error>

#include <QStandardPaths>

#include "base/Prompts.h"
#include "base/StrUtil.h"

namespace kalviro {

size_t LastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

std::string FileNameOf(std::string_view path) {
  const size_t p = LastSeparator(path);
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

// The result has no trailing separator, and it is empty both for a bare name and for a name
// directly under the root.
std::string FolderOf(std::string_view path) {
  const size_t p = LastSeparator(path);
  return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p));
}

std::string WithoutExtension(std::string_view path) {
  const size_t sep = LastSeparator(path);
  const size_t dot = path.rfind('.');
  // A dot before the last separator belongs to a folder name, so "a.b/file" comes back unchanged.
  if (dot == std::string_view::npos || (sep != std::string_view::npos && dot < sep))
    return std::string(path);
  return std::string(path.substr(0, dot));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && !IsPathSeparator(out.back())) out += '/';
  out += name;
  return out;
}

std::filesystem::path FsPath(std::string_view path) {
  std::string s(path);
  for (char& c : s)
    if (c == '\\') c = '/';
  return std::filesystem::path(s);
}

// Makes a text for comparing paths, without asking the disk: "A\b\..\c/" gives "a/c". The root
// keeps its slash.
std::string PathKey(std::string_view path) {
  std::string key = FsPath(path).lexically_normal().generic_string();
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

std::string DefaultDataFolder() {
  return (QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + "/data/").toStdString();
}

bool FileExists(std::string_view path) {
  if (path.empty()) return false;
  std::error_code ec;
  return std::filesystem::exists(FsPath(path), ec);
}

bool DirectoryExists(std::string_view path) {
  if (path.empty()) return false;
  std::error_code ec;
  return std::filesystem::is_directory(FsPath(path), ec);
}

// What follows the last separator is taken as a file name and not created: "a/b/c.txt" makes "a",
// then "a/b".
bool MakeDirectoryPath(const std::string& path) {
  const std::string folder = FolderOf(path);
  if (folder.empty()) return true;
  std::string level;
  size_t at = 0;
  while (at <= folder.size()) {
    size_t next = folder.find_first_of("\\/", at);
    if (next == std::string::npos) next = folder.size();
    level = folder.substr(0, next);
    at = next + 1;
    if (level.empty()) continue;  // the root
    std::error_code ec;
    std::filesystem::create_directory(FsPath(level), ec);
    // This check decides, not the result of the creation, so a level that already existed passes.
    if (!DirectoryExists(level)) {
      MessageBoxText(Format("%s: Directory does not exist.", level.c_str()), "", MB_OK);
      return false;
    }
  }
  return true;
}

int DeleteDirectoryTree(const std::string& folder) {
  namespace fs = std::filesystem;
  const fs::path root = FsPath(folder);
  std::error_code ec;
  fs::directory_iterator it(root, ec);
  if (ec) return 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const fs::path entry = it->path();
    // A separate code keeps one entry's failure from ending the loop through ec.
    std::error_code e2;
    // A read-only entry is made writable; its owner stays.
    fs::permissions(entry, fs::perms::owner_write, fs::perm_options::add | fs::perm_options::nofollow, e2);
    // is_directory follows links, so without the second test the contents of a linked folder would
    // be deleted too.
    if (it->is_directory(e2) && !it->is_symlink(e2))
      DeleteDirectoryTree(entry.string());
    else
      fs::remove(entry, e2);
  }
  fs::permissions(root, fs::perms::owner_write, fs::perm_options::add, ec);
  // Removal fails while anything is left inside, so an entry that could not be deleted shows up
  // here as 0.
  if (fs::remove(root, ec) && !ec) {
    std::printf("success\n");
    return 1;
  }
  std::printf("error %d\n", ec.value());
  return 0;
}

} // namespace kalviro
