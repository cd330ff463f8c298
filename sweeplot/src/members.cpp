// Members that read and change what a slot's trace holds: samples, parameters, comments,
// instrument and fibre information, saving, offsets of a slot and the event table copy.
#include "sweeplot_private.h"

#include <algorithm>
#include <cstring>
#include <memory>

using namespace sweeplot;

namespace {

// Writes a text into a caller's buffer of exactly width bytes, always terminated inside it.
void WriteFixed(char* out, int width, const char* text, size_t length) {
  // A null buffer or a width below 1 is skipped without error, so the getters can be called with
  // null for a text the caller does not want.
  if (!out || width <= 0) return;
  // One byte is kept back for the terminator: with width 8 and a text of 10 bytes, 7 are copied.
  const size_t n = std::min(length, size_t(width - 1));
  // Clearing the full width supplies the terminator and removes old content behind a shorter text.
  // The caller's buffer must therefore really hold width bytes, however short the text is.
  std::memset(out, 0, size_t(width));
  std::memcpy(out, text, n);
}

// Measures a fixed-size record field before copying it. A field filled to its last byte has no
// terminator, so the scan stops at fieldSize and never reads into the neighbouring field.
void WriteField(char* out, int width, const char* field, size_t fieldSize) {
  size_t n = 0;
  while (n < fieldSize && field[n] != '\0') ++n;
  WriteFixed(out, width, field, n);
}

// Goes through Latin-1, so one character becomes one byte. The byte array is a named local because
// WriteFixed reads from its storage.
void WriteText(char* out, int width, const QString& text) {
  const QByteArray b = text.toLatin1();
  WriteFixed(out, width, b.constData(), size_t(b.size()));
}

// Code 1 is kft and 2 is mi, while any other value falls back to km. UnitFactor must keep the same
// mapping, or numbers and unit names would disagree.
const char* UnitName(int16_t units) { return units == 1 ? "kft" : units == 2 ? "mi" : "km"; }
// Kilometres in one unit. Lengths in km are divided by it, losses per km are multiplied by it.
double UnitFactor(int16_t units) { return units == 1 ? 0.3048 : units == 2 ? 1.60934 : 1.0; }

}  // namespace

// Replaces the samples in the local buffer and, when they belong to a valid slot, pushes them into
// that slot's trace and reloads samples, range and sample distance from the library. Markers and
// lock state are carried across the reload. Returns 0 without changing anything for a null array
// or a count outside 1 to kSampleBufferSize.
int32_t CSweeplotCtrl::SetTraceData(const int32_t* plTraceArray, int32_t sNumPoints) {
  auto& d = *d_;
  if (!plTraceArray || sNumPoints < 1 || sNumPoints > kSampleBufferSize) return 0;
  d.numPoints = sNumPoints;
  // The buffer is kept at kSampleBufferSize entries at least, so numPoints and not samples.size()
  // tells how many samples are valid.
  if (d.samples.size() < size_t(kSampleBufferSize)) d.samples.resize(size_t(kSampleBufferSize), 0);
  // Samples are stored in 16 bits and keep the low half of the input: 65537 is stored as 1.
  for (int32_t i = 0; i < sNumPoints; ++i) d.samples[size_t(i)] = uint16_t(plTraceArray[i]);
  d.RecomputeExtremes();
  if (d.sampleSlot >= 0 && d.sampleSlot < d.count) {
    // Taken before the trace changes, so that markers and lock can be put back after the event bar
    // is rebuilt. A missing marker gives -1, which is not used later because the same pointer is
    // tested again.
    const int32_t posA = d.markerA ? d.markerA->Position() : -1;
    const int32_t posB = d.markerB ? d.markerB->Position() : -1;
    const int32_t lock = d.locked;
    const OTDRHANDLE h = d.handle[size_t(d.sampleSlot)];
    OTDRSetTrace(h, d.samples.data(), uint32_t(sNumPoints));
    OtdrParameters p{};
    OTDRGetParameters(h, &p);
    // Distance and spacing are cleared in the record before it is written back. The value the plot
    // uses afterwards comes from the fresh read further down, not from this copy.
    p.SampleDistance = 0;
    p.SampleSpacing = 0;
    OTDRSetParameters(h, &p);
    const OTDRHANDLE c = d.CurrentHandle();
    std::vector<uint16_t> read = ReadSamples(c);
    // The count must be taken before the padding below, otherwise the zero filling would count as
    // samples.
    d.numPoints = int32_t(read.size());
    if (read.size() < size_t(kSampleBufferSize)) read.resize(size_t(kSampleBufferSize), 0);
    d.samples = std::move(read);
    OtdrParameters cp{};
    // If this read fails, the cached range and sample distance stay as they were.
    if (OTDRGetParameters(c, &cp) == 0) {
      d.startPos = cp.StartValue;
      d.stopPos = cp.StopValue;
      d.sampleDistance = cp.SampleDistance;
      // The plot area holds its own copies of distance and start, which have to change together
      // with the control's.
      d.plot.sampleDistance = cp.SampleDistance;
      d.plot.startPosition = cp.StartValue;
    }
    // The extremes computed earlier were those of the caller's array. The buffer has been reloaded
    // since, so they are computed again.
    d.RecomputeExtremes();
    d.RebuildEventBar();
    // The marker keeps its position, but the sample index under it is looked up again because the
    // samples and their distance may have changed.
    if (d.markerA) d.markerA->MoveTo(posA, OTDRGetIndexFromPosition(c, posA));
    if (d.markerB) d.markerB->MoveTo(posB, OTDRGetIndexFromPosition(c, posB));
    d.locked = lock;
  }
  d.modified = true;
  // The cached picture still shows the old curve. It has to be marked stale before a repaint is
  // requested.
  d.pictureValid = 0;
  d.InvalidateIfAuto();
  return 1;
}

