#pragma once
// Handle validation and status keeping shared by every export. No exception leaves an
// export: an allocation failure becomes -250, anything else -100.

#include <new>

#include "engine.h"
#include "state.h"

namespace portanel {

template <class F>
int16_t withHandle(OTDRCOMHANDLE handle, F&& body) noexcept {
  try {
    Library& lib = Library::get();
    lib.ensureInit();
    ComdevPtr d = lib.find(handle);
    if (!d) return OTDRCOM_ERR_BAD_HANDLE;
    d->lastStatus = 0;
    if (!d->record) return d->lastStatus = OTDRCOM_ERR_PORT_NAME;
    initPortDefaults(*d);
    int16_t st = body(*d);
    d->lastStatus = st;
    return st;
  } catch (const std::bad_alloc&) {
    return OTDRCOM_ERR_OUT_OF_MEMORY;
  } catch (...) {
    return OTDRCOM_ERR_INIT;
  }
}

// Exports with a text argument: an empty text sends nothing and keeps the last status.
template <class F>
int16_t withText(OTDRCOMHANDLE handle, const char* text, F&& body) noexcept {
  try {
    Library& lib = Library::get();
    lib.ensureInit();
    ComdevPtr d = lib.find(handle);
    if (!d) return OTDRCOM_ERR_BAD_HANDLE;
    if (!text || !*text) return d->lastStatus;
  } catch (...) {
    return OTDRCOM_ERR_INIT;
  }
  return withHandle(handle, body);
}

// Yes/no exports answer 0 for a handle that is not in the table.
template <class F>
int16_t yesNo(OTDRCOMHANDLE handle, F&& body) noexcept {
  try {
    Library::get().ensureInit();
    if (!Library::get().find(handle)) return 0;
  } catch (...) {
    return 0;
  }
  return withHandle(handle, body);
}

}  // namespace portanel
