// The file transfer dialog: the current local folder on the left, the instrument's current
// folder on the right, copies both ways (folder trees included) with their questions and
// cancel, deletions on either side, line-status lamps and a status line. Everything runs on
// the user-interface thread; the instrument is reached through g_otdrConnection.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "otdr/ui/dialogs.h"

class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace kalviro {

class CFileTransferDlg : public otdr::ui::Dialog {
  Q_OBJECT
 public:
  enum : int {
    kLocalList = 1101,
    kRemoteList = 1100,
    kReceive = 1103,
    kSend = 1104,
    kDelete = 3,
    kCancel = 2,
    kClose = 1164,
    kHelp = 57670,
    kLampCd = 1108,
    kLampTxd = 1109,
    kLampRxd = 1111,
    kLocalLabel = 1042,
    kRemoteLabel = 1043,
    kLocalFolder = 1160,
    kRemoteFolder = 1161,
    kConnection = 1156,
    kStatus = 1162,
  };

  explicit CFileTransferDlg(QWidget* parent = nullptr);

  // Handlers of the buttons and lists.
  void OnReceiveFiles();
  void OnSendFiles();
  void OnLocalDblClk();
  void OnRemoteDblClk();
  void OnDelete();
  void OnCloseButton();

  // The copy of the selected entries of one list to the other side.
  void CopyBetween(int from, int to);
  // Copies a folder entry with its whole tree; false when src is not a folder entry.
  bool TransferFolder(const std::string& src, const std::string& dst, int from, bool exists,
                      int32_t& count);
  // The message of a failed transfer; 0 go on, -1 stop.
  // name: the instrument name the transfer used, for a name the instrument cannot be sent.
  int ReportTransferStatus(int listId, int32_t status, const std::string& name = {});

  bool GetCaretEntry(int listId, std::string& text) const;
  bool RefreshRemoteList();
  bool GetCurrentFolderText(int listId, std::string& folder, std::string& drive);
  bool OpenEntry(const std::string& entry, int listId);
  // Makes the instrument enter a sub-folder of its current folder, or ".." its parent.
  void EnterRemoteFolder(const std::string& name);
  bool DeleteSelected(int listId);
  // Fills the local list from a folder (empty: the current one); false leaves all as it was.
  bool FillLocalList(const std::string& folder);

  // Entries of a list as the dialog keeps them (instrument texts in Windows-1252).
  std::vector<std::string> Entries(int listId) const;

  int32_t m_bCancelRequested = 0;
  int32_t m_bAborted = 0;
  int32_t m_bFolderError = 0;

 protected:
  bool OnInitDialog() override;
  void OnCancel() override;

 private:
  QListWidget* List(int id) const;
  void SetLamp(int id, bool on);
  void SetStatus(const std::string& text);
  void RestoreControls();
  void EnableCopyControls(bool enable);
  void BeginWait();
  void EndWait();
  // The source entry's text as the engine names it; a file without extension loses its ".".
  static std::string EntryName(const std::string& text);
  void AddTargetEntry(int to, const std::string& text, int existingRow);
  int FindEntry(int listId, const std::string& name, bool ignoreCase) const;
  void UpdateFolderLabels(int listId);
  // Moves the instrument and the local side back to their parents.
  void LeaveFolderBothSides();
  void CountMessage(int32_t done, int32_t total, bool shortForm);
  bool RefuseUnsafeName(const std::string& name);

  QListWidget* local_;
  QListWidget* remote_;
  std::vector<std::string> work_;  // the hidden sorted work list
  bool waitShown_ = false;
};


}  // namespace kalviro
