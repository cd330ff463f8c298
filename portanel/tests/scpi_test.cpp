// Every SCPI export: the exact bytes it sends, and the conversion of its answer.
#include <cstring>
#include <functional>
#include <string>

#include "e2e_fixture.h"

namespace {

// GoogleTest makes a fresh object of this class for each TEST_F and runs SetUp on it, so each of
// those tests begins with its own start() and open(). What the tests do share is the set of
// namespace-scope variables below, which nothing resets between them. The handle h and the helpers
// received(), answerWith() and printable() come in through e2e_fixture.h.
class PortanelScpi : public PortanelInstrument {
 protected:
  void SetUp() override {
    // The kind matters to the command table: a handheld refuses OTDRCOMGetGPIBAddress with -251,
    // as the last test here shows, so that export has no row in the table, while
    // OTDRCOMSetGPIBAddress has one and must return 0.
    start("handheld", Transport::Tcp);
    open();
  }
};

// These outputs sit at namespace scope so that the lambdas in the tables can use them without
// captures. A value stays until a later call overwrites it, so rows that must show an untouched
// output first store 77 here. In the byte test the date and time getters receive this one address
// for all three outputs, since only the bytes sent are compared there.
int32_t i32 = 0;
int16_t i16 = 0;
// Rows that pass a count pass 8, the full size, or 2 to test the bound. The splice loss row reads
// reals[5], so the array must keep at least six elements.
double reals[8];
// Rows pass sizeof text, 256 bytes, except "text cut", which passes 4 to force truncation.
char text[256];
OtdrEventTable table;
// OTDRCOMGetTraceData is given sizeof samples, which is 8192 * 2 = 16384 and so counts bytes, not
// elements.
uint16_t samples[8192];

}  // namespace

