#pragma once
// The instrument's file storage: one folder per storage device below a root folder of the
// simulator's own. Names from the wire never leave the root.

#include <cstdint>
#include <string>

namespace otdrsim {

class Storage {
 public:
  explicit Storage(std::string root);

  // Selects a device ("INTERNAL", "PCMCIA", ...); letters and digits only. False when refused.
  bool selectDevice(const std::string& name);
  const std::string& device() const { return device_; }
  const std::string& currentDir() const { return cwd_; }  // "/" or "/A/B"

  bool changeDir(const std::string& path);  // "..", "/", absolute or relative
  bool makeDir(const std::string& name);
  bool remove(const std::string& name);
  bool readFile(const std::string& name, std::string* data) const;
  bool writeFile(const std::string& name, const std::string& data);
  bool exists(const std::string& name) const;
  // "[.]\n[..]\n", then "[FOLDER]\n" lines, then file name lines, each group sorted.
  std::string catalogue() const;
  uint64_t usedBytes() const;

  // Host path for a wire name relative to the current folder; empty when it would escape.
  std::string hostPath(const std::string& name) const;

 private:
  std::string resolve(const std::string& path) const;  // normalised wire path, or "" when invalid
  std::string root_;
  std::string device_ = "INTERNAL";
  std::string cwd_ = "/";
};

}  // namespace otdrsim
