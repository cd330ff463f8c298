/*
 * Converts events and landmarks between the records in memory and their file blocks, where places
 * are times and records are numbered from 1. Both directions work with the refractive index of the
 * loaded parameters, and the event codec also needs their range, point count and sample distance,
 * so the parameters must be loaded first. The event reader buffers the entries before it builds
 * records, because an attenuation may lie in the following entry. It then drops events outside the
 * trace, sets the count and passes the summary on to the analysis.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "codec.h"
#include "sor2.h"

namespace ondrix {
namespace {

constexpr char kKeyName[] = "KeyEvents";
constexpr char kLnkName[] = "LnkParams";
constexpr char kOutOfRange[] = "Out Of Range ";
constexpr int32_t kMaxGeo = 359599999;

#pragma pack(push, 1)
// Byte image of one event, packed so that it is moved whole. A comment of varying length follows
// each entry, so entries can only be reached one after the other.
struct KeyEventFixed {
  uint16_t Number;
  int32_t Time;
  int16_t LeadInAttenuation;
  int16_t Loss;
  int32_t Reflectance;
  char Code[6];  // type, method, landmark number
  char Technique[2];
  int32_t Markers[5];
};
struct KeyEventSummary {
  int32_t EndToEndLoss;
  int32_t EndMarker1;
  int32_t EndMarker2;
  uint16_t ReturnLoss;
  int32_t ReturnLossMarker1;
  int32_t ReturnLossMarker2;
};
struct LandmarkFixed {
  uint16_t Number;
  char Code[2];
  int32_t Location;
  uint16_t RelatedEvent;
  int32_t Longitude;
  int32_t Latitude;
  uint16_t FiberCorrection;
  int32_t SheathEntering;
  int32_t SheathLeaving;
  char SheathUnits[2];
  uint16_t ModeFieldDiameter;
};
#pragma pack(pop)
static_assert(sizeof(KeyEventFixed) == 42);
static_assert(sizeof(KeyEventSummary) == 22);
static_assert(sizeof(LandmarkFixed) == 32);

int32_t ClampI32(int64_t v) {
  return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// The scale of the key-event codecs: the range widened by 100 for the rounded index lookup.
CScaleObj KeyEventScale(const CParamObj& params) {
  const ParameterBlock& w = params.GetRecord()->WorkingParameters;
  CScaleObj scale;
  // The widened range is saturated, not wrapped: a stop of 30000000 would become 3000000000 and is
  // held at 2147483647.
  scale.Init(ClampI32(int64_t(w.StartValue) * 100), ClampI32(int64_t(w.StopValue) * 100),
             static_cast<int32_t>(params.GetDataPointsSection()->NumberOfPoints), w.Sections);
  return scale;
}

}  // namespace

uint32_t PositionToIndexRounded(const CScaleObj& scale, int32_t position) {
  uint32_t index = 0;
  scale.PositionToIndex(position, &index);
  return index;
}

// ---- KeyEvents ----

int16_t WriteKeyEventsRev2(ByteWriter& out, CEventTableObj* events) {
  if (!events) return 1;
  int count = std::min<int>(events->GetNumberOfEvents(), kMaxEvents);
  // An empty table leaves the output untouched, without even the block name, and still counts as
  // success.
  if (count == 0) return 0;
  CParamObj params;
  uint32_t n = params.GetRefractiveIndex(0);
  CScaleObj scale = KeyEventScale(params);
  // The times count from the user offset, as the standard has them.
  const int32_t user = WrittenUserOffsetTime();
  auto fileTime = [&](int32_t position) { return AddFileTimes(PositionToFileTime(position, n), -int64_t(user)); };
  auto markerTime = [&](int32_t index) { return fileTime(scale.IndexToPosition(index)); };
  const EventRecord* ev = events->GetEvents();
  CLandmarkObj landmarks;
  int lmCount = std::min<int>(landmarks.GetNumberOfLandmarks(), kMaxLandmarks);
  const LandmarkRecord* lm = landmarks.GetLandmarks();

  out.Put(kKeyName, sizeof kKeyName);
  out.Put(static_cast<uint16_t>(count));
  for (int i = 0; i < count; ++i) {
    const EventRecord& e = ev[i];
    KeyEventFixed f{};
    f.Number = static_cast<uint16_t>(i + 1);
    f.Time = fileTime(e.Position);
    // In memory an attenuation belongs to the fibre behind its event, in the file to the fibre
    // before it, so each value moves one entry on: event 0 gets 0 and event 1 the value of record
    // 0. The reader moves them back.
    f.LeadInAttenuation = i == 0 ? int16_t(0) : ev[i - 1].Attenuation;
    f.Loss = e.InsertionLoss;
    // The sign differs between memory and file. Negating in 64 bits keeps the lowest 32-bit value
    // from overflowing; it is clamped to 2147483647.
    f.Reflectance = ClampI32(-int64_t(e.Reflectance));
    std::memcpy(f.Code, "999999", 6);
    char type = EventKindCharacter(e);
    char method = 'F';
    // An event with code 7 gets only 'D' or 'E'. For the others the first matching flag wins, so
    // 0x10 hides 0x1, and 'F' remains when none of the four is set.
    if (e.Code == 7) method = (e.Flags & 0x2) ? 'D' : 'E';
    else if (e.Flags & 0x10) method = 'O';
    else if (e.Flags & 0x1) method = 'A';
    else if (e.Flags & 0x2) method = 'M';
    else if (e.Flags & 0x4) method = 'X';
    f.Code[0] = type;
    f.Code[1] = method;
    LandmarkRecord near{};
    // A number is written only when the landmark nearest to the event is also linked to it;
    // otherwise the four digits stay "9999". The number is the place of the first landmark linked
    // to the event, counted from 1, so index 4 gives "0005".
    if (landmarks.FindNearestLandmark(e.Position, &near) == 0 && near.LinkedEvent == i) {
      for (int j = 0; j < lmCount; ++j)
        if (lm[j].LinkedEvent == i) {
          char digits[16];
          std::snprintf(digits, sizeof digits, "%04d", j + 1);
          std::memcpy(f.Code + 2, digits, 4);
          break;
        }
    }
    std::memcpy(f.Technique, "LS", 2);
    for (int k = 0; k < 4; ++k) f.Markers[k] = markerTime(e.SpliceMarkers[k]);
    f.Markers[4] = (type == '1' || type == '2') ? markerTime(e.ReflMarkers[2]) : 0;
    out.Put(f);
    // The reader compares this text exactly, trailing blank included, to turn a type '0' event
    // back into code 8.
    out.PutCString(e.Code == 8 ? kOutOfRange : " ");
  }

  KeyEventSummary s{};
  int end = -1;
  // The loop runs to the end, so the last event with code 7 and a position other than 0 counts as
  // the fibre end.
  for (int i = 0; i < count; ++i)
    if (ev[i].Code == 7 && ev[i].Position != 0) end = i;
  if (end >= 0) {
    const TraceElement& el = *params.GetElement();
    int32_t start = params.GetRecord()->WorkingParameters.StartValue;
    s.EndToEndLoss = el.Scan.EndToEndLoss;
    s.EndMarker1 = fileTime(start);
    s.EndMarker2 = fileTime(ev[end].Position);
    s.ReturnLoss = static_cast<uint16_t>(el.Scan.ReturnLoss);
    s.ReturnLossMarker1 = s.EndMarker1;
    s.ReturnLossMarker2 = s.EndMarker2;
  }
  // Written even when no end was found, then all zero, because the reader's size check demands the
  // 22 bytes of the summary.
  out.Put(s);
  return 0;
}

int16_t ReadKeyEventsRev2(ByteReader& in, uint16_t* count, CEventTableObj* events) {
  KeyEventsNameMissing = 0;
  if (count) *count = 0;
  if (!in.ExpectName(kKeyName)) {
    KeyEventsNameMissing = 1;
    return 0;
  }
  uint16_t total = in.Get<uint16_t>();
  if (total == 0) return 0;
  // Each event takes at least 43 bytes (42 and a terminator), the summary 22: a count that
  // claims more than the block holds is no event table.
  if (in.Remaining() < size_t(total) * 43 + sizeof(KeyEventSummary)) return 1;
  // Events behind the store's last slot are stepped over, and counted; the summary follows the
  // last of them.
  int kept = std::min<int>(total, kMaxEvents);
  CurrentMakerFields().EventsNotLoaded = static_cast<uint16_t>(total - kept);
  std::vector<KeyEventFixed> fixed(kept);
  std::vector<std::string> comments(kept);
  for (int i = 0; i < total; ++i) {
    KeyEventFixed f{};
    in.Read(&f, sizeof f);
    char comment[64] = {};
    ReadCString(comment, in, 52);
    if (i < kept) {
      fixed[i] = f;
      comments[i] = comment;
    }
  }
  KeyEventSummary s{};
  in.Read(&s, sizeof s);

  CParamObj params;
  CScaleObj scale = KeyEventScale(params);
  uint32_t n = params.GetRefractiveIndex(0);
  events->Clear();
  CAnalysisObj analysis;
  analysis.SetAnalysisValid(1);
  if (count) *count = static_cast<uint16_t>(kept);

  const ParameterBlock& work = params.GetRecord()->WorkingParameters;
  uint32_t points = params.GetDataPointsSection()->NumberOfPoints;
  uint32_t sampleDistance = work.Sections[0].SampleDistance;
  EventRecord* ev = events->GetEvents();
  bool sawO = false;
  for (int i = 0; i < kept; ++i) {
    const KeyEventFixed& f = fixed[i];
    EventRecord& e = ev[i];
    e.Position = FileTimeToPosition(ShiftedFileTime(f.Time), n, false);
    // A revision below 0.8 is treated as 1.6 from here on and so takes the next branch. Only
    // revisions from 0.8 to below 1.4 have the attenuation in the event's own entry.
    if (FileSoftwareRevision < 0.8) FileSoftwareRevision = 1.6;
    if (FileSoftwareRevision >= 1.4)
      e.Attenuation = i + 1 < kept ? fixed[i + 1].LeadInAttenuation : int16_t(0);
    else
      e.Attenuation = f.LeadInAttenuation;
    e.InsertionLoss = f.Loss;
    e.Reflectance = ClampI32(std::llabs(int64_t(f.Reflectance)));
    e.Flags = 0;
    // Type and method are accepted as characters, and the type as a plain number 0 to 2 as well.
    // This switch has to run before the one for the method, which adds flags and may replace the
    // code.
    switch (f.Code[0]) {
      case '0':
      case 0:
        if (comments[i] == kOutOfRange) {
          e.Code = 8;
        } else {
          e.Code = 2;
          e.Flags = 0x20;
        }
        break;
      case '1':
      case 1:
        e.Code = 5;
        e.Flags = 0x60;
        break;
      case '2':
      case 2:
        e.Code = 5;
        e.Flags = 0x160;
        break;
      default:
        e.Code = 9;
    }
    // 'E' and 'D' turn an event of whatever type into code 7 but keep the type's flags: type '1'
    // with 'E' gives 0x68, or 0x78 once an 'O' has been seen at this or an earlier event.
    switch (f.Code[1]) {
      case 'A': case 'a': e.Flags |= 0x1; break;
      case 'M': case 'm': e.Flags |= 0x2; break;
      case 'X': case 'x': e.Flags |= 0x4; break;
      case 'O': case 'o': e.Flags |= 0x10; sawO = true; break;
      case 'E': case 'e':
        e.Flags |= sawO ? 0x18 : 0x8;
        e.Code = 7;
        break;
      case 'D': case 'd':
        e.Flags |= 0xA;
        e.Code = 7;
        break;
      default: break;
    }
    if (sampleDistance == 0 || points == 0) return 0;  // no scale: the table stays empty

    e.SampleIndex = static_cast<int32_t>(PositionToIndexRounded(scale, e.Position));
    int64_t k = std::max<int64_t>(e.SampleIndex, 2);
    // Pulse width in samples, the measure for markers the file does not give. Width 100 and sample
    // distance 80000 make w 125; an event at sample 1000 then gets splice markers 750, 1000, 1187
    // and 1312, and 1062 as its third reflection marker.
    int64_t w = TruncToI32(double(work.PulseWidth) * 100.0 / double(sampleDistance) * 1000.0);
    int64_t a = std::max<int64_t>(k - 2 * w, 0), b = k;
    auto idx = [&](int32_t t) {
      return static_cast<int32_t>(
          PositionToIndexRounded(scale, FileTimeToPosition(ShiftedFileTime(t), n, true)));
    };
    auto lim = [&](int64_t v, int64_t cap) { return ClampI32(std::min(v, cap)); };
    const int32_t* m = f.Markers;
    int64_t np = points;
    if (e.Code == 2) {
      std::fill(std::begin(e.ReflMarkers), std::end(e.ReflMarkers), 0);
      // A time of 0 stands for a missing marker. One missing among those needed makes the whole
      // set derived, so file markers and derived ones are not mixed.
      if (m[0] && m[1] && m[2] && m[3]) {
        for (int q = 0; q < 4; ++q) e.SpliceMarkers[q] = idx(m[q]);
      } else {
        e.SpliceMarkers[0] = ClampI32(a);
        e.SpliceMarkers[1] = ClampI32(b);
        e.SpliceMarkers[2] = ClampI32(k + 3 * w / 2);
        e.SpliceMarkers[3] = ClampI32(k + 5 * w / 2);
      }
      // Applies to markers from the file too. The differing caps keep the third marker in front of
      // the fourth when both run past the end of the trace.
      e.SpliceMarkers[2] = lim(e.SpliceMarkers[2], np - 2);
      e.SpliceMarkers[3] = lim(e.SpliceMarkers[3], np - 1);
    } else if (e.Code == 7) {
      // An end without reflectance has no peak to enclose, so its reflection markers all collapse
      // onto the event's sample, as the splice markers do for any code 7 event.
      if (e.Reflectance < 1) {
        std::fill(std::begin(e.ReflMarkers), std::end(e.ReflMarkers), ClampI32(k));
      } else if (m[0] && m[1] && m[4]) {
        e.ReflMarkers[0] = idx(m[0]);
        e.ReflMarkers[1] = idx(m[1]);
        e.ReflMarkers[2] = idx(m[4]);
      } else {
        e.ReflMarkers[0] = ClampI32(a);
        e.ReflMarkers[1] = ClampI32(b);
        e.ReflMarkers[2] = ClampI32(k + w / 2);
      }
      std::fill(std::begin(e.SpliceMarkers), std::end(e.SpliceMarkers), ClampI32(k));
    } else {
      if (m[0] && m[1] && m[2] && m[3] && m[4]) {
        for (int q = 0; q < 4; ++q) e.SpliceMarkers[q] = idx(m[q]);
        e.ReflMarkers[0] = idx(m[0]);
        e.ReflMarkers[1] = idx(m[1]);
        e.ReflMarkers[2] = idx(m[4]);
      } else {
        e.ReflMarkers[0] = ClampI32(a);
        e.ReflMarkers[1] = ClampI32(b);
        e.ReflMarkers[2] = lim(k + w / 2, np - 1);
        e.SpliceMarkers[0] = ClampI32(a);
        e.SpliceMarkers[1] = ClampI32(b);
        e.SpliceMarkers[2] = lim(k + 3 * w / 2, np - 2);
        e.SpliceMarkers[3] = lim(k + 5 * w / 2, np - 1);
      }
    }
  }

  // The earlier count was provisional. The caller's count and the table's must both take the
  // number left after dropping.
  kept = DropEventsOutsideTrace(ev, static_cast<uint16_t>(kept));
  if (count) *count = static_cast<uint16_t>(kept);
  events->SetNumberOfEvents(static_cast<uint16_t>(kept));
  // End position, loss and return loss come from the summary and not from the events, so dropping
  // events does not change them.
  analysis.SetFiberEndPosition(FileTimeToPosition(ShiftedFileTime(s.EndMarker2), n, false));
  analysis.SetEndToEndLoss(s.EndToEndLoss);
  analysis.SetReturnLoss(s.ReturnLoss);
  analysis.SetAnalysisValid(1);
  if (kept > 0 && ev[0].Position < 1000)
    CTraceInfoObj(int16_t(0)).SetFrontConnectorRefl(uint16_t(std::clamp<int32_t>(ev[0].Reflectance, 0, 65535)));
  return 0;
}

// Works on its own copy of the reader and returns the times as stored, without the shift
// ReadKeyEventsRev2 applies. Only the type is looked at, so a reflective end is included. A block
// that breaks off gives the times found up to there.
std::vector<int32_t> ReflectiveEventTimesRev2(ByteReader in) {
  std::vector<int32_t> times;
  if (!in.ExpectName(kKeyName)) return times;
  uint16_t total = in.Get<uint16_t>();
  for (int i = 0; i < total && in.Remaining() >= sizeof(KeyEventFixed); ++i) {
    KeyEventFixed f{};
    in.Read(&f, sizeof f);
    char comment[64] = {};
    ReadCString(comment, in, 52);
    if (f.Code[0] == '1' || f.Code[0] == '2' || f.Code[0] == 1 || f.Code[0] == 2) times.push_back(f.Time);
  }
  return times;
}

// ---- LnkParams ----

int16_t WriteLnkParamsRev2(ByteWriter& out, CLandmarkObj* landmarks, CEventTableObj*) {
  if (!landmarks) return 1;
  int count = std::min<int>(landmarks->GetNumberOfLandmarks(), kMaxLandmarks);
  if (count == 0) return 0;
  CParamObj params;
  uint32_t n = params.GetRefractiveIndex(0);
  LandmarkRecord* lm = landmarks->GetLandmarks();
  out.Put(kLnkName, sizeof kLnkName);
  out.Put(static_cast<uint16_t>(count));
  for (int j = 0; j < count; ++j) {
    LandmarkRecord& l = lm[j];
    // Values outside the geographic range are reset in the landmark itself.
    if (l.LandmarkValue1 < 0 || l.LandmarkValue1 > kMaxGeo) l.LandmarkValue1 = 0;
    if (l.LandmarkValue2 < 0 || l.LandmarkValue2 > kMaxGeo) l.LandmarkValue2 = 0;
    LandmarkFixed f{};
    f.Number = static_cast<uint16_t>(j + 1);
    std::memcpy(f.Code, l.LandmarkCode, 2);
    // The file counts every location from the user offset, the trace's zero: a comment lies on
    // its event, a free landmark is kept as its distance from that zero.
    f.Location = l.LinkedEvent == -1
                     ? PositionToFileTime(l.Position, n)
                     : AddFileTimes(PositionToFileTime(l.Position, n), -int64_t(WrittenUserOffsetTime()));
    // Link 4 is written as 5. A landmark without a link gets 1, the same number as one linked to
    // the first event.
    f.RelatedEvent = l.LinkedEvent < 0 ? uint16_t(1) : static_cast<uint16_t>(l.LinkedEvent + 1);
    f.Longitude = l.LandmarkValue1;
    f.Latitude = l.LandmarkValue2;
    std::memcpy(f.SheathUnits, "mt", 2);
    f.ModeFieldDiameter = j == count - 1 ? 999 : 90;
    out.Put(f);
    std::string text(l.Text, strnlen(l.Text, sizeof l.Text));
    // Text and terminator together take an even number of bytes: four characters get a blank and
    // fill six bytes, and an empty text becomes a single blank.
    if (text.size() % 2 == 0) text += ' ';
    out.PutCString(text.c_str());
  }
  return 0;
}

// A block without the expected name, or with a count of 0, clears the landmarks and is a success;
// only a null landmark object is an error.
int16_t ReadLnkParamsRev2(ByteReader& in, CLandmarkObj* landmarks, CEventTableObj* events) {
  if (!landmarks) return 99;
  if (!in.ExpectName(kLnkName)) {
    landmarks->SetNumberOfLandmarks(0);
    return 0;
  }
  uint16_t total = in.Get<uint16_t>();
  if (total == 0) {
    landmarks->SetNumberOfLandmarks(0);
    return 0;
  }
  // Landmarks beyond the store are left unread, since no summary follows that would have to be
  // reached as in the event block.
  int kept = std::min<int>(total, kMaxLandmarks);
  std::vector<LandmarkFixed> fixed(kept);
  std::vector<std::string> comments(kept);
  for (int j = 0; j < kept; ++j) {
    in.Read(&fixed[j], sizeof fixed[j]);
    char comment[64] = {};
    ReadCString(comment, in, 52);
    comments[j] = comment;
  }

  landmarks->SetNumberOfLandmarks(0);
  LandmarkRecord* lm = landmarks->GetLandmarks();
  // Clears every slot, so that nothing of an earlier trace remains in the records filled below.
  std::memset(lm, 0, sizeof(LandmarkRecord) * kMaxLandmarks);
  CParamObj params;
  uint32_t n = params.GetRefractiveIndex(0);
  int64_t oneSample = params.GetRecord()->WorkingParameters.Sections[0].SampleDistance / 1000;
  for (int j = 0; j < kept; ++j) {
    const LandmarkFixed& f = fixed[j];
    LandmarkRecord& l = lm[j];
    // The record gets the shifted position, while the call below is also given the position
    // without the shift, together with one sample's length in position units.
    l.Position = FileTimeToPosition(ShiftedFileTime(f.Location), n, true);
    TakeFileLandmark(&l, FileTimeToPosition(f.Location, n, true), static_cast<int16_t>(f.RelatedEvent),
                     oneSample, events, comments[j].c_str(), f.Code, f.Longitude, f.Latitude);
  }
  landmarks->SetNumberOfLandmarks(static_cast<uint16_t>(kept));
  return 0;
}

}  // namespace ondrix
