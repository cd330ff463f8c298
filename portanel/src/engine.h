#pragma once
// Port handling, the protocol engine and the SCPI commands, as internal C++ functions on
// a validated handle. The exports (exports.cpp) validate the handle, call these and store
// the status in the handle.

#include <cstdint>
#include <string>

#include "state.h"

namespace portanel {

// Ports and waits
void initPortDefaults(Comdev& d);
int16_t openIOPort(Comdev& d);
int16_t closeIOPort(Comdev& d);
int16_t freePort(const ComdevPtr& d);
void sleepPumping(Comdev& d, int64_t ms);
int16_t openPort(Comdev& d, const OtdrPortSettings* settings);
int16_t closePort(Comdev& d);
int32_t baudInForce(const PortRecord& r);

// Exchange and framing
int16_t exchange(Comdev& d, const char* bytes, size_t length, char* buffer, uint32_t* ioLength, int mode,
                 bool keepOpen);
// settle: first take in what is pending on the line (late answers of earlier queries), so
// that the answer read next belongs to these bytes.
int16_t sendRoutine(Comdev& d, const char* bytes, size_t length, bool settle = true);
// Discards what is pending; while answers are owed, waits for them (bounded) and discards
// them too.
void settleLine(Comdev& d);
int16_t receive(Comdev& d, char* buffer, uint32_t* ioLength, int mode);
int16_t readPortDirect(Comdev& d, char* buffer, uint32_t* ioLength);
bool isLineUp(Comdev& d);
int16_t abortComm(Comdev& d);

// Identification, routing, baud
int16_t identify(Comdev& d);
int16_t checkApplications(Comdev& d);
int16_t setBaudRate(Comdev& d, uint32_t selector);
int16_t isKind(Comdev& d, int kind);  // 1/0 or a negative identification status
int16_t getNameOfOtdr(Comdev& d, char* out, uint32_t capacity);
int16_t getTypeOfOtdr(Comdev& d, char* out, uint32_t capacity);
int16_t getSoftwareVersion(Comdev& d, char* out, uint32_t capacity);

// The command routine of every SCPI command: the answer of a query is left in the shared
// answer buffer, zero-terminated, its length in answerLength().
int16_t executeCommand(Comdev& d, const std::string& text, int mode, int requiredKind);
uint32_t answerLength();
const char* answerText();

}  // namespace portanel
