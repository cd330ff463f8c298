// Many real traces handled at once through the running program: a Process Multiple run over
// every trace of the test data with each step, a project of a hundred traces whose checksums
// the program cannot confirm, a two-way average and a subtraction filed in the tree, and a
// project's round trip with the names the user typed.
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <fstream>
#include <iterator>

#include "tests/frame/FrameFixture.h"
#include "app/ProcessingWizards.h"
#include "base/CommandIds.h"
#include "base/PathUtil.h"
#include "base/Profile.h"
#include "base/StrUtil.h"
#include "base/StringTable.h"
#include "batch/BatchProcess.h"
#include "batch/ProcMultPages.h"
#include "processing/TwoWay.h"
#include "model/Project.h"
#include "widgets/PropertySheet.h"
#include "projects/view/ProjTreeCtrl.h"
#include "projects/view/ProjectView.h"

using namespace kalviro;

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Every trace file of the shared test data, by name.
std::vector<std::string> RealTraceNames() {
  std::vector<std::string> names;
  const std::filesystem::path dir = std::filesystem::path(OTDR_TESTDATA_DIR) / "sor";
  if (!std::filesystem::is_directory(dir)) return names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file()) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

OtdrParameters ParametersOf(const CKLFile* f) {
  OtdrParameters p{};
  EXPECT_EQ(OTDRGetParameters(f->Handle(), &p), 0) << f->path;
  return p;
}

class ManyTracesTest : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    StartViews();
  }
  // A copy of every real trace at location A, fibre by fibre; the one named templ becomes
  // the current trace (the run's template). Empty without test data.
  std::vector<CKLFile*> AddEveryTrace(const std::string& templ) {
    std::vector<CKLFile*> files;
    int fibre = 1;
    for (const std::string& name : RealTraceNames()) {
      CKLFile* f = AddCopy(name, "A", fibre++, name);
      EXPECT_NE(f, nullptr) << name << " does not load";
      if (!f) return {};
      files.push_back(f);
      if (name == templ) template_ = f;
    }
    if (template_) UseTemplate(template_);
    return files;
  }
  // The run's template: template A of the project and the current trace.
  void UseTemplate(CKLFile* f) {
    app->GetActiveProject()->SetTemplateTraceA(f);
    app->SetCurrentTrace(f);
  }
  std::vector<std::string> RunWizard() { return RunProcessMultiple(); }
  void Steps(int thresholds, int scatter, int eventCopy, int ascii, int test = 0) {
    Profile& p = profile();
    p.WriteInt("Process Multiple", "EventTable", thresholds || eventCopy);
    p.WriteInt("Process Multiple", "ScanOrCurrent", eventCopy ? 1 : 0);
    p.WriteInt("Process Multiple", "UseThresholds", thresholds);
    p.WriteInt("Process Multiple", "ScatterCoef", scatter);
    p.WriteInt("Process Multiple", "PassFail", test);
    p.WriteInt("Process Multiple", "AsciiExport", ascii);
    p.WriteInt("Process Multiple", "OneFile", 0);
    p.WriteString("Process Multiple", "OutputDir", Out(""));
    std::filesystem::create_directories(Out(""));
  }
  std::string Out(const std::string& name) const { return (Folder() + "/ascii/").toStdString() + name; }
  // The message boxes of a kind shown since the last clear.
  int Boxes(int stringId) const {
    int n = 0;
    for (const auto& b : prompts.boxes) n += b.stringId == stringId ? 1 : 0;
    return n;
  }
  CKLFile* FileAt(const std::string& location) {
    for (CKLFile* f : app->GetActiveProject()->files)
      if (f->location == location) return f;
    return nullptr;
  }
  // The label of the folder that holds the file's tree item; empty when it has none.
  std::string FolderLabelOf(CKLFile* f) {
    auto* view = dynamic_cast<CProjectView*>(app->ProjectView());
    if (!view || !f || !f->treeItem) return std::string();
    auto* item = static_cast<TreeNode*>(f->treeItem);
    return view->Tree()->GetItemText(view->Tree()->GetParentItem(item)).toStdString();
  }
  CKLFile* template_ = nullptr;
};

