// The file transfer dialog against the test instrument: its start, browsing both sides,
// deleting on both sides, the refused long catalogue, Esc during a copy, and the command.
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <filesystem>
#include <fstream>

#include "instrument/OtdrConnection.h"
#include "tests/transfer/TransferFixture.h"
#include "instrument/transfer/FileTransferDlg.h"
#include "instrument/transfer/TransferCommands.h"
#include "instrument/transfer/TransferNames.h"

using namespace kalviro;
namespace fs = std::filesystem;

namespace {

// Acts as the user of CFileTransferDlg: Caret marks a list entry by its text, and then a
// double-click handler or OnDelete is called on it. The form of an entry tells its kind: [-X-] is
// a drive or storage device, [X] a folder, [..] the parent, and a bare name a file. Outcomes are
// read from the labels, the lists, the disk and the commands the simulator received. The last test
// uses neither this class nor an instrument and installs its own prompts.
class FileTransferDlgE2e : public TransferTest {
 protected:
  static QListWidget* List(CFileTransferDlg& d, int id) { return d.findChild<QListWidget*>(QString::number(id)); }
  static std::string Label(CFileTransferDlg& d, int id) {
    return d.findChild<QLabel*>(QString::number(id))->text().toStdString();
  }
  // Clears the selection first, so a text that is not in the list leaves nothing selected, while
  // the current row stays where it was.
  static void Caret(CFileTransferDlg& d, int id, const std::string& text) {
    QListWidget* l = List(d, id);
    l->clearSelection();
    for (int i = 0; i < l->count(); ++i)
      if (l->item(i)->text().toStdString() == text) {
        l->setCurrentRow(i);
        // Current row and selection are separate in a QListWidget, and whether setCurrentRow also
        // selects depends on the selection mode, so both are set.
        l->item(i)->setSelected(true);
      }
  }
  static bool Has(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
  }
};

TEST_F(FileTransferDlgE2e, StartsBrowsesBothSidesAndDeletes) {
  StartSim("mainframe", false);
  Stored("TRACES/IN.SOR");
  Stored("A1.SOR");
  Local("rota123/medicoes/x.sor");
  Local("gone.sor");
  Open();
  CFileTransferDlg d;
  ASSERT_TRUE(d.Create());
  EXPECT_EQ(Label(d, CFileTransferDlg::kLocalLabel), "Local: [-/-]");
  EXPECT_EQ(Label(d, CFileTransferDlg::kRemoteLabel), "Remoto: [-INTERNAL-]");
  EXPECT_EQ(Label(d, CFileTransferDlg::kRemoteFolder), "\\");
  EXPECT_EQ(Label(d, CFileTransferDlg::kConnection), "Conectado: TCP 127.0.0.1:" + sim.tcpPortText());
  // The order is part of the check: devices, the parent entry, folders, then files. The parent
  // entry is listed even at the root.
  EXPECT_EQ(d.Entries(CFileTransferDlg::kRemoteList),
            (std::vector<std::string>{"[-INTERNAL-]", "[-PCMCIA-]", "[..]", "[TRACES]", "A1.SOR"}));
  const auto local = d.Entries(CFileTransferDlg::kLocalList);
  EXPECT_EQ(local.front(), "[-/-]");
  EXPECT_TRUE(Has(local, "[rota123]") && Has(local, "gone.sor") && Has(local, "[..]"));
  SavePicture(&d, "file_transfer_dialog.png");

  // A file entry opens nothing; folders open on both sides; a long local path is shortened.
  Caret(d, CFileTransferDlg::kLocalList, "gone.sor");
  d.OnLocalDblClk();
  EXPECT_EQ(LocalCurrentFolder(), localRoot.string());
  Caret(d, CFileTransferDlg::kLocalList, "[rota123]");
  d.OnLocalDblClk();
  Caret(d, CFileTransferDlg::kLocalList, "[medicoes]");
  d.OnLocalDblClk();
  EXPECT_EQ(LocalCurrentFolder(), (localRoot / "rota123" / "medicoes").string());
  // Only the first and last parts of the path survive, with the middle replaced by dots.
  EXPECT_EQ(Label(d, CFileTransferDlg::kLocalFolder), "/.../medicoes");
  Caret(d, CFileTransferDlg::kLocalList, "[..]");
  d.OnLocalDblClk();
  EXPECT_EQ(LocalCurrentFolder(), (localRoot / "rota123").string());
  // Goes up from rota123 to localRoot, because the deletion below needs gone.sor and [rota123] in
  // the list.
  d.OpenEntry("[..]", CFileTransferDlg::kLocalList);

  Caret(d, CFileTransferDlg::kRemoteList, "[TRACES]");
  d.OnRemoteDblClk();
  EXPECT_EQ(Label(d, CFileTransferDlg::kRemoteFolder), "\\TRACES");
  EXPECT_TRUE(Has(d.Entries(CFileTransferDlg::kRemoteList), "IN.SOR"));
  Caret(d, CFileTransferDlg::kRemoteList, "[..]");
  d.OnRemoteDblClk();
  EXPECT_EQ(Label(d, CFileTransferDlg::kRemoteFolder), "\\");
  // Empties the log of received commands, so the match below can only come from the commands that
  // follow.
  sim.clear();
  Caret(d, CFileTransferDlg::kRemoteList, "[-PCMCIA-]");
  d.OnRemoteDblClk();
  EXPECT_NE(sim.received().find("MMEM:MSIS PCMC"), std::string::npos);
  d.OpenEntry("[-INTERNAL-]", CFileTransferDlg::kRemoteList);
  EXPECT_NE(sim.received().find("MMEM:MSIS FLAS"), std::string::npos);
  sim.control("clear");

  // Deleting: a local file and a local folder (refused), then an instrument file.
  prompts.boxes.clear();
  Caret(d, CFileTransferDlg::kLocalList, "gone.sor");
  List(d, CFileTransferDlg::kLocalList)->item(List(d, CFileTransferDlg::kLocalList)->currentRow())->setSelected(true);
  // Adds the folder by hand, since a second Caret call would clear the selection of gone.sor.
  for (int i = 0; i < List(d, CFileTransferDlg::kLocalList)->count(); ++i)
    if (List(d, CFileTransferDlg::kLocalList)->item(i)->text() == "[rota123]")
      List(d, CFileTransferDlg::kLocalList)->item(i)->setSelected(true);
  Caret(d, CFileTransferDlg::kRemoteList, "A1.SOR");
  // One call handles both lists: first the local selection of two entries, then A1.SOR on the
  // instrument.
  d.OnDelete();
  EXPECT_FALSE(fs::exists(localRoot / "gone.sor"));
  EXPECT_TRUE(fs::exists(localRoot / "rota123"));
  // At least three boxes: the local question, the failure for rota123 and the remote question.
  EXPECT_EQ(prompts.Count(0) >= 3, true) << prompts.Texts();
  // The folder is counted among the 2 selected entries although its removal is refused afterwards.
  EXPECT_NE(prompts.Texts().find("Aviso de exclusão : Local.\n2 arquivos selecionados"), std::string::npos);
  EXPECT_NE(prompts.Texts().find("Não foi possível remover o arquivo rota123"), std::string::npos);
  EXPECT_NE(prompts.Texts().find("Aviso de exclusão : Remoto.\nExcluir arquivo A1.SOR?"), std::string::npos);
  EXPECT_FALSE(fs::exists(fs::path(sim.storage()) / "FLAS" / "A1.SOR"));
  EXPECT_FALSE(Has(d.Entries(CFileTransferDlg::kRemoteList), "A1.SOR"));
  EXPECT_FALSE(Has(d.Entries(CFileTransferDlg::kLocalList), "gone.sor"));
}

TEST_F(FileTransferDlgE2e, ACatalogueTooLongIsRefusedAndTheListKept) {
  StartSim("mainframe", false);
  Stored("A1.SOR");
  Open();
  CFileTransferDlg d;
  ASSERT_TRUE(d.Create());
  const auto before = d.Entries(CFileTransferDlg::kRemoteList);
  char name[32];
  for (int i = 0; i < 1800; ++i) {  // 18 bytes a line: 32,409 bytes with the folder lines
    // Each name has 1 + 12 + 4 = 17 characters, which fits the buffer with its terminator. The
    // zero padding keeps the lines equally long, and 1800 lines of 18 bytes give 32,400.
    std::snprintf(name, sizeof name, "F%012d.SOR", i);
    // Written straight into the storage, so the dialog knows nothing of these files until it
    // refreshes.
    std::ofstream(fs::path(sim.storage()) / "FLAS" / name) << "";
  }
  prompts.boxes.clear();
  EXPECT_FALSE(d.RefreshRemoteList());
  EXPECT_EQ(prompts.Count(495), 1) << prompts.Texts();
  // The refused refresh must leave the old entries whole, neither emptied nor partly replaced.
  EXPECT_EQ(d.Entries(CFileTransferDlg::kRemoteList), before);
}

TEST_F(FileTransferDlgE2e, EscapeAsksTheCopyToStopAndKeepsTheDialogOpen) {
  StartSim("mainframe", false);
  Open();
  CFileTransferDlg d;
  ASSERT_TRUE(d.Create());
  d.reject();  // Esc and the close box
  // The request is recorded even though no copy is running at this moment.
  EXPECT_EQ(d.m_bCancelRequested, 1);
  EXPECT_TRUE(d.isVisible());
  // Unlike reject, the close button does end the dialog, with IDOK as its result.
  d.OnCloseButton();
  EXPECT_EQ(d.Result(), otdr::ui::IDOK);
}

TEST(FileTransferCommand, RefusedWithoutAConnection) {
  // There is no fixture in this test, so the application object has to be set up by hand.
  TransferApp();
  ScriptedPrompts prompts;
  SetPrompts(&prompts);
  OnCopyFiles();
  ASSERT_EQ(prompts.boxes.size(), 1u);
  EXPECT_EQ(prompts.boxes[0].stringId, 306);
  // The prompts object is a local, so its pointer is withdrawn before it goes out of scope.
  SetPrompts(nullptr);
}

}  // namespace
