// Exports of the library, its handles and ports, raw messages and identification.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "guard.h"
#include "status.h"

namespace portanel {
void setIdleProc(OTDRCOMIdleProc proc, void* context);
int16_t selectStorageDevice(Comdev& d, const char* device);
int16_t latestSystemError(Comdev& d, int32_t* number, char* text, uint32_t capacity);
}  // namespace portanel

using namespace portanel;

extern "C" {

// Hands out a string literal, so the pointer must not be freed. Null means that initialisation
// threw.
OTDRCOM_API const char* OTDRCOMVersion(void) {
  try {
    Library::get().ensureInit();
  } catch (...) {
    return nullptr;
  }
  return "0.95f (32-bit) - Feb 24 2005(08:02:14)";
}

// withHandle runs ensureInit as well, so what this call adds is the window id and the abort key. A
// repeated call overwrites the window and puts the key back to 116.
OTDRCOM_API int32_t OTDRCOMInitLib(uint32_t window) {
  try {
    Library& lib = Library::get();
    lib.ensureInit();
    lib.windowId = window;
    lib.abortKey = 116;
  } catch (...) {
    return OTDRCOM_ERR_INIT;
  }
  return 0;
}

OTDRCOM_API OtdrStatus OTDRCOMSetIdleProc(OTDRCOMIdleProc proc, void* context) {
  try {
    Library::get().ensureInit();
  } catch (...) {
    return OTDRCOM_ERR_INIT;
  }
  setIdleProc(proc, context);
  return 0;
}

OTDRCOM_API OtdrStatus OTDRCOMSetPortDevice(uint32_t portNumber, const char* devicePath) {
  try {
    Library::get().ensureInit();
    return Library::get().setDevicePath(portNumber, devicePath);
  } catch (...) {
    return OTDRCOM_ERR_INIT;
  }
}

// Reads lastStatus directly instead of going through withHandle, which would set it to 0 before it
// could be reported. Asking for the text leaves the status as it was, so the call can be repeated.
OTDRCOM_API const char* OTDRCOMStatusMessage(OTDRCOMHANDLE handle) {
  try {
    Library::get().ensureInit();
    ComdevPtr d = Library::get().find(handle);
    if (!d) return statusText(OTDRCOM_ERR_BAD_HANDLE);
    if (d->lastStatus == 0) return d->statusText;
    return statusText(d->lastStatus);
  } catch (...) {
    return statusText(OTDRCOM_ERR_INIT);
  }
}

// Checks the name, registers the handle and fills in the defaults, in that order; a serial port
// also has its settings stored through OTDRCOMSetupPort. The handle id is the result, and 0 stands
// for failure, with the reason in status.
OTDRCOM_API OTDRCOMHANDLE OTDRCOMInitPort(int16_t* status, const char* name, int32_t socketFlag, const char* host,
                                          const char* port) {
  int16_t dummy;
  if (!status) status = &dummy;
  *status = 0;
  try {
    const size_t len = name ? std::strlen(name) : 0;
    std::string upper(name ? name : "");
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // The limits cover the whole name, prefix included: "COM1" (4) and "/dev/ttyS0" (10) pass,
    // "COM" (3) does not. A null name counts as length 0 and is turned away here, before it is
    // handed on.
    if (len < 4 || len > 14 || (upper.rfind("COM", 0) != 0 && upper.rfind("/DEV/", 0) != 0)) {
      *status = OTDRCOM_ERR_PORT_NAME;
      return 0;
    }
    const bool socket = socketFlag != 0;
    if (socket && (!host || !*host || !port || !*port || std::strlen(host) >= 256 || std::strlen(port) >= 256)) {
      *status = OTDRCOM_ERR_PORT_NAME;
      return 0;
    }
    Library& lib = Library::get();
    lib.ensureInit();
    ComdevPtr d;
    // The upper-case name goes in beside the name as typed: folding makes "com1" and "COM1" equal,
    // while a device path can depend on its case.
    int16_t st = lib.registerComdev(upper.c_str(), name, socket, host, port, &d);
    if (st != 0) {
      *status = st;
      return 0;
    }
    logMessage(*d, "COMDEV registered");
    initPortDefaults(*d);
    if (!socket) {
      const OtdrPortSettings s = d->record->requested;
      st = OTDRCOMSetupPort(d->id, s);
      // OTDRCOMSetupPort returns this code after it has stored the settings, so it is no failure
      // here.
      if (st == OTDRCOM_ERR_SOCKET_SETTINGS) st = 0;
      if (st != 0) {
        *status = st;
        return 0;
      }
    }
    *status = 0;
    return d->id;
  } catch (const std::bad_alloc&) {
    *status = OTDRCOM_ERR_OUT_OF_MEMORY;
  } catch (...) {
    *status = OTDRCOM_ERR_INIT;
  }
  return 0;
}

// Does the lookup itself rather than use withHandle, so no defaults are filled in for a port about
// to go, and a handle without a record gets its own code. d is held across freePort because the
// status is written through it afterwards.
OTDRCOM_API OtdrStatus OTDRCOMFreePort(OTDRCOMHANDLE handle) {
  try {
    Library& lib = Library::get();
    lib.ensureInit();
    ComdevPtr d = lib.find(handle);
    if (!d) return OTDRCOM_ERR_BAD_HANDLE;
    if (!d->record) return OTDRCOM_ERR_CORRUPT_HANDLE;
    int16_t st = freePort(d);
    d->lastStatus = st;
    return st;
  } catch (const std::bad_alloc&) {
    return OTDRCOM_ERR_OUT_OF_MEMORY;
  } catch (...) {
    return OTDRCOM_ERR_INIT;
  }
}

// Stops at the first port that cannot be freed and returns its status; the ports after it are not
// tried.
OTDRCOM_API OtdrStatus OTDRCOMFreeAllPorts(void) {
  try {
    Library::get().ensureInit();
    for (const auto& d : Library::get().handles()) {
      int16_t st = OTDRCOMFreePort(d->id);
      if (st != 0) return st;
    }
  } catch (...) {
    return OTDRCOM_ERR_INIT;
  }
  return 0;
}

// For a socket the settings are copied out although the code reports an error, so
// OTDRCOM_ERR_SOCKET_SETTINGS does not mean that out was left unfilled. These are the requested
// settings, not necessarily those in force.
OTDRCOM_API OtdrStatus OTDRCOMGetPortSettings(OTDRCOMHANDLE handle, OtdrPortSettings* out) {
  return withHandle(handle, [&](Comdev& d) -> int16_t {
    if (!out) return OTDRCOM_ERR_PORT_NAME;
    *out = d.record->requested;
    return d.record->isSocket ? OTDRCOM_ERR_SOCKET_SETTINGS : 0;
  });
}

OTDRCOM_API OtdrStatus OTDRCOMSetupPort(OTDRCOMHANDLE handle, OtdrPortSettings settings) {
  return withHandle(handle, [&](Comdev& d) -> int16_t {
    d.record->requested = settings;
    return d.record->isSocket ? OTDRCOM_ERR_SOCKET_SETTINGS : 0;
  });
}

OTDRCOM_API OtdrStatus OTDRCOMUseDSR(OTDRCOMHANDLE handle, int32_t flag) {
  return withHandle(handle, [&](Comdev& d) -> int16_t {
    d.record->useDsr = flag != 0;
    return d.record->isSocket ? OTDRCOM_ERR_SOCKET_SETTINGS : 0;
  });
}

OTDRCOM_API OtdrStatus OTDRCOMOpenPort(OTDRCOMHANDLE handle, const OtdrPortSettings* settings) {
  return withHandle(handle, [&](Comdev& d) { return openPort(d, settings); });
}

OTDRCOM_API OtdrStatus OTDRCOMClosePort(OTDRCOMHANDLE handle) {
  return withHandle(handle, [&](Comdev& d) { return closePort(d); });
}

OTDRCOM_API OtdrStatus OTDRCOMSetBaudRate(OTDRCOMHANDLE handle, uint32_t selector) {
  return withHandle(handle, [&](Comdev& d) { return setBaudRate(d, selector); });
}

OTDRCOM_API OtdrStatus OTDRCOMSleepMilliseconds(OTDRCOMHANDLE handle, uint32_t milliseconds) {
  try {
    Library::get().ensureInit();
    // A handle that is not in the table answers 0 at once, without the wait and without
    // OTDRCOM_ERR_BAD_HANDLE.
    if (!Library::get().find(handle)) return 0;
  } catch (...) {
    return 0;
  }
  return withHandle(handle, [&](Comdev& d) {
    int16_t last = d.lastStatus;
    sleepPumping(d, milliseconds);
    return last;
  });
}

// Looks at the record without withHandle, so a poll leaves the last status alone. A handle without
// a record gives an error code instead of 0 or 1, so compare the result with 1.
OTDRCOM_API int16_t OTDRCOMIsPortOpen(OTDRCOMHANDLE handle) {
  try {
    Library::get().ensureInit();
    ComdevPtr d = Library::get().find(handle);
    if (!d) return 0;
    if (!d->record) return OTDRCOM_ERR_PORT_NAME;
    return d->record->open ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

OTDRCOM_API int16_t OTDRCOMIsPortBusy(OTDRCOMHANDLE handle) {
  try {
    Library::get().ensureInit();
    ComdevPtr d = Library::get().find(handle);
    if (!d) return 0;
    if (!d->record) return OTDRCOM_ERR_PORT_NAME;
    return d->record->busy() ? 1 : 0;
  } catch (...) {
    return 0;
  }
}

// ---- Raw messages and identification -------------------------------------------------

OTDRCOM_API OtdrStatus OTDRCOMSendMessage(OTDRCOMHANDLE handle, const char* bytes, uint32_t length) {
  // With nothing to send, the last status is returned as it stands. withHandle is avoided because
  // it would clear that status first.
  if (length == 0 || !bytes) {
    ComdevPtr d = Library::get().find(handle);
    return d ? d->lastStatus : static_cast<int16_t>(OTDRCOM_ERR_BAD_HANDLE);
  }
  return withHandle(handle, [&](Comdev& d) { return sendRoutine(d, bytes, length); });
}

OTDRCOM_API OtdrStatus OTDRCOMReceiveMessageResponse(OTDRCOMHANDLE handle, char* buffer, uint32_t* length) {
  return withHandle(handle, [&](Comdev& d) -> int16_t {
    if (!buffer || !length) return OTDRCOM_ERR_PORT_NAME;
    return receive(d, buffer, length, kModeSilence);
  });
}

OTDRCOM_API OtdrStatus OTDRCOMSendMessageAndGetResponse(OTDRCOMHANDLE handle, const char* bytes, uint32_t length,
                                                        char* buffer, uint32_t* bufferLength) {
  if (length == 0 || !bytes) {
    ComdevPtr d = Library::get().find(handle);
    return d ? d->lastStatus : static_cast<int16_t>(OTDRCOM_ERR_BAD_HANDLE);
  }
  return withHandle(handle, [&](Comdev& d) -> int16_t {
    // Tested before the exchange, so that a missing buffer cannot leave a query sent and its
    // answer unread on the line.
    if (!buffer || !bufferLength) return OTDRCOM_ERR_PORT_NAME;
    return exchange(d, bytes, length, buffer, bufferLength, kModeSilence, true);
  });
}

OTDRCOM_API OtdrStatus OTDRCOMReadPortDirect(OTDRCOMHANDLE handle, char* buffer, uint32_t* length) {
  return withHandle(handle, [&](Comdev& d) -> int16_t {
    if (!buffer || !length) return OTDRCOM_ERR_PORT_NAME;
    return readPortDirect(d, buffer, length);
  });
}

// Answers 0 even for an unknown handle or after an exception, and drops the result of abortComm.
// Going round withHandle means that this call does not itself reset the last status.
OTDRCOM_API OtdrStatus OTDRCOMAbortComm(OTDRCOMHANDLE handle) {
  try {
    Library::get().ensureInit();
    ComdevPtr d = Library::get().find(handle);
    if (d && d->record) abortComm(*d);
  } catch (...) {
  }
  return 0;
}

// Only the error query decides: the results of selecting the device and checking the applications
// are dropped, and the answer is 1 when the query succeeds and reports error 0. It runs last, so
// that it can show errors raised by the steps before it.
OTDRCOM_API int16_t OTDRCOMIsDeviceReady(OTDRCOMHANDLE handle, const char* device) {
  return yesNo(handle, [&](Comdev& d) -> int16_t {
    selectStorageDevice(d, device);
    if (d.record->kind == OTDR_KIND_MAINFRAME) checkApplications(d);
    int32_t number = -1;
    char text[256];
    int16_t st = latestSystemError(d, &number, text, sizeof text);
    return st == 0 && number == 0 ? 1 : 0;
  });
}

// isKind can also give a negative identification status, which passes through unchanged, so a
// caller should compare with 1 and not test for nonzero. The same holds for the two exports below.
OTDRCOM_API int16_t OTDRCOMIsThisDeviceATivaOTDR(OTDRCOMHANDLE handle) {
  return yesNo(handle, [&](Comdev& d) { return isKind(d, OTDR_KIND_HANDHELD); });
}
OTDRCOM_API int16_t OTDRCOMIsThisDeviceATivaFBL(OTDRCOMHANDLE handle) {
  return yesNo(handle, [&](Comdev& d) { return isKind(d, OTDR_KIND_FBL); });
}
OTDRCOM_API int16_t OTDRCOMIsThisDeviceAPelorinMF(OTDRCOMHANDLE handle) {
  return yesNo(handle, [&](Comdev& d) { return isKind(d, OTDR_KIND_MAINFRAME); });
}

// Zero capacity is refused before the name is asked for, since not even a terminator would fit.
OTDRCOM_API OtdrStatus OTDRCOMGetNameOfOTDR(OTDRCOMHANDLE handle, char* out, uint32_t capacity) {
  return withHandle(handle, [&](Comdev& d) -> int16_t {
    if (!out || capacity == 0) return OTDRCOM_ERR_PORT_NAME;
    return getNameOfOtdr(d, out, capacity);
  });
}
OTDRCOM_API OtdrStatus OTDRCOMGetTypeOfOTDR(OTDRCOMHANDLE handle, char* out, uint32_t capacity) {
  return withHandle(handle, [&](Comdev& d) -> int16_t {
    if (!out || capacity == 0) return OTDRCOM_ERR_PORT_NAME;
    return getTypeOfOtdr(d, out, capacity);
  });
}
OTDRCOM_API OtdrStatus OTDRCOMGetSoftwareVersionOfOTDR(OTDRCOMHANDLE handle, char* out, uint32_t capacity) {
  return withHandle(handle, [&](Comdev& d) -> int16_t {
    if (!out || capacity == 0) return OTDRCOM_ERR_PORT_NAME;
    return getSoftwareVersion(d, out, capacity);
  });
}

}  // extern "C"
