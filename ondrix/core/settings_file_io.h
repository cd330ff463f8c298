// Writing one private-profile file and remembering whether any write failed.
#pragma once

#include <cstdint>
#include <cstdio>

#include "ini/private_profile.h"

namespace ondrix {

// Every write of one file; remembers whether any of them failed.
class ProfileWriter {
 public:
  explicit ProfileWriter(const char* path) : path_(path) {}
  void Text(const char* section, const char* key, const char* value) {
    if (!ini::WritePrivateProfileString(section, key, value, path_)) failed_ = true;
  }
  void Unsigned(const char* section, const char* key, uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%u", value);
    Text(section, key, buf);
  }
  void Signed(const char* section, const char* key, int32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%d", value);
    Text(section, key, buf);
  }
  void Section(const char* section, const char* keyList) {
    if (!ini::WritePrivateProfileSection(section, keyList, path_)) failed_ = true;
  }
  // Flushing has nothing to report: its answer is 0 by definition.
  void Flush() { ini::WritePrivateProfileString(nullptr, nullptr, nullptr, path_); }
  bool Failed() const { return failed_; }

 private:
  const char* path_;
  bool failed_ = false;
};

}  // namespace ondrix
