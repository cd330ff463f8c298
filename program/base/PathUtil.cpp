#include "base/PathUtil.h"

#include <system_error>

namespace kalviro {

size_t LastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

std::string FileNameOf(std::string_view path) {
  const size_t p = LastSeparator(path);
  return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string FolderOf(std::string_view path) {
  const size_t p = LastSeparator(path);
  return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p));
}

std::string WithoutExtension(std::string_view path) {
  const size_t sep = LastSeparator(path);
  const size_t dot = path.rfind('.');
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

} // namespace kalviro
