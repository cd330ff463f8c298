/*
 * Moves two blocks of a trace file, thresholds and extended data, between their bytes and the
 * record objects. To save, FromRecord gathers the values, then Build writes them and BlockChecksum
 * runs the CRC over the same bytes; to load, ReadBlock fills the members and ToRecord passes them
 * on. In the extended block, mask_ says which sections are present, and Build and ReadBlock must
 * keep the same section order. Values of single events are matched by their place in the event
 * table, so that table must be filled before ToRecord runs.
 */
#include "maker_blocks.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "analysis/scale.h"
#include "codec.h"
#include "crc16.h"

namespace ondrix {
namespace {

// Both names are written with sizeof, so their terminating zero goes into the file and the CRC.
constexpr char kThresholdName[] = "Threshold";
constexpr char kExtendedName[] = "DLExtended";
// FromRecord cuts the rows to this number, while ReadBlock refuses a block with more.
constexpr int kMaxRows = 100;
constexpr uint32_t kSpliceBoxBit = 0x1000;
constexpr uint32_t kOwnThresholdsBit = 0x80;

// The flag sets are written and read as raw bytes, and BlockSize counts 16 for each.
static_assert(std::is_trivially_copyable_v<CFlagSet128> && sizeof(CFlagSet128) == 16);

// Common sets in file order: 1, 2, 4, 3, 5.
constexpr int kSetOrder[5] = {0, 1, 3, 2, 4};

}  // namespace

// ---- ThresholdFileBlock ----

int16_t ThresholdFileBlock::FromRecord(CEventTableObj* events) {
  CThresholdObj thresholds;
  if (thresholds.GetCommonThresholds(&common_) != 0) return 1;
  records_.clear();
  // Without an event table the block holds the common sets and no records.
  if (!events) return 0;
  int n = std::min<int>(events->GetNumberOfEvents(), kMaxEvents);
  const EventRecord* ev = events->GetEvents();
  for (int i = 0; i < n; ++i) {
    if (!(ev[i].Flags & kOwnThresholdsBit)) continue;
    RawThresholdBlock r{};
    // Event numbers count from 1 here, so ev[2] is stored as 3; ToRecord takes the 1 off again.
    r.EventNumber = static_cast<uint16_t>(i + 1);
    r.A = ev[i].Thresholds[0];
    r.C = ev[i].Thresholds[1];
    r.D = ev[i].Thresholds[2];
    records_.push_back(r);
  }
  return 0;
}

// The records decide for each event in range: one without a record loses its own thresholds and
// the flag. If two records name the same event, the first counts, and number 0 matches none.
int16_t ThresholdFileBlock::ToRecord(CEventTableObj* events) {
  CThresholdObj thresholds;
  if (thresholds.SetCommonThresholds(&common_) != 0) return 1;
  if (!events) return 0;
  int n = std::min<int>(events->GetNumberOfEvents(), kMaxEvents);
  EventRecord* ev = events->GetEvents();
  for (int i = 0; i < n; ++i) {
    auto it = std::find_if(records_.begin(), records_.end(),
                           [i](const RawThresholdBlock& r) { return int(r.EventNumber) - 1 == i; });
    if (it != records_.end()) {
      ev[i].Thresholds[0] = it->A;
      ev[i].Thresholds[1] = it->C;
      ev[i].Thresholds[2] = it->D;
      ev[i].Flags |= kOwnThresholdsBit;
    } else {
      std::memset(ev[i].Thresholds, 0, sizeof ev[i].Thresholds);
      ev[i].Flags &= ~kOwnThresholdsBit;
    }
  }
  return 0;
}

void ThresholdFileBlock::Build(ByteWriter& out, uint32_t flag) const {
  if (flag == 0) out.Put(kThresholdName, sizeof kThresholdName);
  // ReadBlock walks the same order, so the two loops must change together.
  for (int k : kSetOrder) out.Put(common_.Sets[k]);
  out.Put(static_cast<uint16_t>(records_.size()));
  if (!records_.empty()) out.Put(records_.data(), records_.size() * sizeof(RawThresholdBlock));
}

// Building into a scratch writer keeps the CRC in step with Build; flag must be the one used for
// the real write.
uint16_t ThresholdFileBlock::BlockChecksum(uint16_t crc, uint32_t flag) const {
  ByteWriter w;
  Build(w, flag);
  return Crc16Over(w.Bytes().data(), static_cast<uint32_t>(w.Size()), crc);
}

int16_t ThresholdFileBlock::ReadBlock(ByteReader& in) {
  in.ExpectName(kThresholdName);
  common_ = CommonThresholds{};
  for (int k : kSetOrder) in.Read(&common_.Sets[k], sizeof(ThresholdSet));
  uint16_t n = in.Get<uint16_t>();
  records_.clear();
  // The count is checked against the bytes left before memory is taken for it. On this return the
  // common sets are already replaced and the record list is empty.
  if (size_t(n) * sizeof(RawThresholdBlock) > in.Remaining()) return 1;
  records_.resize(n);
  if (n) in.Read(records_.data(), size_t(n) * sizeof(RawThresholdBlock));
  return 0;
}

// ---- ExtendedFileBlock ----

ExtendedFileBlock::ExtendedFileBlock() {
  // Default pass/fail parameters of a trace without the block.
  passFail_.TestBits = 0x100030E1;
  // Offsets are in bytes from the start of PassFailHeader, so a change to its layout moves these
  // defaults.
  auto put16 = [this](size_t off, uint16_t v) {
    std::memcpy(reinterpret_cast<uint8_t*>(&passFail_) + off, &v, sizeof v);
  };
  put16(8, 3000);
  put16(12, 3000);
  put16(16, 500);
  put16(20, 500);
  put16(80, 1000);
  put16(84, 1000);
  for (auto& f : flags_) f.Clear();
  uint32_t codes[3] = {7, 7, 0};
  std::memcpy(codes_, codes, sizeof codes_);
}

// Must run before Build when saving. It only clears bits of mask_, for sections that turn out
// empty, so the wanted sections must be set beforehand.
int16_t ExtendedFileBlock::FromRecord() {
  CPassFailObj passFail;
  passFail.GetTestParameters(&passFail_);
  rowCount_ = std::min<uint16_t>(passFail.GetResultRowCount(), kMaxRows);
  rows_.assign(passFail.GetResultRows(), passFail.GetResultRows() + rowCount_);
  if (rowCount_ == 0) mask_ &= ~0x02;

  CEventTableObj events;
  EventRecord* ev = events.GetEvents();
  eventCount_ = std::min<uint16_t>(events.GetNumberOfEvents(), kMaxEvents);

  slots_ = passFail.GetElement()->TextSlots;
  if (slots_.Count > kTextSlots) slots_.Count = kTextSlots;
  if (slots_.Count == 0) mask_ &= ~0x10;

  if (mask_ & 0x20) {
    CDisplayObj display;
    if (display.GetDisplayBlock(&display_) != 0) return kCodecNoData;
    sampleIndex_.resize(eventCount_);
    // The markers lie flat, three and four to an event: event 2 owns reflMarkers_ 6 to 8 and
    // spliceMarkers_ 8 to 11.
    reflMarkers_.resize(size_t(eventCount_) * 3);
    spliceMarkers_.resize(size_t(eventCount_) * 4);
    for (int i = 0; i < eventCount_; ++i) {
      sampleIndex_[i] = static_cast<uint32_t>(ev[i].SampleIndex);
      std::copy_n(ev[i].ReflMarkers, 3, &reflMarkers_[size_t(i) * 3]);
      std::copy_n(ev[i].SpliceMarkers, 4, &spliceMarkers_[size_t(i) * 4]);
    }
  }

  names_.clear();
  nameCount_ = 0;
  if ((mask_ & 0x80) && (option_ & 1)) {
    // The section starts with 4 bytes for its size and count. Each name adds its length plus 3,
    // for the index and the closing zero, so a single five-letter name gives 12.
    nameSectionSize_ = 4;
    for (int i = 0; i < eventCount_; ++i) {
      char* name = SpliceNameOf(ev[i]);
      // This writes into the event record itself, also for events whose name is not listed.
      name[kSpliceNameField - 1] = 0;  // a name holds at most 51 characters
      if (!(ev[i].Flags & kSpliceBoxBit)) continue;
      size_t len = strnlen(name, kSpliceNameField - 1);
      // The index counts from 0, unlike the event numbers of the threshold records.
      names_.emplace_back(static_cast<uint16_t>(i), std::vector<char>(name, name + len));
      nameSectionSize_ = static_cast<uint16_t>(nameSectionSize_ + len + 3);
      ++nameCount_;
    }
  }

  GetMakerCodes(codes_);
  for (auto& f : flags_) f.Clear();
  // Each set has room for 128 events; later events get no bit. ToRecord relies on the same pairing
  // of sets and flags.
  for (int i = 0; i < std::min<int>(eventCount_, 128); ++i) {
    if (ev[i].Flags & 0x400) flags_[0].Set(i);
    if (ev[i].Flags & 0x200) flags_[1].Set(i);
    if (ev[i].Flags & 0x800) flags_[2].Set(i);
  }
  if (eventCount_ == 0) mask_ &= ~0x04;
  return 0;
}

// Refreshes sizes_, which Build writes out, and returns the size without the block's name. Mask
// 0x43 with two rows gives 4 + 90 + 60 + 14 = 168.
uint32_t ExtendedFileBlock::BlockSize() {
  std::fill(std::begin(sizes_), std::end(sizes_), uint16_t(0));
  uint32_t total = 4;
  if (mask_ & 0x01) total += sizes_[0] = 90;
  if (mask_ & 0x02) total += sizes_[1] = static_cast<uint16_t>(28 * rowCount_ + 4);
  if (mask_ & 0x04) total += sizes_[2] = 3 * 16 + 2;
  // Each slot counts its text and a two-byte tag; the 4 is the count in front.
  if (mask_ & 0x10) total += sizes_[3] = static_cast<uint16_t>(258 * slots_.Count + 4);
  // Each event takes 4 bytes of sample index, 12 of reflection markers and 16 of splice markers.
  if (mask_ & 0x20) total += sizes_[4] = static_cast<uint16_t>(32 * eventCount_ + 76);
  if (mask_ & 0x40) total += sizes_[5] = 14;
  if ((mask_ & 0x80) && (option_ & 1)) total += sizes_[6] = nameSectionSize_;
  return total;
}

// Sizes are worked out first because the sections below write them ahead of their data.
void ExtendedFileBlock::Build(ByteWriter& out, uint32_t flag) {
  BlockSize();
  if (flag == 0) out.Put(kExtendedName, sizeof kExtendedName);
  out.Put(revision_);
  out.Put(mask_);
  if (mask_ & 0x01) {
    out.Put(sizes_[0]);
    out.Put(passFail_);
  }
  if (mask_ & 0x02) {
    out.Put(sizes_[1]);
    out.Put(rowCount_);
    if (rowCount_) out.Put(rows_.data(), size_t(rowCount_) * sizeof(PassFailRowRecord));
  }
  if (mask_ & 0x04) {
    out.Put(sizes_[2]);
    for (const auto& f : flags_) out.Put(&f, sizeof f);
  }
  if (mask_ & 0x10) {
    // This section opens with its count and has no size field, which ReadBlock depends on.
    out.Put(slots_.Count);
    out.Put(slots_.Slots, size_t(slots_.Count) * kTextSlotSize);
    out.Put(slots_.Tags, size_t(slots_.Count) * sizeof(uint16_t));
  }
  if (mask_ & 0x20) {
    out.Put(sizes_[4]);
    out.Put(eventCount_);
    out.Put(display_);
    out.Put(sampleIndex_.data(), sampleIndex_.size() * sizeof(uint32_t));
    out.Put(reflMarkers_.data(), reflMarkers_.size() * sizeof(int32_t));
    out.Put(spliceMarkers_.data(), spliceMarkers_.size() * sizeof(int32_t));
  }
  if (mask_ & 0x40) {
    out.Put(sizes_[5]);
    out.Put(codes_, sizeof codes_);
  }
  if ((mask_ & 0x80) && (option_ & 1)) {
    out.Put(sizes_[6]);
    out.Put(nameCount_);
    for (const auto& [index, text] : names_) {
      out.Put(index);
      out.Put(text.data(), text.size());
      out.Put(uint8_t(0));
    }
  }
}

// Not const, since Build refreshes sizes_.
uint16_t ExtendedFileBlock::BlockChecksum(uint16_t crc, uint32_t flag) {
  ByteWriter w;
  Build(w, flag);
  return Crc16Over(w.Bytes().data(), static_cast<uint32_t>(w.Size()), crc);
}

// p holds the start of the next section, and each Seek goes there however much was read. The
// stored size fields are read only to pass over them, except that of the names. A return of -1
// leaves the members partly replaced.
int16_t ExtendedFileBlock::ReadBlock(ByteReader& in) {
  in.ExpectName(kExtendedName);
  size_t p = in.Tell();
  revision_ = in.Get<uint16_t>();
  mask_ = in.Get<uint16_t>();
  p += 4;
  if (revision_ != 100 && revision_ != 200) return -1;

  // Each section is stepped over by the size computed from what was read.
  if (mask_ & 0x01) {
    in.Get<uint16_t>();
    passFail_ = PassFailHeader{};
    // Bit 0x08 marks no section of its own but the longer form of this header. The shorter form
    // fills the same 90 bytes in the file, and the last 8 bytes of passFail_ keep their initial
    // values.
    in.Read(&passFail_, (mask_ & 0x08) ? 88 : 80);
    p += sizes_[0] = 90;
    in.Seek(p);
  }
  if (mask_ & 0x02) {
    in.Get<uint16_t>();
    rowCount_ = in.Get<uint16_t>();
    if (rowCount_ > kMaxRows) return -1;
    rows_.assign(rowCount_, PassFailRowRecord{});
    if (rowCount_) in.Read(rows_.data(), size_t(rowCount_) * sizeof(PassFailRowRecord));
    p += 28u * rowCount_ + 4;
    in.Seek(p);
  }
  if (mask_ & 0x04) {
    in.Get<uint16_t>();
    for (auto& f : flags_) in.Read(&f, sizeof f);
    p += 50;
    in.Seek(p);
  }
  if (mask_ & 0x10) {
    uint32_t count = in.Get<uint32_t>();
    if (count > kTextSlots) return -1;
    slots_ = TextSlotArea{};
    slots_.Count = count;
    in.Read(slots_.Slots, size_t(count) * kTextSlotSize);
    in.Read(slots_.Tags, size_t(count) * sizeof(uint16_t));
    p += 258u * count + 4;
    in.Seek(p);
  }
  if (mask_ & 0x20) {
    in.Get<uint16_t>();
    eventCount_ = in.Get<uint16_t>();
    // The count is checked before the three arrays are sized from it.
    if (eventCount_ > kMaxEvents) return -1;
    in.Read(&display_, sizeof display_);
    sampleIndex_.assign(eventCount_, 0);
    reflMarkers_.assign(size_t(eventCount_) * 3, 0);
    spliceMarkers_.assign(size_t(eventCount_) * 4, 0);
    in.Read(sampleIndex_.data(), sampleIndex_.size() * sizeof(uint32_t));
    in.Read(reflMarkers_.data(), reflMarkers_.size() * sizeof(int32_t));
    in.Read(spliceMarkers_.data(), spliceMarkers_.size() * sizeof(int32_t));
    p += 32u * eventCount_ + 76;
    in.Seek(p);
  }
  if (mask_ & 0x40) {
    in.Get<uint16_t>();
    in.Read(codes_, sizeof codes_);
    p += 14;
    in.Seek(p);
  }
  // option_ must be set before reading, or the names are left unread. They come last, so no other
  // section is displaced.
  if ((mask_ & 0x80) && (option_ & 1)) {
    nameSectionSize_ = in.Get<uint16_t>();
    nameCount_ = in.Get<uint16_t>();
    rawNames_.clear();
    if (nameCount_ > kMaxEvents) return -1;
    if (nameCount_) {
      // The test for less than 4 comes first, so the subtraction cannot wrap round. The upper
      // limit bounds the memory taken below.
      if (nameSectionSize_ < 4 || nameSectionSize_ - 4u > size_t(nameCount_) * kNameSectionLimit)
        return -1;
      // The names stay as raw bytes until ToRecord, which can check their indexes against the
      // event table.
      rawNames_.assign(nameSectionSize_ - 4u, 0);
      in.Read(rawNames_.data(), rawNames_.size());
    }
    p += nameSectionSize_;
    in.Seek(p);
  }
  BlockSize();
  return 0;
}

int16_t ExtendedFileBlock::ToRecord() {
  CPassFailObj passFail;
  if (mask_ & 0x01) passFail.SetTestParameters(&passFail_, 0, 0);
  if (mask_ & 0x02)
    passFail.SetResultRows(rows_.data(), rowCount_);
  else
    passFail.SetResultRowCount(0);
  passFail.GetElement()->TextSlots = slots_;
  if (mask_ & 0x40) SetMakerCodes(codes_);

  CEventTableObj events;
  EventRecord* ev = events.GetEvents();
  int count = std::min<int>(events.GetNumberOfEvents(), kMaxEvents);
  // The display block here keeps its marker indexes whole, where the special-information block
  // kept only their low 16 bits: it is taken also for a trace without events.
  if ((mask_ & 0x20) && eventCount_ == 0) {
    if (CDisplayObj().SetDisplayBlock(&display_) != 0) return kCodecNoData;
  }
  if (eventCount_ != 0 && (mask_ & 0x20)) {
    // The values go to events by index, so a different number of events would put them on the
    // wrong ones. Pass/fail results and maker codes are already stored by this point.
    if (eventCount_ != count) return kCodecNoData;
    CDisplayObj display;
    if (display.SetDisplayBlock(&display_) != 0) return kCodecNoData;
    const ParameterBlock& work = *display.GetWorkingParameters();
    CScaleObj scale;
    // The scale is built from the display object, so the display block must be set first.
    scale.Init(work.StartValue, work.StopValue,
               static_cast<int32_t>(display.GetDataPointsSection()->NumberOfPoints), work.Sections);
    for (int i = 0; i < count; ++i) {
      ev[i].SampleIndex = static_cast<int32_t>(sampleIndex_[i]);
      // Position is worked out again from the restored sample index, so the new index has to be in
      // place before this call.
      ev[i].Position = PositionOnSample(scale, ev[i].Position, ev[i].SampleIndex);
      std::copy_n(&reflMarkers_[size_t(i) * 3], 3, ev[i].ReflMarkers);
      std::copy_n(&spliceMarkers_[size_t(i) * 4], 4, ev[i].SpliceMarkers);
    }
  }

  if ((mask_ & 0x80) && (option_ & 1) && !rawNames_.empty()) {
    size_t at = 0;
    for (int k = 0; k < nameCount_ && at + 2 <= rawNames_.size(); ++k) {
      uint16_t index;
      std::memcpy(&index, &rawNames_[at], sizeof index);
      at += 2;
      const char* text = reinterpret_cast<const char*>(&rawNames_[at]);
      // The length stops at the end of the data, so a last name without its zero is not read past
      // it.
      size_t len = strnlen(text, rawNames_.size() - at);
      // A name for an event outside the table is dropped, but its text is still stepped over to
      // reach the next one.
      if (index < count) {
        char* field = SpliceNameOf(ev[index]);
        // Longer text is cut so that one zero of the cleared field remains as its end.
        size_t keep = std::min(len, kSpliceNameField - 1);
        std::memset(field, 0, kSpliceNameField);
        std::memcpy(field, text, keep);
        // Only named events are listed; the flag is set again where the event block does not
        // carry it (revision 1), so the name survives the next save.
        ev[index].Flags |= kSpliceBoxBit;
      }
      // Steps over the text and its zero: for a two-letter name at the start, at goes from 0 to 2
      // and then to 5.
      at += len + 1;
    }
  }

  // Flags are only added: a clear bit in a set leaves the event's flag as it was.
  if (mask_ & 0x04) {
    for (int i = 0; i < std::min(count, 128); ++i) {
      if (flags_[0].Test(i)) ev[i].Flags |= 0x400;
      if (flags_[1].Test(i)) ev[i].Flags |= 0x200;
      if (flags_[2].Test(i)) ev[i].Flags |= 0x800;
    }
  }
  return 0;
}

}  // namespace ondrix
