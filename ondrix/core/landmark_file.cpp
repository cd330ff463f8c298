// Landmark files: the free landmarks of a trace in a private-profile file of their own.
#include <cstdio>
#include <cstring>

#include "ini/private_profile.h"
#include "landmarks.h"
#include "settings_file.h"
#include "settings_file_io.h"

namespace ondrix {
namespace {

constexpr const char* kLandmarks = "Landmarks";

void Key(char* out, size_t size, const char* name, int k) { std::snprintf(out, size, "%s%d", name, k); }

}  // namespace

int16_t CSettingsFile::SaveLandmarks(const char* path) {
  CLandmarkObj store;
  const uint16_t count = store.GetNumberOfLandmarks();
  const LandmarkRecord* landmarks = store.GetLandmarks();
  ProfileWriter out(path);
  // No key of an earlier, longer list may survive.
  out.Section(kLandmarks, "");
  if (count == 0) {
    out.Text(kLandmarks, "NumberOfLandmarks", "0");
  } else {
    int32_t free = 0;
    for (uint16_t i = 0; i < count; ++i) free += landmarks[i].LinkedEvent == -1;
    out.Signed(kLandmarks, "NumberOfLandmarks", free);
    int k = 0;
    char key[32];
    for (uint16_t i = 0; i < count; ++i) {
      const LandmarkRecord& l = landmarks[i];
      if (l.LinkedEvent != -1) continue;
      // The field may be full without a terminator; a line break would end the value.
      char text[kLandmarkTextSize + 1] = {};
      std::memcpy(text, l.Text, LandmarkTextLength(l.Text));
      for (char* c = text; *c; ++c)
        if (*c == '\r' || *c == '\n') *c = ' ';
      Key(key, sizeof key, "LandmarkText", k);
      out.Text(kLandmarks, key, text);
      Key(key, sizeof key, "LandmarksPos", k);
      out.Signed(kLandmarks, key, l.Position);
      ++k;
    }
  }
  return out.Commit();
}

int16_t CSettingsFile::LoadLandmarks(const char* path) {
  const uint16_t count =
      static_cast<uint16_t>(ini::GetPrivateProfileInt(kLandmarks, "NumberOfLandmarks", 0, path));
  if (count == 0) return 1;
  CLandmarkObj store;
  const uint16_t before = store.GetNumberOfLandmarks();
  LandmarkRecord* landmarks = store.GetLandmarks();

  // New landmarks are added after the whole file is read, so the landmarks the trace had keep
  // their places while entries are matched against them.
  LandmarkRecord added[kMaxLandmarks];
  int addedCount = 0;
  int16_t result = 0;
  char key[32];
  // No file written here holds more entries than the store takes, and every entry costs a
  // reading of the whole file: a larger count is not followed.
  const uint32_t entries = count < kMaxLandmarks ? count : kMaxLandmarks;
  for (uint32_t k = 0; k < entries; ++k) {
    Key(key, sizeof key, "LandmarksPos", int(k));
    const int32_t position =
        static_cast<int32_t>(ini::GetPrivateProfileInt(kLandmarks, key, -1, path));
    if (position < 0) {
      result = 2;
      break;
    }
    char text[kLandmarkTextSize] = {};
    Key(key, sizeof key, "LandmarkText", int(k));
    ini::GetPrivateProfileString(kLandmarks, key, "???", text, sizeof text, path);

    bool renamed = false;
    for (uint16_t i = 0; i < before; ++i) {
      if (landmarks[i].Position > position) break;
      if (landmarks[i].Position == position && landmarks[i].LinkedEvent == -1) {
        std::memcpy(landmarks[i].Text, text, sizeof text);
        renamed = true;
        break;
      }
    }
    // Beyond what the store can take the entry is dropped.
    if (!renamed && before + addedCount < kMaxLandmarks) {
      LandmarkRecord& l = added[addedCount++];
      l = LandmarkRecord{};
      l.Position = position;
      std::memcpy(l.Text, text, sizeof text);
      l.LinkedEvent = -1;
    }
  }
  for (int i = 0; i < addedCount; ++i) store.InsertLandmark(added[i]);
  return result;
}

}  // namespace ondrix
