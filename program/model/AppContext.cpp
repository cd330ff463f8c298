/*
 * Holds the program's one shared context, made on first use, and puts it back to its starting
 * state. Reset deletes the open projects before it clears the hooks, so whatever runs while they
 * are destroyed still finds the installed ones. With no hooks installed, Hooks() answers an object
 * whose reactions do nothing, which spares callers a null check.
 */
#include "model/AppContext.h"

#include "model/Project.h"
#include "base/Version.h"

namespace kalviro {
namespace {
constexpr uint32_t kBaseColors[10] = {0xFF0000, 0x0000FF, 0x008080, 0xFF00FF, 0x000080,
                                      0x008000, 0x800000, 0x800080, 0x000000, 0x808000};
AppHooks g_noWindows;
} // namespace

int TraceColorImages::Find(uint32_t color) const {
  for (size_t i = 0; i < colors_.size(); ++i)
    if (colors_[i] == color) return kFirst + static_cast<int>(i) * kPerColor;
  return -1;
}

int TraceColorImages::Add(uint32_t color) {
  if (Find(color) >= 0 || static_cast<int>(colors_.size()) >= kMaxColors) return -1;
  colors_.push_back(color);
  // The answer is an image index, not a colour count: the third colour added gets 17 + 2 * 6 = 29.
  return kFirst + static_cast<int>(colors_.size() - 1) * kPerColor;
}

AppContext& AppContext::Get() {
  static AppContext app;
  return app;
}

AppContext::AppContext() { Reset(); }

void AppContext::DeleteAllProjects() {
  // Each project leaves the list before it goes, so nothing reached through the list while
  // it is destroyed is already gone.
  activeProject = nullptr;
  currentTrace = nullptr;
  while (!openProjects.empty()) {
    CProject* p = openProjects.back();
    openProjects.pop_back();
    delete p;
  }
}

void AppContext::Reset() {
  DeleteAllProjects();
  moduleShown = {true, false, false, false, false};
  for (size_t i = 0; i < traceColors.size(); ++i) traceColors[i] = kBaseColors[i % 10];
  versionText = kProgramVersionText;
  hasDocument = true;
  lengthUnit = 0;
  colorImages = TraceColorImages();
  hooks = nullptr;
}

AppHooks& AppContext::Hooks() { return hooks ? *hooks : g_noWindows; }

} // namespace kalviro