TEST_F(ManyTracesTest, BatchOverEveryRealTraceAppliesEachStepOrListsItsRefusal) {
  const std::vector<CKLFile*> files = AddEveryTrace("wavetek-mts5100-je.sor");
  if (files.empty() || !template_) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  const OtdrParameters t = ParametersOf(template_);

  // Thresholds, scatter coefficient and ASCII: every trace takes the template's values, the
  // ones holding a field the library refuses (a damaged coefficient, a 65.535 dB threshold)
  // included, and only those fields change.
  Steps(1, 1, 0, 1);
  std::map<CKLFile*, OtdrParameters> before;
  for (CKLFile* f : files) before[f] = ParametersOf(f);
  prompts.boxes.clear();
  std::vector<std::string> rows = RunWizard();
  ASSERT_EQ(rows.size(), files.size());
  for (size_t i = 0; i < files.size(); ++i) {
    CKLFile* f = files[i];
    EXPECT_EQ(rows[i], f->path) << "nothing refused, nothing failed";
    const OtdrParameters p = ParametersOf(f);
    EXPECT_EQ(p.ScatterCoeff, t.ScatterCoeff) << f->path;
    if (f != template_) {
      EXPECT_EQ(p.ReflectThreshold, t.ReflectThreshold) << f->path;
      EXPECT_EQ(p.NonReflThreshold, t.NonReflThreshold) << f->path;
      EXPECT_EQ(p.EndThreshold, t.EndThreshold) << f->path;
    }
    EXPECT_EQ(p.RefrIndex, before[f].RefrIndex) << f->path;
    EXPECT_EQ(p.WaveLength, before[f].WaveLength) << f->path;
    EXPECT_EQ(f->parameters.ScatterCoeff, t.ScatterCoeff) << "the cache follows " << f->path;
    // The export is opened: it names its trace.
    const std::string text = ReadAll(Out(WithoutExtension(FileNameOf(f->path)) + ".txt"));
    EXPECT_TRUE(Has(text, FileNameOf(f->path))) << f->path;
  }
  EXPECT_TRUE(prompts.boxes.empty()) << prompts.boxes.front().text;

  // A template whose own coefficient is damaged (a fresh copy: the run above mended the one
  // in the list): the library refuses it on every other trace, which keeps its own; each row
  // and the one summary say so.
  CKLFile* damaged = AddCopy("damaged.sor", "A", 99, "emulator-200000-points.sor");
  ASSERT_NE(damaged, nullptr);
  ASSERT_EQ(ParametersOf(damaged).ScatterCoeff, -50000);
  UseTemplate(damaged);
  Steps(0, 1, 0, 0);
  prompts.boxes.clear();
  rows = RunWizard();
  ASSERT_EQ(rows.size(), files.size() + 1);
  const std::string refused = LoadStr(63520) + " " + StepName(kStepScatter) + " (-22)";
  for (size_t i = 0; i < files.size(); ++i) {
    EXPECT_EQ(rows[i], files[i]->path + "  -  " + refused);
    EXPECT_EQ(ParametersOf(files[i]).ScatterCoeff, t.ScatterCoeff) << files[i]->path;
  }
  EXPECT_EQ(rows.back(), damaged->path);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text,
            Format(LoadStr(63521).c_str(), int(files.size()), int(files.size() + 1)));

  // Event copy from the template with auxiliary-marker criteria nothing meets: one summary at
  // the end, no box per trace, and every copied trace's row says it.
  UseTemplate(template_);
  app->m_nAuxMinSpacing = 100000000;
  Steps(0, 0, 1, 0);
  prompts.boxes.clear();
  rows = RunWizard();
  ASSERT_EQ(rows.size(), files.size() + 1);
  int flagged = 0;
  for (const std::string& row : rows) flagged += Has(row, LoadStr(63522)) ? 1 : 0;
  EXPECT_GT(flagged, 0);
  EXPECT_EQ(Boxes(32842), 0);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text, Format(LoadStr(63523).c_str(), flagged, int(files.size() + 1)));
}