// Copies samples from the local buffer, not from the library, and returns how many were written.
// With 1000 points held, a request for 200 copies 200, while 0 or 5000 copies all 1000, so the
// target must have room for the full count in those cases.
int32_t CSweeplotCtrl::GetTraceData(int32_t* plTraceData, int32_t sNumPoints) {
  auto& d = *d_;
  if (d.numPoints <= 0) return 0;
  int32_t n = sNumPoints;
  if (n < 1 || n > d.numPoints) n = d.numPoints;
  // The stored count takes the value used here, even when the target is null. Later calls and
  // GetmdbFromPosition then work with this count.
  d.numPoints = n;
  if (!plTraceData) return 0;
  for (int32_t i = 0; i < n; ++i) plTraceData[i] = d.samples[size_t(i)];
  return n;
}

// Turns a position into a sample index through the library and returns the sample stored there, or
// -1 where there is no level.
int32_t CSweeplotCtrl::GetmdbFromPosition(int32_t lPos) const {
  const auto& d = *d_;
  if (!d.HasTrace() || d.sampleSlot < 0) return -1;
  // Ondrix maps positions outside the trace to index 0; they have no level.
  if (lPos < d.startPos || lPos > d.stopPos) return -1;
  // The index must come from the trace in sampleSlot, since that is the trace the buffered samples
  // belong to.
  const int32_t index = OTDRGetIndexFromPosition(d.handle[size_t(d.sampleSlot)], lPos);
  // Checked against numPoints because the buffer is padded with zeros behind the last sample, and
  // those would pass for real levels.
  if (index < 0 || index >= d.numPoints) return -1;
  return d.samples[size_t(index)];
}

// The library takes the parameters as one record, so the three setters here read it, change their
// own fields and write it back. Without the read, the fields of the other two setters would be
// reset to zero.
int32_t CSweeplotCtrl::SetTraceParameterData(int16_t sTraceIndex, int32_t lStartValue, int32_t lStopValue,
                                             int32_t lRefrIndex, int32_t lScatterCoeff, int16_t sMaxSamples,
                                             int16_t sPulseWidth, int16_t sWaveLength, int16_t sOptimization) {
  if (!d_->ValidSlot(sTraceIndex)) return 0;
  const OTDRHANDLE h = d_->handle[size_t(sTraceIndex)];
  OtdrParameters p{};
  OTDRGetParameters(h, &p);
  p.StartValue = lStartValue;
  p.StopValue = lStopValue;
  p.RefrIndex = lRefrIndex;
  p.ScatterCoeff = lScatterCoeff;
  // The casts keep the bit pattern: -1 is stored as 65535, and the cast back in
  // GetTraceParameterData yields -1 again.
  p.MaxSamples = uint16_t(sMaxSamples);
  p.PulseWidth = uint16_t(sPulseWidth);
  p.WaveLength = uint16_t(sWaveLength);
  p.Optimization = uint16_t(sOptimization);
  // The library reports success as 0, the control's methods as 1. The result is inverted here and
  // in the neighbouring setters and getters.
  return OTDRSetParameters(h, &p) == 0 ? 1 : 0;
}

