// Revision-1 key-event and landmark blocks.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "analysis/scale.h"
#include "core/views.h"
#include "sor1_blocks.h"

namespace ondrix {

namespace {

// The group index of the working parameters (x 100,000).
uint32_t WorkingIndex() { return CDataObj().GetWorkingParameters()->Sections[0].RefrIndex; }

// 1-based number of the landmark that is the comment of event i: the landmark nearest to the
// event, within the landmark tolerance, must be linked to it; the number is that of the first
// landmark linked to it. 0 when there is none.
int LandmarkNumberOfEvent(const CLandmarkObj& landmarks, int32_t position, uint16_t i) {
  LandmarkRecord nearest;
  if (landmarks.FindNearestLandmark(position, &nearest) != 0 || nearest.LinkedEvent != int16_t(i))
    return 0;
  const LandmarkRecord* table = landmarks.GetLandmarks();
  for (uint16_t j = 0; j < landmarks.GetNumberOfLandmarks(); ++j)
    if (table[j].LinkedEvent == int16_t(i)) return j + 1;
  return 0;
}

}  // namespace

// ---- KeyEvents ----

int16_t RevOneKeyEventsBlock::FromRecord(CEventTableObj* events, int32_t flag) {
  Events.clear();
  EventCount = 0;
  if (!events) return 1;
  uint16_t count = events->GetNumberOfEvents();
  EventCount = int16_t(count);
  if (count == 0) return 1;
  Events.assign(count, RevOneKeyEvent{});
  EventRecord* table = events->GetEvents();
  const ScanTraceInfo& scanInfo = *events->GetAnalysisSection();
  CLandmarkObj landmarks;
  uint32_t n = WorkingIndex();
  int32_t endPosition = 0;
  for (uint16_t i = 0; i < count; ++i) {
    EventRecord& ev = table[i];
    RevOneKeyEvent& k = Events[i];
    // This edits the trace's own event through the reference, not just the file's copy, so the
    // record stays changed after saving.
    if (flag == 1 && ev.Code == kCodeOutOfRange) ev.Code = kCodeLoss;
    k.EventNumber = uint16_t(i + 1);
    k.PropagationTime = PositionToFileTime(ev.Position, n);
    // The file keeps the attenuation of the fibre ahead of an event, the record that of the fibre
    // behind it, so each value moves down one event. The first event gets 0, and the last event's
    // own attenuation has no place in this block.
    k.LeadInAttenuation = i == 0 ? 0 : table[i - 1].Attenuation;
    k.EventLoss = ev.InsertionLoss;
    // The sign is flipped in unsigned arithmetic because negating INT32_MIN as a signed value
    // would overflow. ToRecord drops the sign again.
    k.EventReflectance = int32_t(0u - uint32_t(ev.Reflectance));
    // The first two characters are overwritten below; the last four stay "9999" when no landmark
    // belongs to the event.
    std::memset(k.EventCodeText, '9', 6);
    char kind = EventKindCharacter(ev);
    char mode;
    // One character has to stand for several flags, so the order of the tests decides: Code 7
    // comes first, then 0x10 wins over 0x1, 0x2, 0x4 and 0x8. An event with both 0x10 and 0x1 is
    // written as 'O' and loses 0x1 on reading.
    if (ev.Code == 7)
      mode = (ev.Flags & 0x2) ? 'D' : 'E';
    else if (ev.Flags & 0x10)
      mode = 'O';
    else if (ev.Flags & 0x1)
      mode = 'A';
    else if (ev.Flags & 0x2)
      mode = 'M';
    else if (ev.Flags & 0x4)
      mode = 'X';
    else if (ev.Flags & 0x8)
      mode = 'E';
    else
      mode = 'F';
    k.EventCodeText[0] = kind;
    k.EventCodeText[1] = mode;
    int landmark = LandmarkNumberOfEvent(landmarks, ev.Position, i);
    if (landmark > 0) {
      char digits[8];
      // The modulo keeps the number within the four characters available: landmark 12 gives
      // "0012".
      std::snprintf(digits, sizeof digits, "%04d", landmark % 10000);
      std::memcpy(k.EventCodeText + 2, digits, 4);
    }
    std::memcpy(k.LossTechnique, "LS", 2);
    // ToRecord recognises an out-of-range event by comparing this exact text, trailing blank
    // included. Change both places together.
    std::strcpy(k.EventComment, ev.Code == 8 ? "Out Of Range " : " ");
    if (ev.Code == 7) endPosition = ev.Position;
  }
  EndToEndLoss = EndToEndStart = EndToEndEnd = OrlStart = OrlEnd = 0;
  OpticalReturnLoss = 0;
  // The summary is filled only when an event of Code 7 lies at a position other than 0; otherwise
  // its fields stay 0. With several such events the last one sets the end.
  if (endPosition != 0) {
    EndToEndLoss = scanInfo.EndToEndLoss;
    EndToEndStart = OrlStart = PositionToFileTime(events->GetWorkingParameters()->StartValue, n);
    EndToEndEnd = OrlEnd = PositionToFileTime(endPosition, n);
    OpticalReturnLoss = uint16_t(scanInfo.ReturnLoss);
  }
  return 0;
}

void RevOneKeyEventsBlock::Build(ByteWriter& out, int32_t flag) const {
  if (EventCount <= 0) return;
  PutBlockName(out, flag, kRevOneKeyEvents);
  out.Put(EventCount);
  for (int i = 0; i < EventCount && size_t(i) < Events.size(); ++i) {
    // The 22 bytes are the packed members ahead of EventComment, as the static_assert on its
    // offset guarantees; the comment follows as a text of its own.
    out.Put(&Events[i], 22);
    out.PutField(Events[i].EventComment, sizeof Events[i].EventComment);
  }
  out.Put(EndToEndLoss);
  out.Put(EndToEndStart);
  out.Put(EndToEndEnd);
  out.Put(OpticalReturnLoss);
  out.Put(OrlStart);
  out.Put(OrlEnd);
}

// Builds the block into a scratch writer and measures it, since the comments vary in length. Flag
// 1 leaves the block name out of the size.
uint32_t RevOneKeyEventsBlock::BlockSize() const {
  ByteWriter s;
  Build(s, 1);
  return uint32_t(s.Size());
}

int16_t RevOneKeyEventsBlock::ReadBlock(ByteReader& in, uint16_t, int32_t lastFileMakerCode) {
  in.ExpectName(RevOneBlockNameTable[kRevOneKeyEvents]);
  Events.clear();
  EventCount = 0;
  int16_t count = 0;
  in.Read(&count, 2);
  if (count <= 0) return 0;
  // Each event takes at least 23 bytes (22 and a terminator), the summary 22.
  if (in.Remaining() < uint64_t(count) * 23 + 22) return 1;
  EventCount = count;
  Events.assign(size_t(count), RevOneKeyEvent{});
  for (RevOneKeyEvent& k : Events) {
    in.Read(&k, 22);
    ReadCString(k.EventComment, in, 52);
    // The revision comes from the thread-wide value, not from the unnamed parameter, so
    // LastKeyEventsRevision must be set for this file before the call. Below 101, a time of 5000
    // from maker 13 becomes 2500.
    if (lastFileMakerCode == 13 && LastKeyEventsRevision < 101) k.PropagationTime /= 2;
    if (lastFileMakerCode == 9) {
      // For maker 9 the extreme values do not count as measurements and are replaced by 0.
      if (k.EventReflectance == -2147483647 || k.EventReflectance == 2147483647)
        k.EventReflectance = 0;
      if (k.LeadInAttenuation == -32767 || k.LeadInAttenuation == 32767) k.LeadInAttenuation = 0;
      if (k.EventLoss == -32767 || k.EventLoss == 32767) k.EventLoss = 0;
    }
  }
  uint8_t summary[22] = {};
  // The summary is read as bytes and copied out field by field, because the 2-byte return loss at
  // offset 12 puts the later 4-byte fields at 14 and 18.
  in.Read(summary, sizeof summary);
  std::memcpy(&EndToEndLoss, summary, 4);
  std::memcpy(&EndToEndStart, summary + 4, 4);
  std::memcpy(&EndToEndEnd, summary + 8, 4);
  std::memcpy(&OpticalReturnLoss, summary + 12, 2);
  std::memcpy(&OrlStart, summary + 14, 4);
  std::memcpy(&OrlEnd, summary + 18, 4);
  return 0;
}

int16_t RevOneKeyEventsBlock::ToRecord(EventRecord* table, uint16_t* countOut,
                                       CEventTableObj* events) {
  // Needs the refractive index, sample distance, range, pulse width and point count already in the
  // current record, since times, indexes and markers are all computed from them. The table must
  // have room for kMaxEvents entries.
  CParamObj params;
  params.FetchParameters();
  if (events) events->Clear();
  TraceElement& el = *params.GetElement();
  ScanTraceInfo& scan = el.Scan;
  // An empty block resets the scan results and marks the analysis invalid; *countOut keeps the
  // value the caller gave it.
  if (EventCount < 1 || Events.empty()) {
    scan.FiberEndPosition = 0;
    scan.EndToEndLoss = 0;
    scan.ReturnLoss = 0;
    scan.AnalysisValid = 0;
    return 0;
  }
  scan.AnalysisValid = 1;
  uint16_t count = uint16_t(std::min<size_t>({size_t(EventCount), Events.size(), size_t(kMaxEvents)}));
  // Events behind the store's last slot are not loaded, and counted.
  CurrentMakerFields().EventsNotLoaded = uint16_t(size_t(EventCount) - count);
  *countOut = count;
  const ParameterBlock& work = *params.CDataObj::GetWorkingParameters();
  uint32_t n = work.Sections[0].RefrIndex;
  uint32_t sampleDistance = work.Sections[0].SampleDistance;
  int32_t points = int32_t(el.DataPoints.NumberOfPoints);
  CScaleObj scale;
  scale.Init(work.StartValue, work.StopValue, points, work.Sections);
  bool seenOutOfRange = false;
  for (uint16_t i = 0; i < count; ++i) {
    const RevOneKeyEvent& k = Events[i];
    EventRecord& ev = table[i];
    std::memset(&ev, 0, sizeof ev);
    ev.Position = FileTimeToPosition(ShiftedFileTime(k.PropagationTime), n, false);
    // A revision below 0.8 is replaced by 1.6, and the shared value stays changed for whatever
    // reads it later. Only files from 0.8 up to, but not including, 1.4 therefore take an event's
    // attenuation from its own entry. For the others it comes from the next event's lead-in, the
    // reverse of the shift in FromRecord, and the last event loaded gets 0.
    if (FileSoftwareRevision < 0.8) FileSoftwareRevision = 1.6;
    if (FileSoftwareRevision < 1.4)
      ev.Attenuation = k.LeadInAttenuation;
    else
      ev.Attenuation = i + 1 < count ? Events[i + 1].LeadInAttenuation : 0;
    ev.InsertionLoss = k.EventLoss;
    // INT32_MIN has no positive counterpart, so std::abs must not see it; it becomes INT32_MAX.
    ev.Reflectance = k.EventReflectance == INT32_MIN ? INT32_MAX : std::abs(k.EventReflectance);
    ev.Flags = 0;
    char kind = k.EventCodeText[0];
    // The first character sets a preliminary code: '0' or NUL gives 2, or 8 with the out-of-range
    // comment, '1' and '2' give 5, and anything else gives 9. The second character is handled
    // afterwards because 'D' and 'E' must override that code with 7.
    if (kind == '0' || kind == 0) {
      if (std::strcmp(k.EventComment, "Out Of Range ") == 0) {
        ev.Code = 8;
      } else {
        ev.Code = 2;
        ev.Flags |= 0x20;
      }
    } else if (kind == '1' || kind == '2') {
      if (kind == '2') ev.Flags |= 0x100;
      ev.Code = 5;
      ev.Flags |= 0x60;
    } else {
      ev.Code = 9;
    }
    switch (k.EventCodeText[1]) {
      case 'A': case 'a': ev.Flags |= 0x1; break;
      case 'D': case 'd': ev.Flags |= 0x2 | 0x8; ev.Code = 7; break;
      case 'E': case 'e':
        ev.Flags |= 0x8;
        // An end that follows an 'O' event in the table also gets flag 0x10, so the events have to
        // be handled in file order.
        if (seenOutOfRange) ev.Flags |= 0x10;
        ev.Code = 7;
        break;
      case 'M': case 'm': ev.Flags |= 0x2; break;
      case 'O': case 'o': ev.Flags |= 0x10; seenOutOfRange = true; break;
      case 'X': case 'x': ev.Flags |= 0x4; break;
      default: break;
    }
    if (sampleDistance == 0 || points == 0) return 0;
    uint32_t index = 0;
    scale.PositionToIndex(ev.Position, &index);
    ev.SampleIndex = int32_t(index);
    // The markers are not in this block, so they are derived from the sample index, which is taken
    // as at least 2 here.
    int32_t m = std::max<int32_t>(ev.SampleIndex, 2);
    // P is the pulse width in samples: a width of 100 with a sample distance of 500000 gives 20.
    int32_t p = TruncToI32(double(work.PulseWidth) * 100.0 / double(sampleDistance) * 1000.0);
    // The 64-bit copies keep products such as 5 * P from overflowing with a very long pulse.
    int64_t M = m, P = p, last = points - 1, lastButOne = points - 2;
    auto clampI = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    // With M = 1000 and P = 20 on a long trace the splice markers are 960, 1000, 1030 and 1050.
    // The lower bound is 0; the last two stop at the last sample but one and the last sample.
    int32_t splice[4] = {clampI(std::max<int64_t>(M - 2 * P, 0)), m,
                         clampI(std::min<int64_t>(M + 3 * P / 2, lastButOne)),
                         clampI(std::min<int64_t>(M + 5 * P / 2, last))};
    if (ev.Code == 2) {
      std::memcpy(ev.SpliceMarkers, splice, sizeof splice);
    } else if (ev.Code == 7) {
      // An end without reflectance has no peak to enclose, so its three markers fall together on
      // the event. Otherwise they span the peak: 960, 1000 and 1010 for the same M and P.
      if (ev.Reflectance == 0) {
        ev.ReflMarkers[0] = ev.ReflMarkers[1] = ev.ReflMarkers[2] = m;
      } else {
        ev.ReflMarkers[0] = clampI(std::max<int64_t>(M - 2 * P, 0));
        ev.ReflMarkers[1] = m;
        ev.ReflMarkers[2] = clampI(M + P / 2);
      }
      for (int32_t& s : ev.SpliceMarkers) s = m;
    } else {
      ev.ReflMarkers[0] = clampI(std::max<int64_t>(M - 2 * P, 0));
      ev.ReflMarkers[1] = m;
      ev.ReflMarkers[2] = clampI(std::min<int64_t>(M + P / 2, last));
      std::memcpy(ev.SpliceMarkers, splice, sizeof splice);
    }
  }
  // Dropping events can lower the count, so the caller's count and the event table are both set
  // from the result.
  count = DropEventsOutsideTrace(table, count);
  *countOut = count;
  if (events) events->SetNumberOfEvents(count);
  scan.FiberEndPosition = FileTimeToPosition(ShiftedFileTime(EndToEndEnd), n, false);
  scan.EndToEndLoss = EndToEndLoss;
  scan.ReturnLoss = OpticalReturnLoss;
  scan.AnalysisValid = 1;
  // Only a first event closer than 1000 position units to the start supplies the front connector's
  // reflectance, which is limited to the 16 bits of that field.
  if (count > 0 && table[0].Position < 1000)
    CTraceInfoObj().SetFrontConnectorRefl(uint16_t(std::clamp<int32_t>(table[0].Reflectance, 0, 65535)));
  return 0;
}

// ---- LnkParams ----

int16_t RevOneLnkParamsBlock::FromRecord(CLandmarkObj* landmarks) {
  Landmarks.clear();
  LandmarkCount = 0;
  if (!landmarks) return 1;
  uint16_t count = landmarks->GetNumberOfLandmarks();
  LandmarkCount = int16_t(count);
  if (count == 0) return 1;
  Landmarks.assign(count, RevOneLandmark{});
  LandmarkRecord* table = landmarks->GetLandmarks();
  uint32_t n = WorkingIndex();
  for (uint16_t j = 0; j < count; ++j) {
    LandmarkRecord& lm = table[j];
    RevOneLandmark& f = Landmarks[j];
    f.LandmarkNumber = uint16_t(j + 1);
    std::memcpy(f.LandmarkCodeText, lm.LandmarkCode, 2);
    f.LandmarkTime = PositionToFileTime(lm.Position, n);
    // Event numbers in the file start at 1, so link 4 is written as 5. A landmark without a link
    // is written as belonging to event 1.
    f.RelatedEvent = int16_t(lm.LinkedEvent >= 0 ? lm.LinkedEvent + 1 : 1);
    f.LandmarkValue1 = lm.LandmarkValue1;
    if (lm.LandmarkValue1 < 0 || lm.LandmarkValue1 > 359599999) lm.LandmarkValue1 = 0;
    f.LandmarkValue2 = lm.LandmarkValue2;
    if (lm.LandmarkValue2 < 0 || lm.LandmarkValue2 > 359599999) lm.LandmarkValue2 = 0;
    f.FiberCorrection = 0;
    f.SheathMarkIn = 0;
    f.SheathMarkOut = 0;
    std::memcpy(f.SheathUnits, "mt", 2);
    f.ModeFieldDiameter = j + 1 == count ? 999 : 90;
    OddLengthText(f.LandmarkComment, sizeof f.LandmarkComment, lm.Text, sizeof lm.Text);
  }
  return 0;
}

void RevOneLnkParamsBlock::Build(ByteWriter& out, int32_t flag) const {
  if (LandmarkCount <= 0) return;
  PutBlockName(out, flag, kRevOneLnkParams);
  out.Put(LandmarkCount);
  for (int j = 0; j < LandmarkCount && size_t(j) < Landmarks.size(); ++j) {
    // These are the 32 packed bytes ahead of LandmarkComment; the text follows separately.
    out.Put(&Landmarks[j], 32);
    out.PutField(Landmarks[j].LandmarkComment, sizeof Landmarks[j].LandmarkComment);
  }
}

uint32_t RevOneLnkParamsBlock::BlockSize() const {
  ByteWriter s;
  Build(s, 1);
  return uint32_t(s.Size());
}

int16_t RevOneLnkParamsBlock::ReadBlock(ByteReader& in, uint16_t) {
  in.ExpectName(RevOneBlockNameTable[kRevOneLnkParams]);
  Landmarks.clear();
  LandmarkCount = 0;
  int16_t count = 0;
  in.Read(&count, 2);
  if (count <= 0) return 0;
  // Landmarks beyond the limit stay unread, so the reader then stops short of the end of the
  // block.
  if (count > kMaxLandmarks) count = kMaxLandmarks;
  // Each landmark takes at least 33 bytes (32 and a terminator).
  if (in.Remaining() < uint64_t(count) * 33) return 1;
  LandmarkCount = count;
  Landmarks.assign(size_t(count), RevOneLandmark{});
  for (RevOneLandmark& f : Landmarks) {
    in.Read(&f, 32);
    ReadCString(f.LandmarkComment, in, 52);
  }
  return 0;
}

int16_t RevOneLnkParamsBlock::ToRecord(CLandmarkObj* landmarks, CEventTableObj* events,
                                       int32_t lastLoadOrigin) {
  if (!landmarks || !events) return 99;
  // The count stays 0 while the table is being filled and is set only after the last landmark.
  landmarks->SetNumberOfLandmarks(0);
  if (LandmarkCount <= 0 || Landmarks.empty()) return 0;
  LandmarkRecord* table = landmarks->GetLandmarks();
  // Clears all kMaxLandmarks slots, not just those about to be filled, so nothing of an earlier
  // trace remains behind the new ones.
  std::memset(table, 0, sizeof(LandmarkRecord) * kMaxLandmarks);
  uint16_t count = uint16_t(std::min<size_t>({size_t(LandmarkCount), Landmarks.size(), size_t(kMaxLandmarks)}));
  uint32_t n = landmarks->GetWorkingParameters()->Sections[0].RefrIndex;
  int32_t d = int32_t(landmarks->GetParameterSection()->Sections[0].SampleDistance / 1000);
  for (uint16_t j = 0; j < count; ++j) {
    const RevOneLandmark& f = Landmarks[j];
    LandmarkRecord& lm = table[j];
    int32_t fromZero = 0;
    // Only files of origin 1 with a revision up to 1.4 take the other branches, where LandmarkTime
    // is a distance in the units of LastUnitsCode rather than a time. That value must therefore
    // belong to this file before the call.
    if (FileSoftwareRevision > 1.4 || lastLoadOrigin != 1) {
      lm.Position = FileTimeToPosition(ShiftedFileTime(f.LandmarkTime), n, true);
      // The same time without the shift; TakeFileLandmark is given both positions. In the distance
      // branches no shift applies and the two are equal.
      fromZero = FileTimeToPosition(f.LandmarkTime, n, true);
    } else if (LastUnitsCode == 1) {
      // The factors turn feet, miles and metres into position units of 1e-6 km: 3 feet give 914.
      lm.Position = fromZero = TruncToI32(double(f.LandmarkTime) * 304.8);
    } else if (LastUnitsCode == 2) {
      lm.Position = fromZero = TruncToI32(double(f.LandmarkTime) * 1609340.0);
    } else {
      lm.Position = fromZero = TruncToI32(double(f.LandmarkTime) * 1000.0);
    }
    TakeFileLandmark(&lm, fromZero, f.RelatedEvent, d, events, f.LandmarkComment, f.LandmarkCodeText,
                     f.LandmarkValue1, f.LandmarkValue2);
  }
  landmarks->SetNumberOfLandmarks(count);
  return 0;
}

}  // namespace ondrix