TEST_F(ManyTracesTest, FileSystemTracesShowTheirTestVerdictInTheResultList) {
  template_ = AddCopy("template.sor", "A", 1);
  if (!template_) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  UseTemplate(template_);
  Steps(0, 0, 0, 0, 1);
  profile().WriteInt("Process Multiple", "SourceType", 1);
  const std::vector<std::string> names = RealTraceNames();
  prompts.boxAnswers.push_back(IDYES);  // one checksum question for the whole list
  const std::string missing = Folder().toStdString() + "/missing.sor";
  const std::vector<std::string> rows = RunProcessMultiple([&names, &missing](CPropertySheet* sheet) {
    sheet->SetActivePage(1);
    auto* page = dynamic_cast<CProcMultPage2_FileSys*>(sheet->GetActivePage());
    ASSERT_NE(page, nullptr);
    for (const std::string& n : names) page->List()->addItem(QString::fromStdString(TestTrace(n)));
    page->List()->addItem(QString::fromStdString(missing));
  });
  ASSERT_EQ(rows.size(), names.size() + 1);
  // A file that cannot be read is listed without a verdict.
  EXPECT_EQ(rows.back(), missing);
  EXPECT_LE(Boxes(IDS_CRC_WRONG), 1);
  for (size_t i = 0; i < names.size(); ++i) {
    const bool passed = Has(rows[i], LoadStr(63524));
    const bool failed = Has(rows[i], LoadStr(63525));
    EXPECT_NE(passed, failed) << rows[i];
  }
  // The overview keeps a row for each of them after their trace objects are gone.
  EXPECT_EQ(Table()->TestOverviewPage().Rows().GetCount(), int32_t(names.size()));
}

TEST_F(ManyTracesTest, HundredTracesWithUnconfirmedChecksumsAskOnce) {
  // Files whose stored checksum no known recipe gives, and ones that store 0.
  const std::vector<std::string> asking = {"exfo-ftb4-1310.sor", "wavetek-mts5100-je.sor",
                                           "optixs-lowdr.sor", "exfo-maxtester730c.sor"};
  const std::vector<std::string> zero = {"emulator-200000-points.sor",
                                         "fibercloud-fc3200-trailing-bytes.sor"};
  for (const auto& n : asking)
    if (TestTrace(n).empty()) GTEST_SKIP() << n << " absent";
  const std::string folder = (Folder() + "/cem").toStdString();
  std::filesystem::create_directories(folder);
  const std::string prv = folder + "/cem.prv";
  std::string text = "[Orvanta_KLIII_PrjFile]\r\nProj_Name=cem\r\nProj_File_Name=" + prv +
                     "\r\n[Internal_Use]\r\nTotalFibers=100\r\n[Files]\r\n";
  for (int i = 0; i < 100; ++i) {
    const std::string& from = i < 96 ? asking[size_t(i) % asking.size()] : zero[size_t(i) % zero.size()];
    const std::string path = folder + Format("/t%03d.sor", i);
    std::filesystem::copy_file(TestTrace(from), path);
    text += Format("File%d=0,A,%d,%s,0\r\n", i, i + 1, path.c_str());
  }
  std::ofstream(prv, std::ios::binary) << text;

  prompts.boxes.clear();
  prompts.boxAnswers.push_back(IDYES);
  prompts.fileAnswers.push_back(FileDialogResult{prv});
  Execute(cmd::kOpenProject);
  CProject* project = app->GetActiveProject();
  ASSERT_EQ(project->filePath, prv);
  EXPECT_EQ(Boxes(IDS_CRC_WRONG), 1) << "one question for the whole open";
  ASSERT_EQ(project->files.size(), 100u);
  int loaded = 0;
  for (CKLFile* f : project->files) loaded += f->Handle() ? 1 : 0;
  EXPECT_EQ(loaded, 100) << "the answer covers every trace of the open";
  EXPECT_FALSE(project->IsModified()) << "opening changes nothing";

  // Closed and opened again in the session: no question at all.
  Execute(cmd::kCloseProject);
  prompts.boxes.clear();
  prompts.fileAnswers.push_back(FileDialogResult{prv});
  Execute(cmd::kOpenProject);
  EXPECT_EQ(Boxes(IDS_CRC_WRONG), 0);
  EXPECT_EQ(app->GetActiveProject()->files.size(), 100u);

  // A file that stores 0 opened alone: loaded without the question.
  const std::string alone = folder + "/alone.sor";
  std::filesystem::copy_file(TestTrace(zero[0]), alone);
  prompts.boxes.clear();
  app->OpenTraceFile(alone);
  EXPECT_EQ(Boxes(IDS_CRC_WRONG), 0);
  bool opened = false;
  for (CKLFile* f : app->GetActiveProject()->files) opened |= f->path == alone && f->Handle();
  EXPECT_TRUE(opened);
}

