// The device file-copy dialog against the test instrument (a mainframe over TCP): copies both
// ways on the worker thread with the progress window, the checks of the copy buttons, cancel,
// deletions on both trees.
#include <QPushButton>

#include <QElapsedTimer>
#include <QTimer>
#include <filesystem>
#include <fstream>

#include "instrument/OtdrConnection.h"
#include "ondrix.h"
#include "tests/OwnTrace.h"
#include "tests/transfer/TransferFixture.h"
#include "instrument/transfer/DeviceFileCopyDlg.h"
#include "instrument/transfer/TransferNames.h"
#include "widgets/ProgressWindow.h"

using namespace kalviro;
using kalviro::test::OwnTrace;
namespace fs = std::filesystem;

namespace {

// Fills the instrument's storage and localRoot on disk, then drives CDeviceFileCopyDlg by setting
// m_hCurrent and m_selection on its two trees and calling the button handlers directly. StartSim
// has to come first because Internal writes below sim.storage(), and the files have to exist
// before Show, which expands both tops and stores them in internal and localTop for the Child
// lookups. After a copy starts, the tests pump events until CopyRunning is false before they look
// at files. Results are read from the disk, the recorded prompts, the tree nodes and
// g_nTransferCounter.
class DeviceCopyE2e : public TransferTest {
 protected:
  // A slash in relative makes folders, while a backslash stays an ordinary character of the name
  // on this file system; the test of refused names depends on that.
  fs::path Internal(const std::string& relative, const std::string& bytes = "x") {
    const fs::path p = fs::path(sim.storage()) / "FLAS" / relative;
    fs::create_directories(p.parent_path());
    // The stream is a temporary, so it is closed and its bytes are on disk before the function
    // returns.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  fs::path Flas() const { return fs::path(sim.storage()) / "FLAS"; }
  // Compares the exact text, case included, among direct children only; nullptr also results when
  // the parent has not been listed yet.
  static TreeNode* Child(CLazyTreeCtrl& t, TreeNode* item, const std::string& name) {
    for (TreeNode* c = t.GetChildItem(item); c; c = t.GetNextSiblingItem(c))
      if (t.GetItemText(c).toStdString() == name) return c;
    return nullptr;
  }
  // Opens the dialog with the instrument's internal storage listed.
  void Show(CDeviceFileCopyDlg& d) {
    // A failing ASSERT returns from Show alone, and it can be used here because Show returns void.
    ASSERT_TRUE(d.Create());
    internal = d.RemoteTree().GetRootItem();
    ASSERT_NE(internal, nullptr);
    d.RemoteTree().Expand(internal, TreeExpand::Expand);
    localTop = d.LocalTree().FindPathItem(localRoot.string());
    ASSERT_NE(localTop, nullptr);
    d.LocalTree().Expand(localTop, TreeExpand::Expand);
  }
  // Pumps events instead of sleeping, because the windows and timers of this thread stand still
  // otherwise. A copy that hangs ends as a false result after ms milliseconds.
  static bool WaitDone(CDeviceFileCopyDlg& d, int ms = 20000) {
    QElapsedTimer t;
    t.start();
    while (d.CopyRunning() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked again after the loop, so a copy that finished during the last pump counts as done even
    // if the time ran out.
    return !d.CopyRunning();
  }
  TreeNode* internal = nullptr;
  TreeNode* localTop = nullptr;
};

TEST_F(DeviceCopyE2e, CopiesFilesAndFolderTreesToTheInstrument) {
  StartSim("mainframe", false);
  Local("up/a.sor", "a");
  Local("up/deep/b.sor", "b");
  Local("medicao_norte_longo.sor", "m");
  Open();
  CDeviceFileCopyDlg d;
  Show(d);
  SavePicture(&d, "device_copy_dialog.png");
  auto& local = d.LocalTree();
  auto& remote = d.RemoteTree();
  // The instrument side names the target: a single selected item that is also the current one. The
  // refusals at the end of this test break one half of that at a time.
  remote.m_hCurrent = internal;
  remote.m_selection = {internal};
  local.m_hCurrent = localTop;
  local.m_selection = {Child(local, localTop, "up"), Child(local, localTop, "medicao_norte_longo.sor")};
  d.OnCopyToInstrument();
  // Files are counted, folders are not: up holds a.sor and deep/b.sor, and the long-named file
  // makes 2 + 1 = 3.
  EXPECT_EQ(d.m_nTotal, 3);
  ASSERT_TRUE(WaitDone(d)) << prompts.Texts();
  EXPECT_EQ(Read(Flas() / "up" / "a.sor"), "a") << prompts.Texts();
  EXPECT_EQ(Read(Flas() / "up" / "deep" / "b.sor"), "b");
  EXPECT_EQ(Read(Flas() / "medicao_norte_longo.sor"), "m");  // a mainframe keeps long names
  EXPECT_EQ(g_nTransferCounter.load(), -1);
  // Buttons are found by object name, which is the control id written as a decimal number.
  EXPECT_TRUE(d.findChild<QPushButton*>(QString::number(CDeviceFileCopyDlg::kToInstrument))->isEnabled());
  EXPECT_NE(Child(remote, internal, "up"), nullptr);  // the target folder was listed again

  // Two instrument items, or a file as the instrument's current item: nothing starts.
  remote.m_selection = {internal, Child(remote, internal, "up")};
  d.OnCopyToInstrument();
  remote.m_selection = {internal};
  // This node is there only because the copy listed the target folder again; the file was not on
  // the instrument when Show ran.
  remote.m_hCurrent = Child(remote, internal, "medicao_norte_longo.sor");
  d.OnCopyToInstrument();
  // The boxes were not cleared after the copy, so one box for each refused press leaves none over
  // for the copy itself.
  EXPECT_EQ(prompts.Count(0), 2);
  EXPECT_EQ(prompts.boxes.back().text, "Erro na cópia do arquivo.");
  EXPECT_FALSE(d.CopyRunning());
}

TEST_F(DeviceCopyE2e, CopiesInstrumentFoldersAndFilesToTheComputer) {
  StartSim("mainframe", false);
  Internal("TRACES/A.SOR", "a");
  Internal("TRACES/SUB/B.SOR", "b");
  Internal("ONE.SOR", "1");
  // Made directly, since Internal always writes a file and this folder must stay empty.
  fs::create_directories(Flas() / "EMPTY");
  // The same name with other content forces the replace question, and reading "1" afterwards shows
  // that the old file was really overwritten.
  Local("dest/ONE.SOR", "old");
  Open();
  CDeviceFileCopyDlg d;
  Show(d);
  auto& local = d.LocalTree();
  auto& remote = d.RemoteTree();
  TreeNode* dest = Child(local, localTop, "dest");
  ASSERT_NE(dest, nullptr);
  local.m_hCurrent = dest;
  local.m_selection = {dest};
  remote.m_hCurrent = Child(remote, internal, "TRACES");
  remote.m_selection = {Child(remote, internal, "TRACES"), Child(remote, internal, "ONE.SOR")};
  // The low four bits of the type hold the button set and the higher bits hold icons and other
  // flags, so the mask is needed before comparing with MB_YESNO.
  prompts.rule = [](const MessageBoxRequest& r) { return (r.type & 0xF) == MB_YESNO ? IDYES : IDOK; };
  d.OnCopyToLocal();
  EXPECT_EQ(d.m_nTotal, 3);
  ASSERT_TRUE(WaitDone(d)) << prompts.Texts();
  const fs::path out = localRoot / "dest";
  EXPECT_EQ(Read(out / "TRACES" / "A.SOR"), "a") << prompts.Texts();
  EXPECT_EQ(Read(out / "TRACES" / "SUB" / "B.SOR"), "b");
  EXPECT_EQ(Read(out / "ONE.SOR"), "1");
  EXPECT_NE(prompts.Texts().find("O arquivo a seguir deve ser substituído?\nONE.SOR"), std::string::npos);
  EXPECT_EQ(prompts.Texts().find("CRC"), std::string::npos);  // no test for a mainframe's files

  // A storage device as the instrument's current item is refused; empty folders copy nothing.
  prompts.boxes.clear();
  // The selection is still the one that was copied a moment ago; only the current item changes, so
  // the refusal comes from that item.
  remote.m_hCurrent = internal;
  d.OnCopyToLocal();
  EXPECT_EQ(prompts.Count(0), 1);
  prompts.boxes.clear();
  remote.m_hCurrent = Child(remote, internal, "EMPTY");
  remote.m_selection = {remote.m_hCurrent};
  d.OnCopyToLocal();
  // A selection with zero files is no error: there is no message and no copy is started.
  EXPECT_TRUE(prompts.boxes.empty());
  EXPECT_FALSE(d.CopyRunning());
}

TEST_F(DeviceCopyE2e, CancelStopsTheCopyAtTheNextFile) {
  StartSim("mainframe", false);
  // 40 files of 20,000 bytes make 800,000 bytes, which leaves the timer room to press Cancel while
  // files are still waiting.
  for (int i = 0; i < 40; ++i) Local("many/f" + std::to_string(i) + ".sor", std::string(20000, 'x'));
  Open();
  CDeviceFileCopyDlg d;
  Show(d);
  auto& local = d.LocalTree();
  auto& remote = d.RemoteTree();
  remote.m_hCurrent = internal;
  remote.m_selection = {internal};
  local.m_selection = {Child(local, localTop, "many")};
  // The copy runs inside the progress pump: the press comes from a timer there.
  bool pressed = false;
  QTimer presser;
  QObject::connect(&presser, &QTimer::timeout, [&] {
    // Progress() is tested first because the timer can fire before the window exists. Waiting for
    // a counter of 2 puts the press in the middle of the copy, and pressed keeps later ticks from
    // clicking again.
    if (!pressed && d.Progress() && g_nTransferCounter.load() >= 2) {
      pressed = true;
      d.Progress()->CancelButton()->click();
    }
  });
  presser.start(5);
  d.OnCopyToInstrument();
  ASSERT_TRUE(WaitDone(d));
  EXPECT_TRUE(pressed);
  int copied = 0;
  for (const auto& e : fs::directory_iterator(Flas() / "many")) copied += e.is_regular_file() ? 1 : 0;
  // How many files got through depends on timing, so the test asks only for fewer than all 40.
  EXPECT_LT(copied, 40);
  EXPECT_EQ(g_nTransferCounter.load(), -1);
}

TEST_F(DeviceCopyE2e, DeletesOnTheChosenTree) {
  StartSim("mainframe", false);
  Internal("OLD/IN/A.SOR");
  Internal("FILE.SOR");
  Internal("KEEP.SOR");
  Local("lf/x.sor");
  Local("lone.sor");
  Open();
  CDeviceFileCopyDlg d;
  Show(d);
  auto& local = d.LocalTree();
  auto& remote = d.RemoteTree();
  // The instrument tree had the focus last.
  local.m_focusStamp = 9.0;
  // The lower stamp wins: 8.0 against 9.0 picks the instrument tree here, and 7.0 against 8.0
  // picks the local tree further down.
  remote.m_focusStamp = 8.0;
  remote.m_hCurrent = Child(remote, internal, "OLD");
  remote.m_selection = {Child(remote, internal, "OLD"), Child(remote, internal, "FILE.SOR")};
  d.OnDelete();
  // The question is the last box, so the deletion after it raised no further message. It lists
  // full instrument paths, one per line.
  EXPECT_NE(prompts.boxes.back().text.find("Eles devem ser excluídos?:\n\nINTERNAL:\\OLD\nINTERNAL:\\FILE.SOR\n"),
            std::string::npos)
      << prompts.Texts();
  EXPECT_FALSE(fs::exists(Flas() / "OLD"));
  EXPECT_FALSE(fs::exists(Flas() / "FILE.SOR"));
  EXPECT_TRUE(fs::exists(Flas() / "KEEP.SOR"));
  EXPECT_EQ(Child(remote, internal, "OLD"), nullptr);
  // With its nodes deleted, the selection falls back to their parent, so it holds no pointer to a
  // removed node.
  EXPECT_EQ(remote.m_selection, std::vector<TreeNode*>{internal});

  // Now the local tree: a folder and a file; a drive is never deleted.
  local.m_focusStamp = 7.0;
  local.m_hCurrent = Child(local, localTop, "lf");
  local.m_selection = {Child(local, localTop, "lf"), Child(local, localTop, "lone.sor")};
  d.OnDelete();
  EXPECT_FALSE(fs::exists(localRoot / "lf"));
  EXPECT_FALSE(fs::exists(localRoot / "lone.sor"));
  EXPECT_EQ(local.m_hCurrent, localTop);
  // The root is refused silently: the number of boxes must not grow, not even by a question.
  const size_t asked = prompts.boxes.size();
  local.m_hCurrent = local.GetRootItem();
  local.m_selection = {local.GetRootItem()};
  d.OnDelete();
  EXPECT_EQ(prompts.boxes.size(), asked);
}

}  // namespace

namespace {

TEST_F(DeviceCopyE2e, AReceivedTraceWithAWrongChecksumIsReportedAndKept) {
  const fs::path sample = fs::path(OTDR_TESTDATA_DIR) / "sor" / "anritsu-mt9085.sor";
  if (!fs::exists(sample)) GTEST_SKIP() << "no trace file " << sample;
  // A handheld is needed here, because the checksum is not tested for files from a mainframe.
  StartSim("handheld", true);
  std::string bytes = Read(sample);
  // XOR with a nonzero value changes the byte whatever it was, and the length stays the same.
  bytes[bytes.size() - 1] = static_cast<char>(bytes[bytes.size() - 1] ^ 0x5A);  // the checksum no longer fits
  Internal("BAD.SOR", bytes);
  Local("dest/keep.txt");
  Open();
  CDeviceFileCopyDlg d;
  Show(d);
  auto& local = d.LocalTree();
  auto& remote = d.RemoteTree();
  TreeNode* dest = Child(local, localTop, "dest");
  local.m_hCurrent = dest;
  local.m_selection = {dest};
  remote.m_hCurrent = Child(remote, internal, "BAD.SOR");
  ASSERT_NE(remote.m_hCurrent, nullptr);
  remote.m_selection = {remote.m_hCurrent};
  // The worker tests the checksum with the library while this thread reads the trace on
  // screen, as painting does: the trace on screen stays what it was.
  std::vector<uint16_t> shownSamples(4000);
  // The values fall by one from 30000 to 26001, so a shifted, mixed or overwritten buffer differs
  // from the expected one.
  for (size_t i = 0; i < shownSamples.size(); ++i) shownSamples[i] = static_cast<uint16_t>(30000 - i);
  const OTDRHANDLE shown = OwnTrace(shownSamples);
  ASSERT_NE(shown, 0u);
  d.OnCopyToLocal();
  int reads = 0, changed = 0;
  std::vector<uint16_t> now(shownSamples.size());
  QElapsedTimer t;
  t.start();
  // Takes the place of WaitDone so that the trace can be read between short pumps of 5 ms, with a
  // limit of 60 seconds.
  while (d.CopyRunning() && t.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ++reads;
    if (OTDRGetTrace(shown, now.data()) != static_cast<int32_t>(now.size()) || now != shownSamples) ++changed;
  }
  // Freed before the next ASSERT, which may leave the test early.
  OTDRFreeLib(shown);
  ASSERT_FALSE(d.CopyRunning()) << prompts.Texts();
  // Without at least one read, the zero in changed would prove nothing.
  EXPECT_GT(reads, 0);
  EXPECT_EQ(changed, 0);
  EXPECT_EQ(Read(localRoot / "dest" / "BAD.SOR"), bytes) << prompts.Texts();
  int crc = 0;
  // rfind with position 0 matches only at the start of the text, so this counts the boxes that
  // begin with the phrase.
  for (const auto& b : prompts.boxes) crc += b.text.rfind("O CRC do arquivo está errado!", 0) == 0 ? 1 : 0;
  EXPECT_EQ(crc, 1) << prompts.Texts();
}

}  // namespace

namespace {

TEST_F(DeviceCopyE2e, InstrumentNamesThatLeaveTheLocalFolderAreRefused) {
  StartSim("mainframe", false);
  Internal("EVIL/OK.SOR", "ok");
  Internal("EVIL/A\\B.SOR", "bad");
  Internal("EVIL/C\x01.SOR", "bad");
  // Here the folder carries the bad name while the file inside has a good one, so folder names
  // have to be checked as well.
  Internal("EVIL/X\\Y/IN.SOR", "bad");
  Open();
  CDeviceFileCopyDlg d;
  Show(d);
  auto& local = d.LocalTree();
  auto& remote = d.RemoteTree();
  local.m_hCurrent = localTop;
  local.m_selection = {localTop};
  remote.m_hCurrent = Child(remote, internal, "EVIL");
  ASSERT_NE(remote.m_hCurrent, nullptr);
  remote.m_selection = {remote.m_hCurrent};
  d.OnCopyToLocal();
  ASSERT_TRUE(WaitDone(d)) << prompts.Texts();
  EXPECT_EQ(Read(localRoot / "EVIL" / "OK.SOR"), "ok") << prompts.Texts();
  int refused = 0;
  for (const auto& b : prompts.boxes) refused += b.text.rfind("O instrumento deu um nome", 0) == 0 ? 1 : 0;
  EXPECT_EQ(refused, 3) << prompts.Texts();
  std::vector<std::string> made;
  for (const auto& e : fs::recursive_directory_iterator(localRoot)) made.push_back(e.path().lexically_relative(localRoot).string());
  // Directory iteration has no fixed order, so the paths are sorted before they are compared.
  std::sort(made.begin(), made.end());
  // Exactly two entries may exist, which also rules out an empty folder left behind for the
  // refused X\Y.
  EXPECT_EQ(made, (std::vector<std::string>{"EVIL", "EVIL/OK.SOR"}));
}

}  // namespace
