/*
 * Portanel, the instrument communication library: exported interface.
 *
 * Flat C interface to OTDR instruments on serial ports and TCP sockets speaking SCPI text
 * commands. A client calls OTDRCOMInitLib once, gets a connection handle per instrument
 * port with OTDRCOMInitPort, sets it up and opens it, exchanges commands and frees the
 * handle. Every export returns or reports a signed 16-bit status (OtdrStatus); texts for
 * them come from OTDRCOMStatusMessage.
 *
 * Serial ports keep the names "COM1", "COM2", ... at this interface; OTDRCOMSetPortDevice
 * maps a port number to a device path (default /dev/ttyS<n-1>). A name beginning with
 * "/dev/" is opened as it is.
 *
 * Waits: every wait calls the idle procedure given to OTDRCOMSetIdleProc (the client
 * pumps its user interface there); a negative result abandons the wait. All waits run on
 * one clock whose speed the environment variable OTDR_TIME_SCALE scales (tests use 0.05 to
 * make a 6-second time-out last 300 ms). The library has no threads of its own.
 *
 * Answers stay in step with commands: before a command, what is pending on the line is
 * dropped, and an answer still owed by a query whose read timed out is awaited (at most
 * twice the first-character time-out after that query) and dropped when it comes.
 *
 * Text outputs take the capacity of the caller's buffer in bytes; an answer is always
 * terminated inside it, and one that does not fit is cut and reported with -115.
 *
 * Text fields are Windows-1252 byte strings.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "ondrix.h"

#ifdef __cplusplus
#define PORTANEL_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define PORTANEL_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if defined(PORTANEL_BUILDING)
#define OTDRCOM_API __attribute__((visibility("default")))
#else
#define OTDRCOM_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Connection handle: a non-zero 32-bit id registered in the library's handle table (not
 * an address); 0 is the null handle. A freed handle is never valid again. */
typedef uint32_t OTDRCOMHANDLE;

/* Status of every export: 0 success, negative failure. */
typedef int16_t OtdrStatus;

enum OtdrStatusCode {
    OTDRCOM_OK = 0,
    OTDRCOM_ERR_INIT = -100,
    OTDRCOM_ERR_PORT_NAME = -101,       /* also: handle without port record, bad argument */
    OTDRCOM_ERR_OPEN = -102,
    OTDRCOM_ERR_NO_HANDLE = -103,
    OTDRCOM_ERR_TOO_MANY_PORTS = -104,
    OTDRCOM_ERR_BAD_HANDLE = -105,
    OTDRCOM_ERR_NOT_OPEN = -106,
    OTDRCOM_ERR_NOT_CLOSED = -107,
    OTDRCOM_ERR_TRANSMIT = -108,
    OTDRCOM_ERR_RECEIVE = -109,
    OTDRCOM_ERR_BUSY = -110,
    OTDRCOM_ERR_TIMEOUT = -111,
    OTDRCOM_ERR_NO_RESPONSE = -112,
    OTDRCOM_ERR_DISCONNECTED = -113,
    OTDRCOM_ERR_INCOMPLETE = -114,
    OTDRCOM_ERR_BUFFER_TOO_SMALL = -115,
    OTDRCOM_ERR_MF_HELD_BY_LAN = -120,
    OTDRCOM_ERR_MF_HELD_BY_USB = -121,
    OTDRCOM_ERR_MF_HELD_BY_RS232 = -122,
    OTDRCOM_ERR_INVALID_COMMAND = -150, /* also: a name with a quote, CR or LF, or too long */
    OTDRCOM_ERR_FILE_OPEN = -201,
    OTDRCOM_ERR_FILE_READ = -202,
    OTDRCOM_ERR_FILE_WRITE = -203,
    OTDRCOM_ERR_FILE_CLOSE = -204,
    OTDRCOM_ERR_NO_DIRECTORY = -205,
    OTDRCOM_ERR_NO_FILE = -206,
    OTDRCOM_ERR_TEMP_FILE = -207,
    OTDRCOM_ERR_OUT_OF_MEMORY = -250,
    OTDRCOM_ERR_WRONG_KIND = -251,
    OTDRCOM_ERR_TRACE_BUFFERS = -252,
    OTDRCOM_ERR_AUTODETECT = -253,
    OTDRCOM_ERR_CORRUPT_HANDLE = -254,
    OTDRCOM_ERR_SOCKET_SETTINGS = -255,  /* serial-settings export on a socket (no text) */
    OTDRCOM_ERR_PARAM_START_SPAN = -300,
    OTDRCOM_ERR_PARAM_REFR_INDEX = -301,
    OTDRCOM_ERR_PARAM_SCATTER = -302,
    OTDRCOM_ERR_PARAM_PULSE_WIDTH = -303,
    OTDRCOM_ERR_PARAM_WAVELENGTH = -304,
    OTDRCOM_ERR_PARAM_AUTO_MEAS = -305,
    OTDRCOM_ERR_PARAM_OPTIMIZATION = -306,
    OTDRCOM_ERR_PARAM_REFLECT_THRESHOLD = -307,
    OTDRCOM_ERR_PARAM_NONREFL_THRESHOLD = -308,
    OTDRCOM_ERR_PARAM_END_THRESHOLD = -309,
    OTDRCOM_ERR_PARAM_FC_THRESHOLD = -310
};

