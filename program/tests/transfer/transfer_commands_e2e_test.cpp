// The copy commands in the running program: the file transfer command's state and dialog with
// a LAN connection to the test instrument, the tool bar's device copy without one.
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "tests/instrumentui/InstrumentUiFixture.h"
#include "instrument/OtdrConnection.h"
#include "instrument/transfer/DeviceFileCopyDlg.h"
#include "instrument/transfer/FileTransferDlg.h"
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
  EXPECT_FALSE(Frame()->Router().Update(cmd::kCopyFiles).enabled());
  EXPECT_TRUE(Frame()->Router().Update(cmd::kDeviceFileCopy).enabled());

  WhenDialog<CConnectDlg>([this](CConnectDlg* d) {
    DlgItem<QRadioButton>(d, 4456)->click();
    WhenDialog<CTcpIpSettingsDlg>([this](CTcpIpSettingsDlg* t) {
      DlgItem<QLineEdit>(t, 4588)->setText("127.0.0.1");
      DlgItem<QLineEdit>(t, 4585)->setText(QString::fromStdString(sim.tcpPortText()));
      DlgItem<QPushButton>(t, otdr::ui::IDOK)->click();
    });
    DlgItem<QPushButton>(d, 4459)->click();
    DlgItem<QPushButton>(d, otdr::ui::IDOK)->click();
  });
  Command(cmd::kConnectDialog);
  ASSERT_TRUE(app->m_bConnected);
  EXPECT_TRUE(Frame()->Router().Update(cmd::kCopyFiles).enabled());

  bool ran = false;
  WhenDialog<CFileTransferDlg>([&](CFileTransferDlg* d) {
    ran = true;
    EXPECT_TRUE(app->m_bLinkCheckSuspended);
    EXPECT_FALSE(Frame()->Router().Update(cmd::kCopyFiles).enabled());
    DlgItem<QPushButton>(d, CFileTransferDlg::kClose)->click();
  });
  Command(cmd::kCopyFiles);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(app->m_bLinkCheckSuspended);
  EXPECT_TRUE(Frame()->Router().Update(cmd::kCopyFiles).enabled());
}

TEST_F(TransferCommandsE2e, DeviceCopyOpensWithoutAConnection) {
  StartProgram();
  bool ran = false;
  WhenDialog<CDeviceFileCopyDlg>([&](CDeviceFileCopyDlg* d) {
    ran = true;
    EXPECT_TRUE(app->m_bLinkCheckSuspended) << "its worker is the line's only user";
    EXPECT_EQ(d->RemoteTree().GetRootItem(), nullptr);  // no instrument: no storage devices
    EXPECT_NE(d->LocalTree().GetRootItem(), nullptr);
    DlgItem<QPushButton>(d, CDeviceFileCopyDlg::kClose)->click();
  });
  Command(cmd::kDeviceFileCopy);
  EXPECT_TRUE(ran);
  EXPECT_FALSE(app->m_bLinkCheckSuspended);
}

}  // namespace
