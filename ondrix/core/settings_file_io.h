// Writing one private-profile file: every write of one export call lands in the file at once.
#pragma once

#include <cstdint>
#include <cstdio>

#include "ini/private_profile.h"

namespace ondrix {

// The writes of one file, kept until Commit replaces the file in one atomic step. A refused write
// or a file that cannot be replaced (read-only, unreadable) leaves the old file whole.
class ProfileWriter {
 public:
  explicit ProfileWriter(const char* path) : edit_(path) {}
  void Text(const char* section, const char* key, const char* value) {
    if (!edit_.WriteString(section, key, value)) failed_ = true;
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
    if (!edit_.WriteSection(section, keyList)) failed_ = true;
  }
  // 0 when the file holds every write, 1 when it was left as it was.
  int16_t Commit() {
    if (!edit_.Commit()) failed_ = true;
    return failed_ ? 1 : 0;
  }

 private:
  ini::ProfileEdit edit_;
  bool failed_ = false;
};

}  // namespace ondrix
