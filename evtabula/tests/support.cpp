/*
 * Builds in-memory traces for the tests and provides the fixture that owns a control. MakeTrace
 * creates a handle with parameters and hardware data, and Fill then stores an event table in it; a
 * failure in either yields 0. The fixture's SetUp points the control at a profile in its own
 * directory, Adopt hands it a trace, and Line reads a row back as the control's callers would see
 * it.
 */
#include "support.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstring>
#include <vector>

#include "evtabula/evtabula_dialogs.h"

namespace evtest {

QApplication* TestApp() {
  // QApplication keeps references to argc and argv, so these must live as long as it does.
  static int argc = 1;
  static char name[] = "evtabula_tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = [] {
    auto* a = new QApplication(argc, argv);
    // Set after construction because on Unix the QApplication constructor adopts the locale of the
    // environment.
    std::setlocale(LC_NUMERIC, "C");
    return a;
  }();
  return app;
}

namespace {

OTDRHANDLE MakeTrace(const std::vector<uint16_t>& samples) {
  int16_t error = 0;
  const OTDRHANDLE handle = OTDRInitLib(&error);
  if (!handle) return 0;
  if (!samples.empty() && OTDRSetTrace(handle, samples.data(), uint32_t(samples.size())) != 0)
    return 0;
  OtdrParameters p{};
  // Without samples the trace only claims 20,000 points, which puts StopValue at 19,999,000.
  const uint32_t points = samples.empty() ? 20000u : uint32_t(samples.size());
  p.StartValue = 0;
  p.StopValue = int32_t((points - 1) * 1000);
  p.RefrIndex = 146800;
  p.ScatterCoeff = 50000;
  p.MaxSamples = 64000;
  p.PulseWidth = 100;
  p.WaveLength = 1550;
  p.Optimization = 1;
  p.MeasureMode = 16;
  p.AutoMeas = 1;
  p.SampleDistance = 1000000;  // 1 m per sample
  if (OTDRSetParameters(handle, &p) != 0) return 0;
  OtdrHardwareInfo hw{};
  // The present record is read first so that only the two fields below change.
  OTDRGetHardwareInfo(handle, &hw);
  hw.NoiseFloor = 5000;
  hw.InstrumentKind = 1;
  if (OTDRSetHardwareInfo(handle, &hw) != 0) return 0;
  return handle;
}

OTDRHANDLE Fill(OTDRHANDLE handle, std::initializer_list<Entry> entries) {
  if (!handle) return 0;
  auto table = std::make_unique<OtdrEventTable>();
  std::memset(table.get(), 0, sizeof(OtdrEventTable));
  for (const Entry& e : entries) {
    OtdrEventTableElement& x = table->Entries[table->NumEntries++];
    x.Position = e.position;
    // One sample per 1000 position units, matching the sample distance set in MakeTrace.
    x.SampleIndex = e.position / 1000;
    x.Type = e.type;
    x.Attenuation = e.attenuation;
    x.InsertionLoss = e.loss;
    x.Reflectance = e.reflectance;
    x.CumulativeLoss = e.cumulative;
    // Copying one byte less than the field keeps the last zero from the memset as terminator.
    if (e.text) std::strncpy(x.Reference, e.text, sizeof x.Reference - 1);
    // Markers are kept within 0 and the int32 maximum: an event at 1000 gets its first reflectance
    // marker at 0, not -2000.
    auto near = [&](int64_t delta) {
      return int32_t(std::clamp<int64_t>(int64_t(e.position) + delta, 0, INT32_MAX));
    };
    for (int k = 0; k < 3; ++k) x.ReflectanceMarkers[k] = near(-3000 + k * 1000);
    for (int k = 0; k < 4; ++k) x.SpliceMarkers[k] = near(-20000 + k * 10000);
  }
  return OTDRSetEventTable(handle, table.get()) == 0 ? handle : 0;
}

}  // namespace

OTDRHANDLE MakeTableTrace(std::initializer_list<Entry> entries) {
  return Fill(MakeTrace({}), entries);
}

OTDRHANDLE MakeSampledTrace(std::initializer_list<Entry> entries, uint32_t points) {
  std::vector<uint16_t> samples(points);
  // A falling ramp from 40,000 to 10,001 that starts again every 30,000 samples, so each value
  // fits 16 bits.
  for (uint32_t i = 0; i < points; ++i) samples[i] = uint16_t(40000 - int32_t(i % 30000));
  return Fill(MakeTrace(samples), entries);
}

QString SorFile(const char* name) {
  const QString path = QStringLiteral(OTDR_TESTDATA_DIR "/sor/") + QString::fromLatin1(name);
  return QFileInfo::exists(path) ? path : QString();
}

void CtrlTest::SetUp() {
  TestApp();
  ASSERT_TRUE(dir_.isValid());
  // Set before the control is created, so it never sees the user's own profile.
  evtabula::CEvtabulaCtrl::SetProfileFileName(ProfilePath());
  ctrl_ = std::make_unique<evtabula::CEvtabulaCtrl>();
  ctrl_->resize(1000, 320);
}

// The runners and the writer are set outside the control, so they are cleared to keep them from
// reaching the next test. The control goes before the traces are freed, while the handles it was
// given still exist.
void CtrlTest::TearDown() {
  evtabula::SetModalRunner({});
  evtabula::SetMenuRunner({});
  evtabula::SetClipboardWriter({});
  ctrl_.reset();
  OTDRFreeAll();
}

int CtrlTest::Adopt(OTDRHANDLE handle, const QString& name) {
  int32_t h = static_cast<int32_t>(handle);
  return ctrl_->SetOndrixPointer(-1, &h, name);
}

QStringList CtrlTest::Line(int n) {
  char cells[evtabula::kColumnCount][evtabula::kLineTextCellSize];
  // A filler other than zero makes a cell the control did not write show up as text instead of
  // passing for empty.
  std::memset(cells, 0x55, sizeof cells);
  if (!ctrl_->GetEventLineText(static_cast<int16_t>(n), cells[0], cells[1], cells[2], cells[3],
                               cells[4], cells[5], cells[6], cells[7], cells[8], cells[9],
                               cells[10], cells[11], cells[12]))
    return {};
  QStringList out;
  for (auto& cell : cells) out << QString::fromLatin1(cell, qsizetype(strnlen(cell, sizeof cell)));
  return out;
}

QTreeWidget* CtrlTest::List() const { return ctrl_->findChild<QTreeWidget*>(); }

QString CtrlTest::ProfilePath() const { return dir_.filePath(QStringLiteral("evtabulx.ini")); }

}  // namespace evtest
