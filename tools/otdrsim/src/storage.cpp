/*
 * Maps the file names of instrument commands onto host folders, one per fitted device below the
 * root. File and folder operations go through hostPath, which has resolve turn a wire name into a
 * normalised absolute path and then puts the root and the selected device in front. An invalid
 * name comes out as an empty string, which callers must check before touching the disk. The
 * selected device and current folder are shared state, so the same relative name can mean
 * different files after selectDevice or changeDir.
 */
#include "storage.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace otdrsim {
namespace {

// Checks a single path part, not a whole path, which is why separators are refused. Length is
// counted in bytes, at most 64.
bool validComponent(const std::string& c) {
  if (c.empty() || c == "." || c == ".." || c.size() > 64) return false;
  for (unsigned char ch : c)
    if (ch < 0x20 || ch == '/' || ch == '\\' || ch == '"' || ch == ':' || ch == '*' || ch == '?') return false;
  return true;
}

}  // namespace

std::string Storage::knownDevice(const std::string& code) {
  static const char* const kDevices[] = {"FLAS", "PCMC", "FLOP", "HARD", "PCMCIA1", "PCMCIA2"};
  std::string up;
  for (unsigned char c : code) up += static_cast<char>(std::toupper(c));
  for (const char* d : kDevices)
    if (up == d) return up;
  return {};
}

Storage::Storage(std::string root, std::vector<std::string> devices) : root_(std::move(root)) {
  for (auto& code : devices) {
    std::string up = knownDevice(code);
    if (!up.empty()) devices_.push_back(up);
  }
  // There is always a device to select: unknown codes are skipped, and an empty result becomes
  // FLAS.
  if (devices_.empty()) devices_.push_back("FLAS");
  device_ = devices_.front();
  std::error_code ec;
  for (const auto& code : devices_) fs::create_directories(fs::path(root_) / code, ec);
}

bool Storage::selectDevice(const std::string& code) {
  const std::string up = knownDevice(code);
  if (up.empty() || std::find(devices_.begin(), devices_.end(), up) == devices_.end()) return false;
  // The current folder may not exist on another device, so a switch returns to the top. Selecting
  // the same device again keeps the folder.
  if (up != device_) cwd_ = "/";
  device_ = up;
  return true;
}

// Collects path parts in a stack, starting with those of the current folder unless the path is
// absolute. With the current folder "/A", "..\B" pops A, pushes B and gives "/B". An empty path
// gives the current folder.
std::string Storage::resolve(const std::string& path) const {
  std::vector<std::string> parts;
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  if (p.empty() || p[0] != '/') {
    // relative to the current folder
    std::string base = cwd_;
    size_t s = 1;
    while (s < base.size()) {
      size_t e = base.find('/', s);
      if (e == std::string::npos) e = base.size();
      if (e > s) parts.push_back(base.substr(s, e - s));
      s = e + 1;
    }
  }
  size_t s = 0;
  while (s <= p.size()) {
    size_t e = p.find('/', s);
    if (e == std::string::npos) e = p.size();
    std::string c = p.substr(s, e - s);
    if (c.empty() || c == ".") {
    } else if (c == "..") {
      // Going above the device's top folder makes the whole path invalid rather than stopping at
      // the top.
      if (parts.empty()) return "";
      parts.pop_back();
    } else if (validComponent(c)) {
      parts.push_back(c);
    } else {
      return "";
    }
    s = e + 1;
  }
  std::string out;
  for (const auto& c : parts) out += "/" + c;
  return out.empty() ? "/" : out;
}

std::string Storage::hostPath(const std::string& name) const {
  std::string w = resolve(name);
  if (w.empty()) return "";
  return (fs::path(root_) / device_).string() + (w == "/" ? "" : w);
}

bool Storage::changeDir(const std::string& path) {
  std::string w = resolve(path);
  if (w.empty()) return false;
  std::error_code ec;
  // w is already absolute, so resolving it again in hostPath gives the same path.
  if (!fs::is_directory(hostPath(w), ec)) return false;
  cwd_ = w;
  return true;
}

bool Storage::makeDir(const std::string& name) {
  std::string h = hostPath(name);
  if (h.empty()) return false;
  std::error_code ec;
  // An existing folder counts as failure, since create_directory returns false for it.
  return fs::create_directory(h, ec) && !ec;
}

// Removes a file or an empty folder; a missing name or a folder with content gives false. The
// device's top folder is refused.
bool Storage::remove(const std::string& name) {
  std::string h = hostPath(name);
  if (h.empty() || resolve(name) == "/") return false;
  std::error_code ec;
  return fs::remove(h, ec) && !ec;
}

bool Storage::exists(const std::string& name) const {
  std::string h = hostPath(name);
  std::error_code ec;
  return !h.empty() && fs::is_regular_file(h, ec);
}

bool Storage::readFile(const std::string& name, std::string* data) const {
  std::string h = hostPath(name);
  std::error_code ec;
  if (h.empty() || !fs::is_regular_file(h, ec)) return false;
  std::ifstream in(h, std::ios::binary);
  if (!in) return false;
  data->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

bool Storage::writeFile(const std::string& name, const std::string& data) {
  std::string h = hostPath(name);
  std::error_code ec;
  // An empty name resolves to the current folder, so the directory test refuses that too.
  if (h.empty() || resolve(name) == "/" || fs::is_directory(h, ec)) return false;
  std::ofstream out(h, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out.write(data.data(), static_cast<std::streamsize>(data.size()));
  return static_cast<bool>(out);
}

std::string Storage::catalogue() const {
  std::vector<std::string> dirs, files;
  std::error_code ec;
  // If the folder cannot be opened the iterator starts at its end, leaving just the two fixed
  // entries.
  for (const auto& e : fs::directory_iterator(hostPath("."), ec)) {
    std::string n = e.path().filename().string();
    if (e.is_directory(ec))
      dirs.push_back(n);
    else
      files.push_back(n);
  }
  std::sort(dirs.begin(), dirs.end());
  std::sort(files.begin(), files.end());
  std::string out = "[.]\n[..]\n";
  for (const auto& d : dirs) out += "[" + d + "]\n";
  for (const auto& f : files) out += f + "\n";
  return out;
}

// Counts the files of all devices below the root, not just the selected one.
uint64_t Storage::usedBytes() const {
  uint64_t total = 0;
  std::error_code ec;
  for (const auto& e : fs::recursive_directory_iterator(root_, ec))
    if (e.is_regular_file(ec)) total += e.file_size(ec);
  return total;
}

}  // namespace otdrsim
