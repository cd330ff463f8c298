// Printing from the program: the print command writes the graph view's report through the
// application's printer (a PDF file here), the preview opens, and printing several traces
// prints one report per trace of the project that the filter lets through.
#include <QDialog>
#include <QFile>
#include <QImage>
#include <QPrinter>
#include <QProcess>
#include <QRadioButton>

#include <algorithm>

#include "tests/frame/FrameFixture.h"
#include "batch/ProcMultPages.h"
#include "report/GraphReport.h"
#include "model/Project.h"
#include "projects/dialogs/SorFileDlg.h"
#include "report/ReportPrinter.h"
#include "base/StringTable.h"
#include "base/CommandIds.h"

using namespace kalviro;

namespace {

int PdfPages(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return 0;
  const QByteArray data = f.readAll();
  return int(data.count("/Type /Page\n") + data.count("/Type /Page\r") + data.count("/Type /Page>") +
             data.count("/Type /Page/") + data.count("/Type /Page "));
}

} // namespace

class PrintTest : public FrameFixture {
 protected:
  void SetUp() override {
    FrameFixture::SetUp();
    StartViews();
    GraphReport().printDialog = [this](QPrinter&) {
      ++dialogs_;
      return acceptDialog_;
    };
  }
  void TearDown() override {
    GraphReport().printDialog = nullptr;
    FrameFixture::TearDown();
  }
  QString ToPdf(const QString& name) {
    const QString path = QString(SCREENSHOT_DIR) + "/" + name + ".pdf";
    QFile::remove(path);
    QPrinter& printer = report::ReportApplicationPrinter();
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    return path;
  }
  int dialogs_ = 0;
  bool acceptDialog_ = true;
};

TEST_F(PrintTest, PrintCommandWritesTheReport) {
  const QString none = ToPdf("print_none");
  Execute(cmd::kPrint);  // no current trace: nothing
  EXPECT_FALSE(QFile::exists(none));
  EXPECT_EQ(dialogs_, 0);

  CKLFile* a = AddCopy("A.sor", "A", 1);
  if (!a) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  app->SetCurrentTrace(a);
  const QString pdf = ToPdf("print_command");
  EXPECT_TRUE(Enabled(cmd::kPrint));
  Execute(cmd::kPrint);
  EXPECT_EQ(dialogs_, 1);
  ASSERT_TRUE(QFile::exists(pdf));
  EXPECT_GE(PdfPages(pdf), 2);  // the project information has a page of its own
  // A picture of the trace page for review.
  QProcess::execute("pdftoppm", {"-png", "-r", "60", "-f", "2", "-l", "2", pdf, QString(SCREENSHOT_DIR) + "/print_command"});

  // A cancelled print dialog prints nothing and sets the failed flag.
  acceptDialog_ = false;
  const QString cancelled = ToPdf("print_cancelled");
  Execute(cmd::kPrint);
  EXPECT_FALSE(QFile::exists(cancelled));
  EXPECT_TRUE(app->m_bAbortPrinting);
}

// Printing to a file in a folder that is gone: nothing is written and the user is told so.
TEST_F(PrintTest, PrintToAFileThatCannotBeWrittenIsReported) {
  CKLFile* a = AddCopy("A.sor", "A", 1);
  if (!a) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  app->SetCurrentTrace(a);
  const QString pdf = QString(SCREENSHOT_DIR) + "/sumiu/print_unwritable.pdf";
  QPrinter& printer = report::ReportApplicationPrinter();
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  prompts.boxes.clear();
  Execute(cmd::kPrint);
  EXPECT_FALSE(QFile::exists(pdf));
  EXPECT_TRUE(app->m_bAbortPrinting);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].text,
            LoadStr(IDS_FILE_WRITE_FAILED) + pdf.toStdString() + LoadStr(IDS_FILE_READ_ONLY_HINT));
}

TEST_F(PrintTest, PreviewOpensWithACurrentTrace) {
  CKLFile* a = AddCopy("A.sor", "A", 1);
  if (!a) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  app->SetCurrentTrace(a);
  bool shown = false;
  OnNextModal([&shown](QWidget* w) {
    shown = true;
    SavePicture(w, "print_preview");
    qobject_cast<QDialog*>(w)->reject();
  });
  Execute(cmd::kPrintPreview);
  EXPECT_TRUE(shown);
}

