// The Ondrix exports the program calls. The program links the library directly: a missing
// library or export stops the program at load, as it should.
#pragma once
#include <ondrix.h>


namespace kalviro {
// Kept for the call sites written when the library was incomplete; every export is present now.
template <class F>
constexpr bool OndrixHas(F*) {
  return true;
}
} // namespace kalviro
