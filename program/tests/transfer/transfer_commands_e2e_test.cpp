// The copy commands in the running program: their states and the file transfer dialog with a
// LAN connection to the test instrument; the device copy dialog without one.
#include <QPushButton>

#include "tests/instrumentui/InstrumentUiFixture.h"
#include "instrument/OtdrConnection.h"
#include "instrument/transfer/DeviceFileCopyDlg.h"
#include "instrument/transfer/FileTransferDlg.h"
#include "instrument/transfer/TransferCommands.h"
#include "instrument/ui/ConnectionDialogs.h"
#include "base/CommandIds.h"
#include "sim_process.h"

using namespace kalviro;

namespace {

class TransferCommandsE2e : public InstrumentUiTest {
 protected:
  void TearDown() override {
    InstrumentUiTest::TearDown();
    sim.stop();
  }
  otdrsim::SimProcess sim;
};

TEST_F(TransferCommandsE2e, CopyFilesNeedsTheConnectionAndRunsTheDialog) {
  otdrsim::SimProcess::Options o;
  o.kind = "mainframe";
  std::string error;
  ASSERT_TRUE(sim.start(o, &error)) << error;
  StartProgram();
  // Both copy commands need an open link and no measurement.
  EXPECT_FALSE(Frame()->Router().Update(cmd::kCopyFiles).enabled());
  EXPECT_FALSE(Frame()->Router().Update(cmd::kDeviceFileCopy).enabled());

  ConnectTcpThroughTheDialogs(sim.tcpPortText());
  ASSERT_TRUE(app->m_bConnected);
  EXPECT_TRUE(Frame()->Router().Update(cmd::kCopyFiles).enabled());
  EXPECT_TRUE(Frame()->Router().Update(cmd::kDeviceFileCopy).enabled());
  app->m_bMeasuring = true;
  EXPECT_FALSE(Frame()->Router().Update(cmd::kCopyFiles).enabled());
  EXPECT_FALSE(Frame()->Router().Update(cmd::kDeviceFileCopy).enabled());
  app->m_bMeasuring = false;

  bool ran = false;
  WhenDialog<CFileTransferDlg>([&](CFileTransferDlg* d) {
    ran = true;
    EXPECT_TRUE(app->m_bLinkCheckSuspended);
    // The frame keeps the user out while the link is busy (the busy cursor disables it).
    EXPECT_TRUE(app->m_bCommBusy);
    DlgItem<QPushButton>(d, CFileTransferDlg::kClose)->click();
  });
  Command(cmd::kCopyFiles);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(app->m_bLinkCheckSuspended);
  EXPECT_TRUE(Frame()->Router().Update(cmd::kCopyFiles).enabled());
}

TEST_F(TransferCommandsE2e, DeviceCopyOpensWithoutAConnection) {
  StartProgram();
  EXPECT_FALSE(Frame()->Router().Update(cmd::kDeviceFileCopy).enabled());
  bool ran = false;
  WhenDialog<CDeviceFileCopyDlg>([&](CDeviceFileCopyDlg* d) {
    ran = true;
    EXPECT_TRUE(app->m_bLinkCheckSuspended) << "its worker is the line's only user";
    EXPECT_EQ(d->RemoteTree().GetRootItem(), nullptr);  // no instrument: no storage devices
    EXPECT_NE(d->LocalTree().GetRootItem(), nullptr);
    DlgItem<QPushButton>(d, CDeviceFileCopyDlg::kClose)->click();
  });
  OnDeviceFileCopy();
  EXPECT_TRUE(ran);
  EXPECT_FALSE(app->m_bLinkCheckSuspended);
}

}  // namespace