TEST_F(ManyTracesTest, TwoWayAverageAddsUpAndIsShownInItsFolder) {
  CKLFile* a = AddCopy("A.sor", "A", 1, "anritsu-mt1000a-1310.sor");
  CKLFile* b = AddCopy("B.sor", "B", 1, "anritsu-mt1000a-1310.sor");
  if (!a || !b) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  ASSERT_GT(b->eventCount, 2);
  Execute(cmd::kTwoWay);
  CTwoWayWizardDlg* w = OpenTwoWayWizard();
  ASSERT_NE(w, nullptr);
  app->SetCurrentTrace(a);
  Events().SetListItemSelected(static_cast<int16_t>(a->eventTableIndex), 1, 1);
  Pump(5);
  w->OnNext();
  ASSERT_EQ(w->m_pFirstTrace, a);
  // B seen from the other end: its end is A's start.
  app->SetCurrentTrace(b);
  Events().SetListItemSelected(static_cast<int16_t>(b->eventTableIndex), b->eventCount, 1);
  Pump(5);
  w->OnNext();
  Pump(50);
  CKLFile* result = FileAt("AB");
  ASSERT_NE(result, nullptr) << (prompts.boxes.empty() ? "" : prompts.boxes.back().text);
  EXPECT_EQ(FolderLabelOf(result), LoadStr(IDS_TWOWAY_RESULTS)) << "shown in the tree";

  // The cumulative loss grows along the table: by every loss and the fibre between entries.
  auto cumulative = [](OTDRHANDLE h) {
    std::vector<int32_t> out;
    auto table = std::make_unique<OtdrEventTable>();
    const int n = std::min<int>(OTDRGetEventTable(h, table.get()), OTDR_MAX_TABLE_ENTRIES);
    for (int i = 0; i < n; ++i)
      if (table->Entries[i].Type != OTDR_TYPE_LANDMARK) out.push_back(table->Entries[i].CumulativeLoss);
    return out;
  };
  const std::vector<int32_t> loss = cumulative(result->Handle());
  ASSERT_GT(loss.size(), 3u);
  for (size_t k = 1; k < loss.size(); ++k) EXPECT_GT(loss[k], loss[k - 1]) << "entry " << k;

  // The project keeps the folder: saved, opened again, the result is in it.
  const std::string prv = (Folder() + "/twoway.prv").toStdString();
  ASSERT_TRUE(app->GetActiveProject()->Save(prv));
  Execute(cmd::kCloseProject);
  prompts.fileAnswers.push_back(FileDialogResult{prv});
  Execute(cmd::kOpenProject);
  CKLFile* again = FileAt("AB");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(FolderLabelOf(again), LoadStr(IDS_TWOWAY_RESULTS));
  const std::vector<int32_t> saved = cumulative(again->Handle());
  ASSERT_EQ(saved.size(), loss.size());
  for (size_t k = 1; k < saved.size(); ++k) EXPECT_GT(saved[k], saved[k - 1]) << "saved entry " << k;
}

TEST_F(ManyTracesTest, SubtractionIsShownAndItsFolderSaved) {
  CKLFile* a = AddCopy("A.sor", "A", 1);
  CKLFile* b = AddCopy("B.sor", "B", 1);
  if (!a || !b) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  Execute(cmd::kSubtract);
  CSubtractWizardDlg* w = OpenSubtractWizard();
  ASSERT_NE(w, nullptr);
  w->KindButton(0)->setChecked(true);
  app->SetCurrentTrace(a);
  w->OnNext();
  app->SetCurrentTrace(b);
  w->OnNext();
  Pump(50);
  CKLFile* result = FileAt("S");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(FolderLabelOf(result), LoadStr(IDS_SUBTRACTED));
  const std::string prv = (Folder() + "/sub.prv").toStdString();
  ASSERT_TRUE(app->GetActiveProject()->Save(prv));
  EXPECT_TRUE(Has(ReadAll(prv), "[Custom_Folders]\r\nOTDR0=S,5\r\n"));
}

} // namespace