// Same read, change and write as SetTraceParameterData, for the measurement fields of the shared
// record.
int32_t CSweeplotCtrl::SetMeasurementData(int16_t sTraceIndex, int32_t lAverageTime, int16_t sMeasureMode,
                                          int16_t sAutoMeas, int32_t lSampleDistance, int32_t lSampleSpacing) {
  if (!d_->ValidSlot(sTraceIndex)) return 0;
  const OTDRHANDLE h = d_->handle[size_t(sTraceIndex)];
  OtdrParameters p{};
  OTDRGetParameters(h, &p);
  p.AverageTime = lAverageTime;
  p.MeasureMode = uint16_t(sMeasureMode);
  p.AutoMeas = uint16_t(sAutoMeas);
  p.SampleDistance = lSampleDistance;
  p.SampleSpacing = lSampleSpacing;
  return OTDRSetParameters(h, &p) == 0 ? 1 : 0;
}

// The third part of the shared parameter record. Fields not named here keep the values just read.
int32_t CSweeplotCtrl::SetMiscParameterData(int16_t sTraceIndex, int32_t lAverages, int16_t sNoiseFloor,
                                            int16_t sRLFrontConnector, int16_t sStitchIndex) {
  if (!d_->ValidSlot(sTraceIndex)) return 0;
  const OTDRHANDLE h = d_->handle[size_t(sTraceIndex)];
  OtdrParameters p{};
  OTDRGetParameters(h, &p);
  p.Averages = lAverages;
  p.NoiseFloor = uint16_t(sNoiseFloor);
  p.RLFrontConnector = uint16_t(sRLFrontConnector);
  p.StitchIndex = uint16_t(sStitchIndex);
  return OTDRSetParameters(h, &p) == 0 ? 1 : 0;
}

// Null pointers are skipped, so a caller can ask for a single value. The record starts zeroed and
// is copied out even when the library call fails. Outputs mean something just when 1 is returned;
// for an invalid slot they are not touched.
int32_t CSweeplotCtrl::GetTraceParameterData(int16_t sTraceIndex, int32_t* lStartValue, int32_t* lStopValue,
                                             int32_t* lRefrIndex, int32_t* lScatterCoeff, int16_t* sMaxSamples,
                                             int16_t* sPulseWidth, int16_t* sWaveLength,
                                             int16_t* sOptimization) {
  if (!d_->ValidSlot(sTraceIndex)) return 0;
  OtdrParameters p{};
  const int16_t r = OTDRGetParameters(d_->handle[size_t(sTraceIndex)], &p);
  if (lStartValue) *lStartValue = p.StartValue;
  if (lStopValue) *lStopValue = p.StopValue;
  if (lRefrIndex) *lRefrIndex = p.RefrIndex;
  if (lScatterCoeff) *lScatterCoeff = p.ScatterCoeff;
  if (sMaxSamples) *sMaxSamples = int16_t(p.MaxSamples);
  if (sPulseWidth) *sPulseWidth = int16_t(p.PulseWidth);
  if (sWaveLength) *sWaveLength = int16_t(p.WaveLength);
  if (sOptimization) *sOptimization = int16_t(p.Optimization);
  return r == 0 ? 1 : 0;
}

// Handles null pointers and a failed read the same way as GetTraceParameterData.
int32_t CSweeplotCtrl::GetMeasurementData(int16_t sTraceIndex, int32_t* lAverageTime, int16_t* sMeasureMode,
                                          int16_t* sAutoMeas, int32_t* lSampleDistance, int32_t* lSampleSpacing) {
  if (!d_->ValidSlot(sTraceIndex)) return 0;
  OtdrParameters p{};
  const int16_t r = OTDRGetParameters(d_->handle[size_t(sTraceIndex)], &p);
  if (lAverageTime) *lAverageTime = p.AverageTime;
  if (sMeasureMode) *sMeasureMode = int16_t(p.MeasureMode);
  if (sAutoMeas) *sAutoMeas = int16_t(p.AutoMeas);
  if (lSampleDistance) *lSampleDistance = p.SampleDistance;
  if (lSampleSpacing) *lSampleSpacing = p.SampleSpacing;
  return r == 0 ? 1 : 0;
}

