// Folders of the file transfer dialog on the serial line: a folder whose whole path is longer
// than a command takes is entered a level at a time, and one whose own name is too long for
// the command is refused with a message instead of listing the old folder again.
#include <QLabel>
#include <QListWidget>

#include <string>

#include "instrument/OtdrConnection.h"
#include "instrument/transfer/FileTransferDlg.h"
#include "instrument/transfer/TransferNames.h"
#include "tests/transfer/TransferFixture.h"

using namespace kalviro;

namespace {

class FileTransferFoldersE2e : public TransferTest {
 protected:
  static std::string Label(CFileTransferDlg& d, int id) {
    return d.findChild<QLabel*>(QString::number(id))->text().toStdString();
  }
  // Double-clicks the remote entry with this text.
  static void OpenRemote(CFileTransferDlg& d, const std::string& entry) {
    auto* list = d.findChild<QListWidget*>(QString::number(CFileTransferDlg::kRemoteList));
    list->clearSelection();
    for (int i = 0; i < list->count(); ++i)
      if (list->item(i)->text().toStdString() == entry) {
        list->setCurrentRow(i);
        list->item(i)->setSelected(true);
      }
    d.OnRemoteDblClk();
  }
  static std::string Current() {
    char folder[256] = {};
    g_otdrConnection.GetCurrentDirectory(folder);
    return folder;
  }
  static bool Lists(CFileTransferDlg& d, const std::string& entry) {
    const auto e = d.Entries(CFileTransferDlg::kRemoteList);
    return std::find(e.begin(), e.end(), entry) != e.end();
  }
};

TEST_F(FileTransferFoldersE2e, DeepFoldersAreEnteredALevelAtATimeAndTooLongNamesRefused) {
  StartSim("handheld", true);
  // 33 bytes of path: more than a folder command takes whole.
  Stored("AAAAAAAAAA/BBBBBBBBBB/CCCCCCCCCC/DEEP.SOR");
  // A name of 20 characters: no folder command can carry it.
  Stored("SUB/ABCDEFGHIJKLMNOPQRST/LONG.SOR");
  Open();
  CFileTransferDlg d;
  ASSERT_TRUE(d.Create());

  OpenRemote(d, "[AAAAAAAAAA]");
  OpenRemote(d, "[BBBBBBBBBB]");
  sim.clear();
  OpenRemote(d, "[CCCCCCCCCC]");
  EXPECT_EQ(Current(), "/AAAAAAAAAA/BBBBBBBBBB/CCCCCCCCCC");
  EXPECT_TRUE(Lists(d, "DEEP.SOR")) << ::testing::PrintToString(d.Entries(CFileTransferDlg::kRemoteList));
  EXPECT_NE(sim.received().find("MMEM:CDIR \"CCCCCCCCCC\""), std::string::npos) << sim.received();
  OpenRemote(d, "[..]");
  EXPECT_EQ(Current(), "/AAAAAAAAAA/BBBBBBBBBB");
  EXPECT_TRUE(prompts.boxes.empty()) << prompts.Texts();

  OpenRemote(d, "[..]");
  OpenRemote(d, "[..]");
  ASSERT_EQ(Current(), "/");
  OpenRemote(d, "[SUB]");
  ASSERT_EQ(Current(), "/SUB");
  OpenRemote(d, "[ABCDEFGHIJKLMNOPQRST]");
  ASSERT_EQ(prompts.boxes.size(), 1u) << prompts.Texts();
  EXPECT_EQ(prompts.boxes[0].text, std::string(kFolderRefused) + "INTERNAL:\\SUB\\ABCDEFGHIJKLMNOPQRST");
  // The list shows where the instrument is, not the refused folder's name over the old content.
  EXPECT_EQ(Current(), "/SUB");
  EXPECT_EQ(Label(d, CFileTransferDlg::kRemoteFolder), "\\SUB");
  EXPECT_TRUE(Lists(d, "[ABCDEFGHIJKLMNOPQRST]"));
}

}  // namespace