// Runs each row's call on the one open connection, requires status 0, and compares the bytes that
// reached the instrument with the row's lines. Values returned through the outputs are not looked
// at here; AnswerConversions does that. Because the getters must also return 0, the instrument's
// default answers have to be ones that the conversions accept.
TEST_F(PortanelScpi, ExactBytesOfEveryCommand) {
  struct Row {
    const char* what;
    // One signature for all exports: each lambda fixes the remaining arguments and leaves only the
    // handle open, so the loop can treat a getter with three outputs and a setter with one value
    // alike.
    std::function<int16_t(OTDRCOMHANDLE)> call;
    // Several commands from one call are separated by '\n', in the order in which they must be
    // sent. An empty string means that the call must send nothing at all.
    std::string sent;  // lines without their CR LF
  };
  // Rows with a number outside the known choices pin the fallback, which differs by export: modes,
  // units and serial settings send *RST, attenuation 9 sends ATT, and threshold 3 sends nothing,
  // all with status 0. File names and comments go out in quotes, while printer, paper and storage
  // names go bare; "[SUB]" loses its brackets. Doubles carry six decimals, so 1.4682 becomes
  // 1.468200. SetPrintStatus takes a bit mask: 15 sends four lines, and 5, binary 0101, sends only
  // the trace and text ones. Averaging mode 2 is sent as 1.
  const Row rows[] = {
      {"GetBrightness", [](auto h) { return OTDRCOMGetBrightness(h, &i32); }, "DISP:BRIG?"},
      {"SetBrightness", [](auto h) { return OTDRCOMSetBrightness(h, 7); }, "DISP:BRIG 7"},
      {"GetDisplayEnable", [](auto h) { return OTDRCOMGetDisplayEnable(h, &i32); }, "DISP:ENAB?"},
      {"SetDisplayEnable", [](auto h) { return OTDRCOMSetDisplayEnable(h, 1); }, "DISP:ENAB 1"},
      {"GetTraceColour", [](auto h) { return OTDRCOMGetTraceColour(h, &i32); }, "DISP:GRAP:COL?"},
      {"SetTraceColour", [](auto h) { return OTDRCOMSetTraceColour(h, 3); }, "DISP:GRAP:COL 3"},
      {"GetTraceLinestyle", [](auto h) { return OTDRCOMGetTraceLinestyle(h, &i32); }, "DISP:GRAP:LTYP?"},
      {"SetTraceLinestyle", [](auto h) { return OTDRCOMSetTraceLinestyle(h, 2); }, "DISP:GRAP:LTYP 2"},
      {"GetCommentString", [](auto h) { return OTDRCOMGetCommentString(h, 2, text, sizeof text); }, "DISP:TEXT:DATA? 2"},
      {"SetCommentString", [](auto h) { return OTDRCOMSetCommentString(h, 2, "HELLO"); }, "DISP:TEXT:DATA 2 \"HELLO\""},
      {"GetXScale", [](auto h) { return OTDRCOMGetXScale(h, &i32); }, "DISP:X:SCALE?"},
      {"SetXScale 1", [](auto h) { return OTDRCOMSetXScale(h, 1); }, "DISP:X:SCALE FULLT"},
      {"SetXScale 0", [](auto h) { return OTDRCOMSetXScale(h, 0); }, "DISP:X:SCALE ARO"},
      {"GetXPdiv", [](auto h) { return OTDRCOMGetXPdiv(h, &i32); }, "DISP:X:PDIV?"},
      {"SetXPdiv", [](auto h) { return OTDRCOMSetXPdiv(h, 500); }, "DISP:X:PDIV 500"},
      {"GetYPdiv", [](auto h) { return OTDRCOMGetYPdiv(h, &i32); }, "DISP:Y:PDIV?"},
      {"SetYPdiv", [](auto h) { return OTDRCOMSetYPdiv(h, 2); }, "DISP:Y:PDIV 2"},
      {"PrintAll", [](auto h) { return OTDRCOMPrintAll(h); }, "HCOPY:ITEM:ALL"},
      {"PrintAllSelected", [](auto h) { return OTDRCOMPrintAllSelected(h); }, "HCOPY:"},
      {"PrintSelectedText", [](auto h) { return OTDRCOMPrintSelectedText(h); }, "HCOPY:ITEM:TEXT"},
      {"PrintSelectedTrace", [](auto h) { return OTDRCOMPrintSelectedTrace(h); }, "HCOPY:ITEM:TRACE"},
      {"AbortPrinting", [](auto h) { return OTDRCOMAbortPrinting(h); }, "HCOPY:ABORT"},
      {"GetCurrentPrinterName", [](auto h) { return OTDRCOMGetCurrentPrinterName(h, text, sizeof text); }, "HCOPY:DEST?"},
      {"SetCurrentPrinterName", [](auto h) { return OTDRCOMSetCurrentPrinterName(h, "LPT2"); }, "HCOPY:DEST LPT2"},
      {"GetParameterWindowPrintStatus", [](auto h) { return OTDRCOMGetParameterWindowPrintStatus(h, &i32); }, "HCOPY:ITEM:STAT?"},
      {"GetTextWindowPrintStatus", [](auto h) { return OTDRCOMGetTextWindowPrintStatus(h, &i32); }, "HCOPY:ITEM:TEXT:STAT?"},
      {"GetTraceWindowPrintStatus", [](auto h) { return OTDRCOMGetTraceWindowPrintStatus(h, &i32); }, "HCOPY:ITEM:TRACE:STAT?"},
      {"GetTraceGraticulePrintStatus", [](auto h) { return OTDRCOMGetTraceGraticulePrintStatus(h, &i32); },
       "HCOPY:ITEM:TRACE:GRAT:STAT?"},
      {"SetPrintStatus all", [](auto h) { return OTDRCOMSetPrintStatus(h, 15, 1); },
       "HCOPY:ITEM:TRACE:STAT 1\nHCOPY:ITEM:TRACE:GRAT:STAT 1\nHCOPY:ITEM:TEXT:STAT 1\nHCOPY:ITEM:STAT 1"},
      {"SetPrintStatus 5", [](auto h) { return OTDRCOMSetPrintStatus(h, 5, 0); },
       "HCOPY:ITEM:TRACE:STAT 0\nHCOPY:ITEM:TEXT:STAT 0"},
      {"GetCurrentPrintPaperSize", [](auto h) { return OTDRCOMGetCurrentPrintPaperSize(h, text, sizeof text); }, "HCOPY:PAGE:SIZE?"},
      {"SetCurrentPrintPaperSize", [](auto h) { return OTDRCOMSetCurrentPrintPaperSize(h, "LETTER"); }, "HCOPY:PAGE:SIZE LETTER"},
      {"GetCurrentDirectoryList", [](auto h) { return OTDRCOMGetCurrentDirectoryList(h, text, sizeof text); }, "MMEM:CAT?"},
      {"GetCurrentDirectory", [](auto h) { return OTDRCOMGetCurrentDirectory(h, text, sizeof text); }, "MMEM:CDIR?"},
      {"SetCurrentDirectory", [](auto h) { return OTDRCOMSetCurrentDirectory(h, "[SUB]"); }, "MMEM:CDIR \"SUB\""},
      {"DeleteFile", [](auto h) { return OTDRCOMDeleteFile(h, "X.SOR"); }, "MMEM:DEL \"X.SOR\""},
      {"LoadSettingsFile", [](auto h) { return OTDRCOMLoadSettingsFile(h, "S.SET"); }, "MMEM:LOAD:STAT \"S.SET\""},
      {"LoadTraceFile", [](auto h) { return OTDRCOMLoadTraceFile(h, "T.SOR"); }, "MMEM:LOAD:TRAC \"T.SOR\""},
      {"SaveCurrentSettings", [](auto h) { return OTDRCOMSaveCurrentSettings(h, "S.SET"); }, "MMEM:STOR:STAT \"S.SET\""},
      {"SaveCurrentTrace", [](auto h) { return OTDRCOMSaveCurrentTrace(h, "T.SOR"); }, "MMEM:STOR:TRAC \"T.SOR\""},
      {"GetCurrentTraceName", [](auto h) { return OTDRCOMGetCurrentTraceName(h, text, sizeof text); }, "MMEM:NAME?"},
      {"RenameCurrentTrace", [](auto h) { return OTDRCOMRenameCurrentTrace(h, "R.SOR"); }, "MMEM:NAME \"R.SOR\""},
      {"GetCurrentStorageDevice", [](auto h) { return OTDRCOMGetCurrentStorageDevice(h, text, sizeof text); }, "MMEM:MSIS?"},
      {"ResetOTDR", [](auto h) { return OTDRCOMResetOTDR(h); }, "PROG:EXPL:EXEC \"REBOOT\""},
      {"StartMeasurement", [](auto h) { return OTDRCOMStartMeasurement(h); }, "INIT"},
      {"StopMeasurement", [](auto h) { return OTDRCOMStopMeasurement(h); }, "ABOR"},
      {"IsMeasurementInProgress", [](auto h) { return OTDRCOMIsMeasurementInProgress(h, &i32); }, "*OPC?"},
      {"ScanCurrentTrace", [](auto h) { return OTDRCOMScanCurrentTrace(h); }, "PROG:EXPL:EXEC \"SCAN\""},
      {"GetTaskStatus", [](auto h) { return OTDRCOMGetTaskStatus(h, &i32); }, "PROG:EXPL:STAT?"},
      {"SetTaskStatus", [](auto h) { return OTDRCOMSetTaskStatus(h, 1); }, "PROG:EXPL:STAT 1"},
      {"GetScanThreshold 0", [](auto h) { return OTDRCOMGetScanThreshold(h, 0, &i32); }, "PROG:EXPL:NUMB? REFL"},
      {"GetScanThreshold 1", [](auto h) { return OTDRCOMGetScanThreshold(h, 1, &i32); }, "PROG:EXPL:NUMB? NONR"},
      {"GetScanThreshold 2", [](auto h) { return OTDRCOMGetScanThreshold(h, 2, &i32); }, "PROG:EXPL:NUMB? END"},
      {"GetScanThreshold 3", [](auto h) { return OTDRCOMGetScanThreshold(h, 3, &i32); }, ""},
      {"SetScanThreshold 0", [](auto h) { return OTDRCOMSetScanThreshold(h, 0, 600); }, "PROG:EXPL:NUMB REFL, 600"},
      {"SetScanThreshold 1", [](auto h) { return OTDRCOMSetScanThreshold(h, 1, 70); }, "PROG:EXPL:NUMB NONR, 70"},
      {"SetScanThreshold 2", [](auto h) { return OTDRCOMSetScanThreshold(h, 2, 3100); }, "PROG:EXPL:NUMB END, 3100"},
      {"SetScanThreshold 3", [](auto h) { return OTDRCOMSetScanThreshold(h, 3, 1); }, ""},
      {"CalculateAttenuation 0", [](auto h) { return OTDRCOMCalculateAttenuation(h, 0, &i32); }, "CALC:MATH:EXPR:NAME? LOSS"},
      {"CalculateAttenuation 1", [](auto h) { return OTDRCOMCalculateAttenuation(h, 1, &i32); }, "CALC:MATH:EXPR:NAME? LSA"},
      {"CalculateAttenuation 9", [](auto h) { return OTDRCOMCalculateAttenuation(h, 9, &i32); }, "CALC:MATH:EXPR:NAME? ATT"},
      {"CalculateSpliceLoss", [](auto h) { return OTDRCOMCalculateSpliceLoss(h, reals, 8); }, "CALC:MATH:EXPR:SPL?"},
      {"CalculateReflectance", [](auto h) { return OTDRCOMCalculateReflectance(h, reals, 8); }, "CALC:MATH:EXPR:REFL?"},
      {"GetAveragingMode", [](auto h) { return OTDRCOMGetAveragingMode(h, &i32); }, "SENS:DET:AUTO?"},
      {"SetAveragingMode", [](auto h) { return OTDRCOMSetAveragingMode(h, 2); }, "SENS:DET:AUTO 1"},
      {"GetAveragingTime", [](auto h) { return OTDRCOMGetAveragingTime(h, 0, &i32); }, "SENS:AVER:COUN? 0"},
      {"SetAveragingTime", [](auto h) { return OTDRCOMSetAveragingTime(h, 60); }, "SENS:AVER:COUN 60"},
      {"GetAveragingAutoMode", [](auto h) { return OTDRCOMGetAveragingAutoMode(h, &i32); }, "SENS:AVER:COUN:AUTO?"},
      {"SetAveragingAutoMode", [](auto h) { return OTDRCOMSetAveragingAutoMode(h, 1); }, "SENS:AVER:COUN:AUTO 1"},
      {"GetBandwidth", [](auto h) { return OTDRCOMGetBandwidth(h, &i32); }, "SENS:DET:BAND?"},
      {"GetMeasurementMode", [](auto h) { return OTDRCOMGetMeasurementMode(h, &i32); }, "SENS:DET?"},
      {"SetMeasurementMode 0", [](auto h) { return OTDRCOMSetMeasurementMode(h, 0); }, "SENS:DET AVER"},
      {"SetMeasurementMode 1", [](auto h) { return OTDRCOMSetMeasurementMode(h, 1); }, "SENS:DET REAL"},
      {"SetMeasurementMode 2", [](auto h) { return OTDRCOMSetMeasurementMode(h, 2); }, "SENS:DET CONT"},
      {"SetMeasurementMode 3", [](auto h) { return OTDRCOMSetMeasurementMode(h, 3); }, "SENS:DET RETL"},
      {"SetMeasurementMode 4", [](auto h) { return OTDRCOMSetMeasurementMode(h, 4); }, "SENS:DET CW"},
      {"SetMeasurementMode 7", [](auto h) { return OTDRCOMSetMeasurementMode(h, 7); }, "*RST"},
      {"GetOptimizationMode", [](auto h) { return OTDRCOMGetOptimizationMode(h, &i32); }, "SENS:DET:OPT?"},
      {"SetOptimizationMode 1", [](auto h) { return OTDRCOMSetOptimizationMode(h, 1); }, "SENS:DET:OPT NONE"},
      {"SetOptimizationMode 2", [](auto h) { return OTDRCOMSetOptimizationMode(h, 2); }, "SENS:DET:OPT RES"},
      {"SetOptimizationMode 3", [](auto h) { return OTDRCOMSetOptimizationMode(h, 3); }, "SENS:DET:OPT DYN"},
      {"SetOptimizationMode 4", [](auto h) { return OTDRCOMSetOptimizationMode(h, 4); }, "SENS:DET:OPT LIN"},
      {"SetOptimizationMode 0", [](auto h) { return OTDRCOMSetOptimizationMode(h, 0); }, "*RST"},
      {"GetRefractiveIndex", [](auto h) { return OTDRCOMGetRefractiveIndex(h, reals); }, "SENS:FIB:REFR?"},
      {"SetRefractiveIndex", [](auto h) { return OTDRCOMSetRefractiveIndex(h, 1.4682); }, "SENS:FIB:REFR 1.468200"},
      {"GetScatterCoefficient", [](auto h) { return OTDRCOMGetScatterCoefficient(h, reals); }, "SENS:FIB:SCAT?"},
      {"SetScatterCoefficient", [](auto h) { return OTDRCOMSetScatterCoefficient(h, 52.5, "DB"); }, "SENS:FIB:SCAT 52.500000DB"},
      {"GetFibreType", [](auto h) { return OTDRCOMGetFibreType(h, &i32); }, "SENS:FIB:TYPE?"},
      {"GetSampleDistance", [](auto h) { return OTDRCOMGetSampleDistance(h, &i32); }, "SENS:DET:SAMP:DIST?"},
      {"GetWavelength", [](auto h) { return OTDRCOMGetWavelength(h, &i32); }, "WAV?"},
      {"SetWavelength", [](auto h) { return OTDRCOMSetWavelength(h, 1310); }, "WAV 1310"},
      {"SwitchOffAllMarkers", [](auto h) { return OTDRCOMSwitchOffAllMarkers(h); }, "MARK0:AOFF\nMARK1:AOFF\nMARK2:AOFF"},
      {"GetMarkerState", [](auto h) { return OTDRCOMGetMarkerState(h, 1, &i32); }, "MARK1:STAT?"},
      {"SetMarkerState", [](auto h) { return OTDRCOMSetMarkerState(h, 2, 1); }, "MARK2:STAT 1"},
      {"GetMarkerPosition", [](auto h) { return OTDRCOMGetMarkerPosition(h, 0, text, sizeof text); }, "MARK0:POIN?"},
      {"SetMarkerPosition", [](auto h) { return OTDRCOMSetMarkerPosition(h, 1, "1.2345"); }, "MARK1:POIN 1.2345"},
      {"GetMeasurementPulsewidth", [](auto h) { return OTDRCOMGetMeasurementPulsewidth(h, &i32); }, "PULS:WIDT?"},
      {"SetMeasurementPulsewidth", [](auto h) { return OTDRCOMSetMeasurementPulsewidth(h, 1000); }, "PULS:WIDT 1000"},
      {"GetPulsewidthUpperLimit", [](auto h) { return OTDRCOMGetPulsewidthUpperLimit(h, &i32); }, "PULS:WIDT:ULIM?"},
      {"GetPulsewidthLowerLimit", [](auto h) { return OTDRCOMGetPulsewidthLowerLimit(h, &i32); }, "PULS:WIDT:LLIM?"},
      {"GetLengthUnit", [](auto h) { return OTDRCOMGetLengthUnit(h, &i16); }, "RANGE:LUN?"},
      {"SetLengthUnit 0", [](auto h) { return OTDRCOMSetLengthUnit(h, 0); }, "RANGE:LUN M"},
      {"SetLengthUnit 1", [](auto h) { return OTDRCOMSetLengthUnit(h, 1); }, "RANGE:LUN FT"},
      {"SetLengthUnit 2", [](auto h) { return OTDRCOMSetLengthUnit(h, 2); }, "RANGE:LUN MI"},
      {"SetLengthUnit 5", [](auto h) { return OTDRCOMSetLengthUnit(h, 5); }, "*RST"},
      {"GetMeasurementSpan", [](auto h) { return OTDRCOMGetMeasurementSpan(h, text, sizeof text); }, "RANGE:SPAN?"},
      {"SetMeasurementSpan", [](auto h) { return OTDRCOMSetMeasurementSpan(h, "10 km"); }, "RANGE:SPAN 10 km"},
      {"GetMeasurementStart", [](auto h) { return OTDRCOMGetMeasurementStart(h, text, sizeof text); }, "RANGE:START?"},
      {"SetMeasurementStart", [](auto h) { return OTDRCOMSetMeasurementStart(h, "500 m"); }, "RANGE:START 500 m"},
      {"SetGPIBAddress", [](auto h) { return OTDRCOMSetGPIBAddress(h, 5); }, "SYST:COMM:GPIB:ADDR 5"},
      {"GetSerialBaudRate", [](auto h) { return OTDRCOMGetSerialBaudRate(h, &i32); }, "SYST:COMM:SER:BAUD?"},
      {"SetSerialBaudRate", [](auto h) { return OTDRCOMSetSerialBaudRate(h, 38400); }, "SYST:COMM:SER:BAUD 38400"},
      {"GetSerialDataBits", [](auto h) { return OTDRCOMGetSerialDataBits(h, &i32); }, "SYST:COMM:SER:BITS?"},
      {"SetSerialDataBits", [](auto h) { return OTDRCOMSetSerialDataBits(h, 7); }, "SYST:COMM:SER:BITS 7"},
      {"GetSerialHandshaking", [](auto h) { return OTDRCOMGetSerialHandshaking(h, &i32); }, "SYST:COMM:SER:PACE?"},
      {"SetSerialHandshaking 1", [](auto h) { return OTDRCOMSetSerialHandshaking(h, 1); }, "SYST:COMM:SER:PACE NONE"},
      {"SetSerialHandshaking 2", [](auto h) { return OTDRCOMSetSerialHandshaking(h, 2); }, "SYST:COMM:SER:PACE XONX"},
      {"SetSerialHandshaking 3", [](auto h) { return OTDRCOMSetSerialHandshaking(h, 3); }, "SYST:COMM:SER:PACE HARD"},
      {"SetSerialHandshaking 0", [](auto h) { return OTDRCOMSetSerialHandshaking(h, 0); }, "*RST"},
      {"GetSerialParity", [](auto h) { return OTDRCOMGetSerialParity(h, &i32); }, "SYST:COMM:SER:PARITY:CHECK?"},
      {"SetSerialParity", [](auto h) { return OTDRCOMSetSerialParity(h, 1); }, "SYST:COMM:SER:PARITY:CHECK 1"},
      {"GetSerialParityType", [](auto h) { return OTDRCOMGetSerialParityType(h, &i32); }, "SYST:COMM:SER:PARITY?"},
      {"SetSerialParityType 0", [](auto h) { return OTDRCOMSetSerialParityType(h, 0); }, "SYST:COMM:SER:PARITY NONE"},
      {"SetSerialParityType 1", [](auto h) { return OTDRCOMSetSerialParityType(h, 1); }, "SYST:COMM:SER:PARITY ODD"},
      {"SetSerialParityType 2", [](auto h) { return OTDRCOMSetSerialParityType(h, 2); }, "SYST:COMM:SER:PARITY EVEN"},
      {"SetSerialParityType 3", [](auto h) { return OTDRCOMSetSerialParityType(h, 3); }, "*RST"},
      {"GetSerialStopBits", [](auto h) { return OTDRCOMGetSerialStopBits(h, &i32); }, "SYST:COMM:SER:SBITS?"},
      {"SetSerialStopBits 0", [](auto h) { return OTDRCOMSetSerialStopBits(h, 0); }, "SYST:COMM:SER:SBITS ONE"},
      {"SetSerialStopBits 1", [](auto h) { return OTDRCOMSetSerialStopBits(h, 1); }, "SYST:COMM:SER:SBITS ONEH"},
      {"SetSerialStopBits 2", [](auto h) { return OTDRCOMSetSerialStopBits(h, 2); }, "SYST:COMM:SER:SBITS TWO"},
      {"SetSerialStopBits 9", [](auto h) { return OTDRCOMSetSerialStopBits(h, 9); }, "*RST"},
      {"GetSystemDate", [](auto h) { return OTDRCOMGetSystemDate(h, &i32, &i32, &i32); }, "SYST:DATE?"},
      {"SetSystemDate", [](auto h) { return OTDRCOMSetSystemDate(h, 2024, 6, 30); }, "SYST:DATE 2024,6,30"},
      {"GetSystemTime", [](auto h) { return OTDRCOMGetSystemTime(h, &i32, &i32, &i32); }, "SYST:TIME?"},
      {"SetSystemTime", [](auto h) { return OTDRCOMSetSystemTime(h, 23, 5, 9); }, "SYST:TIME 23,5,9"},
      {"GetLatestSystemError", [](auto h) { return OTDRCOMGetLatestSystemError(h, &i32, text, sizeof text); }, "SYST:ERR?"},
      {"GetCurrentTraceList", [](auto h) { return OTDRCOMGetCurrentTraceList(h, text, sizeof text); }, "TRAC:CAT?"},
      {"GetEventTable", [](auto h) { return OTDRCOMGetEventTable(h, &table); }, "TRAC:DATA:TABL?"},
      {"GetNumberOfTraceDataPoints", [](auto h) { return OTDRCOMGetNumberOfTraceDataPoints(h, &i32); }, "TRAC:POIN?"},
      {"RecommendedTraceDataArraySize", [](auto h) { return OTDRCOMRecommendedTraceDataArraySize(h, &i32); }, "TRAC:POIN?"},
      {"GetTraceData", [](auto h) { return OTDRCOMGetTraceData(h, samples, sizeof samples); }, "TRAC:POIN?\nTRAC:DATA?"},
      {"SetCurrentStorageDevice", [](auto h) { return OTDRCOMSetCurrentStorageDevice(h, "PCMC"); },
       "*CLS\nMMEM:MSIS?\nMMEM:MSIS PCMC"},
  };
  // The loop uses EXPECT, so one wrong row does not hide the rest. received() is still called
  // after a failed status, which keeps the row's bytes from being left for the next comparison.
  for (const auto& row : rows) {
    EXPECT_EQ(row.call(h), 0) << row.what;
    std::string expected;
    size_t start = 0;
    // Splits sent at each '\n' and ends every piece with CR LF. For "TRAC:POIN?\nTRAC:DATA?" the
    // first pass finds nl = 10, adds the ten characters before it and sets start to 11; the second
    // finds no newline, adds the rest and breaks. Without the test for an empty string, a row that
    // must send nothing would expect a lone CR LF.
    while (!row.sent.empty() && start <= row.sent.size()) {
      size_t nl = row.sent.find('\n', start);
      // With no further newline the length is npos, which substr takes as "to the end". The
      // subtraction must be skipped in that case, as nl is then not a position.
      expected += row.sent.substr(start, nl == std::string::npos ? std::string::npos : nl - start) + "\r\n";
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
    // This comparison covers the whole of what received() returns, so an extra command fails the
    // row just as a missing one does. It relies on received() giving the bytes of this row alone,
    // without those of earlier rows or of open().
    EXPECT_EQ(printable(received()), printable(expected)) << row.what;
  }
}

// Feeds one prepared answer to each getter and checks both its status and the value it leaves
// behind. Each row's expected value is kept in a second array and matched by position. The checks
// on date and time follow separately, because they look at three outputs at once.
TEST_F(PortanelScpi, AnswerConversions) {
  struct Row {
    const char* what;
    const char* answer;  // what the instrument says, before its end marker
    std::function<int16_t(OTDRCOMHANDLE)> call;
    // The status is checked apart from the value, because the two can differ: "RXX" returns 0 yet
    // leaves the output at 77, and a short date returns -114 after storing part of its fields.
    int16_t status;
    // Turns the output into text, so that int32_t, int16_t, double and string results can all be
    // compared with one array of strings. It reads the shared variables and therefore has to run
    // after call. Rows that return an empty string check the status only.
    std::function<std::string()> result;
  };
  auto number = [] { return std::to_string(i32); };
  // In "return i32 = 77, OTDRCOM...(...)" the comma operator stores 77 first and then returns the
  // status of the call, so a 77 afterwards shows that nothing was written. The row "KM" has no
  // such preset: it expects the 0 that the row "M" left in i16, so those two must stay in this
  // order. Mode answers need more than their first letter, since CW and CONT give 4 and 2 while CX
  // is rejected. The double space in the splice loss answer must count as one separator, or
  // reals[5] would not be 0.6.
  const Row rows[] = {
      {"x scale A", "ARO", [](auto h) { return OTDRCOMGetXScale(h, &i32); }, 0, number},
      {"x scale F", "FULLT", [](auto h) { return OTDRCOMGetXScale(h, &i32); }, 0, number},
      {"mode AVER", "AVER", [](auto h) { return OTDRCOMGetMeasurementMode(h, &i32); }, 0, number},
      {"mode REAL", "REAL", [](auto h) { return OTDRCOMGetMeasurementMode(h, &i32); }, 0, number},
      {"mode CONT", "CONT", [](auto h) { return OTDRCOMGetMeasurementMode(h, &i32); }, 0, number},
      {"mode RETL", "RETL", [](auto h) { return OTDRCOMGetMeasurementMode(h, &i32); }, 0, number},
      {"mode CW", "CW", [](auto h) { return OTDRCOMGetMeasurementMode(h, &i32); }, 0, number},
      {"mode CX", "CX", [](auto h) { return i32 = 77, OTDRCOMGetMeasurementMode(h, &i32); }, -114, number},
      {"mode RX", "RXX", [](auto h) { return i32 = 77, OTDRCOMGetMeasurementMode(h, &i32); }, 0, number},
      {"mode Z", "ZZZ", [](auto h) { return i32 = 77, OTDRCOMGetMeasurementMode(h, &i32); }, -114, number},
      {"optimisation N", "NONE", [](auto h) { return OTDRCOMGetOptimizationMode(h, &i32); }, 0, number},
      {"optimisation L", "LIN", [](auto h) { return OTDRCOMGetOptimizationMode(h, &i32); }, 0, number},
      {"optimisation ?", "X", [](auto h) { return i32 = 77, OTDRCOMGetOptimizationMode(h, &i32); }, -114, number},
      {"fibre O", "MONO", [](auto h) { return OTDRCOMGetFibreType(h, &i32); }, 0, number},
      {"fibre U", "MULTI", [](auto h) { return OTDRCOMGetFibreType(h, &i32); }, 0, number},
      {"fibre T", "STEP", [](auto h) { return OTDRCOMGetFibreType(h, &i32); }, 0, number},
      {"fibre ?", "S", [](auto h) { return i32 = 77, OTDRCOMGetFibreType(h, &i32); }, -114, number},
      {"unit FT", "FT", [](auto h) { return OTDRCOMGetLengthUnit(h, &i16); }, 0, [] { return std::to_string(i16); }},
      {"unit MI", "MI", [](auto h) { return OTDRCOMGetLengthUnit(h, &i16); }, 0, [] { return std::to_string(i16); }},
      {"unit M", "M", [](auto h) { return OTDRCOMGetLengthUnit(h, &i16); }, 0, [] { return std::to_string(i16); }},
      {"unit ?", "KM", [](auto h) { return OTDRCOMGetLengthUnit(h, &i16); }, -114, [] { return std::to_string(i16); }},
      {"pace N", "NONE", [](auto h) { return OTDRCOMGetSerialHandshaking(h, &i32); }, 0, number},
      {"pace X", "XONX", [](auto h) { return OTDRCOMGetSerialHandshaking(h, &i32); }, 0, number},
      {"pace H", "HARD", [](auto h) { return OTDRCOMGetSerialHandshaking(h, &i32); }, 0, number},
      {"parity O", "ODD", [](auto h) { return OTDRCOMGetSerialParityType(h, &i32); }, 0, number},
      {"parity E", "EVEN", [](auto h) { return OTDRCOMGetSerialParityType(h, &i32); }, 0, number},
      {"stop ONE", "ONE", [](auto h) { return OTDRCOMGetSerialStopBits(h, &i32); }, 0, number},
      {"stop ONEH", "ONEH", [](auto h) { return OTDRCOMGetSerialStopBits(h, &i32); }, 0, number},
      {"stop TWO", "TWO", [](auto h) { return OTDRCOMGetSerialStopBits(h, &i32); }, 0, number},
      {"pulse ns", "100NS", [](auto h) { return OTDRCOMGetMeasurementPulsewidth(h, &i32); }, 0, number},
      {"pulse us", "2US", [](auto h) { return OTDRCOMGetMeasurementPulsewidth(h, &i32); }, 0, number},
      {"upper limit", "1.5US", [](auto h) { return OTDRCOMGetPulsewidthUpperLimit(h, &i32); }, 0, number},
      {"lower limit", "3NS", [](auto h) { return OTDRCOMGetPulsewidthLowerLimit(h, &i32); }, 0, number},
      {"averaging mode", "1", [](auto h) { return OTDRCOMGetAveragingMode(h, &i32); }, 0, number},
      {"auto mode", "0", [](auto h) { return OTDRCOMGetAveragingAutoMode(h, &i32); }, 0, number},
      {"running", "0", [](auto h) { return OTDRCOMIsMeasurementInProgress(h, &i32); }, 0, number},
      {"ended", "1", [](auto h) { return OTDRCOMIsMeasurementInProgress(h, &i32); }, 0, number},
      {"baud", "57600", [](auto h) { return OTDRCOMGetSerialBaudRate(h, &i32); }, 0, number},
      {"threshold", "65000", [](auto h) { return OTDRCOMGetScanThreshold(h, 2, &i32); }, 0, number},
      {"error", "-113,\"Undefined header\"", [](auto h) { return OTDRCOMGetLatestSystemError(h, &i32, text, sizeof text); },
       0, [] { return std::to_string(i32) + " " + text; }},
      {"directory", "\"/DATA\"", [](auto h) { return OTDRCOMGetCurrentDirectory(h, text, sizeof text); }, 0, [] { return std::string(text); }},
      {"empty directory", "\"\"", [](auto h) { return OTDRCOMGetCurrentDirectory(h, text, sizeof text); }, 0, [] { return std::string(text); }},
      {"text cut", "LPT1234", [](auto h) { return OTDRCOMGetCurrentPrinterName(h, text, 4); }, -115, [] { return std::string(text); }},
      {"refractive index", "1.46800", [](auto h) { return OTDRCOMGetRefractiveIndex(h, reals); }, 0,
       [] { return std::to_string(reals[0]); }},
      {"splice loss", "0.1 0.2  0.3 0.4 0.5 0.6", [](auto h) { return OTDRCOMCalculateSpliceLoss(h, reals, 8); }, 0,
       [] { return std::to_string(reals[0]) + " " + std::to_string(reals[5]); }},
      {"splice loss short", "0.1 0.2 0.3 0.4", [](auto h) { return OTDRCOMCalculateSpliceLoss(h, reals, 8); }, -114, [] { return std::string(); }},
      {"reflectance short", "1 2 3", [](auto h) { return OTDRCOMCalculateReflectance(h, reals, 8); }, -114, [] { return std::string(); }},
      {"reflectance bounded", "1 2 3 4 5 6 7 8 9 10", [](auto h) { return OTDRCOMCalculateReflectance(h, reals, 2); }, 0,
       [] { return std::to_string(reals[1]); }},
  };
  // Values in the order of rows, so a new row needs its entry at the same position. Some are not
  // plain copies of the answer: pulse widths come out in nanoseconds, so 2US gives 2000 and 1.5US
  // gives 1500; averaging mode 1 gives 2 and auto mode 0 gives 2. The *OPC? answer is inverted, 0
  // for still running giving 1. The error row keeps the whole answer in text besides the parsed
  // -113, an empty directory becomes "/", and a buffer of 4 holds "LPT" and its terminator.
  const char* expected[] = {
      "0", "3", "0", "1", "2", "3", "4", "77", "77", "77", "1", "4", "77", "0", "1", "2", "77", "1", "2", "0",
      "0", "1", "2", "3", "1", "2", "0", "1", "2", "100", "2000", "1500", "3", "2", "2", "1", "0", "57600", "65000",
      "-113 -113,\"Undefined header\"", "/DATA", "/", "LPT", "1.468000", "0.100000 0.600000", "", "", "2.000000"};
  // ASSERT stops the test before the loop can read past the shorter array. It compares the counts
  // only, so two entries in swapped order show up as wrong values further down.
  ASSERT_EQ(std::size(rows), std::size(expected));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const Row& row = rows[i];
    // The answer has to be in place before the call that asks for it. The "<END>\n" added here is
    // the end marker, which must not show up in the result: the directory row expects exactly
    // "/DATA".
    answerWith(std::string(row.answer) + "<END>\n");
    EXPECT_EQ(row.call(h), row.status) << row.what;
    // Runs even when the status was wrong, so that a failure shows the stored value too. The name
    // in row.what identifies the row, as the index is not printed.
    EXPECT_EQ(row.result(), expected[i]) << row.what;
  }
  // "-114" rows of letters leave the output alone; a short date leaves the day at -99.
  int32_t y = 0, m = 0, d = 0;
  // Two of the three fields are present. The call must report -114 and still hand over the year
  // and month that it could read.
  answerWith("2024,6<END>\n");
  EXPECT_EQ(OTDRCOMGetSystemDate(h, &y, &m, &d), -114);
  EXPECT_EQ(y, 2024);
  EXPECT_EQ(m, 6);
  // d was 0 before the call, so the -99 was written by the export itself. A caller can thus tell a
  // field that was not in the answer from a real day.
  EXPECT_EQ(d, -99);
  // Blanks after the commas must be accepted. The three variables are used again, now for hour,
  // minute and second.
  answerWith("23, 5, 9<END>\n");
  ASSERT_EQ(OTDRCOMGetSystemTime(h, &y, &m, &d), 0);
  // One number checks all three fields and their order: 23 * 10000 + 5 * 100 + 9 = 230509. The
  // status is asserted first because the sum would mean nothing after a failed call.
  EXPECT_EQ(y * 10000 + m * 100 + d, 230509);
}

