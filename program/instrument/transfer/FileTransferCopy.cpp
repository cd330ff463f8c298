// The copy of the file transfer dialog: selected entries of one list to the other side, files
// one by one and folders as whole trees, with the questions, the cancel between entries and
// the final count.
#include <QListWidget>
#include <QPushButton>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "instrument/transfer/FileTransferDlg.h"
#include "instrument/OtdrConnection.h"
#include "instrument/transfer/TransferNames.h"
#include "instrument/ui/DialogItems.h"
#include "base/Cp1252.h"
#include "base/Prompts.h"
#include "base/StringTable.h"

namespace kalviro {
namespace fs = std::filesystem;

namespace {



// The bytes kept in Qt::UserRole are the entry's real name. For the instrument's list they are
// Windows-1252 and differ from the shown text as soon as a name has an accent, so names for
// commands and comparisons must come from here, not from item->text().
std::string ItemBytes(QListWidgetItem* item) { return item->data(Qt::UserRole).toByteArray().toStdString(); }

std::string ToRemote(const std::string& localName) { return Utf8ToCp1252(localName); }
std::string ToLocal(const std::string& remoteName) { return Cp1252ToUtf8(remoteName); }

std::string Unbracket(const std::string& s) { return s.size() >= 2 ? s.substr(1, s.size() - 2) : std::string(); }

// Row numbers come back in ascending order and hold only as long as no row of the list is added or
// removed.
std::vector<int> SelectedRows(QListWidget* list) {
  std::vector<int> rows;
  for (int i = 0; i < list->count(); ++i)
    if (list->item(i)->isSelected()) rows.push_back(i);
  return rows;
}

// The catalogue of the instrument's current folder; false when it cannot be read.
bool ReadCatalogue(std::string& text) {
  // The buffer is one zeroed byte longer than the length offered, so there is room for an end mark
  // after a full catalogue.
  std::vector<char> buffer(kCatalogueBytes + 1, 0);
  uint32_t length = kCatalogueBytes;
  if (g_otdrConnection.GetDirectoryList(buffer.data(), &length) != 0 || length < 1) return false;
  // The text ends at the first zero byte or at the reported length, whichever comes first. The min
  // keeps a reported length above kCatalogueBytes from reading past the buffer.
  text.assign(buffer.data(), strnlen(buffer.data(), std::min<uint32_t>(length, kCatalogueBytes)));
  return true;
}

// Reads away errors the instrument still holds, so that the error check after each upload
// sees only its own: until "+0..." or "0,..." comes back. Bounded: the query exists on serial
// links only, and a failed query or enough rounds end it too.
void DrainInstrumentErrors() {
  if (g_otdrConnection.m_bViaLink) return;
  for (int round = 0; round < kErrorDrainRounds; ++round) {
    char text[COtdrConnection::kTextCapacity] = {};
    // Starts at -1 so that an untouched number is not taken for 0, the sign of an empty queue.
    int32_t number = -1;
    if (g_otdrConnection.GetLatestSystemError(text, &number, sizeof text) != 0 || !text[0]) return;
    if (number == 0) return;  // 0,"No error" (or +0,...): the queue is empty
  }
}

}  // namespace

// Drops one closing dot: "README." gives "README", while "a.." and "." stay as they are. Folder
// entries end in a bracket and pass unchanged.
std::string CFileTransferDlg::EntryName(const std::string& text) {
  if (text.size() >= 2 && text.back() == '.' && text[text.size() - 2] != '.') return text.substr(0, text.size() - 1);
  return text;
}

// Gives the first matching row or -1. The comparison is made on the stored bytes, so a name looked
// up in the remote list must already be in the instrument's encoding.
int CFileTransferDlg::FindEntry(int listId, const std::string& name, bool ignoreCase) const {
  QListWidget* list = List(listId);
  for (int i = 0; i < list->count(); ++i) {
    const std::string e = ItemBytes(list->item(i));
    if (ignoreCase ? EqualNoCase(e, name) : e == name) return i;
  }
  return -1;
}

// The text must be in the target side's own encoding: Windows-1252 for the remote list, UTF-8 for
// the local one. An existing row is removed first so the name does not appear twice; -1 only
// appends. The new row goes to the end, unsorted, and stays selected until CopyBetween clears the
// selection after its loop.
void CFileTransferDlg::AddTargetEntry(int to, const std::string& text, int existingRow) {
  QListWidget* list = List(to);
  if (existingRow >= 0 && existingRow < list->count()) delete list->takeItem(existingRow);
  auto* item = new QListWidgetItem(QString::fromStdString(to == kRemoteList ? ToLocal(text) : text));
  item->setData(Qt::UserRole, QByteArray::fromStdString(text));
  list->addItem(item);
  item->setSelected(true);
}

// The long form reads " 3 / 5 ", the short one only " 3 ". The short form is for counts that
// cannot be set against the number of selected entries.
void CFileTransferDlg::CountMessage(int32_t done, int32_t total, bool shortForm) {
  char head[64];
  if (shortForm) std::snprintf(head, sizeof head, " %d ", done);
  else std::snprintf(head, sizeof head, " %d / %d ", done, total);
  AskUser(head + LoadStr(IDS_FILES_TRANSFERRED), MB_OK | MB_ICONEXCLAMATION);
}

bool CFileTransferDlg::RefuseUnsafeName(const std::string& name) {
  AskUser(LoadStr(IDS_UNSAFE_NAME) + ToLocal(name), MB_OK | MB_ICONEXCLAMATION, 0, IDS_UNSAFE_NAME);
  return false;
}

// Undoes one entering of a folder on both sides. Call it only when both sides did enter, otherwise
// one of them ends up a level too high.
void CFileTransferDlg::LeaveFolderBothSides() {
  g_otdrConnection.SetCurrentDirectory("..");
  SetLocalCurrentFolder("..");
}

// Turns a negative transfer status into a message and a decision: 0 means this file is skipped and
// the copy goes on, -1 means the whole copy stops. Before each -1 the controls and the wait cursor
// have already been restored, so callers need not end the wait again.
int CFileTransferDlg::ReportTransferStatus(int /*listId*/, int32_t status, const std::string& name) {
  switch (status) {
    case OTDRCOM_ERR_INVALID_COMMAND:
      // A quote, CR or LF in the name would end the command: the file is not sent, and said so.
      AskUser("O nome não pode ser enviado ao instrumento (aspas ou quebra de linha):\n" + ToLocal(name),
              MB_OK | MB_ICONEXCLAMATION);
      return 0;
    case -1:
    case -2:
      RestoreControls();
      AskUser(LoadStr(status == -1 ? IDS_NOT_RECEIVING : IDS_NOT_SENDING), MB_OK | MB_ICONHAND,
          status == -1 ? 200085 : 200091, status == -1 ? IDS_NOT_RECEIVING : IDS_NOT_SENDING);
      SetStatus(LoadStr(IDS_TRANSFER_FAILED));
      return -1;
    case -3:
      AskUser(LoadStr(IDS_LOCAL_NOT_OPENED), MB_OK | MB_ICONEXCLAMATION, 200087, IDS_LOCAL_NOT_OPENED);
      return 0;
    case -4:
    case -196:
      // OK skips only the file that is too large; any other answer ends the copy.
      if (AskUser(LoadStr(IDS_TOO_LARGE), MB_OKCANCEL | MB_ICONEXCLAMATION, 200088, IDS_TOO_LARGE) == IDOK) return 0;
      RestoreControls();
      SetStatus(LoadStr(IDS_TRANSFER_CANCELLED));
      return -1;
    default:
      return 0;
  }
}

// Checks the selection, asks for confirmation and then handles the entries one at a time. Each is
// first offered to TransferFolder, and only what that declines is sent or fetched as a single
// file. After BeginWait, each way out must give the controls back and end the wait, here or
// through ReportTransferStatus, or the dialog stays locked.
void CFileTransferDlg::CopyBetween(int from, int to) {
  if (g_otdrConnection.IsBusy()) return;
  BeginWait();
  EnableCopyControls(false);
  QListWidget* source = List(from);
  QListWidget* target = List(to);
  if (!source || !target) {
    RestoreControls();
    return;
  }
  std::vector<int> rows = SelectedRows(source);
  int32_t n = static_cast<int32_t>(rows.size());
  if (n < 1 || n > kMaxSelection) {
    RestoreControls();
    return;
  }
  const bool upload = from == kLocalList;
  const bool handheld = g_otdrConnection.IsTivaOtdr() != 0;
  // Folders can be sent only from firmware 3.5 on for handheld units and 4.0 on for the others.
  // With older firmware the folder entries are deselected and the files still go.
  if (upload && !g_otdrConnection.IsFirmwareAtLeast(handheld ? 3.5 : 4.0)) {
    bool dropped = false;
    for (int row : rows)
      if (ItemBytes(source->item(row)).rfind('[', 0) == 0) {
        source->item(row)->setSelected(false);
        dropped = true;
      }
    if (dropped) {
      AskUser(LoadStr(IDS_NEWER_FIRMWARE) + "\n" + LoadStr(IDS_FOLDER_NOT_CREATED), MB_OK | MB_ICONEXCLAMATION, 200062);
      // The selection has changed, so rows and n are taken again; with only folders selected
      // nothing is left and the copy ends here.
      rows = SelectedRows(source);
      n = static_cast<int32_t>(rows.size());
      if (n < 1) {
        RestoreControls();
        return;
      }
    }
  }
  if (AskUser(std::to_string(n) + " " + LoadStr(IDS_FILES_TO_TRANSFER), MB_YESNO | MB_ICONEXCLAMATION, 0,
          IDS_FILES_TO_TRANSFER) != IDYES) {
    RestoreControls();
    return;
  }
  std::vector<std::string> usedNames = Entries(kRemoteList);
  DrainInstrumentErrors();

  int32_t count = 0;
  for (int32_t i = 0; i < n; ++i) {
    // Rows are added and removed only in the target list during the loop, so the row numbers
    // collected before it still fit the source.
    QListWidgetItem* entry = source->item(rows[static_cast<size_t>(i)]);
    const std::string name = EntryName(ItemBytes(entry));
    const bool isFolder = name.rfind('[', 0) == 0;
    // A cancel takes effect between entries; a file already on its way is finished first.
    if (m_bCancelRequested == 1 && !g_otdrConnection.IsBusy()) {
      // Cleared before the question, so that answering No lets the copy run on and a later press
      // of the button asks again.
      m_bCancelRequested = 0;
      char progress[64];
      std::snprintf(progress, sizeof progress, "\n %d / %d ", count, n);
      if (AskUser(LoadStr(IDS_CANCELLED_BY_USER) + progress + LoadStr(IDS_FILES_TRANSFERRED) + "\n" +
                  LoadStr(IDS_CONFIRM_CANCEL),
              MB_YESNO | MB_ICONEXCLAMATION) == IDYES) {
        RestoreControls();
        CountMessage(count, n, false);
        return;
      }
    }

    if (upload) {
      if (!isFolder) SetLamp(kLampTxd, true);
      // The instrument's name; the local file keeps its own name (the disk tells case apart).
      std::string remoteName = ToRemote(name);
      if (handheld) remoteName = Upper(remoteName);
      std::string dest = remoteName;
      if (handheld) {
        MakeShortFileName(remoteName, dest, &usedNames);
        // TransferFolder gets the bare folder name by cutting one character off each end, so a
        // shortened folder name must carry its brackets again.
        if (isFolder && dest.size() >= 2) {
          dest.front() = '[';
          dest.back() = ']';
        }
      }
      const int row = FindEntry(kRemoteList, remoteName, true);
      const bool exists = row >= 0 && ItemBytes(target->item(row)) == dest;
      m_bAborted = 0;
      // True means the entry was a folder and has been dealt with, even if it was refused or could
      // not be created. Files inside it are added to count through the reference.
      if (TransferFolder(name, dest, from, exists, count)) {
        if (m_bAborted) {
          // Only the controls are set here: m_bAborted is raised after ReportTransferStatus gave
          // -1, and by then the wait cursor has ended.
          EnableCopyControls(true);
          // An aborted walk returns without climbing out of its folders, so the instrument may
          // stand in a subfolder. List and label are read again to show the folder it is really
          // in.
          RefreshRemoteList();
          UpdateFolderLabels(kRemoteList);
          return;
        }
        AddTargetEntry(to, remoteName, exists ? row : -1);
        entry->setSelected(false);
        continue;
      }
      bool failed = false, counted = false;
      if (exists && AskUser(dest + "\n" + LoadStr(IDS_OVERWRITE), MB_YESNO | MB_ICONEXCLAMATION) == IDNO) {
        // Declining the overwrite counts as failed: the file keeps its selection and no row is
        // added.
        failed = true;
      } else {
        SetStatus(LoadStr(IDS_SENDING) + " " + ToLocal(dest) + " " + LoadStr(IDS_TO_REMOTE));
        if (exists) g_otdrConnection.DeleteFile(dest.c_str());
        const int32_t status = g_otdrConnection.SendFile(LocalPathOf(name).c_str(), dest.c_str());
        if (status >= 0) {
          ++count;
          counted = true;
        } else if (ReportTransferStatus(from, status, dest) == -1) {
          SetLamp(kLampTxd, false);
          EnableCopyControls(true);
          return;
        } else {
          failed = true;
        }
      }
      char error[COtdrConnection::kTextCapacity] = {};
      int32_t number = 256;
      g_otdrConnection.GetLatestSystemError(error, &number, sizeof error);
      error[sizeof error - 1] = 0;
      if (number > 0) {
        if (AskUser(ToLocal(error), MB_OKCANCEL | MB_ICONEXCLAMATION) == IDCANCEL) {
          SetLamp(kLampTxd, false);
          RestoreControls();
          CountMessage(i, n, false);
          return;
        }
        if (counted) --count;  // only a file that was counted is taken off again
        failed = true;
      }
      SetLamp(kLampTxd, false);
      if (!failed) {
        // Looked up again with exact case, because the row found above may belong to a name that
        // differs only in case and must then stay in the list.
        AddTargetEntry(to, dest, FindEntry(kRemoteList, dest, false));
        // Only a file that went through loses its selection, so the files still marked in the
        // source after the run are those not copied.
        entry->setSelected(false);
      }
      continue;
    }

    // A download: the entry is an instrument name, the local copy keeps it.
    SetLamp(kLampRxd, true);
    const std::string dest = name;
    const int row = FindEntry(kLocalList, ToLocal(name), true);
    m_bAborted = 0;
    // Any local row that matches without regard to case counts as existing here, so the folder is
    // entered rather than created.
    if (TransferFolder(name, dest, from, row >= 0, count)) {
      SetLamp(kLampRxd, false);
      if (m_bAborted) {
        EnableCopyControls(true);
        return;
      }
      AddTargetEntry(to, ToLocal(name), row);
      entry->setSelected(false);
      continue;
    }
    const std::string localName = ToLocal(dest);
    bool failed = false;
    // The name comes from the instrument and becomes part of a local path, so it has to pass this
    // check before LocalPathOf and GetFile use it.
    if (!IsSafeLocalName(localName)) {
      RefuseUnsafeName(dest);
      failed = true;
    } else {
      const bool exists = row >= 0 && ItemBytes(target->item(row)) == localName;
      if (exists && AskUser(localName + "\n" + LoadStr(IDS_OVERWRITE), MB_YESNO | MB_ICONEXCLAMATION) == IDNO) {
        failed = true;
      } else {
        SetStatus(LoadStr(IDS_SENDING) + " " + localName + " " + LoadStr(IDS_TO_LOCAL));
        const int32_t status = g_otdrConnection.GetFile(name.c_str(), LocalPathOf(localName).c_str());
        if (status >= 0) {
          ++count;
        } else if (ReportTransferStatus(from, status) == -1) {
          SetLamp(kLampRxd, false);
          EnableCopyControls(true);
          return;
        } else {
          failed = true;
        }
      }
    }
    SetLamp(kLampRxd, false);
    if (!failed) {
      AddTargetEntry(to, localName, FindEntry(kLocalList, localName, false));
      entry->setSelected(false);
    }
  }

  SetStatus("  ");
  // Takes away the selection that AddTargetEntry gave to the new rows.
  for (int r = 0; r < target->count(); ++r) target->item(r)->setSelected(false);
  if (count > 0) {
    // A fresh listing replaces the rows appended one by one at the end of the list; the empty
    // string below stands for the current local folder.
    if (upload) RefreshRemoteList();
    else FillLocalList(std::string());
  }
  RestoreControls();
  // n counts selected entries, count counts files. One selected folder holding 12 files gives 12
  // against 1, and " 12 / 1 " would make no sense, so the short form shows just 12.
  CountMessage(count, n, count > n);
}

// Copies one folder tree by moving the current folder of both sides in step and calling itself for
// each entry. False means only that src is not a folder entry and the caller must copy it as a
// file; every other outcome, failures included, gives true. Both sides are back where they started
// on return, except when m_bAborted is set.
bool CFileTransferDlg::TransferFolder(const std::string& src, const std::string& dst, int from, bool exists,
                                      int32_t& count) {
  m_bFolderError = 0;
  if (src.empty() || src[0] != '[') return false;
  // These entries stand for the parent and the folder itself. Walking them would climb out of the
  // tree or repeat the same folder without end, so they count as done.
  if (src.find("[..]") != std::string::npos || src.find("[.]") != std::string::npos) return true;
  const bool upload = from == kLocalList;
  const bool handheld = g_otdrConnection.IsTivaOtdr() != 0;
  const std::string a = Unbracket(src);  // the source side's folder
  const std::string b = Unbracket(dst);  // the destination side's folder
  // The local folder of the walk: an instrument name must stay a single name inside the
  // current local folder.
  const std::string localFolder = upload ? a : ToLocal(b);
  if (!IsSafeLocalName(localFolder)) {
    if (!upload) RefuseUnsafeName(b);
    return true;
  }

  if (!exists) {
    SetStatus(LoadStr(IDS_CREATING_FOLDER) + ToLocal(b) + " ...");
    bool made;
    if (upload) {
      made = g_otdrConnection.MakeDirectory(b.c_str()) == 0;
    } else {
      std::error_code ec;
      // create_directory returns false without an error when the folder is already there, so
      // success is judged by ec and not by the return value.
      fs::create_directory(LocalPathOf(localFolder), ec);
      made = !ec;
    }
    if (!made) {
      AskUser(LoadStr(IDS_FOLDER_NOT_CREATED), MB_OK | MB_ICONHAND, 200093, IDS_FOLDER_NOT_CREATED);
      return true;
    }
  }

  // Both sides enter the folder; a side that entered goes back when the other could not.
  const bool remoteIn = g_otdrConnection.SetCurrentDirectory(upload ? b.c_str() : a.c_str()) == 0;
  if (!remoteIn) {
    AskUser(LoadStr(IDS_FOLDER_NOT_ENTERED), MB_OK | MB_ICONHAND, 200094, IDS_FOLDER_NOT_ENTERED);
    m_bFolderError = 1;
  }
  const bool localIn = SetLocalCurrentFolder(LocalPathOf(localFolder));
  if (!localIn) {
    AskUser(LoadStr(IDS_FOLDER_NOT_ENTERED), MB_OK | MB_ICONHAND, 200094, IDS_FOLDER_NOT_ENTERED);
    m_bFolderError = 1;
  }
  if (m_bFolderError) {
    if (remoteIn) g_otdrConnection.SetCurrentDirectory("..");
    if (localIn) SetLocalCurrentFolder("..");
    m_bFolderError = 0;
    return true;
  }

  // Both sides are read once, before the first entry is copied. One listing supplies the entries
  // to copy and the other tells whether a name is already there; the roles swap with the
  // direction.
  std::string catalogue;
  std::vector<std::string> listing;
  bool listed = ReadCatalogue(catalogue);
  if (!listed) {
    AskUser(LoadStr(IDS_NO_CATALOGUE), MB_OK | MB_ICONHAND, 200080, IDS_NO_CATALOGUE);
  } else if (!ListLocalFolder(LocalCurrentFolder(), kListFolders | kListFiles, listing)) {
    AskUser(LoadStr(IDS_LOCAL_FOLDER_UNREADABLE), MB_OK | MB_ICONHAND, 539, IDS_LOCAL_FOLDER_UNREADABLE);
    listed = false;
  }
  if (!listed) {
    // Both sides are inside the folder by now, so giving up has to lead them out again.
    LeaveFolderBothSides();
    m_bFolderError = 0;
    return true;
  }

  if (upload) {
    for (const std::string& entry : listing) {
      // Breaks instead of returning, so that both sides still leave the folder below. The flag
      // stays set, which ends the loops of the outer folders in the same way, and CopyBetween puts
      // the question to the user at its next entry.
      if (m_bCancelRequested == 1 && !g_otdrConnection.IsBusy()) break;
      const std::string s = EntryName(entry);
      const bool isFolder = s.rfind('[', 0) == 0;
      std::string remoteName = ToRemote(s);
      if (handheld) remoteName = Upper(remoteName);
      std::string d = remoteName;
      if (handheld) {
        MakeShortFileName(remoteName, d, nullptr);
        if (isFolder && d.size() >= 2) {
          d.front() = '[';
          d.back() = ']';
        }
      }
      const bool there = catalogue.find(d) != std::string::npos;
      // Folders are recognised by the call itself: false sends the entry on to the file copy
      // below.
      if (TransferFolder(s, d, kLocalList, there, count)) {
        if (m_bAborted) return true;
        continue;
      }
      if (there && AskUser(ToLocal(d) + "\n" + LoadStr(IDS_OVERWRITE), MB_YESNO | MB_ICONEXCLAMATION) == IDNO) continue;
      SetLamp(kLampTxd, true);
      SetStatus(LoadStr(IDS_SENDING) + " " + s + " " + LoadStr(IDS_TO_REMOTE));
      if (there) g_otdrConnection.DeleteFile(d.c_str());
      const int32_t status = g_otdrConnection.SendFile(LocalPathOf(s).c_str(), d.c_str());
      if (status >= 0) {
        ++count;
      } else if (ReportTransferStatus(from, status, d) == -1) {
        // Tells each enclosing level to return at once and CopyBetween to stop, since true alone
        // would read as a folder that is done.
        m_bAborted = 1;
        SetLamp(kLampTxd, false);
        return true;
      }
      SetLamp(kLampTxd, false);
    }
  } else {
    for (const std::string& line : SplitCatalogueLines(catalogue)) {
      if (m_bCancelRequested == 1 && !g_otdrConnection.IsBusy()) break;
      const std::string localName = ToLocal(line);
      bool there = false;
      // The local entry is compared with and without its closing dot, so "NOTES." on the disk
      // matches "notes" from the instrument.
      for (const std::string& e : listing)
        if (EqualNoCase(e, localName) || EqualNoCase(EntryName(e), localName)) there = true;
      if (TransferFolder(line, line, kRemoteList, there, count)) {
        if (m_bAborted) return true;
        continue;
      }
      if (line.empty()) continue;
      if (!IsSafeLocalName(localName)) {
        RefuseUnsafeName(line);
        continue;
      }
      if (there && AskUser(localName + "\n" + LoadStr(IDS_OVERWRITE), MB_YESNO | MB_ICONEXCLAMATION) == IDNO) continue;
      SetLamp(kLampRxd, true);
      SetStatus(LoadStr(IDS_SENDING) + " " + localName + " " + LoadStr(IDS_TO_LOCAL));
      const int32_t status = g_otdrConnection.GetFile(line.c_str(), LocalPathOf(localName).c_str());
      if (status >= 0) {
        ++count;
      } else if (ReportTransferStatus(from, status) == -1) {
        m_bAborted = 1;
        SetLamp(kLampRxd, false);
        return true;
      }
      SetLamp(kLampRxd, false);
    }
  }
  LeaveFolderBothSides();
  return true;
}

}  // namespace kalviro
