// The device file-copy dialog: the computer's folders on the left, the instrument's storage
// devices on the right, copies of files and folder trees both ways on a worker thread with a
// progress window, new folders and deletions on either side. The worker is the only user of
// the connection while a copy runs; it reaches the trees and message boxes through the
// user-interface thread.
#pragma once
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "instrument/transfer/FolderTreeCtrl.h"
#include "instrument/transfer/OtdrFileTreeCtrl.h"
#include "otdr/ui/dialogs.h"

class QLineEdit;
class QTimer;

namespace kalviro {

class CProgressDlg;

// Files handled by the running copy; -1 when none runs. Above the copy's total: cancelled.
extern std::atomic<int32_t> g_nTransferCounter;

class CDeviceFileCopyDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  enum : int {
    kLocalTree = 4467,
    kRemoteTree = 2024,
    kToInstrument = 4470,
    kToLocal = 4248,
    kNewFolder = 4468,
    kDelete = 3,
    kClose = 2,
    kHelp = 1055,
    kLocalPath = 4471,
    kRemotePath = 4472,
    kCopyTimer = 11,
  };

  explicit CDeviceFileCopyDlg(QWidget* parent = nullptr);
  ~CDeviceFileCopyDlg() override;

  void OnCopyToInstrument();
  void OnCopyToLocal();
  void OnNewFolder();
  void OnDelete();
  // True while a copy runs (from the button until its completion).
  bool CopyRunning() const { return m_bBusy; }
  CProgressDlg* Progress() const { return m_pProgress.load(); }

  CFolderTreeCtrl& LocalTree() { return *m_localTree; }
  COtdrFileTreeCtrl& RemoteTree() { return *m_remoteTree; }

  std::string m_strLocalPath;
  std::string m_strRemotePath;
  std::atomic<uint8_t> m_bRunning{0};
  std::atomic<CProgressDlg*> m_pProgress{nullptr};
  TreeNode* m_hTarget = nullptr;
  int32_t m_nTotal = 0;
  std::deque<int32_t> m_counterSamples;
  std::atomic<uint8_t> m_bWalkFolders{0};

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;

 private:
  // Runs f on the user-interface thread and waits for it.
  void OnUi(const std::function<void()>& f);
  int Ask(const std::string& text, unsigned type, int helpId = 0);
  void UpdatePaths();
  void StartWorker(bool upload);
  void OnTransferStart(int32_t count);
  void OnEnableButtons(bool enable);
  void OnUploadDone(TreeNode* item);
  void OnDownloadDone(TreeNode* item);
  void OnCopyTimer();
  void Finish();
  bool WaitForProgress();
  void SetProgressText(const std::string& text);

  // Worker side.
  void UploadSelection();
  bool UploadFolder(TreeNode* local, TreeNode* remote, std::vector<std::string>& usedNames);
  void UploadFile(const std::string& path);
  void DownloadSelection();
  void DownloadFolder(const std::string& name, const std::string& localParent);
  bool DownloadFile(const std::string& name);

  CFolderTreeCtrl* m_localTree;
  COtdrFileTreeCtrl* m_remoteTree;
  QLineEdit* localPathEdit_;
  QLineEdit* remotePathEdit_;
  QTimer* copyTimer_;
  std::thread worker_;
  bool m_bBusy = false;
  std::atomic<bool> workerDone_{true};
};

}  // namespace kalviro
