// The Ondrix exports the program calls. The program links the library directly: a missing
// library or export stops the program at load, as it should.
#pragma once
#include <ondrix.h>