// Sets the unit, start and span through the setters and reads them back with OTDRCOMGetParameters,
// which must bring lengths in different units to one scale. The steps are asserted, since the
// final numbers depend on each of them, and p starts zeroed, so the values found in it come from
// the call.
TEST_F(PortanelScpi, LengthAnswersOfTheParameterRead) {
  OtdrComParameters p{};
  ASSERT_EQ(OTDRCOMSetLengthUnit(h, 1), 0);  // the instrument now answers in kilofeet
  ASSERT_EQ(OTDRCOMSetMeasurementStart(h, "1.2 kft"), 0);
  ASSERT_EQ(OTDRCOMSetMeasurementSpan(h, "2.5 km"), 0);
  ASSERT_EQ(OTDRCOMGetParameters(h, &p), 0);
  // The result is in millimetres: 1.2 kft is 1200 ft, and 1200 * 304.8 mm = 365760. The unary plus
  // makes a temporary copy, so EXPECT_EQ binds its reference to that and not to the struct member
  // itself.
  EXPECT_EQ(+p.StartValue, 365760);
  // The stop is the start plus the span, not the span alone: 2.5 km is 2500000 mm, which gives
  // 2865760 in total.
  EXPECT_EQ(+p.StopValue, 365760 + 2500000);
}

// Asks for the GPIB address on both kinds of instrument: the bench must answer, and the handheld
// must be refused before anything is sent. It is a plain TEST because it starts its own simulator
// for each kind, while the fixture above is fixed to the handheld.
TEST(PortanelScpiKinds, GpibAddressOnlyOnTheBench) {
  for (const char* kind : {"bench", "handheld"}) {
    // Declared inside the loop, so each kind gets a new simulator and the bytes received from the
    // first cannot appear in the second's.
    otdrsim::SimProcess sim;
    std::string error;
    ASSERT_TRUE(sim.start({kind, true, false, {}}, &error)) << error;
    int16_t st;
    OTDRCOMHANDLE h = OTDRCOMInitPort(&st, "COM9", 1, "127.0.0.1", sim.tcpPortText().c_str());
    // The preset -1 lets the handheld branch show that a refused call leaves the output alone.
    int32_t address = -1;
    // The conversion to std::string makes this compare characters; == on two const char* would
    // compare addresses.
    if (std::string(kind) == "bench") {
      EXPECT_EQ(OTDRCOMGetGPIBAddress(h, &address), 0);
      EXPECT_EQ(address, 12);
      const std::string wire = sim.received();
      // The query is 20 characters plus CR LF, 22 bytes, so finding it at size - 22 means that it
      // is the last thing sent. Whatever went over the wire before it during connection is
      // allowed.
      EXPECT_EQ(wire.rfind("SYST:COMM:GPIB:ADDR?\r\n"), wire.size() - 22) << printable(wire);
    } else {
      // In the status table -251 is the text for an operation that this OTDR does not permit.
      EXPECT_EQ(OTDRCOMGetGPIBAddress(h, &address), -251);
      EXPECT_EQ(address, -1);
      // Searches all the bytes received, not just the last command, so the refusal has to come
      // from the library and not from an answer of the instrument.
      EXPECT_EQ(sim.received().find("GPIB"), std::string::npos);
    }
    // Freed while the simulator still exists, as sim is destroyed only at the end of this pass.
    // The checks above are EXPECT, so this line is reached even when they fail.
    OTDRCOMFreePort(h);
  }
}