/* Instrument kind, decided from the "*IDN?" answer. */
enum OtdrKind {
    OTDR_KIND_UNKNOWN = 0,
    OTDR_KIND_HANDHELD = 1,
    OTDR_KIND_BENCH = 2,
    OTDR_KIND_FBL = 3,        /* handheld fibre-break locator */
    OTDR_KIND_MAINFRAME = 4
};

#pragma pack(push, 1)

/* Serial settings of a port (20 bytes). */
typedef struct OtdrPortSettings {
    char Parity;            /* 'N', 'E', 'O', 'M' or 'S' (either case) */
    char Handshake;         /* 'R' RTS/CTS; any other letter XON/XOFF */
    uint16_t StopBits;      /* 1 or 2 */
    uint16_t DataBits;
    uint16_t TimeOut;       /* stored and returned, not used by the library */
    uint32_t ConnectBaud;   /* speed after power-up; 0xFFFFFFFF asks for detection (-253) */
    uint32_t TransferBaud;  /* faster speed for transfers */
    uint32_t BaudSelector;  /* 0 connect baud, 1 transfer baud */
} OtdrPortSettings;

PORTANEL_STATIC_ASSERT(sizeof(OtdrPortSettings) == 20, "OtdrPortSettings size");
PORTANEL_STATIC_ASSERT(offsetof(OtdrPortSettings, Parity) == 0, "OtdrPortSettings.Parity");
PORTANEL_STATIC_ASSERT(offsetof(OtdrPortSettings, Handshake) == 1, "OtdrPortSettings.Handshake");
PORTANEL_STATIC_ASSERT(offsetof(OtdrPortSettings, StopBits) == 2, "OtdrPortSettings.StopBits");
PORTANEL_STATIC_ASSERT(offsetof(OtdrPortSettings, DataBits) == 4, "OtdrPortSettings.DataBits");
PORTANEL_STATIC_ASSERT(offsetof(OtdrPortSettings, TimeOut) == 6, "OtdrPortSettings.TimeOut");
PORTANEL_STATIC_ASSERT(offsetof(OtdrPortSettings, ConnectBaud) == 8, "OtdrPortSettings.ConnectBaud");
PORTANEL_STATIC_ASSERT(offsetof(OtdrPortSettings, TransferBaud) == 12, "OtdrPortSettings.TransferBaud");
PORTANEL_STATIC_ASSERT(offsetof(OtdrPortSettings, BaudSelector) == 16, "OtdrPortSettings.BaudSelector");

#pragma pack(pop)

/* The measurement parameter record exchanged with the instrument: the trace library's
 * record, byte for byte (66 bytes). */
typedef OtdrParameters OtdrComParameters;
PORTANEL_STATIC_ASSERT(sizeof(OtdrComParameters) == 66, "OtdrComParameters size");

/* Idle procedure called during every wait; a negative result abandons the wait. */
typedef int32_t (*OTDRCOMIdleProc)(void* context);

