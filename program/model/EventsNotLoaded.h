// Trace files whose key-event table holds more events than a trace keeps (200): the first 200
// are loaded and the user is told that the rest were not. Within an open command the files are
// gathered and named in one message when the command ends, so a project of many such traces
// does not bring one box per trace; a file loaded outside an open command is named at once.
#pragma once
#include <string>

namespace kalviro {

class EventsNotLoadedNotice {
 public:
  // Gathers while alive; nested ones gather for the outermost, which says what was gathered.
  EventsNotLoadedNotice();
  ~EventsNotLoadedNotice();
  EventsNotLoadedNotice(const EventsNotLoadedNotice&) = delete;
  EventsNotLoadedNotice& operator=(const EventsNotLoadedNotice&) = delete;

  // Notes that count stored events of the file at path were not loaded (nothing for 0).
  static void Add(const std::string& path, int count);
};

} // namespace kalviro
