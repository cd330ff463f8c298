#pragma once
// The instrument's file storage: one folder per storage device below a root folder of the
// simulator's own. Names from the wire never leave the root.
//
// Devices are known by the codes instruments use on the wire (MMEM:MSIS): FLAS the internal
// flash, PCMC the PC card, FLOP the floppy, HARD the hard disk, PCMCIA1 and PCMCIA2 the
// cards of a mainframe. Each fitted device has a folder of its code's name.

#include <cstdint>
#include <string>
#include <vector>

namespace otdrsim {

class Storage {
 public:
  // devices: the codes of the devices fitted, the first one selected at start.
  Storage(std::string root, std::vector<std::string> devices);

  // Selects a fitted device by its code (either case). False, and nothing changes, for a
  // device that is not fitted or not known.
  bool selectDevice(const std::string& code);
  const std::string& device() const { return device_; }  // the code
  // The code in upper case when it names a known device, else empty.
  static std::string knownDevice(const std::string& code);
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
  std::vector<std::string> devices_;
  std::string device_;
  std::string cwd_ = "/";
};

}  // namespace otdrsim