/* ------------------------------------------------------------------------ */
/* Library, handles and ports                                               */
/* ------------------------------------------------------------------------ */
/* "0.95f (32-bit) - Feb 24 2005(08:02:14)" style version text. */
OTDRCOM_API const char* OTDRCOMVersion(void);
/* window: the client's main window id, kept for the client; 0. */
OTDRCOM_API int32_t OTDRCOMInitLib(uint32_t window);
/* Idle procedure for waits (null: none); 0. */
OTDRCOM_API OtdrStatus OTDRCOMSetIdleProc(OTDRCOMIdleProc proc, void* context);
/* Device path of serial port COM<portNumber> (1..255); null or "" restores
 * /dev/ttyS<portNumber-1>. 0, or -101 for a bad number or a path of 256 bytes or more. */
OTDRCOM_API OtdrStatus OTDRCOMSetPortDevice(uint32_t portNumber, const char* devicePath);
/* Text of the handle's last status, or its status line when that is 0. */
OTDRCOM_API const char* OTDRCOMStatusMessage(OTDRCOMHANDLE handle);
/* name: "COMn" or "/dev/..." (4 to 14 characters); a socket connection also needs such a
 * name, and host and port texts. Returns the handle or 0, the status in *status. */
OTDRCOM_API OTDRCOMHANDLE OTDRCOMInitPort(int16_t* status, const char* name, int32_t socketFlag,
                                          const char* host, const char* port);
OTDRCOM_API OtdrStatus OTDRCOMFreePort(OTDRCOMHANDLE handle);
OTDRCOM_API OtdrStatus OTDRCOMFreeAllPorts(void);
OTDRCOM_API OtdrStatus OTDRCOMGetPortSettings(OTDRCOMHANDLE handle, OtdrPortSettings* out);
OTDRCOM_API OtdrStatus OTDRCOMSetupPort(OTDRCOMHANDLE handle, OtdrPortSettings settings);
OTDRCOM_API OtdrStatus OTDRCOMUseDSR(OTDRCOMHANDLE handle, int32_t flag);
OTDRCOM_API OtdrStatus OTDRCOMOpenPort(OTDRCOMHANDLE handle, const OtdrPortSettings* settings);
OTDRCOM_API OtdrStatus OTDRCOMClosePort(OTDRCOMHANDLE handle);
/* selector: 0 connect baud, 1 transfer baud. -150 (nothing sent) for a speed the line cannot
 * be set to; -102 when the line could not be reprogrammed. */
OTDRCOM_API OtdrStatus OTDRCOMSetBaudRate(OTDRCOMHANDLE handle, uint32_t selector);
OTDRCOM_API OtdrStatus OTDRCOMSleepMilliseconds(OTDRCOMHANDLE handle, uint32_t milliseconds);
/* Nonzero open, 0 closed or unknown handle, -101 without port record. */
OTDRCOM_API int16_t OTDRCOMIsPortOpen(OTDRCOMHANDLE handle);
/* 1 busy, 0 idle or unknown handle, -101 without port record. */
OTDRCOM_API int16_t OTDRCOMIsPortBusy(OTDRCOMHANDLE handle);

/* ------------------------------------------------------------------------ */
/* Raw messages, identification                                             */
/* ------------------------------------------------------------------------ */
/* Lengths in and out: on entry the buffer size, on return the bytes stored (a terminating
 * zero always follows inside the buffer). */
OTDRCOM_API OtdrStatus OTDRCOMSendMessage(OTDRCOMHANDLE handle, const char* bytes, uint32_t length);
OTDRCOM_API OtdrStatus OTDRCOMReceiveMessageResponse(OTDRCOMHANDLE handle, char* buffer, uint32_t* length);
OTDRCOM_API OtdrStatus OTDRCOMSendMessageAndGetResponse(OTDRCOMHANDLE handle, const char* bytes, uint32_t length,
                                                        char* buffer, uint32_t* bufferLength);
