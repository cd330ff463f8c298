#include "model/EventsNotLoaded.h"

#include <utility>
#include <vector>

#include "base/Prompts.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"

namespace kalviro {
namespace {

// The open commands and the loads run on the window thread only.
int depth = 0;
std::vector<std::pair<std::string, int>> gathered;

void Tell(const std::vector<std::pair<std::string, int>>& files) {
  if (files.empty()) return;
  std::string list;
  for (const auto& [path, count] : files)
    list += "\t" + Format(LoadStr(IDS_EVENTS_NOT_LOADED_FILE).c_str(), path.c_str(), count) + "\n";
  MessageBoxRequest box;
  box.stringId = IDS_EVENTS_NOT_LOADED;
  box.text = Format(LoadStr(IDS_EVENTS_NOT_LOADED).c_str(), list.c_str());
  box.type = MB_OK | MB_ICONEXCLAMATION;
  GetPrompts().MessageBox(box);
}

} // namespace

EventsNotLoadedNotice::EventsNotLoadedNotice() { ++depth; }

EventsNotLoadedNotice::~EventsNotLoadedNotice() {
  if (--depth > 0) return;
  // Taken out first: the message box runs events, and a load there starts a new gathering.
  const std::vector<std::pair<std::string, int>> files = std::exchange(gathered, {});
  Tell(files);
}

void EventsNotLoadedNotice::Add(const std::string& path, int count) {
  if (count <= 0) return;
  if (depth > 0)
    gathered.emplace_back(path, count);
  else
    Tell({{path, count}});
}

} // namespace kalviro
