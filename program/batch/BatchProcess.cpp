/*
 * Applies the chosen steps of a batch run to one trace at a time, taking the values from a
 * template trace. The run fills the shared options once; ProcessTraceBatch then works through the
 * step bits in a fixed order, because later steps use what earlier ones left in the trace, and
 * leaves its outcome in the shared batch state, which the caller must read before the next trace
 * clears it. Parameter changes go through StoreParameterChange, which mends a refused record and
 * tries again. Steps that change measuring values share one recalculation of the event table at
 * the end.
 */
#include "batch/BatchProcess.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "batch/TemplateEvents.h"
#include "processing/AsciiExport.h"
#include "model/KLFile.h"
#include "model/Project.h"
#include "model/AppContext.h"
#include "base/Cp1252.h"
#include "base/PathUtil.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "services/AppServices.h"

namespace kalviro {
namespace {

constexpr char kSep = '/';

// Copies a text of at most fromSize bytes into a fixed field, always leaving a terminator.
void CopyField(char* to, size_t size, const char* from, size_t fromSize) {
  // One byte is kept for the terminator, so size must be at least 1: an 8-byte field takes 7
  // characters of a longer text. strnlen bounds the read where the source fills its field without
  // a terminator.
  const size_t n = std::min(strnlen(from, fromSize), size - 1);
  std::memset(to, 0, size);
  std::memcpy(to, from, n);
}

void AuxMarkerSettings(int32_t& spacing, double& slope) {
  spacing = 20;
  slope = 17.5;
  if (AppServices* app = AppServices::Get()) {
    spacing = app->m_nAuxMinSpacing;
    slope = app->m_dAuxSlopeDiff;
  }
}

void MarkModified(CKLFile* file) {
  if (file) file->SetModified(true);
}

// Empties the trace's event table: landmarks first, then events. Stops when the library
// refuses a deletion, so a refusing trace cannot hold the loop.
void DeleteAllEvents(OTDRHANDLE h) {
  for (int n = OTDRGetNumberOfLandmarks(h); n > 0;) {
    OTDRDelLandmark(h, nullptr, 1);
    const int now = OTDRGetNumberOfLandmarks(h);
    if (now >= n) break;
    n = now;
  }
  for (int n = OTDRGetNumberOfEvents(h); n > 0;) {
    OTDRDelEvent(h, nullptr, 1);
    const int now = OTDRGetNumberOfEvents(h);
    if (now >= n) break;
    n = now;
  }
}

// The copy of the template's events by direction.
void CopyEventsByDirection(CKLFile* templ, CKLFile* templB, CKLFile* trace, const CProject& project,
                           int32_t tolerance) {
  if (!trace) return;
  // In the documentation wizard the trace's location picks the source: the same location as templ,
  // ignoring case, takes templ's events, any other takes templB's. templB itself is left alone,
  // since it is the source.
  if (Batch().documentationWizard && templB) {
    if (StrICmp(trace->location, templ->location) == 0)
      CopyTemplateEvents(trace, templ, tolerance);
    else if (trace->path != templB->path)
      CopyTemplateEvents(trace, templB, tolerance);
    return;
  }
  const std::string& a = project.locationAName;
  const std::string& b = project.locationBName;
  // Outside that case the project's two locations decide, compared exactly. With locations X and Y
  // and templ at X, a trace at X gets a plain copy, one at Y the mirrored events and splice boxes,
  // and one at a third location nothing.
  if (templ->location == a || templ->location == b) {
    const std::string& same = templ->location;
    const std::string& other = templ->location == a ? b : a;
    if (trace->location == same) {
      CopyTemplateEvents(trace, templ, tolerance);
    } else if (trace->location == other) {
      CopyTemplateEventsMirrored(trace, templ);
      CopyTemplateSpliceBoxes(trace, templ, tolerance);
    }
    return;
  }
  CopyTemplateEvents(trace, templ, tolerance);
}

// Parameter record limits of the library: thresholds and span.
constexpr int32_t kMaxThreshold = 65000;
constexpr uint32_t kMaxSpan = 400000000u;

// Stores a parameter step's change and notes a refusal; the cache follows a stored change.
void ParameterStep(OTDRHANDLE h, CKLFile* file, uint32_t step,
                   const std::function<void(OtdrParameters&)>& change) {
  OtdrParameters stored{};
  const int16_t rc = StoreParameterChange(h, change, &stored);
  if (rc != 0) {
    Batch().refused.push_back(RefusedStep{step, rc});
    return;
  }
  // file->parameters is a cache of its own handle's record, so it may follow only when h is that
  // handle.
  if (file && file->Handle() == h) file->parameters = stored;
}

} // namespace

void MendParameters(OtdrParameters& p, int32_t points) {
  // The unsigned difference also catches a stop below the start: start 100 and stop 0 give
  // 4294967196, far above kMaxSpan, so the span is mended like one of 0.
  const uint32_t span = static_cast<uint32_t>(p.StopValue) - static_cast<uint32_t>(p.StartValue);
  if ((span == 0 || span > kMaxSpan) && points >= 2 && p.SampleDistance > 0) {
    // The samples and their spacing say how far the trace reaches.
    const int64_t reach = int64_t(points - 1) * p.SampleDistance / 1000;
    // With 16001 points and a SampleDistance of 5000 the reach is 16000 * 5000 / 1000 = 80000; a
    // result outside the limits leaves StopValue as it was.
    if (reach > 0 && reach <= int64_t(kMaxSpan))
      p.StopValue = static_cast<int32_t>(int64_t(p.StartValue) + reach);
  }
  // The analysis measures with the usual coefficient for the wavelength instead of one that
  // is far off; the record is given the same.
  if (p.ScatterCoeff < 10000 || p.ScatterCoeff > 70000)
    p.ScatterCoeff = OndrixScatterCoeffUsed(p.ScatterCoeff, p.WaveLength);
  // Instruments mark a threshold they do not use with the largest value their field holds.
  for (int32_t* t : {&p.ReflectThreshold, &p.NonReflThreshold, &p.EndThreshold, &p.FCThreshold})
    *t = std::clamp(*t, 0, kMaxThreshold);
  if (p.AutoMeas != 1 && p.AutoMeas != 2) p.AutoMeas = 1;
  p.Optimization = std::clamp<decltype(p.Optimization)>(p.Optimization, 1, 4);
}

int16_t StoreParameterChange(OTDRHANDLE h, const std::function<void(OtdrParameters&)>& change,
                             OtdrParameters* stored) {
  OtdrParameters p{};
  int16_t rc = OTDRGetParameters(h, &p);
  if (rc != 0) return rc;
  // p stays untouched by change, so after a refusal the mended original gets the change again from
  // a clean start. change can therefore run twice and must have no effect beyond its argument.
  OtdrParameters wanted = p;
  change(wanted);
  rc = OTDRSetParameters(h, &wanted);
  if (rc != 0) {
    MendParameters(p, OTDRGetNumberOfPoints(h));
    wanted = p;
    change(wanted);
    rc = OTDRSetParameters(h, &wanted);
  }
  if (rc == 0 && stored) *stored = wanted;
  return rc;
}

// Expects a single step bit; a combined mask such as 0x3 matches no case and gives an empty text.
std::string StepName(uint32_t step) {
  switch (step) {
    case kStepTraceInfo: return "Copiar informações do traço";
    case kStepZoomMarker: return "Posição do marcador e do zoom";
    case kStepHorizontalOffset: return "Definir desvio horizontal";
    case kStepEventTable: return "Usar limiares atuais";
    case kStepPassFail: return "Executar o teste de traço";
    case kStepRefractiveIndex: return "Ajustar índice de refração";
    case kStepScatter: return "Ajustar coef. espalhamento";
    case kStepFibreLength: return "Corrigir comprimentos da fibra";
    case kStepAscii: return "Exportação ASCII";
    default: return std::string();
  }
}

bool AuxMarkersFailCriteria(OTDRHANDLE h, int32_t minSpacing, double slopePercent) {
  OtdrParameters p{};
  // SampleDistance is the divisor in samples(), so a value of 0 or less ends the check without a
  // verdict of failure.
  if (!h || OTDRGetParameters(h, &p) != 0 || p.SampleDistance <= 0) return false;
  auto table = std::make_unique<OtdrEventTable>();
  const uint16_t n = OTDRGetEventTable(h, table.get());
  if (n == 0xFFFF) return false;
  auto samples = [&p](int32_t from, int32_t to) {
    // The product is taken in 64 bits. Markers 4000 apart at a SampleDistance of 500 are 4000 *
    // 1000 / 500 = 8000 samples.
    return (int64_t(to) - from) * 1000 / p.SampleDistance;
  };
  for (int i = 0; i < std::min<int>(n, OTDR_MAX_TABLE_ENTRIES); ++i) {
    const OtdrEventTableElement& e = table->Entries[i];
    // Splice markers fit the fibre on both sides: events with fibre after them only.
    if (e.EventNumber == 0 ||
        (e.Type != OTDR_TYPE_REFLECTIVE && e.Type != OTDR_TYPE_NON_REFLECTIVE))
      continue;
    const int32_t* m = e.SpliceMarkers;
    if (!MarkerSet(m[0]) || !MarkerSet(m[1]) || !MarkerSet(m[2]) || !MarkerSet(m[3])) continue;
    // The launch event has no fibre before it to fit.
    if (e.EventNumber == 1 && m[1] <= m[0]) continue;
    if (samples(m[0], m[1]) < minSpacing || samples(m[2], m[3]) < minSpacing) return true;
    const double before = OTDRLsaAttenuation(h, m[0], m[1]);
    const double after = OTDRLsaAttenuation(h, m[2], m[3]);
    const double steeper = std::max(std::abs(before), std::abs(after));
    // Slopes of 0.20 and 0.25 with slopePercent 17.5 give 5 against 4.375 and fail; 0.21 and 0.25
    // give 4 and pass. A slope of 0 on either side skips the comparison.
    if (before != 0 && after != 0 && std::abs(before - after) * 100.0 > slopePercent * steeper)
      return true;
  }
  return false;
}

ProcMultOptions& GetProcMultOptions() {
  static ProcMultOptions options;
  return options;
}

BatchState& Batch() {
  static BatchState state;
  return state;
}

CTraceListEntry::~CTraceListEntry() {
  // Entries for project traces leave ownsFile at 0, so the project's file objects outlive the
  // list. The handle is compared before Unload, while the file can still tell which handle it has.
  if (ownsFile && file) {
    // The file's handle may be the entry's own: it is freed once, by the file.
    if (file->Handle() == handle) ownsHandle = 0;
    file->Unload();
    delete file;
  }
  if (ownsHandle && handle) OTDRFreeLib(handle);
}

std::string AsciiTargetFor(const ProcMultOptions& options, const std::string& tracePath) {
  const std::string folder =
      options.outputFolder.empty() ? JoinPath(FolderOf(tracePath), "") : options.outputFolder;
  // With folder /out/ the trace /data/f1.sor goes to /out/f1.txt; in one-file mode every trace
  // goes to /out/all.txt when fileName is all.txt, while a fileName that contains a separator is
  // used as it stands.
  if (options.oneOutputFile) {
    if (LastSeparator(options.fileName) != std::string::npos) return options.fileName;
    return folder + options.fileName;
  }
  return folder + WithoutExtension(FileNameOf(tracePath)) + ".txt";
}

bool AsciiTargetUnplaced(bool oneOutputFile, const std::string& fileName,
                         const std::string& outputFolder) {
  return oneOutputFile && Trim(outputFolder).empty() &&
         LastSeparator(fileName) == std::string::npos;
}

int16_t ProcessTraceBatch(CKLFile* templ, CTraceListEntry* entry, CKLFile* templB) {
  if (!templ || !entry) return 0;
  CProject* project = AppContext::Get().activeProject;
  if (!project) return -1;
  ProcMultOptions& o = GetProcMultOptions();
  BatchState& state = Batch();
  state.auxMarkerFailed = 0;
  state.asciiFailed.clear();
  state.refused.clear();
  // The template may be in its own list. Steps that would copy its values onto itself are then
  // skipped, but the scan, the test, the fibre number and the export still apply to it.
  const bool isTemplate = templ->path == entry->path;
  const OTDRHANDLE h = entry->handle;
  CKLFile* file = entry->file;
  bool recalculate = false;

  if (o.steps & kStepTraceInfo && !isTemplate) {
    if (!file || !h) return -1;
    for (int i = 0; i < 5; ++i) {
      if (!(o.commentMask & (1u << i))) continue;
      CopyField(file->traceInfo.Labels[i], sizeof file->traceInfo.Labels[i],
                templ->traceInfo.Labels[i], sizeof templ->traceInfo.Labels[i]);
      CopyField(file->traceInfo.Comments[i], sizeof file->traceInfo.Comments[i],
                templ->traceInfo.Comments[i], sizeof templ->traceInfo.Comments[i]);
    }
    OTDRSetTraceInfo(h, &file->traceInfo);
    MarkModified(file);
  }
  if (o.steps & kStepZoomMarker && !isTemplate) {
    OtdrDisplaySettings display{};
    OTDRGetDisplaySettings(templ->Handle(), &display);
    OTDRSetDisplaySettings(h, &display);
    MarkModified(file);
  }
  if (o.steps & kStepHorizontalOffset && !isTemplate) {
    OTDRSetHorizontalOffset(h, templ->horizontalOffset, o.offsetTolerance);
    if (file) file->horizontalOffset = OTDRGetHorizontalOffset(h);
    MarkModified(file);
  }
  if (o.steps & kStepEventTable) {
    if (o.eventSource == 0) {
      // The thresholds are stored before the scan, so that the scan works with the template's.
      if (o.useTemplateThresholds && !isTemplate) {
        const OtdrParameters& t = templ->parameters;
        ParameterStep(h, file, kStepEventTable, [&t](OtdrParameters& p) {
          p.ReflectThreshold = t.ReflectThreshold;
          p.NonReflThreshold = t.NonReflThreshold;
          p.EndThreshold = t.EndThreshold;
        });
      }
      OTDRScanTrace(h, nullptr);
    } else if (!isTemplate) {
      if (o.replaceEvents) DeleteAllEvents(h);
      const int32_t tolerance = ProfileEventTolerance();
      CopyEventsByDirection(templ, templB, file, *project, tolerance);
      int32_t spacing = 0;
      double slope = 0;
      AuxMarkerSettings(spacing, slope);
      // The markers are recomputed for the copied events first, then judged, and only then is the
      // event table recalculated.
      OTDRRecalculateAuxMarkers(h, spacing, slope, 0);
      state.auxMarkerFailed = AuxMarkersFailCriteria(h, spacing, slope) ? 1 : 0;
      OTDRRecalculateEventTable(h, nullptr);
    }
    MarkModified(file);
    recalculate = true;
  }
  if (o.steps & kStepPassFail) {
    OTDRSetPassFailTestParameters(h, &templ->passFailParameters);
    if (file) {
      // Emptied first, so that no row of an earlier test is left to be read as a result.
      file->passFailTable = OtdrPassFailTable{};
      OTDRPassFailTest(h, &file->passFailTable);
    } else {
      OtdrPassFailTable table{};
      OTDRPassFailTest(h, &table);
    }
    MarkModified(file);
  }
  if (o.steps & kStepRefractiveIndex && !isTemplate) {
    int32_t position = 0;
    uint32_t points = 0;
    OTDRAdjustRefractiveIndex(h, nullptr, templ->parameters.RefrIndex, &position, &points, 1);
    MarkModified(file);
    recalculate = true;
  }
  if (o.steps & kStepScatter && !isTemplate) {
    const int32_t scatter = templ->parameters.ScatterCoeff;
    ParameterStep(h, file, kStepScatter, [scatter](OtdrParameters& p) { p.ScatterCoeff = scatter; });
    MarkModified(file);
    recalculate = true;
  }
  if (o.steps & kStepFibreLength && !isTemplate) {
    // Without a known fibre end on either side there is nothing to scale by.
    if (o.lengthMode == 0) {
      OTDRCorrectLength(h, 0, 1.0);
    } else {
      // Both ends as the traces stand now: an earlier step may have rescaled or rescanned them.
      const int32_t traceEnd =
          file && file->Handle() == h ? file->FollowFibreEnd() : GetFiberEndPosition(h);
      const int32_t templEnd = templ->FollowFibreEnd();
      // A trace ending at 10200 against a template ending at 10000 gets the factor 1.02. An end of
      // 0 or less on either side skips the correction.
      if (traceEnd > 0 && templEnd > 0)
        OTDRCorrectLength(h, 1, static_cast<double>(traceEnd) / templEnd);
    }
    MarkModified(file);
  }
  if (o.fibreNumberComment && file) {
    // Fibre 7 becomes the IDS_FIBER text followed by 0007. Coming after the trace information
    // step, it replaces a second comment copied from the template.
    const std::string text = LoadStr(IDS_FIBER) + Format("%04ld", static_cast<long>(file->fibre));
    CopyField(file->traceInfo.Comments[1], sizeof file->traceInfo.Comments[1], text.c_str(),
              text.size());
  }
  if (o.steps & kStepAscii) {
    // An empty folder stays empty: it stands for the trace's own folder, never the root.
    if (!o.outputFolder.empty() && !IsPathSeparator(o.outputFolder.back())) o.outputFolder += kSep;
    const std::string target = AsciiTargetFor(o, entry->path);
    const std::string name = Utf8ToCp1252(entry->path);
    if (WriteTraceAscii(h, o.asciiSections, o.separator, FsPath(target).string().c_str(),
                        AppContext::Get().lengthUnit, o.oneOutputFile ? 1 : 0, name.c_str()) != 1)
      state.asciiFailed = target;
  }
  if (recalculate) OTDRRecalculateEventTable(h, nullptr);
  // The run lists the traces whose auxiliary markers failed and tells once, at its end.
  return 1;
}

} // namespace kalviro