OTDRCOM_API OtdrStatus OTDRCOMReadPortDirect(OTDRCOMHANDLE handle, char* buffer, uint32_t* length);
/* Asks a waiting transfer on the handle's port to stop; 0. */
OTDRCOM_API OtdrStatus OTDRCOMAbortComm(OTDRCOMHANDLE handle);
/* 1 when the storage device is selected and the error queue is clean, else 0. */
OTDRCOM_API int16_t OTDRCOMIsDeviceReady(OTDRCOMHANDLE handle, const char* device);
/* 1 when the kind matches, 0 when not (or unknown handle), a negative status when the
 * identification fails. */
OTDRCOM_API int16_t OTDRCOMIsThisDeviceATivaOTDR(OTDRCOMHANDLE handle);
OTDRCOM_API int16_t OTDRCOMIsThisDeviceATivaFBL(OTDRCOMHANDLE handle);
OTDRCOM_API int16_t OTDRCOMIsThisDeviceAPelorinMF(OTDRCOMHANDLE handle);
OTDRCOM_API OtdrStatus OTDRCOMGetNameOfOTDR(OTDRCOMHANDLE handle, char* out, uint32_t capacity);
OTDRCOM_API OtdrStatus OTDRCOMGetTypeOfOTDR(OTDRCOMHANDLE handle, char* out, uint32_t capacity);
OTDRCOM_API OtdrStatus OTDRCOMGetSoftwareVersionOfOTDR(OTDRCOMHANDLE handle, char* out, uint32_t capacity);

/* ------------------------------------------------------------------------ */
/* SCPI commands                                                            */
/* ------------------------------------------------------------------------ */
/* Text arguments that are empty send nothing and return the handle's last status.
 * Texts that contain a double quote, CR or LF, or make the command longer than its
 * 32-byte buffer, are refused with -150. */

