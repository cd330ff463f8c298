/*
 * Gives the instrument commands and dialogs their common ground: combo box lookups, status bar
 * text, busy flags and temporary files. The helpers reach the application and its main window
 * through App and Frame, and tolerate either being null. SetBusyFlags and ClearBusyFlags work as a
 * pair around an exchange. The flag they share, m_bLinkCheckRunning, also keeps the link checks
 * off the line.
 */
#include "instrument/ui/InstrumentUi.h"

#include <fcntl.h>
#include <unistd.h>

#include <QComboBox>
#include <QDir>
#include <QStatusBar>

#include <cerrno>
#include <cstdio>

#include "instrument/ui/DialogItems.h"
#include "instrument/OtdrConnection.h"
#include "base/Prompts.h"
#include "base/StringTable.h"
#include "services/MainWindow.h"
#include "services/AppServices.h"

namespace kalviro {

// The first match in list order wins, ignoring case: "COM1" picks "COM10" if that stands earlier.
// Without a match the selection stays as it was and the answer is -1.
int SelectItemStartingWith(QComboBox* list, const QString& text) {
  for (int i = 0; i < list->count(); ++i)
    if (list->itemText(i).startsWith(text, Qt::CaseInsensitive)) {
      list->setCurrentIndex(i);
      return i;
    }
  return -1;
}

QString SelectedText(const QComboBox* list) {
  return list->currentIndex() < 0 ? QString() : list->itemText(list->currentIndex());
}

namespace iui {

AppServices* App() { return AppServices::Get(); }

MainWindow* Frame() {
  AppServices* app = App();
  return app ? app->m_pMainWnd : nullptr;
}

void SetStatus(const std::string& text) {
  MainWindow* frame = Frame();
  if (!frame) return;
  // Only a direct child of the frame counts, so a status bar inside a nested widget is not taken.
  QStatusBar* bar = frame->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
  if (!bar) return;
  if (text.empty()) bar->clearMessage();
  else bar->showMessage(QString::fromStdString(text));
}

void SetStatusId(int id) { SetStatus(LoadStr(id)); }

int Message(int id, unsigned type, int helpId) { return MessageBoxId(id, type, helpId); }

void SetBusyFlags() {
  if (AppServices* app = App()) {
    app->m_bLinkCheckRunning = true;
    app->SetCommBusy(true);
  }
}

void ClearBusyFlags() {
  if (AppServices* app = App()) {
    app->m_bLinkCheckRunning = false;
    app->SetCommBusy(false);
  }
}

void ClearCommBusy() {
  if (AppServices* app = App()) app->SetCommBusy(false);
}

bool SettingsBlockRule() {
  COtdrConnection& c = g_otdrConnection;
  // With firmware 2.5 a handheld gets false and any other instrument true.
  const bool handheld = c.IsTivaOtdr() != 0;
  return (handheld && c.IsFirmwareAtLeast(3.01)) || (!handheld && c.IsFirmwareAtLeast(2.01)) ||
         c.IsPelorinMF();
}

std::string MakeUniqueFile(const std::string& folder, const char* prefix, const char* suffix,
                           const char* avoid) {
  // Starting at the process id spreads the names of different processes. Process 70000 starts at
  // 0x1170, so prefix "cfg" gives "cfg1170.tmp".
  static unsigned next = static_cast<unsigned>(::getpid());
  for (int tries = 0; tries < 0x10000; ++tries) {
    char name[64];
    const unsigned unique = (next++) & 0xFFFFu;
    std::snprintf(name, sizeof name, "%s%04X", prefix, unique);
    const std::string base = folder + name;
    if (avoid && ::access((base + avoid).c_str(), F_OK) == 0) continue;
    const std::string path = base + suffix;
    // O_EXCL makes the test and the creation one step, so two processes cannot both take the same
    // name.
    const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    // Only a taken name is worth another try; a missing or read-only folder would fail each time.
    if (errno != EEXIST) return std::string();
  }
  return std::string();
}

std::string MakeTempFile(const char* prefix) {
  return MakeUniqueFile(QDir::tempPath().toStdString() + "/", prefix, ".tmp");
}

void RemoveTempFile(const std::string& path) {
  if (path.empty() || ::access(path.c_str(), F_OK) != 0 || std::remove(path.c_str()) == 0) return;
  MessageBoxText(LoadStr(464) + path + ".", "", MB_OK | MB_ICONEXCLAMATION, 200074);
}

}  // namespace iui
}  // namespace kalviro
