// The file transfer dialog's copies against the test instrument: downloads and uploads of
// files and folder trees, the questions, the final counts, refused instrument names, and the
// handheld's short names over a pseudo-terminal.
#include <QListWidget>

#include <filesystem>
#include <fstream>

#include "instrument/OtdrConnection.h"
#include "tests/transfer/TransferFixture.h"
#include "instrument/transfer/FileTransferDlg.h"
#include "instrument/transfer/TransferNames.h"

using namespace kalviro;
namespace fs = std::filesystem;

namespace {

class CopyEngineE2e : public TransferTest {
 protected:
  // Selects the entries of a list with these texts (nothing else).
  static void Select(CFileTransferDlg& d, int listId, const std::vector<std::string>& names) {
    auto* list = d.findChild<QListWidget*>(QString::number(listId));
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
      for (const auto& n : names)
        if (list->item(i)->text().toStdString() == n) list->item(i)->setSelected(true);
  }
  static bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
  std::string LastText() const { return prompts.boxes.empty() ? "" : prompts.boxes.back().text; }
};

TEST_F(CopyEngineE2e, DownloadsFilesAndFolderTreesOverLan) {
  StartSim("mainframe", false);
  Stored("A1.SOR", "one");
  Stored("TRACES/B.SOR", "two");
  Stored("TRACES/SUB/C.SOR", "three");
  Open();
  CFileTransferDlg d;
  ASSERT_TRUE(d.Create());
  const auto remote = d.Entries(CFileTransferDlg::kRemoteList);
  EXPECT_TRUE(Has(remote, "[..]"));
  EXPECT_FALSE(Has(remote, "[.]"));
  ASSERT_TRUE(Has(remote, "[TRACES]")) << ::testing::PrintToString(remote);

  Select(d, CFileTransferDlg::kRemoteList, {"A1.SOR", "[TRACES]"});
  d.OnReceiveFiles();
  EXPECT_EQ(Read(localRoot / "A1.SOR"), "one");
  EXPECT_EQ(Read(localRoot / "TRACES" / "B.SOR"), "two");
  EXPECT_EQ(Read(localRoot / "TRACES" / "SUB" / "C.SOR"), "three");
  EXPECT_EQ(prompts.boxes.front().stringId, 513);
  EXPECT_EQ(LastText(), " 3 arquivos transferidos.");  // more files than entries: short form
  EXPECT_EQ(LocalCurrentFolder(), localRoot.string());      // the walk came back
  char folder[256] = {};
  g_otdrConnection.GetCurrentDirectory(folder);
  EXPECT_STREQ(folder, "/");
  EXPECT_TRUE(Has(d.Entries(CFileTransferDlg::kLocalList), "[TRACES]"));

  // Again: the file exists locally; No to the overwrite question skips it.
  prompts.boxes.clear();
  prompts.rule = [](const MessageBoxRequest& r) {
    return r.text.find("Gravar por cima") != std::string::npos ? IDNO : (r.type & 0xF) == MB_YESNO ? IDYES : IDOK;
  };
  Stored("A1.SOR", "new");
  Select(d, CFileTransferDlg::kRemoteList, {"A1.SOR"});
  d.OnReceiveFiles();
  EXPECT_EQ(Read(localRoot / "A1.SOR"), "one");
  EXPECT_EQ(LastText(), " 0 / 1 arquivos transferidos.");
}

TEST_F(CopyEngineE2e, UploadsFilesAndFoldersAndAsksBeforeOverwriting) {
  StartSim("mainframe", false);
  Stored("X.SOR", "old");
  Local("X.SOR", "new x");
  Local("DIR/Y.SOR", "y");
  Local("DIR/DEEP/Z.SOR", "z");
  Open();
  CFileTransferDlg d;
  ASSERT_TRUE(d.Create());
  Select(d, CFileTransferDlg::kLocalList, {"X.SOR", "[DIR]"});
  d.OnSendFiles();
  const fs::path internal = fs::path(sim.storage()) / "FLAS";
  EXPECT_EQ(Read(internal / "X.SOR"), "new x");
  EXPECT_EQ(Read(internal / "DIR" / "Y.SOR"), "y");
  EXPECT_EQ(Read(internal / "DIR" / "DEEP" / "Z.SOR"), "z");
  EXPECT_NE(prompts.Texts().find("X.SOR\nGravar por cima do arquivo?"), std::string::npos) << prompts.Texts();
  EXPECT_EQ(LastText(), " 3 arquivos transferidos.");
  EXPECT_TRUE(Has(d.Entries(CFileTransferDlg::kRemoteList), "[DIR]"));

  // A file over the size limit: OK skips it and the copy goes on.
  fs::resize_file(Local("BIG.SOR"), COtdrConnection::kMaxSendFileBytes + 1);
  Local("SMALL.SOR", "s");
  d.FillLocalList("");
  prompts.boxes.clear();
  Select(d, CFileTransferDlg::kLocalList, {"BIG.SOR", "SMALL.SOR"});
  d.OnSendFiles();
  EXPECT_EQ(prompts.Count(522), 1);
  EXPECT_FALSE(fs::exists(internal / "BIG.SOR"));
  EXPECT_EQ(Read(internal / "SMALL.SOR"), "s");
  EXPECT_EQ(LastText(), " 1 / 2 arquivos transferidos.");
}

TEST_F(CopyEngineE2e, SelectionLimitsAndTheWalksSubstringTest) {
  StartSim("mainframe", false);
  Stored("DIR/DATA.SOR", "d");
  Local("DIR/A.SOR", "a");
  for (int i = 0; i < 4097; ++i) std::ofstream(localRoot / ("f" + std::to_string(i) + ".sor")) << "";
  Open();
  CFileTransferDlg d;
  ASSERT_TRUE(d.Create());
  prompts.boxes.clear();
  d.findChild<QListWidget*>(QString::number(CFileTransferDlg::kLocalList))->selectAll();
  d.OnSendFiles();
  EXPECT_TRUE(prompts.boxes.empty());  // more than 4,096 entries: nothing starts, nothing shown

  // The folder exists on the instrument; A.SOR counts as there because DATA.SOR holds it.
  prompts.rule = [](const MessageBoxRequest& r) {
    return r.text.find("Gravar por cima") != std::string::npos ? IDNO : (r.type & 0xF) == MB_YESNO ? IDYES : IDOK;
  };
  Select(d, CFileTransferDlg::kLocalList, {"[DIR]"});
  d.OnSendFiles();
  EXPECT_NE(prompts.Texts().find("A.SOR\nGravar por cima do arquivo?"), std::string::npos) << prompts.Texts();
  EXPECT_FALSE(fs::exists(fs::path(sim.storage()) / "FLAS" / "DIR" / "A.SOR"));
  EXPECT_EQ(LastText(), " 0 / 1 arquivos transferidos.");
}

TEST_F(CopyEngineE2e, InstrumentNamesThatLeaveTheLocalFolderAreRefused) {
  StartSim("mainframe", false);
  Stored("EVIL/GOOD.SOR", "g");
  Open();
  CFileTransferDlg d;
  ASSERT_TRUE(d.Create());
  // The folder's catalogue names a parent path, a separator and a control character.
  const std::string catalogue = "[.]\n[..]\n[../UP]\n../ESC.SOR\nA\\B.SOR\nC\x01.SOR\nGOOD.SOR\n";
  const std::string len = std::to_string(catalogue.size());
  const std::string block = "#" + std::to_string(len.size()) + len + catalogue + "<END>\n";
  Select(d, CFileTransferDlg::kRemoteList, {"[EVIL]"});
  // Entering the folder asks for the error queue; the catalogue read after it gets the
  // crafted answer.
  sim.control("answer " + otdrsim::SimProcess::hex("0,\"No error\"<END>\n"));
  sim.control("answer " + otdrsim::SimProcess::hex(block));
  d.OnReceiveFiles();
  EXPECT_EQ(Read(localRoot / "EVIL" / "GOOD.SOR"), "g") << prompts.Texts();
  EXPECT_EQ(prompts.Count(63400), 4) << prompts.Texts();
  EXPECT_FALSE(fs::exists(localRoot / "ESC.SOR"));
  EXPECT_FALSE(fs::exists(localRoot / "UP"));
  EXPECT_FALSE(fs::exists(localRoot.parent_path() / "ESC.SOR"));
  EXPECT_FALSE(fs::exists(localRoot.parent_path() / "UP"));
  for (const auto& e : fs::directory_iterator(localRoot / "EVIL"))
    EXPECT_EQ(e.path().filename(), "GOOD.SOR");
}

TEST_F(CopyEngineE2e, HandheldUploadsUnderShortCapitalNames) {
  StartSim("handheld", true);
  Local("fibra-12 norte.sor", "f");
  Local("PASTA/x.sor");
  Open();
  CFileTransferDlg d;
  ASSERT_TRUE(d.Create());
  // Firmware 2.80 takes no folders: the folder entry is dropped with a message.
  Select(d, CFileTransferDlg::kLocalList, {"fibra-12 norte.sor", "[PASTA]"});
  d.OnSendFiles();
  EXPECT_NE(prompts.Texts().find("É necessária uma revisão de software do OTDR mais recente!\nFalha na criação"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(fs::path(sim.storage()) / "FLAS" / "PASTA"));
  EXPECT_EQ(Read(fs::path(sim.storage()) / "FLAS" / "FIBRA__1.SOR"), "f") << prompts.Texts();
  EXPECT_TRUE(Has(d.Entries(CFileTransferDlg::kRemoteList), "FIBRA__1.SOR")) << prompts.Texts() << sim.transcript();
  EXPECT_EQ(LastText(), " 1 / 1 arquivos transferidos.");
}

// Before uploading, the errors the instrument still holds are read away, and no further
// once it answers 0,"No error".
TEST_F(CopyEngineE2e, TheErrorDrainStopsAtNoError) {
  StartSim("handheld", true);
  Local("A.SOR", "a");
  Open();
  CFileTransferDlg d;
  ASSERT_TRUE(d.Create());
  // The identification left the refusals of APPL? in the queue: read them away first.
  for (int i = 0; i < 20; ++i) {
    char text[256] = {};
    int32_t number = -1;
    g_otdrConnection.GetLatestSystemError(text, &number, sizeof text);
    if (number == 0) break;
  }
  sim.control("error -200 Execution error");
  sim.clear();
  Select(d, CFileTransferDlg::kLocalList, {"A.SOR"});
  d.OnSendFiles();
  EXPECT_EQ(Read(fs::path(sim.storage()) / "FLAS" / "A.SOR"), "a") << prompts.Texts();
  const std::string sent = sim.received();
  size_t queries = 0;
  for (size_t at = 0; (at = sent.find("SYST:ERR?", at)) != std::string::npos; ++at) ++queries;
  // The drain: the held error, then 0,"No error"; the library's check after the file; the
  // copy's own check after it.
  EXPECT_EQ(queries, 4u) << sent;
}

// A name that cannot go into an instrument command (a double quote) is reported, not
// skipped without a word.
TEST_F(CopyEngineE2e, AnUploadNameThatCannotBeSentIsReported) {
  StartSim("mainframe", false);
  Local("A\"B.SOR", "q");
  Local("OK.SOR", "k");
  Open();
  CFileTransferDlg d;
  ASSERT_TRUE(d.Create());
  Select(d, CFileTransferDlg::kLocalList, {"A\"B.SOR", "OK.SOR"});
  d.OnSendFiles();
  EXPECT_NE(prompts.Texts().find("O nome não pode ser enviado ao instrumento (aspas ou quebra de linha):\nA\"B.SOR"),
            std::string::npos)
      << prompts.Texts();
  EXPECT_EQ(Read(fs::path(sim.storage()) / "FLAS" / "OK.SOR"), "k");
  EXPECT_EQ(LastText(), " 1 / 2 arquivos transferidos.");
}

}  // namespace
