// The connection object without an instrument: the closed state and the key translation.
#include <gtest/gtest.h>

#include <string>

#include "instrument/OtdrConnection.h"

using namespace kalviro;

namespace {

// Runs every call on one object that was never opened. The list initializers evaluate their calls
// from left to right, so a call that changed the state would affect those after it.
TEST(ConnectionClosed, EveryOperationRefuses) {
  COtdrConnection c;
  char text[256] = "x";
  uint32_t length = sizeof text;
  uint16_t count = 1, sample = 0, lo = 0, hi = 0;
  int32_t a = 0, b = 0;
  // Commands and reads report the closed state as -1. The arguments are filled in with usable
  // pointers and values, so that a refusal does not hinge on a null argument.
  const int32_t minusOne[] = {
      c.StartMeasurement(), c.StopMeasurement(), c.SetPulseWidth(100), c.SetAveragingTime(3),
      c.SetDate(2024, 1, 1), c.SetTime(1, 2, 3), c.RenameCurrentTrace("A"),
      c.ReadTraceData(&count, 0, 1, &sample), c.ResetInstrument(), c.SetStorageDevice("FLAS"),
      c.SetCurrentDirectory("/"), c.MakeDirectory("D"), c.DeleteFile("F"), c.GetFile("F", "/tmp/x"),
      c.SendFile("/tmp/x", "F"), c.SendSettings("/tmp/x"), c.ReceiveSettings("/tmp/x"),
      c.GetStorageDeviceList(text, &length), c.GetStorageDevice(text), c.GetCurrentDirectory(text),
      c.GetDirectoryList(text, &length), c.GetPulseWidthLimits(&lo, &hi), c.GetFreeSpace(&a, &b),
      c.GetLatestSystemError(text, &a), c.BeginKeyboardMode(), c.EndKeyboardMode(),
      c.SendKey('A', 1, 0, 0, "VT100"), c.ReclaimSpace(), c.IsMeasurementComplete(),
      c.GetNumberOfTracePoints()};
  // The index counts from 0 in list order, so "operation 2" is SetPulseWidth.
  for (size_t i = 0; i < std::size(minusOne); ++i) EXPECT_EQ(minusOne[i], -1) << "operation " << i;
  // Yes/no queries answer 0 instead of -1, because a caller testing the result as a condition
  // would take -1 for yes.
  const int32_t zero[] = {c.IsOpen(), c.IsBusy(), c.IsTivaOtdr(), c.IsTivaFbl(), c.IsPelorinMF(),
                          c.IsDeviceReady("FLAS"), c.IsFirmwareAtLeast(2.0), c.CheckAlive(),
                          c.CheckWavelength("1310", 1)};
  for (size_t i = 0; i < std::size(zero); ++i) EXPECT_EQ(zero[i], 0) << "query " << i;
  int32_t wavelengths[8] = {7};
  EXPECT_EQ(c.GetAvailableWavelengths(wavelengths), 0);
  EXPECT_EQ(c.Close(0), 0);  // no serial port was open
  EXPECT_EQ(c.FreeIdlePort(), 1);
}

// An empty host is refused with status -1 and a text for the user. A null status pointer is
// refused as well, even with a complete address, and neither attempt may leave a link behind.
TEST(ConnectionClosed, TcpOpenWithMissingArguments) {
  COtdrConnection c;
  int32_t status = 0;
  char text[256];
  EXPECT_EQ(c.OpenTcp("", "7001", &status, text), 0);
  EXPECT_EQ(status, -1);
  EXPECT_EQ(std::string(text), InstrumentText(486));
  EXPECT_EQ(c.OpenTcp("127.0.0.1", "7001", nullptr, text), 0);
  EXPECT_EQ(c.m_pLink, nullptr);
  EXPECT_EQ(c.m_bViaLink, 0);
}

TEST(ConnectionTexts, EveryShownTextExists) {
  for (int id : {486, 560, 561, 562, 61217, 61218, 61219, 61220})
    EXPECT_FALSE(InstrumentText(id).empty()) << id;
  // Pins the wording as well, since the serial test compares its refusal only with
  // InstrumentText(560) and would not notice a changed text.
  EXPECT_EQ(InstrumentText(560), "Cannot connect to NRD.\nPlease close LAN connection first!");
}

TEST(KeyTranslation, Vt100Bytes) {
  // Joined at run time for a reason: in a single literal such as "\x1b0P" the 0 would be read as a
  // further hex digit of the escape.
  const std::string esc = "\x1b";
  // One key press and the bytes it must send. Shift and Caps Lock cancel each other for letters,
  // so 'A' with both gives "a". An empty string means that the key sends nothing.
  struct Case {
    uint32_t key, modifiers;
    bool oldFirmware;
    std::string bytes;
  } cases[] = {
      {'A', 0, false, "a"},
      {'A', kKeyShift, false, "A"},
      {'A', kKeyCapsLock, false, "A"},
      {'A', kKeyShift | kKeyCapsLock, false, "a"},
      {38, 0, false, esc + "[A"},  // up
      {37, 0, false, esc + "[D"},  // left
      {104, 0, false, esc + "[A"},  // keypad 8 without Num Lock
      {104, kKeyNumLock, false, "8"},
      {101, 0, false, ""},          // keypad 5 without Num Lock
      {106, 0, false, "*"},
      {108, 0, false, "_"},
      {111, 0, false, "/"},
      {13, 0, false, "\r"},
      {8, 0, false, "\b"},
      {112, 0, false, esc + "0P"},  // F1
      {135, 0, false, esc + "0g"},  // F24
      {'3', kKeyShift, false, "#"},
      {'3', kKeyShift, true, "_"},  // '#' would end the keyboard mode
      {'0', kKeyShift, false, ")"},
      {'2', kKeyShift, false, "@"},
      {'5', 0, false, "5"},
      {186, 0, false, ";"},
      {187, kKeyShift, false, "+"},
      {189, kKeyShift, false, "_"},
      {192, kKeyShift, false, "~"},
      {222, 0, false, "'"},
      {222, kKeyShift, false, "\""},
      {' ', 0, false, " "},
      {27, 0, false, "\x1b"},
      {45, 0, false, ""},   // Insert
      {18, 0, false, ""},   // Alt
      {44, 0, false, ""},   // Print Screen
  };
  // The message shows the key as a number, so the four 'A' rows all print as key 65; the modifiers
  // tell them apart only in the table.
  for (const Case& c : cases)
    EXPECT_EQ(TranslateKey(c.key, c.modifiers, c.oldFirmware), c.bytes) << "key " << c.key;
}

} // namespace