// Counterpart of SetMiscParameterData, with the same casts back to signed values.
int32_t CSweeplotCtrl::GetMiscParameterData(int16_t sTraceIndex, int32_t* lAverages, int16_t* sNoiseFloor,
                                            int16_t* sRLFrontConnector, int16_t* sStitchIndex) {
  if (!d_->ValidSlot(sTraceIndex)) return 0;
  OtdrParameters p{};
  const int16_t r = OTDRGetParameters(d_->handle[size_t(sTraceIndex)], &p);
  if (lAverages) *lAverages = p.Averages;
  if (sNoiseFloor) *sNoiseFloor = int16_t(p.NoiseFloor);
  if (sRLFrontConnector) *sRLFrontConnector = int16_t(p.RLFrontConnector);
  if (sStitchIndex) *sStitchIndex = int16_t(p.StitchIndex);
  return r == 0 ? 1 : 0;
}

// Reads one of five label and comment pairs, numbered 0 to 4. The buffers must hold SWP_LABEL_OUT
// and SWP_COMMENT_OUT bytes; either may be null.
int32_t CSweeplotCtrl::GetTraceComment(int16_t sTraceIndex, int16_t sCommentIndex, char* szLabel,
                                       char* szComment) {
  if (!d_->ValidSlot(sTraceIndex) || sCommentIndex < 0 || sCommentIndex > 4) return 0;
  OtdrTraceInfo info{};
  const int16_t r = OTDRGetTraceInfo(d_->handle[size_t(sTraceIndex)], &info);
  WriteField(szLabel, SWP_LABEL_OUT, info.Labels[sCommentIndex], sizeof info.Labels[0]);
  WriteField(szComment, SWP_COMMENT_OUT, info.Comments[sCommentIndex], sizeof info.Comments[0]);
  return r == 0 ? 1 : 0;
}

// Reads the whole information record, replaces one pair and writes the record back, so the other
// pairs and the instrument data survive.
int32_t CSweeplotCtrl::SetTraceComment(int16_t sTraceIndex, int16_t sCommentIndex, const QString& szLabel,
                                       const QString& szComment) {
  if (!d_->ValidSlot(sTraceIndex) || sCommentIndex < 0 || sCommentIndex > 4) return 0;
  const OTDRHANDLE h = d_->handle[size_t(sTraceIndex)];
  OtdrTraceInfo info{};
  OTDRGetTraceInfo(h, &info);
  // Converted first, because the field limits below count bytes of the stored encoding and not
  // characters.
  const QByteArray label = ToWindows1252(szLabel);
  const QByteArray comment = ToWindows1252(szComment);
  char* l = info.Labels[sCommentIndex];
  char* c = info.Comments[sCommentIndex];
  // Without clearing, a shorter text would leave the tail of the old one behind it in the field.
  std::memset(l, 0, sizeof info.Labels[0]);
  std::memset(c, 0, sizeof info.Comments[0]);
  // Longer text is cut at the field size. A text of exactly that size is stored without a
  // terminator, which WriteField allows for on reading.
  std::memcpy(l, label.constData(), std::min<size_t>(size_t(label.size()), sizeof info.Labels[0]));
  std::memcpy(c, comment.constData(), std::min<size_t>(size_t(comment.size()), sizeof info.Comments[0]));
  return OTDRSetTraceInfo(h, &info) == 0 ? 1 : 0;
}

// Every text buffer has its own fixed width constant and is filled to that width. Null buffers are
// skipped, and a failed read still writes the contents of the local record.
int32_t CSweeplotCtrl::GetTraceInfo(int16_t sTraceIndex, int32_t* lTimeDate, char* szInstrument,
                                    char* szSerial, char* szCalDate, char* szModuleType, char* szModuleNum,
                                    char* szFirmRev, char* szBoardRev) {
  if (!d_->ValidSlot(sTraceIndex)) return 0;
  OtdrTraceInfo info{};
  const int16_t r = OTDRGetTraceInfo(d_->handle[size_t(sTraceIndex)], &info);
  if (lTimeDate) *lTimeDate = int32_t(info.TimeDate);
  WriteField(szInstrument, SWP_INSTRUMENT_OUT, info.Instrument, sizeof info.Instrument);
  WriteField(szSerial, SWP_SERIAL_OUT, info.Serial, sizeof info.Serial);
  WriteField(szCalDate, SWP_CALDATE_OUT, info.CalDate, sizeof info.CalDate);
  WriteField(szModuleType, SWP_MODULETYPE_OUT, info.ModuleType, sizeof info.ModuleType);
  WriteField(szModuleNum, SWP_MODULENUM_OUT, info.ModuleNum, sizeof info.ModuleNum);
  WriteField(szFirmRev, SWP_FIRMREV_OUT, info.FirmRev, sizeof info.FirmRev);
  WriteField(szBoardRev, SWP_BOARDREV_OUT, info.BoardRev, sizeof info.BoardRev);
  return r == 0 ? 1 : 0;
}

