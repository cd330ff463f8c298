// Counts how often a file in a folder is replaced by a rename, to see that a save writes its file
// once and as a whole.
#pragma once

#include <sys/inotify.h>
#include <unistd.h>

#include <cstring>
#include <string>

class RenameCounter {
 public:
  explicit RenameCounter(const std::string& folder) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ >= 0) inotify_add_watch(fd_, folder.c_str(), IN_MOVED_TO);
  }
  ~RenameCounter() {
    if (fd_ >= 0) close(fd_);
  }
  RenameCounter(const RenameCounter&) = delete;
  RenameCounter& operator=(const RenameCounter&) = delete;

  bool Ready() const { return fd_ >= 0; }

  // Renames onto `name` seen since the last call.
  int Count(const std::string& name) {
    int n = 0;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
      ssize_t got = read(fd_, buffer, sizeof buffer);
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if (e->len > 0 && name == e->name) ++n;
        at += ssize_t(sizeof(inotify_event) + e->len);
      }
    }
    return n;
  }

 private:
  int fd_ = -1;
};
