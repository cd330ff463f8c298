#pragma once
// Pure conversions of the protocol: answer modes, identification, routing, parameter
// checks, lengths and the event table text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "portanel.h"
#include "state.h"

namespace portanel {

// Mode 2 becomes 5 when the command holds '?' and has no space or its first '?' comes
// before its first space; otherwise 0.
int resolveAutoMode(const char* command, size_t length);

int16_t kindFromIdentity(const char* identity);
double revisionFromIdentity(const char* identity);
const char* kindText(int kind);
std::string nameFromIdentity(const char* identity);  // up to the first comma, at most 128

// Application number from the digit four characters before the first occurrence of name;
// -1 when the name is missing, too near the start, or that character is no digit.
int applicationNumber(const char* answer, const char* name);
// Fills the map with the headers of the OTDR and the MF application.
void fillRoutingMap(RoutingMap& map, int otdrApp, int mfApp);
// The application of the first header that matches the command; false when none.
bool findRoute(const RoutingMap& map, const char* command, size_t length, int* app);
bool routable(const char* command, size_t length);  // not "app...", no "syst:err?"

int16_t validateParameters(OtdrComParameters& p);
int32_t parseLengthMm(const char* text);
// A real cut to a whole number, tolerant of binary representation (1.468 x 100000 is 146800).
int64_t cutWhole(double v);
int32_t clampToInt32(int64_t v);
int16_t clampToInt16(int64_t v);

// Event table answer into the trace library's table; counters are cleared first.
void parseEventTable(const char* answer, size_t length, OtdrEventTable* table);

// Case-insensitive helpers over byte ranges.
bool startsWithNoCase(const char* s, size_t length, const char* prefix);
bool containsNoCase(const char* s, size_t length, const char* needle);

}  // namespace portanel