// Works on a library handle directly and not on a slot number; only the unit setting comes from
// the control. Formats the totals as text into buffers of SWP_TOTALFIBER_OUT bytes, any of which
// may be null.
int32_t CSweeplotCtrl::GetTotalFiberInfo(int32_t pOTDR, char* szTotalLength, char* szTotalLoss,
                                         char* szTotalAttenuation, char* szTotalReturnLoss,
                                         char* szTotalNumOfEvents) {
  if (pOTDR == 0) return 0;
  OtdrTotalFiberInfo info{};
  const int16_t r = OTDRGetTotalFiberInfo(OTDRHANDLE(pOTDR), &info);
  const int16_t units = d_->lengthUnits;
  const char* unit = UnitName(units);
  const double factor = UnitFactor(units);
  // A zero total is shown as dashes. Otherwise 3048000 becomes 3.048 km, and with units 1 that is
  // 3.048 / 0.3048, shown as 10.000 kft.
  const QString length = info.TotalLength == 0
                             ? QString::asprintf(" ---.--- %s", unit)
                             : QString::asprintf("%7.3lf %s", info.TotalLength * 1e-6 / factor, unit);
  const QString loss = info.TotalLoss == 0 ? QStringLiteral(" ---.--- dB")
                                           : QString::asprintf("%7.3lf dB", info.TotalLoss * 0.001);
  // A loss per length is converted the other way round from a length: 200 with units 1 gives 200 *
  // 0.3048 * 0.001, shown as 0.061 dB/kft.
  const QString attenuation =
      info.TotalAttenuation == 0 ? QString::asprintf(" ---.--- dB/%s", unit)
                                 : QString::asprintf("%7.3lf dB/%s", info.TotalAttenuation * factor * 0.001, unit);
  const QString returnLoss = info.TotalReturnLoss == 0
                                 ? QStringLiteral(" ---.--- dB")
                                 : QString::asprintf("%7.3lf dB", info.TotalReturnLoss * 0.001);
  // The event count has no dashed form; zero is printed as 0.
  const QString events = QString::asprintf("%7d", int(info.TotalNumOfEvents));
  WriteText(szTotalLength, SWP_TOTALFIBER_OUT, length);
  WriteText(szTotalLoss, SWP_TOTALFIBER_OUT, loss);
  WriteText(szTotalAttenuation, SWP_TOTALFIBER_OUT, attenuation);
  WriteText(szTotalReturnLoss, SWP_TOTALFIBER_OUT, returnLoss);
  WriteText(szTotalNumOfEvents, SWP_TOTALFIBER_OUT, events);
  return r == 0 ? 1 : 0;
}

// Returns the library's own code, unlike the methods here that return 1 or 0; an invalid slot
// gives -1.
int16_t CSweeplotCtrl::SaveTrace(int16_t sTraceIndex, const QString& pszTraceName) {
  if (!d_->ValidSlot(sTraceIndex)) return -1;
  const OTDRHANDLE h = d_->handle[size_t(sTraceIndex)];
  const QByteArray path = PathBytes(pszTraceName);
  // A saveRevision of -1 means that no revision was asked for. SaveTraceWithRevision sets the
  // member just for the length of its call.
  if (d_->saveRevision != -1) return OTDRSaveTraceWithRevision(h, path.constData(), d_->saveRevision);
  return OTDRSaveTrace(h, path.constData());
}

int16_t CSweeplotCtrl::SaveTraceWithRevision(int16_t sTraceIndex, const QString& pszTraceName,
                                             int16_t sRevision) {
  d_->saveRevision = sRevision;
  const int16_t r = SaveTrace(sTraceIndex, pszTraceName);
  // Reset whatever the result was, so that a later plain SaveTrace does not inherit this revision.
  d_->saveRevision = -1;
  return r;
}