TEST_F(PrintTest, PrintSeveralFromTheProject) {
  CKLFile* a = AddCopy("A.sor", "A", 1);
  CKLFile* b = AddCopy("B.sor", "B", 1);
  if (!a || !b) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  const QString pdf = ToPdf("print_several");
  app->m_bReport[COtdrApp::kProjectInformation] = true;
  // The source dialog, opened on the files as last chosen: the project; then the filter
  // dialog in its print form: accepted.
  app->m_bProcessFromProject = false;
  OnNextModal([this](QWidget* w) {
    auto* source = qobject_cast<CProcMultSourceDlg*>(w);
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->windowTitle().toStdString(), LoadStr(172));
    EXPECT_TRUE(source->FilesRadio()->isChecked());
    SavePicture(w, "print_several_source");
    source->ProjectRadio()->setChecked(true);
    OnNextModal([](QWidget* filters) { qobject_cast<QDialog*>(filters)->accept(); });
    source->accept();
  });
  Execute(cmd::kPrintSeveral);
  // One job per trace; only the first asks for the printer. The jobs went to the file.
  EXPECT_EQ(dialogs_, 1);
  EXPECT_GE(PdfPages(pdf), 1);
  EXPECT_FALSE(app->m_bReport[COtdrApp::kProjectInformation]);
  EXPECT_EQ(app->m_nTraceBoxOptions, 2);
  EXPECT_EQ(app->m_nEventTableOptions, 2);
  EXPECT_FALSE(app->m_bPrintingSeveral);
  EXPECT_FALSE(app->m_bPrintSeveralMode);
  EXPECT_TRUE(app->m_bProcessFromProject);
}

TEST_F(PrintTest, PrintSeveralCountsAndStopsWhenPrintingFails) {
  CKLFile* a = AddCopy("A.sor", "A", 1);
  CKLFile* b = AddCopy("B.sor", "B", 1);
  if (!a || !b) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  ToPdf("print_several_direct");
  OnNextModal([](QWidget* filters) { qobject_cast<QDialog*>(filters)->accept(); });
  EXPECT_EQ(PrintSeveralFromProject(*app), 2);
  EXPECT_EQ(dialogs_, 1);

  // The first print dialog cancelled: the run stops after it.
  acceptDialog_ = false;
  dialogs_ = 0;
  OnNextModal([](QWidget* filters) { qobject_cast<QDialog*>(filters)->accept(); });
  EXPECT_EQ(PrintSeveralFromProject(*app), 0);
  EXPECT_EQ(dialogs_, 1);

  // An empty project: the message and nothing printed.
  Execute(cmd::kNewProject);
  prompts.boxes.clear();
  EXPECT_EQ(PrintSeveralFromProject(*app), 0);
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].stringId, 134);
}

TEST_F(PrintTest, PrintSeveralChosenFiles) {
  // Two copies in the test folder, chosen in the trace file dialog.
  CKLFile* a = AddCopy("A.sor", "A", 1);
  if (!a) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  AddCopy("B.sor", "A", 1);
  Execute(cmd::kNewProject);
  CProject* project = app->GetActiveProject();
  project->SetModified(false);
  app->m_bReport[COtdrApp::kProjectInformation] = true;
  const QString pdf = ToPdf("print_several_files");
  const std::string folder = CopyPath("");
  OnNextModal([folder](QWidget* w) {
    auto* dialog = qobject_cast<CSorFileDlg*>(w);
    ASSERT_NE(dialog, nullptr);
    dialog->SetFolder(folder.substr(0, folder.size() - 1));
    dialog->SetFileName("\"A.sor\" \"B.sor\"");
    dialog->accept();
  });
  EXPECT_EQ(PrintSeveralFromFiles(*app), 2);
  EXPECT_EQ(dialogs_, 1);
  ASSERT_EQ(project->files.size(), 2u);
  EXPECT_EQ(project->files[0]->location, "A");
  EXPECT_TRUE(project->IsModified());
  // The project information was off from the first report on.
  EXPECT_FALSE(app->m_bReport[COtdrApp::kProjectInformation]);
  EXPECT_GE(PdfPages(pdf), 1);
  EXPECT_FALSE(app->m_bPrintSeveralMode);
}

// A trace whose samples lie above 50 dB: the report's picture shows its curve, not an empty
// plot. Counted on the rendered page as the rows that carry the trace's own colour.
TEST_F(PrintTest, ReportPictureShowsATraceAboveFiftyDb) {
  CKLFile* w = AddCopy("W.sor", "W", 1, "wavetek-mts5100-je.sor");
  if (!w) GTEST_SKIP() << "test traces absent in " OTDR_TESTDATA_DIR;
  app->SetCurrentTrace(w);
  w->SetColor(0xFF00FF);  // magenta: no text or frame of the page has it
  Plot().SetTraceColourByIndex(static_cast<int16_t>(w->plotId), 0xFF00FF);
  const QString pdf = ToPdf("print_above_50db");
  Execute(cmd::kPrint);
  ASSERT_TRUE(QFile::exists(pdf));
  const QString prefix = QString(SCREENSHOT_DIR) + "/print_above_50db";
  if (QProcess::execute("pdftoppm", {"-png", "-r", "100", pdf, prefix}) != 0) GTEST_SKIP() << "no pdftoppm";
  int best = 0;
  for (int page = 1; page <= PdfPages(pdf); ++page) {
    QImage image(prefix + QString::asprintf("-%d.png", page));
    if (image.isNull()) image.load(prefix + QString::asprintf("-%02d.png", page));
    int rows = 0;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QRgb c = image.pixel(x, y);
        if (qRed(c) > 170 && qBlue(c) > 170 && qGreen(c) < 120) {
          ++rows;
          break;
        }
      }
    best = std::max(best, rows);
  }
  // The curve falls across the picture; the legend and the event numbers fill a few text lines.
  EXPECT_GT(best, 80);
}
