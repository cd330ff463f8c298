// Command 32783: the instrument's "BOOT.CFG" fetched from its flash storage, edited on the
// configuration sheet and stored again, with the offer to restart the instrument.
#include <cstdio>
#include <vector>

#include "instrument/ui/BootConfig.h"
#include "instrument/ui/InstrConfigSheet.h"
#include "instrument/ui/InstrumentCommands.h"
#include "instrument/ui/InstrumentUi.h"
#include "instrument/OtdrConnection.h"
#include "base/Prompts.h"
#include "services/MainWindow.h"
#include "services/AppServices.h"

namespace kalviro {
namespace {

// The name serves both ends: it is the file GetFile fetches in OnInstrumentConfig and the one
// EditAndStore deletes and sends, so all three must keep using it.
constexpr const char* kBootFile = "BOOT.CFG";

// The steps after the fetch; the caller removes the temporary file on every way out.
void EditAndStore(const std::string& path) {
  COtdrConnection& c = g_otdrConnection;
  CBootConfig record;
  {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
      iui::Message(324, MB_OK | MB_ICONEXCLAMATION, 200039);
      return;
    }
    // At most kMaxSize bytes are read, so a longer file reaches Parse cut off at that size; count
    // tells Parse how many bytes of the zero-filled buffer came from the file.
    std::vector<uint8_t> bytes(CBootConfig::kMaxSize, 0);
    const size_t count = std::fread(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    if (!record.Parse(bytes.data(), count)) {
      iui::Message(325, MB_OK | MB_ICONEXCLAMATION, 200040);
      return;
    }
  }
  const bool fbl = c.IsTivaFbl() != 0;
  InstrConfigValues values = ValuesFromRecord(record, fbl);
  MainWindow* frame = iui::Frame();
  int result = otdr::ui::IDCANCEL;
  {
    // The inner scope destroys the sheet before anything is stored, and the frame is unlocked
    // before any later message box.
    CInstrConfigSheet sheet(values, record.Size(), fbl, frame);
    if (frame) frame->LockInput(&sheet);
    result = sheet.DoModal();
    if (frame) frame->UnlockInput();
  }
  if (result != otdr::ui::IDOK) return;
  ValuesToRecord(values, record);
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) {
    iui::Message(324, MB_OK | MB_ICONEXCLAMATION, 200039);
    return;
  }
  const bool written = std::fwrite(record.Data(), 1, record.Size(), out) == record.Size();
  // Buffered output can still fail while fclose flushes it, so the result of the close counts as
  // much as that of the write. Nothing has been changed on the instrument up to here.
  if (std::fclose(out) != 0 || !written) {
    iui::Message(324, MB_OK | MB_ICONEXCLAMATION, 200039);
    return;
  }

  iui::SetBusyFlags();
  iui::SetStatusId(415);
  // The old file goes first; when the delete fails, SendFile is not tried.
  if (c.DeleteFile(kBootFile) != 0) {
    iui::ClearBusyFlags();
    iui::Message(326, MB_OK | MB_ICONEXCLAMATION, 200041);
    return;
  }
  if (c.SendFile(path.c_str(), kBootFile) != 0) {
    iui::ClearBusyFlags();
    iui::Message(327, MB_OK | MB_ICONEXCLAMATION, 200042);
    return;
  }
  iui::ClearBusyFlags();
  iui::SetStatus("");
  if (iui::Message(328, MB_YESNO | MB_ICONQUESTION, 0) != IDYES) return;
  // The reset is sent to a locator of any firmware and to other instruments from 2.9. One with 2.5
  // that is no locator gets message 329 instead.
  if (!c.IsFirmwareAtLeast(2.9) && !fbl) {
    iui::Message(329, MB_OK | MB_ICONEXCLAMATION, 200043);
  } else if (c.ResetInstrument() != 0) {
    iui::Message(330, MB_OK | MB_ICONEXCLAMATION, 200044);
  }
  if (frame) {
    // Once the user has answered Yes the link is closed whatever came of the reset. Quiet mode
    // makes OnDisconnect skip its question and messages.
    frame->SetQuiet(true);
    OnDisconnect();
    frame->SetQuiet(false);
  }
}

}  // namespace

void OnInstrumentConfig() {
  AppServices* app = iui::App();
  if (!app || !app->m_bConnected) return;
  COtdrConnection& c = g_otdrConnection;
  if (!c.IsTivaOtdr() && !c.IsTivaFbl() && !c.IsPelorinMF()) {
    iui::Message(309, MB_OK | MB_ICONEXCLAMATION, 200025);
    return;
  }
  if (c.IsBusy()) {
    iui::Message(313, MB_OK | MB_ICONEXCLAMATION, 200029);
    return;
  }
  iui::SetBusyFlags();
  iui::SetStatusId(416);
  const std::string path = iui::MakeTempFile("cfg");
  // The chain stops at the first failure. EditAndStore later passes the same bare file name
  // without choosing storage device or directory again.
  const bool fetched = !path.empty() && c.SetStorageDevice("FLAS") == 0 && c.SetCurrentDirectory("\\") == 0 &&
                       c.GetFile(kBootFile, path.c_str()) == 0;
  // The flags cover only the fetch: they are cleared before the sheet waits for the user, and
  // EditAndStore sets them again to store.
  iui::ClearBusyFlags();
  if (!fetched) iui::Message(323, MB_OK | MB_ICONEXCLAMATION, 200038);
  else EditAndStore(path);
  iui::RemoveTempFile(path);
}

}  // namespace kalviro