// The horizontal offset is stored in the trace through the library, whereas the vertical one is
// kept by the control in vOffset. The event bar is rebuilt just for the current slot, whose events
// it shows.
int32_t CSweeplotCtrl::SetHorizontalOffsetEx(int16_t sIndex, int32_t lmmOffset) {
  if (!d_->ValidSlot(sIndex)) return 0;
  OTDRSetHorizontalOffset(d_->handle[size_t(sIndex)], lmmOffset, -1);
  if (sIndex == d_->current) d_->RebuildEventBar();
  return 1;
}

int32_t CSweeplotCtrl::SetVerticalOffsetEx(int16_t sIndex, int32_t lmdbOffset) {
  // Offsets up to 65535 are accepted, 65536 is refused, and negative values pass.
  if (!d_->ValidSlot(sIndex) || lmdbOffset > 65535) return 0;
  d_->vOffset[size_t(sIndex)] = lmdbOffset;
  return 1;
}

// Replaces the slot's events and landmarks with those of another trace, whose handle is read
// through pOndrix. The source is read in full, then the slot's table is emptied and filled again.
// Returns 0, or a negative value if nothing was changed.
int16_t CSweeplotCtrl::CopyEventTableFromAPIPointer(int16_t sIndex, const int32_t* pOndrix) {
  auto& d = *d_;
  if (!d.ValidSlot(sIndex) || !pOndrix) return -1;
  const OTDRHANDLE source = OTDRHANDLE(*pOndrix);
  const int32_t sum = int32_t(OTDRGetNumberOfEvents(source)) + OTDRGetNumberOfLandmarks(source);
  // A negative sum goes back to the caller as the error, before the slot's table has been touched.
  if (sum < 0) return int16_t(sum);
  // Read the source first: it may be the slot's own trace.
  auto table = std::make_unique<OtdrEventTable>();
  std::memset(table.get(), 0, sizeof(OtdrEventTable));
  // Capped at the size of the Entries array, which the copy loop indexes with this count.
  const uint16_t entries = std::min<uint16_t>(OTDRGetEventTable(source, table.get()), OTDR_MAX_TABLE_ENTRIES);
  const OTDRHANDLE h = d.handle[size_t(sIndex)];
  // Deletes whatever stands first until the table is empty. The bound ends the loop even if a
  // deletion fails and the same element keeps coming back.
  for (int guard = 0; guard < OTDR_MAX_TABLE_ENTRIES + 1; ++guard) {
    OtdrEventTableElement e{};
    if (OTDRGetEventTableElement(h, &e, 0) < 1) break;
    // Events and landmarks are deleted by separate calls with separate numbering. The first
    // element is therefore number 1 of its own kind.
    if (e.Type == OTDR_TYPE_LANDMARK) OTDRDelLandmark(h, nullptr, 1);
    else OTDRDelEvent(h, nullptr, 1);
  }
  // Copy the source's events and free landmarks by type and position, last first.
  for (int i = int(entries) - 1; i >= 0; --i) {
    const OtdrEventTableElement& e = table->Entries[i];
    if (e.Type == OTDR_TYPE_REFLECTIVE || e.Type == OTDR_TYPE_NON_REFLECTIVE || e.Type == OTDR_TYPE_FIBER_END) {
      // Type and position are all that is handed over for an event; the other values in the source
      // entry are not passed on.
      OTDRSetEvent(h, nullptr, uint16_t(e.Type), e.Position, nullptr, nullptr);
    } else if (e.Type == OTDR_TYPE_LANDMARK && e.EventNumber == 0) {
      // The extra zero byte terminates a reference that uses its full OTDR_REFERENCE_LEN bytes.
      char text[OTDR_REFERENCE_LEN + 1] = {};
      std::memcpy(text, e.Reference, OTDR_REFERENCE_LEN);
      OTDRSetLandmark(h, nullptr, e.Position, text);
    }
  }
  if (sIndex == d.current) d.RebuildEventBar();
  return 0;
}

// Returns the previous flag so that a caller can restore it. While it is nonzero, BuildMenu greys
// out the commands that edit the trace, its offsets, the markers or the units.
int32_t CSweeplotCtrl::SetEditPending(int32_t bFlag) {
  const int32_t previous = d_->editPending;
  d_->editPending = bFlag;
  return previous;
}