/* Display and hard copy */
OTDRCOM_API OtdrStatus OTDRCOMGetBrightness(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetBrightness(OTDRCOMHANDLE handle, int32_t value);
OTDRCOM_API OtdrStatus OTDRCOMGetDisplayEnable(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetDisplayEnable(OTDRCOMHANDLE handle, int32_t value);
OTDRCOM_API OtdrStatus OTDRCOMGetTraceColour(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetTraceColour(OTDRCOMHANDLE handle, int32_t value);
OTDRCOM_API OtdrStatus OTDRCOMGetTraceLinestyle(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetTraceLinestyle(OTDRCOMHANDLE handle, int32_t value);
OTDRCOM_API OtdrStatus OTDRCOMGetCommentString(OTDRCOMHANDLE handle, int16_t line, char* out, uint32_t capacity);
OTDRCOM_API OtdrStatus OTDRCOMSetCommentString(OTDRCOMHANDLE handle, int16_t line, const char* text);
OTDRCOM_API OtdrStatus OTDRCOMGetXScale(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetXScale(OTDRCOMHANDLE handle, int32_t flag);
OTDRCOM_API OtdrStatus OTDRCOMGetXPdiv(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetXPdiv(OTDRCOMHANDLE handle, int32_t value);
OTDRCOM_API OtdrStatus OTDRCOMGetYPdiv(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetYPdiv(OTDRCOMHANDLE handle, int32_t value);
OTDRCOM_API OtdrStatus OTDRCOMPrintAll(OTDRCOMHANDLE handle);
OTDRCOM_API OtdrStatus OTDRCOMPrintAllSelected(OTDRCOMHANDLE handle);
OTDRCOM_API OtdrStatus OTDRCOMPrintSelectedText(OTDRCOMHANDLE handle);
OTDRCOM_API OtdrStatus OTDRCOMPrintSelectedTrace(OTDRCOMHANDLE handle);
OTDRCOM_API OtdrStatus OTDRCOMAbortPrinting(OTDRCOMHANDLE handle);
OTDRCOM_API OtdrStatus OTDRCOMGetCurrentPrinterName(OTDRCOMHANDLE handle, char* out, uint32_t capacity);
OTDRCOM_API OtdrStatus OTDRCOMSetCurrentPrinterName(OTDRCOMHANDLE handle, const char* name);
OTDRCOM_API OtdrStatus OTDRCOMGetParameterWindowPrintStatus(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMGetTextWindowPrintStatus(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMGetTraceWindowPrintStatus(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMGetTraceGraticulePrintStatus(OTDRCOMHANDLE handle, int32_t* out);
/* items: 1 trace, 2 graticule, 4 text, 8 parameter window. */
OTDRCOM_API OtdrStatus OTDRCOMSetPrintStatus(OTDRCOMHANDLE handle, uint32_t items, int32_t value);
OTDRCOM_API OtdrStatus OTDRCOMGetCurrentPrintPaperSize(OTDRCOMHANDLE handle, char* out, uint32_t capacity);
OTDRCOM_API OtdrStatus OTDRCOMSetCurrentPrintPaperSize(OTDRCOMHANDLE handle, const char* size);

/* Mass memory and files */
OTDRCOM_API OtdrStatus OTDRCOMGetCurrentDirectoryList(OTDRCOMHANDLE handle, char* out, uint32_t capacity);
OTDRCOM_API OtdrStatus OTDRCOMGetCurrentDirectory(OTDRCOMHANDLE handle, char* out, uint32_t capacity);
OTDRCOM_API OtdrStatus OTDRCOMSetCurrentDirectory(OTDRCOMHANDLE handle, const char* folder);
OTDRCOM_API OtdrStatus OTDRCOMDeleteFile(OTDRCOMHANDLE handle, const char* name);
OTDRCOM_API OtdrStatus OTDRCOMLoadSettingsFile(OTDRCOMHANDLE handle, const char* name);
OTDRCOM_API OtdrStatus OTDRCOMLoadTraceFile(OTDRCOMHANDLE handle, const char* name);
OTDRCOM_API OtdrStatus OTDRCOMSaveCurrentSettings(OTDRCOMHANDLE handle, const char* name);
OTDRCOM_API OtdrStatus OTDRCOMSaveCurrentTrace(OTDRCOMHANDLE handle, const char* name);
OTDRCOM_API OtdrStatus OTDRCOMGetCurrentTraceName(OTDRCOMHANDLE handle, char* out, uint32_t capacity);
OTDRCOM_API OtdrStatus OTDRCOMRenameCurrentTrace(OTDRCOMHANDLE handle, const char* name);
/* Copies an instrument file to a local path. */
OTDRCOM_API OtdrStatus OTDRCOMGetOTDRFile(OTDRCOMHANDLE handle, const char* instrumentName, const char* localPath);
/* Copies a local file to the instrument; a nonzero instrument error number after the
 * transfer is returned as it is. */
OTDRCOM_API OtdrStatus OTDRCOMSendOTDRFile(OTDRCOMHANDLE handle, const char* localPath, const char* instrumentName);
OTDRCOM_API OtdrStatus OTDRCOMGetCurrentStorageDevice(OTDRCOMHANDLE handle, char* out, uint32_t capacity);
OTDRCOM_API OtdrStatus OTDRCOMSetCurrentStorageDevice(OTDRCOMHANDLE handle, const char* device);

/* Measurement, analysis and sense */
OTDRCOM_API OtdrStatus OTDRCOMResetOTDR(OTDRCOMHANDLE handle);
OTDRCOM_API OtdrStatus OTDRCOMStartMeasurement(OTDRCOMHANDLE handle);
OTDRCOM_API OtdrStatus OTDRCOMStopMeasurement(OTDRCOMHANDLE handle);
/* *out 1 while a measurement runs, 0 when it has ended. */
OTDRCOM_API OtdrStatus OTDRCOMIsMeasurementInProgress(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMScanCurrentTrace(OTDRCOMHANDLE handle);
OTDRCOM_API OtdrStatus OTDRCOMGetTaskStatus(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetTaskStatus(OTDRCOMHANDLE handle, int32_t value);
/* type 0 reflective, 1 non-reflective, 2 end. */
OTDRCOM_API OtdrStatus OTDRCOMGetScanThreshold(OTDRCOMHANDLE handle, int32_t type, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetScanThreshold(OTDRCOMHANDLE handle, int32_t type, uint32_t value);
/* type 0 loss, 1 least-squares loss, other attenuation. */
OTDRCOM_API OtdrStatus OTDRCOMCalculateAttenuation(OTDRCOMHANDLE handle, int32_t type, int32_t* out);
/* Fill up to count doubles; fewer than 5 (splice) or 4 (reflectance) numbers give -114. */
OTDRCOM_API OtdrStatus OTDRCOMCalculateSpliceLoss(OTDRCOMHANDLE handle, double* out, uint32_t count);
OTDRCOM_API OtdrStatus OTDRCOMCalculateReflectance(OTDRCOMHANDLE handle, double* out, uint32_t count);
OTDRCOM_API OtdrStatus OTDRCOMGetAveragingMode(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetAveragingMode(OTDRCOMHANDLE handle, int32_t mode);
OTDRCOM_API OtdrStatus OTDRCOMGetAveragingTime(OTDRCOMHANDLE handle, uint16_t index, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetAveragingTime(OTDRCOMHANDLE handle, uint32_t value);
OTDRCOM_API OtdrStatus OTDRCOMGetAveragingAutoMode(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetAveragingAutoMode(OTDRCOMHANDLE handle, int32_t mode);
OTDRCOM_API OtdrStatus OTDRCOMGetBandwidth(OTDRCOMHANDLE handle, int32_t* out);
/* 0 AVER, 1 REAL, 2 CONT, 3 RETL, 4 CW. */
OTDRCOM_API OtdrStatus OTDRCOMGetMeasurementMode(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetMeasurementMode(OTDRCOMHANDLE handle, int32_t mode);
/* 1 NONE, 2 RES, 3 DYN, 4 LIN. */
OTDRCOM_API OtdrStatus OTDRCOMGetOptimizationMode(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetOptimizationMode(OTDRCOMHANDLE handle, int32_t mode);
OTDRCOM_API OtdrStatus OTDRCOMGetRefractiveIndex(OTDRCOMHANDLE handle, double* out);
OTDRCOM_API OtdrStatus OTDRCOMSetRefractiveIndex(OTDRCOMHANDLE handle, double index);
OTDRCOM_API OtdrStatus OTDRCOMGetScatterCoefficient(OTDRCOMHANDLE handle, double* out);
OTDRCOM_API OtdrStatus OTDRCOMSetScatterCoefficient(OTDRCOMHANDLE handle, double value, const char* unit);
/* 0 single-mode ("O"), 1 multimode ("U"), 2 step index ("T"): the answer's second letter. */
OTDRCOM_API OtdrStatus OTDRCOMGetFibreType(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMGetSampleDistance(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMGetWavelength(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetWavelength(OTDRCOMHANDLE handle, int32_t nm);
OTDRCOM_API OtdrStatus OTDRCOMGetParameters(OTDRCOMHANDLE handle, OtdrComParameters* out);
/* Checks and normalises the record (MaxSamples, derived fields) before sending it. */
OTDRCOM_API OtdrStatus OTDRCOMSetParameters(OTDRCOMHANDLE handle, OtdrComParameters* record);

/* Markers, pulse width and range */
OTDRCOM_API OtdrStatus OTDRCOMSwitchOffAllMarkers(OTDRCOMHANDLE handle);
OTDRCOM_API OtdrStatus OTDRCOMGetMarkerState(OTDRCOMHANDLE handle, uint32_t marker, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetMarkerState(OTDRCOMHANDLE handle, uint32_t marker, int32_t value);
OTDRCOM_API OtdrStatus OTDRCOMGetMarkerPosition(OTDRCOMHANDLE handle, uint32_t marker, char* out, uint32_t capacity);
OTDRCOM_API OtdrStatus OTDRCOMSetMarkerPosition(OTDRCOMHANDLE handle, uint32_t marker, const char* position);
OTDRCOM_API OtdrStatus OTDRCOMGetMeasurementPulsewidth(OTDRCOMHANDLE handle, int32_t* ns);
OTDRCOM_API OtdrStatus OTDRCOMSetMeasurementPulsewidth(OTDRCOMHANDLE handle, int32_t ns);
OTDRCOM_API OtdrStatus OTDRCOMGetPulsewidthUpperLimit(OTDRCOMHANDLE handle, int32_t* ns);
OTDRCOM_API OtdrStatus OTDRCOMGetPulsewidthLowerLimit(OTDRCOMHANDLE handle, int32_t* ns);
/* 0 metres, 1 feet, 2 miles. */
OTDRCOM_API OtdrStatus OTDRCOMGetLengthUnit(OTDRCOMHANDLE handle, int16_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetLengthUnit(OTDRCOMHANDLE handle, int16_t unit);
OTDRCOM_API OtdrStatus OTDRCOMGetMeasurementSpan(OTDRCOMHANDLE handle, char* out, uint32_t capacity);
OTDRCOM_API OtdrStatus OTDRCOMSetMeasurementSpan(OTDRCOMHANDLE handle, const char* span);
OTDRCOM_API OtdrStatus OTDRCOMGetMeasurementStart(OTDRCOMHANDLE handle, char* out, uint32_t capacity);
OTDRCOM_API OtdrStatus OTDRCOMSetMeasurementStart(OTDRCOMHANDLE handle, const char* start);

/* Serial communication settings of the instrument */
OTDRCOM_API OtdrStatus OTDRCOMGetGPIBAddress(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetGPIBAddress(OTDRCOMHANDLE handle, int32_t value);
OTDRCOM_API OtdrStatus OTDRCOMGetSerialBaudRate(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetSerialBaudRate(OTDRCOMHANDLE handle, uint32_t baud);
OTDRCOM_API OtdrStatus OTDRCOMGetSerialDataBits(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetSerialDataBits(OTDRCOMHANDLE handle, uint32_t value);
/* 1 NONE, 2 XONX, 3 HARD. */
OTDRCOM_API OtdrStatus OTDRCOMGetSerialHandshaking(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetSerialHandshaking(OTDRCOMHANDLE handle, int32_t value);
OTDRCOM_API OtdrStatus OTDRCOMGetSerialParity(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetSerialParity(OTDRCOMHANDLE handle, uint32_t value);
/* 0 NONE, 1 ODD, 2 EVEN. */
OTDRCOM_API OtdrStatus OTDRCOMGetSerialParityType(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetSerialParityType(OTDRCOMHANDLE handle, int32_t value);
/* 0 ONE, 1 ONEH, 2 TWO. */
OTDRCOM_API OtdrStatus OTDRCOMGetSerialStopBits(OTDRCOMHANDLE handle, int32_t* out);
OTDRCOM_API OtdrStatus OTDRCOMSetSerialStopBits(OTDRCOMHANDLE handle, int32_t value);

/* System and trace */
OTDRCOM_API OtdrStatus OTDRCOMGetSystemDate(OTDRCOMHANDLE handle, int32_t* year, int32_t* month, int32_t* day);
OTDRCOM_API OtdrStatus OTDRCOMSetSystemDate(OTDRCOMHANDLE handle, uint32_t year, uint32_t month, uint32_t day);
OTDRCOM_API OtdrStatus OTDRCOMGetSystemTime(OTDRCOMHANDLE handle, int32_t* hour, int32_t* minute, int32_t* second);
OTDRCOM_API OtdrStatus OTDRCOMSetSystemTime(OTDRCOMHANDLE handle, uint32_t hour, uint32_t minute, uint32_t second);
/* *number: the answer's leading number (-1 before the query); text: the whole answer. */
OTDRCOM_API OtdrStatus OTDRCOMGetLatestSystemError(OTDRCOMHANDLE handle, int32_t* number, char* text, uint32_t capacity);
OTDRCOM_API OtdrStatus OTDRCOMGetCurrentTraceList(OTDRCOMHANDLE handle, char* out, uint32_t capacity);
OTDRCOM_API OtdrStatus OTDRCOMGetEventTable(OTDRCOMHANDLE handle, OtdrEventTable* out);
/* 16-bit samples as the instrument sends them; capacity in bytes (at least the recommended
 * array size). */
OTDRCOM_API OtdrStatus OTDRCOMGetTraceData(OTDRCOMHANDLE handle, void* out, uint32_t capacity);
OTDRCOM_API OtdrStatus OTDRCOMGetNumberOfTraceDataPoints(OTDRCOMHANDLE handle, int32_t* out);
/* 2 x points + 20 bytes. */
OTDRCOM_API OtdrStatus OTDRCOMRecommendedTraceDataArraySize(OTDRCOMHANDLE handle, int32_t* out);

#ifdef __cplusplus
}
#endif
