/*
 * Ondrix, the OTDR trace library: exported interface.
 *
 * Flat C interface. A caller creates a trace handle (OTDRInitLib), fills the
 * trace (load, setters, analysis), reads it back in the records below and
 * frees the handle.
 *
 * Threads: every export may be called from any thread, also at the same time
 * as other exports on other threads. Each call holds one library-wide lock
 * from entry to return, so calls run one after another and an analysis on one
 * thread delays calls on the others until it ends. Each call is whole: a trace
 * is never seen half-edited. Calls on the same handle from several threads run
 * in whatever order the threads reach the lock; a caller that frees a handle
 * makes sure no other thread still uses it. The library starts no thread and
 * calls no caller code while it holds the lock.
 *
 * Records are packed without gaps and little-endian; their sizes and field
 * offsets are fixed because the program, the controls and saved project
 * files exchange them byte for byte.
 *
 * Units at the interface:
 *   position, distance, marker, offset, start/stop  1e-6 km (mm), int32
 *   sample (data point)                             uint16, 1/1000 dB
 *   loss, reflectance, return loss, level           1/1000 dB
 *   attenuation                                     1/1000 dB/km
 *   refractive index                                x 100,000 (146000 = 1.46)
 *   sample distance                                 1e-9 km per sample
 *   sample spacing                                  one-way time per sample, 1e-14 s
 *   pulse width                                     ns
 *   wavelength                                      nm (hardware record: 0.1 nm)
 *
 * Texts are zero-terminated Windows-1252 byte strings; fixed text fields are
 * terminated when shorter than the field.
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
#include <bit>
static_assert(std::endian::native == std::endian::little,
              "Ondrix records are little-endian byte images");
#define ONDRIX_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define ONDRIX_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif

#if defined(ONDRIX_BUILDING)
#define ONDRIX_API __attribute__((visibility("default")))
#else
#define ONDRIX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Trace handle: a non-zero 32-bit id registered in the library's handle
 * table (not an address). 0 is the null handle. */
typedef uint32_t OTDRHANDLE;

/* ------------------------------------------------------------------------ */
/* Result codes                                                             */
/* ------------------------------------------------------------------------ */
/* Exports return signed 16-bit codes (0 success, negative failure) unless
 * they return a count, position or measurement; exports with an unsigned
 * 16-bit result give the same bit patterns (0xFFFF for -1, 65517 for -19).
 * Editing exports given a table return the merged entry count instead of 0. */
enum OtdrResult {
    OTDR_OK = 0,
    /* Unregistered handle. Also: two-way traces of different wavelengths,
     * rescaling a trace without events. */
    OTDR_ERR_HANDLE = -1,
    /* No match, for the exports that return an index. */
    OTDR_ERR_NOT_FOUND = -1,
    /* Landmark table full (100). */
    OTDR_ERR_LANDMARKS_FULL = -2,
    /* Two-way table: trace A without events or reference event of B invalid. */
    OTDR_ERR_TWOWAY_REFERENCE = -2,
    /* Landmark text above 52 characters, comment null or 53 and longer. */
    OTDR_ERR_TEXT_TOO_LONG = -3,
    /* Output buffer size below 1. */
    OTDR_ERR_OUTPUT_SIZE = -3,
    /* Position beyond the stop value, entry failed validation, or no event
     * exactly at the position. */
    OTDR_ERR_POSITION = -4,
    /* Event type not allowed; entry has no event or no thresholds of its own. */
    OTDR_ERR_EVENT_TYPE = -5,
    /* Position or index out of range (offset, entry index, precision,
     * subtraction ranges). */
    OTDR_ERR_RANGE = -7,
    /* Null entry or output buffer. */
    OTDR_ERR_NULL_POINTER = -8,
    /* Out of memory; temporary record cannot be registered. */
    OTDR_ERR_NO_MEMORY = -12,
    /* No data points (or more than 524,288); analysis refused the trace;
     * samples refused. */
    OTDR_ERR_NO_DATA = -13,
    /* Handle table full (4000 handles). */
    OTDR_ERR_HANDLES_FULL = -14,
    /* Event table full (200 events): OTDRSetEvent adds no more. */
    OTDR_ERR_EVENTS_FULL = -14,
    /* Trace file checksum wrong. */
    OTDR_ERR_CHECKSUM = -15,
    /* File cannot be opened, read, created or written. */
    OTDR_ERR_FILE = -16,
    /* Trace file lacks its fixed-parameter block or its revision is >= 300. */
    OTDR_ERR_FIXED_PARAMS = -17,
    /* Trace file refused by the codec (codec code 102). */
    OTDR_ERR_FILE_REFUSED = -18,
    /* Event or landmark number 0 or beyond the count. */
    OTDR_ERR_NUMBER = -19,
    /* Stop <= start or span above 400,000,000; zoom range outside the trace
     * or reversed. */
    OTDR_ERR_SPAN = -20,
    /* Refractive index outside 100,000..200,000. */
    OTDR_ERR_REFR_INDEX = -21,
    /* Backscatter coefficient outside 10,000..70,000. */
    OTDR_ERR_SCATTER_COEFF = -22,
    /* Averaging mode (AutoMeas) not 1 or 2. */
    OTDR_ERR_AVERAGING_MODE = -25,
    /* Optimization not 1..4. */
    OTDR_ERR_OPTIMIZATION = -26,
    /* Reflective threshold outside 0..65,000. */
    OTDR_ERR_REFLECT_THRESHOLD = -27,
    /* Non-reflective threshold outside 0..65,000. */
    OTDR_ERR_NONREFL_THRESHOLD = -28,
    /* Fibre-end threshold outside 0..65,000. */
    OTDR_ERR_END_THRESHOLD = -29,
    /* Front-connector threshold outside 0..65,000. */
    OTDR_ERR_FC_THRESHOLD = -30,
    /* Display level range outside 0..65,535 or reversed. */
    OTDR_ERR_LEVEL_RANGE = -31,
    /* Marker A or B outside the trace. */
    OTDR_ERR_MARKER = -32,
    /* Threshold selector out of range. */
    OTDR_ERR_THRESHOLD_SELECTOR = -33,
    /* Rescaling needs more than 524,288 samples and halving is not allowed. */
    OTDR_ERR_TOO_MANY_POINTS = -40,
    /* Pass/fail test answered a notice (or the run was refused). */
    OTDR_PASSFAIL_NOTICE = -41,
    /* Pass/fail test answered a warning. */
    OTDR_PASSFAIL_WARNING = -42,
    /* Pass/fail test answered a failure. */
    OTDR_PASSFAIL_FAILURE = -43,
    /* OTDRSaveTraceWithRevision passes the trace-file writer's own codes
     * (99 and above) through unchanged. */
    OTDR_WRITER_CODE_FIRST = 99
};

/* ------------------------------------------------------------------------ */
/* Limits and codes                                                         */
/* ------------------------------------------------------------------------ */
enum OtdrLimits {
    OTDR_MAX_HANDLES = 4000,
    OTDR_MAX_POINTS = 524288,         /* samples of one trace */
    OTDR_MAX_EVENTS = 200,            /* stored events of a trace */
    OTDR_MAX_LANDMARKS = 100,         /* stored landmarks of a trace */
    OTDR_MAX_TABLE_ENTRIES = 300,     /* entries of OtdrEventTable */
    OTDR_MAX_PASSFAIL_ROWS = 200,     /* rows of OtdrPassFailTable */
    OTDR_MAX_STORED_PASSFAIL_ROWS = 100, /* rows a trace keeps */
    OTDR_REFERENCE_LEN = 52,          /* landmark text / comment field */
    OTDR_SPLICE_BOX_LEN = 24,         /* splice-box name field, no terminator needed */
    OTDR_FITTED_LINE_WORDS = 7,
    OTDR_THRESHOLD_VALUES = 4
};

/* Type of a merged event-table entry. */
enum OtdrEntryType {
    OTDR_TYPE_NONE = 0,
    OTDR_TYPE_REFLECTIVE = 1,
    OTDR_TYPE_NON_REFLECTIVE = 2,
    OTDR_TYPE_LANDMARK = 3,
    OTDR_TYPE_FIBER_END = 4,
    OTDR_TYPE_OUT_OF_RANGE = 5
};

#pragma pack(push, 1)

/* ------------------------------------------------------------------------ */
/* Measurement parameters (OTDRGetParameters / OTDRSetParameters)           */
/* ------------------------------------------------------------------------ */
typedef struct OtdrParameters {
    int32_t StartValue;        /* position of the first sample, 1e-6 km */
    int32_t StopValue;         /* position of the last sample, 1e-6 km */
    int32_t RefrIndex;         /* refractive index x 100,000 */
    int32_t ScatterCoeff;      /* backscatter coefficient, 10,000..70,000 */
    uint16_t MaxSamples;       /* points of the setting: 4000, 8000, 16000, 64000 */
    uint16_t PulseWidth;       /* ns */
    uint16_t WaveLength;       /* nm */
    uint16_t Optimization;     /* 1 standard, 2 resolution, 3 dynamic, 4 linearity */
    int32_t ReflectThreshold;  /* reflective-event threshold, 1/1000 dB, 0..65,000 */
    int32_t NonReflThreshold;  /* non-reflective-event threshold, 1/1000 dB */
    int32_t FCThreshold;       /* front-connector threshold, 1/1000 dB */
    int32_t EndThreshold;      /* fibre-end threshold, 1/1000 dB */
    int32_t AverageTime;       /* averaging time; only the low 16 bits are kept */
    uint16_t MeasureMode;      /* 16 averaging, 272 (0x110) refresh */
    uint16_t AutoMeas;         /* 1 manual, 2 automatic */
    int32_t SampleDistance;    /* 1e-9 km per sample; 0 on set: derived from the span */
    int32_t SampleSpacing;     /* 1e-14 s per sample */
    int32_t Averages;          /* number of averages (get only) */
    uint16_t NoiseFloor;       /* noise-floor word (get only) */
    uint16_t RLFrontConnector; /* front-connector reflectance (get only) */
    uint16_t StitchIndex;      /* samples taken with the first of two pulses (get only) */
} OtdrParameters;

ONDRIX_STATIC_ASSERT(sizeof(OtdrParameters) == 66, "OtdrParameters size");
ONDRIX_STATIC_ASSERT(offsetof(OtdrParameters, StartValue) == 0, "OtdrParameters.StartValue");
ONDRIX_STATIC_ASSERT(offsetof(OtdrParameters, StopValue) == 4, "OtdrParameters.StopValue");
ONDRIX_STATIC_ASSERT(offsetof(OtdrParameters, RefrIndex) == 8, "OtdrParameters.RefrIndex");
ONDRIX_STATIC_ASSERT(offsetof(OtdrParameters, ScatterCoeff) == 12, "OtdrParameters.ScatterCoeff");
ONDRIX_STATIC_ASSERT(offsetof(OtdrParameters, MaxSamples) == 16, "OtdrParameters.MaxSamples");
ONDRIX_STATIC_ASSERT(offsetof(OtdrParameters, PulseWidth) == 18, "OtdrParameters.PulseWidth");
ONDRIX_STATIC_ASSERT(offsetof(OtdrParameters, WaveLength) == 20, "OtdrParameters.WaveLength");
ONDRIX_STATIC_ASSERT(offsetof(OtdrParameters, Optimization) == 22, "OtdrParameters.Optimization");
ONDRIX_STATIC_ASSERT(offsetof(OtdrParameters, ReflectThreshold) == 24, "OtdrParameters.ReflectThreshold");
ONDRIX_STATIC_ASSERT(offsetof(OtdrParameters, NonReflThreshold) == 28, "OtdrParameters.NonReflThreshold");
ONDRIX_STATIC_ASSERT(offsetof(OtdrParameters, FCThreshold) == 32, "OtdrParameters.FCThreshold");
ONDRIX_STATIC_ASSERT(offsetof(OtdrParameters, EndThreshold) == 36, "OtdrParameters.EndThreshold");
ONDRIX_STATIC_ASSERT(offsetof(OtdrParameters, AverageTime) == 40, "OtdrParameters.AverageTime");
ONDRIX_STATIC_ASSERT(offsetof(OtdrParameters, MeasureMode) == 44, "OtdrParameters.MeasureMode");
ONDRIX_STATIC_ASSERT(offsetof(OtdrParameters, AutoMeas) == 46, "OtdrParameters.AutoMeas");
ONDRIX_STATIC_ASSERT(offsetof(OtdrParameters, SampleDistance) == 48, "OtdrParameters.SampleDistance");
ONDRIX_STATIC_ASSERT(offsetof(OtdrParameters, SampleSpacing) == 52, "OtdrParameters.SampleSpacing");
ONDRIX_STATIC_ASSERT(offsetof(OtdrParameters, Averages) == 56, "OtdrParameters.Averages");
ONDRIX_STATIC_ASSERT(offsetof(OtdrParameters, NoiseFloor) == 60, "OtdrParameters.NoiseFloor");
ONDRIX_STATIC_ASSERT(offsetof(OtdrParameters, RLFrontConnector) == 62, "OtdrParameters.RLFrontConnector");
ONDRIX_STATIC_ASSERT(offsetof(OtdrParameters, StitchIndex) == 64, "OtdrParameters.StitchIndex");

/* Backscatter coefficient (1/1000 dB, 1 us pulse) usual for fibre at a wavelength (nm). The
 * library and the program share these inline helpers; they are not exports. */
static inline int32_t OndrixUsualScatterCoeff(uint16_t wavelength) {
    if (wavelength < 1000) return 38000; /* multimode at 850 nm */
    if (wavelength < 1400) return 49400;
    if (wavelength < 1520) return 51000;
    if (wavelength < 1600) return 51700;
    return 52300;
}

/* 1 when a stored coefficient lies more than 8 dB from the usual one for the wavelength: files
 * hold damaged values such as -50000, which would clamp every reflectance and the return loss,
 * so the analysis takes the usual one instead. */
static inline int OndrixScatterCoeffReplaced(int32_t stored, uint16_t wavelength) {
    const int64_t d = (int64_t)stored - OndrixUsualScatterCoeff(wavelength);
    return d > 8000 || d < -8000;
}

/* The coefficient the analysis measures with. */
static inline int32_t OndrixScatterCoeffUsed(int32_t stored, uint16_t wavelength) {
    return OndrixScatterCoeffReplaced(stored, wavelength) ? OndrixUsualScatterCoeff(wavelength)
                                                          : stored;
}

/* ------------------------------------------------------------------------ */
/* Trace information (OTDRGetTraceInfo / OTDRSetTraceInfo)                  */
/* ------------------------------------------------------------------------ */
typedef struct OtdrTraceInfo {
    uint32_t TimeDate;     /* measurement time, seconds since 1970-01-01 */
    char Comments[5][42];  /* five comment lines */
    char Labels[5][16];    /* five labels; label i belongs to comment i */
    char Instrument[22];   /* instrument name */
    char Serial[16];       /* instrument serial number */
    char CalDate[12];      /* calibration date */
    char ModuleType[12];
    char ModuleNum[12];
    char FirmRev[8];       /* firmware revision */
    char BoardRev[12];     /* board revision */
} OtdrTraceInfo;

ONDRIX_STATIC_ASSERT(sizeof(OtdrTraceInfo) == 388, "OtdrTraceInfo size");
ONDRIX_STATIC_ASSERT(offsetof(OtdrTraceInfo, TimeDate) == 0, "OtdrTraceInfo.TimeDate");
ONDRIX_STATIC_ASSERT(offsetof(OtdrTraceInfo, Comments) == 4, "OtdrTraceInfo.Comments");
ONDRIX_STATIC_ASSERT(offsetof(OtdrTraceInfo, Labels) == 214, "OtdrTraceInfo.Labels");
ONDRIX_STATIC_ASSERT(offsetof(OtdrTraceInfo, Instrument) == 294, "OtdrTraceInfo.Instrument");
ONDRIX_STATIC_ASSERT(offsetof(OtdrTraceInfo, Serial) == 316, "OtdrTraceInfo.Serial");
ONDRIX_STATIC_ASSERT(offsetof(OtdrTraceInfo, CalDate) == 332, "OtdrTraceInfo.CalDate");
ONDRIX_STATIC_ASSERT(offsetof(OtdrTraceInfo, ModuleType) == 344, "OtdrTraceInfo.ModuleType");
ONDRIX_STATIC_ASSERT(offsetof(OtdrTraceInfo, ModuleNum) == 356, "OtdrTraceInfo.ModuleNum");
ONDRIX_STATIC_ASSERT(offsetof(OtdrTraceInfo, FirmRev) == 368, "OtdrTraceInfo.FirmRev");
ONDRIX_STATIC_ASSERT(offsetof(OtdrTraceInfo, BoardRev) == 376, "OtdrTraceInfo.BoardRev");

/* ------------------------------------------------------------------------ */
/* Hardware information (OTDRGetHardwareInfo / OTDRSetHardwareInfo)         */
/* ------------------------------------------------------------------------ */
/* Field order differs from the trace's own hardware block; the HwWordNN /
 * HwByteNN / HwLongNN names give the byte position of the value there. The
 * library stores and returns those values unchanged. */
typedef struct OtdrHardwareInfo {
    uint16_t WaveLength;       /* wavelength, 0.1 nm */
    uint16_t HwWord06;         /* saturation word of the acquisition */
    uint16_t NoiseFloor;       /* noise floor */
    uint16_t HwWord10;
    uint16_t Bandwidth;        /* receiver bandwidth word: 500,000 / it = pulse length, ns */
    uint16_t HwWord14;
    uint16_t StitchIndex;      /* samples taken with the first of two pulses; 0 one pulse */
    uint16_t HwWord28;
    uint32_t DetectionLimit;   /* detection limit of the acquisition */
    uint32_t SampleSpacing;    /* 1e-14 s per sample */
    uint32_t Averages;         /* number of averages */
    uint32_t HwLong32;
    uint16_t HwWord36;
    uint16_t HwWord38;
    uint16_t RLFrontConnector; /* front-connector reflectance */
    uint16_t HwWord42;         /* largest fibre attenuation assumed, 1/1000 dB/km */
    uint16_t DetectionFactor;  /* detection factor of the analysis */
    uint16_t InstrumentKind;   /* kind of instrument; stored 0 or 3 reads as 1 */
    uint16_t HwWord26;
    uint8_t HwByte30;          /* fibre type: 2 multi-mode, 3 step-index, else single-mode */
    uint8_t HwByte31;
    uint16_t HwWord46;
} OtdrHardwareInfo;

ONDRIX_STATIC_ASSERT(sizeof(OtdrHardwareInfo) == 50, "OtdrHardwareInfo size");
ONDRIX_STATIC_ASSERT(offsetof(OtdrHardwareInfo, WaveLength) == 0, "OtdrHardwareInfo.WaveLength");
ONDRIX_STATIC_ASSERT(offsetof(OtdrHardwareInfo, HwWord06) == 2, "OtdrHardwareInfo.HwWord06");
ONDRIX_STATIC_ASSERT(offsetof(OtdrHardwareInfo, NoiseFloor) == 4, "OtdrHardwareInfo.NoiseFloor");
ONDRIX_STATIC_ASSERT(offsetof(OtdrHardwareInfo, HwWord10) == 6, "OtdrHardwareInfo.HwWord10");
ONDRIX_STATIC_ASSERT(offsetof(OtdrHardwareInfo, Bandwidth) == 8, "OtdrHardwareInfo.Bandwidth");
ONDRIX_STATIC_ASSERT(offsetof(OtdrHardwareInfo, HwWord14) == 10, "OtdrHardwareInfo.HwWord14");
ONDRIX_STATIC_ASSERT(offsetof(OtdrHardwareInfo, StitchIndex) == 12, "OtdrHardwareInfo.StitchIndex");
ONDRIX_STATIC_ASSERT(offsetof(OtdrHardwareInfo, HwWord28) == 14, "OtdrHardwareInfo.HwWord28");
ONDRIX_STATIC_ASSERT(offsetof(OtdrHardwareInfo, DetectionLimit) == 16, "OtdrHardwareInfo.DetectionLimit");
ONDRIX_STATIC_ASSERT(offsetof(OtdrHardwareInfo, SampleSpacing) == 20, "OtdrHardwareInfo.SampleSpacing");
ONDRIX_STATIC_ASSERT(offsetof(OtdrHardwareInfo, Averages) == 24, "OtdrHardwareInfo.Averages");
ONDRIX_STATIC_ASSERT(offsetof(OtdrHardwareInfo, HwLong32) == 28, "OtdrHardwareInfo.HwLong32");
ONDRIX_STATIC_ASSERT(offsetof(OtdrHardwareInfo, HwWord36) == 32, "OtdrHardwareInfo.HwWord36");
ONDRIX_STATIC_ASSERT(offsetof(OtdrHardwareInfo, HwWord38) == 34, "OtdrHardwareInfo.HwWord38");
ONDRIX_STATIC_ASSERT(offsetof(OtdrHardwareInfo, RLFrontConnector) == 36, "OtdrHardwareInfo.RLFrontConnector");
ONDRIX_STATIC_ASSERT(offsetof(OtdrHardwareInfo, HwWord42) == 38, "OtdrHardwareInfo.HwWord42");
ONDRIX_STATIC_ASSERT(offsetof(OtdrHardwareInfo, DetectionFactor) == 40, "OtdrHardwareInfo.DetectionFactor");
ONDRIX_STATIC_ASSERT(offsetof(OtdrHardwareInfo, InstrumentKind) == 42, "OtdrHardwareInfo.InstrumentKind");
ONDRIX_STATIC_ASSERT(offsetof(OtdrHardwareInfo, HwWord26) == 44, "OtdrHardwareInfo.HwWord26");
ONDRIX_STATIC_ASSERT(offsetof(OtdrHardwareInfo, HwByte30) == 46, "OtdrHardwareInfo.HwByte30");
ONDRIX_STATIC_ASSERT(offsetof(OtdrHardwareInfo, HwByte31) == 47, "OtdrHardwareInfo.HwByte31");
ONDRIX_STATIC_ASSERT(offsetof(OtdrHardwareInfo, HwWord46) == 48, "OtdrHardwareInfo.HwWord46");

/* ------------------------------------------------------------------------ */
/* Scan information left by the analysis (OTDRGetScanTraceInfo)             */
/* ------------------------------------------------------------------------ */
typedef struct OtdrScanTraceInfo {
    int32_t ReflectThreshold;  /* reflective-event threshold, 1/1000 dB */
    int32_t NonReflThreshold;  /* non-reflective-event threshold, 1/1000 dB */
    int32_t StartLevelWord;    /* low 16 bits: start level found by the scan; high 16 bits
                                  (read only): stored events of the loaded file beyond the
                                  200 the trace holds, which were not loaded */
    int32_t FCThreshold;       /* front-connector threshold, 1/1000 dB */
    int32_t EndThreshold;      /* fibre-end threshold, 1/1000 dB */
    int32_t EndToEndLoss;      /* loss from the start to the fibre end, 1/1000 dB */
    int32_t ReturnLoss;        /* return loss of the fibre, 1/1000 dB */
    int32_t FiberEndPosition;  /* 1e-6 km */
    uint16_t AnalysisValid;    /* 1 when the events come from an analysis */
} OtdrScanTraceInfo;

ONDRIX_STATIC_ASSERT(sizeof(OtdrScanTraceInfo) == 34, "OtdrScanTraceInfo size");
ONDRIX_STATIC_ASSERT(offsetof(OtdrScanTraceInfo, ReflectThreshold) == 0, "OtdrScanTraceInfo.ReflectThreshold");
ONDRIX_STATIC_ASSERT(offsetof(OtdrScanTraceInfo, NonReflThreshold) == 4, "OtdrScanTraceInfo.NonReflThreshold");
ONDRIX_STATIC_ASSERT(offsetof(OtdrScanTraceInfo, StartLevelWord) == 8, "OtdrScanTraceInfo.StartLevelWord");
ONDRIX_STATIC_ASSERT(offsetof(OtdrScanTraceInfo, FCThreshold) == 12, "OtdrScanTraceInfo.FCThreshold");
ONDRIX_STATIC_ASSERT(offsetof(OtdrScanTraceInfo, EndThreshold) == 16, "OtdrScanTraceInfo.EndThreshold");
ONDRIX_STATIC_ASSERT(offsetof(OtdrScanTraceInfo, EndToEndLoss) == 20, "OtdrScanTraceInfo.EndToEndLoss");
ONDRIX_STATIC_ASSERT(offsetof(OtdrScanTraceInfo, ReturnLoss) == 24, "OtdrScanTraceInfo.ReturnLoss");
ONDRIX_STATIC_ASSERT(offsetof(OtdrScanTraceInfo, FiberEndPosition) == 28, "OtdrScanTraceInfo.FiberEndPosition");
ONDRIX_STATIC_ASSERT(offsetof(OtdrScanTraceInfo, AnalysisValid) == 32, "OtdrScanTraceInfo.AnalysisValid");

/* ------------------------------------------------------------------------ */
/* Display settings: markers and zoom window                                */
/* ------------------------------------------------------------------------ */
typedef struct OtdrDisplaySettings {
    int16_t ActiveMarker;           /* 1 marker A, 2 marker B */
    int16_t MarkerKind;             /* 0 none, 1 reflectance markers, 2 splice markers */
    int32_t MarkerA;                /* position of marker A, 1e-6 km */
    int32_t MarkerB;                /* position of marker B, 1e-6 km */
    int32_t ActivePosition;         /* position of the active marker (read only) */
    int32_t ReflectanceMarkers[3];  /* positions, 1e-6 km */
    int32_t SpliceMarkers[4];       /* positions, 1e-6 km */
    int32_t ZoomStart;              /* left edge of the zoom window, 1e-6 km */
    int32_t ZoomStop;               /* right edge of the zoom window, 1e-6 km */
    int32_t LevelStart;             /* lower edge of the level window, 1/1000 dB */
    int32_t LevelStop;              /* upper edge of the level window, 1/1000 dB */
    uint16_t Zoomed;                /* 1 when a zoom window is in force */
} OtdrDisplaySettings;

ONDRIX_STATIC_ASSERT(sizeof(OtdrDisplaySettings) == 62, "OtdrDisplaySettings size");
ONDRIX_STATIC_ASSERT(offsetof(OtdrDisplaySettings, ActiveMarker) == 0, "OtdrDisplaySettings.ActiveMarker");
ONDRIX_STATIC_ASSERT(offsetof(OtdrDisplaySettings, MarkerKind) == 2, "OtdrDisplaySettings.MarkerKind");
ONDRIX_STATIC_ASSERT(offsetof(OtdrDisplaySettings, MarkerA) == 4, "OtdrDisplaySettings.MarkerA");
ONDRIX_STATIC_ASSERT(offsetof(OtdrDisplaySettings, MarkerB) == 8, "OtdrDisplaySettings.MarkerB");
ONDRIX_STATIC_ASSERT(offsetof(OtdrDisplaySettings, ActivePosition) == 12, "OtdrDisplaySettings.ActivePosition");
ONDRIX_STATIC_ASSERT(offsetof(OtdrDisplaySettings, ReflectanceMarkers) == 16, "OtdrDisplaySettings.ReflectanceMarkers");
ONDRIX_STATIC_ASSERT(offsetof(OtdrDisplaySettings, SpliceMarkers) == 28, "OtdrDisplaySettings.SpliceMarkers");
ONDRIX_STATIC_ASSERT(offsetof(OtdrDisplaySettings, ZoomStart) == 44, "OtdrDisplaySettings.ZoomStart");
ONDRIX_STATIC_ASSERT(offsetof(OtdrDisplaySettings, ZoomStop) == 48, "OtdrDisplaySettings.ZoomStop");
ONDRIX_STATIC_ASSERT(offsetof(OtdrDisplaySettings, LevelStart) == 52, "OtdrDisplaySettings.LevelStart");
ONDRIX_STATIC_ASSERT(offsetof(OtdrDisplaySettings, LevelStop) == 56, "OtdrDisplaySettings.LevelStop");
ONDRIX_STATIC_ASSERT(offsetof(OtdrDisplaySettings, Zoomed) == 60, "OtdrDisplaySettings.Zoomed");

/* ------------------------------------------------------------------------ */
/* Merged event/landmark table                                              */
/* ------------------------------------------------------------------------ */
/* One entry: an event, a landmark, or an event with its comment. Marker
 * positions of -1 or 0x80000000 mean "not set". */
typedef struct OtdrEventTableElement {
    uint16_t LandmarkNumber;        /* 1-based landmark of this entry, 0 none */
    uint16_t EventNumber;           /* 1-based event of this entry, 0 none */
    int32_t Position;               /* landmark's position if any, else event's; 1e-6 km */
    int32_t SampleIndex;            /* sample index of the event */
    int16_t Attenuation;            /* section after the event, 1/1000 dB/km */
    int32_t LandmarkValue1;
    int32_t LandmarkValue2;
    int32_t CumulativeLoss;         /* 1/1000 dB */
    int32_t Reflectance;            /* 1/1000 dB */
    int16_t InsertionLoss;          /* 1/1000 dB */
    int16_t Flags;                  /* low 16 bits of the event flags: 0x1 added,
                                       0x2 modified, 0x4 deleted by hand, 0x80 own
                                       thresholds, 0x800 test mark, 0x1000 splice box */
    int32_t ReflectanceMarkers[3];  /* positions, 1e-6 km */
    int32_t SpliceMarkers[4];       /* positions, 1e-6 km */
    char Reference[52];             /* landmark text (comment or landmark name) */
    int16_t Type;                   /* OtdrEntryType */
    char SpliceBox[24];             /* splice-box name; may fill the field unterminated */
} OtdrEventTableElement;

ONDRIX_STATIC_ASSERT(sizeof(OtdrEventTableElement) == 140, "OtdrEventTableElement size");
ONDRIX_STATIC_ASSERT(offsetof(OtdrEventTableElement, LandmarkNumber) == 0, "OtdrEventTableElement.LandmarkNumber");
ONDRIX_STATIC_ASSERT(offsetof(OtdrEventTableElement, EventNumber) == 2, "OtdrEventTableElement.EventNumber");
ONDRIX_STATIC_ASSERT(offsetof(OtdrEventTableElement, Position) == 4, "OtdrEventTableElement.Position");
ONDRIX_STATIC_ASSERT(offsetof(OtdrEventTableElement, SampleIndex) == 8, "OtdrEventTableElement.SampleIndex");
ONDRIX_STATIC_ASSERT(offsetof(OtdrEventTableElement, Attenuation) == 12, "OtdrEventTableElement.Attenuation");
ONDRIX_STATIC_ASSERT(offsetof(OtdrEventTableElement, LandmarkValue1) == 14, "OtdrEventTableElement.LandmarkValue1");
ONDRIX_STATIC_ASSERT(offsetof(OtdrEventTableElement, LandmarkValue2) == 18, "OtdrEventTableElement.LandmarkValue2");
ONDRIX_STATIC_ASSERT(offsetof(OtdrEventTableElement, CumulativeLoss) == 22, "OtdrEventTableElement.CumulativeLoss");
ONDRIX_STATIC_ASSERT(offsetof(OtdrEventTableElement, Reflectance) == 26, "OtdrEventTableElement.Reflectance");
ONDRIX_STATIC_ASSERT(offsetof(OtdrEventTableElement, InsertionLoss) == 30, "OtdrEventTableElement.InsertionLoss");
ONDRIX_STATIC_ASSERT(offsetof(OtdrEventTableElement, Flags) == 32, "OtdrEventTableElement.Flags");
ONDRIX_STATIC_ASSERT(offsetof(OtdrEventTableElement, ReflectanceMarkers) == 34, "OtdrEventTableElement.ReflectanceMarkers");
ONDRIX_STATIC_ASSERT(offsetof(OtdrEventTableElement, SpliceMarkers) == 46, "OtdrEventTableElement.SpliceMarkers");
ONDRIX_STATIC_ASSERT(offsetof(OtdrEventTableElement, Reference) == 62, "OtdrEventTableElement.Reference");
ONDRIX_STATIC_ASSERT(offsetof(OtdrEventTableElement, Type) == 114, "OtdrEventTableElement.Type");
ONDRIX_STATIC_ASSERT(offsetof(OtdrEventTableElement, SpliceBox) == 116, "OtdrEventTableElement.SpliceBox");

typedef struct OtdrEventTable {
    uint16_t NumEvents;                      /* the trace's event count */
    uint16_t NumLandmarks;                   /* the trace's landmark count */
    OtdrEventTableElement Entries[300];      /* merged, in position order */
    uint16_t NumEntries;                     /* entries filled by the last build */
} OtdrEventTable;

ONDRIX_STATIC_ASSERT(sizeof(OtdrEventTable) == 42006, "OtdrEventTable size");
ONDRIX_STATIC_ASSERT(offsetof(OtdrEventTable, NumEvents) == 0, "OtdrEventTable.NumEvents");
ONDRIX_STATIC_ASSERT(offsetof(OtdrEventTable, NumLandmarks) == 2, "OtdrEventTable.NumLandmarks");
ONDRIX_STATIC_ASSERT(offsetof(OtdrEventTable, Entries) == 4, "OtdrEventTable.Entries");
ONDRIX_STATIC_ASSERT(offsetof(OtdrEventTable, NumEntries) == 42004, "OtdrEventTable.NumEntries");

/* ------------------------------------------------------------------------ */
/* Whole-fibre summary (OTDRGetTotalFiberInfo)                              */
/* ------------------------------------------------------------------------ */
typedef struct OtdrTotalFiberInfo {
    int32_t TotalLength;       /* horizontal offset to fibre end, 1e-6 km */
    int32_t TotalLoss;         /* loss over that length, 1/1000 dB */
    int32_t TotalAttenuation;  /* TotalLoss / length x 1e6, 1/1000 dB/km */
    int32_t TotalReturnLoss;   /* optical return loss offset..end, 1/1000 dB */
    int16_t TotalNumOfEvents;  /* events at or after the horizontal offset */
} OtdrTotalFiberInfo;

ONDRIX_STATIC_ASSERT(sizeof(OtdrTotalFiberInfo) == 18, "OtdrTotalFiberInfo size");
ONDRIX_STATIC_ASSERT(offsetof(OtdrTotalFiberInfo, TotalLength) == 0, "OtdrTotalFiberInfo.TotalLength");
ONDRIX_STATIC_ASSERT(offsetof(OtdrTotalFiberInfo, TotalLoss) == 4, "OtdrTotalFiberInfo.TotalLoss");
ONDRIX_STATIC_ASSERT(offsetof(OtdrTotalFiberInfo, TotalAttenuation) == 8, "OtdrTotalFiberInfo.TotalAttenuation");
ONDRIX_STATIC_ASSERT(offsetof(OtdrTotalFiberInfo, TotalReturnLoss) == 12, "OtdrTotalFiberInfo.TotalReturnLoss");
ONDRIX_STATIC_ASSERT(offsetof(OtdrTotalFiberInfo, TotalNumOfEvents) == 16, "OtdrTotalFiberInfo.TotalNumOfEvents");

/* ------------------------------------------------------------------------ */
/* Fitted line handed out by OTDRCalculateSpliceLoss / ...ReturnLoss        */
/* ------------------------------------------------------------------------ */
/* Seven 32-bit words; the exports take it as int32_t[7]. Words 5-6 hold the
 * slope as a double (level units per sample). */
typedef struct FittedLineRecord {
    uint32_t FirstIndex;   /* first sample index of the fitted range */
    uint32_t LastIndex;    /* last sample index of the fitted range */
    uint32_t FirstLevel;   /* fitted level at the first index */
    uint32_t LastLevel;    /* fitted level at the last index, 0..65,535 */
    uint32_t FirstLevel2;  /* same value as FirstLevel */
    double Slope;          /* level units per sample */
} FittedLineRecord;

ONDRIX_STATIC_ASSERT(sizeof(FittedLineRecord) == 7 * 4, "FittedLineRecord size");
ONDRIX_STATIC_ASSERT(offsetof(FittedLineRecord, FirstIndex) == 0, "FittedLineRecord.FirstIndex");
ONDRIX_STATIC_ASSERT(offsetof(FittedLineRecord, LastIndex) == 4, "FittedLineRecord.LastIndex");
ONDRIX_STATIC_ASSERT(offsetof(FittedLineRecord, FirstLevel) == 8, "FittedLineRecord.FirstLevel");
ONDRIX_STATIC_ASSERT(offsetof(FittedLineRecord, LastLevel) == 12, "FittedLineRecord.LastLevel");
ONDRIX_STATIC_ASSERT(offsetof(FittedLineRecord, FirstLevel2) == 16, "FittedLineRecord.FirstLevel2");
ONDRIX_STATIC_ASSERT(offsetof(FittedLineRecord, Slope) == 20, "FittedLineRecord.Slope");

/* ------------------------------------------------------------------------ */
/* Pass/fail limits, rows and result table                                  */
/* ------------------------------------------------------------------------ */
typedef struct OtdrPassFailTestParameters {
    int32_t LimitNonReflectiveEvents; /* insertion-loss limit, 1/1000 dB (16 bits kept) */
    int32_t LimitReflectiveEvents;    /* reflectance limit, 1/100 dB (16 bits kept) */
    int32_t LimitConnectorLoss;       /* reflective-event loss limit, 1/1000 dB (16 bits kept) */
    int32_t LimitTotalLinkLoss;       /* total link loss limit, 1/1000 dB */
    int32_t LimitAttenuation;         /* 1/1000 dB/km (16 bits kept) */
    int32_t LimitLinkLength;          /* nominal link length, 1e-6 km */
    int32_t LimitLinkDeviation;       /* allowed deviation from it, 1e-6 km */
    uint16_t EventMarks[200];         /* 1 marks event i (0-based) for the test */
    int16_t UseEventMarks;            /* 1: EventMarks are applied */
    int16_t FindNewEvents;            /* 1: re-detect and report events missing from the table */
    int32_t StartPosition;            /* rows before this position are dropped, 1e-6 km */
    int16_t SortFor;                  /* non-zero: rows by position; 0: by severity */
} OtdrPassFailTestParameters;

ONDRIX_STATIC_ASSERT(sizeof(OtdrPassFailTestParameters) == 438, "OtdrPassFailTestParameters size");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailTestParameters, LimitNonReflectiveEvents) == 0, "OtdrPassFailTestParameters.LimitNonReflectiveEvents");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailTestParameters, LimitReflectiveEvents) == 4, "OtdrPassFailTestParameters.LimitReflectiveEvents");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailTestParameters, LimitConnectorLoss) == 8, "OtdrPassFailTestParameters.LimitConnectorLoss");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailTestParameters, LimitTotalLinkLoss) == 12, "OtdrPassFailTestParameters.LimitTotalLinkLoss");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailTestParameters, LimitAttenuation) == 16, "OtdrPassFailTestParameters.LimitAttenuation");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailTestParameters, LimitLinkLength) == 20, "OtdrPassFailTestParameters.LimitLinkLength");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailTestParameters, LimitLinkDeviation) == 24, "OtdrPassFailTestParameters.LimitLinkDeviation");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailTestParameters, EventMarks) == 28, "OtdrPassFailTestParameters.EventMarks");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailTestParameters, UseEventMarks) == 428, "OtdrPassFailTestParameters.UseEventMarks");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailTestParameters, FindNewEvents) == 430, "OtdrPassFailTestParameters.FindNewEvents");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailTestParameters, StartPosition) == 432, "OtdrPassFailTestParameters.StartPosition");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailTestParameters, SortFor) == 436, "OtdrPassFailTestParameters.SortFor");

typedef struct OtdrPassFailRow {
    uint16_t Class;          /* 0 summary, 1 notice, 2 warning, 3 failure */
    uint16_t Severity;       /* 100 x (class - 1) + score 0..99; summary 0 */
    uint16_t Kind;           /* what was tested (10 event loss, 11 gain, 12 reflectance, ...) */
    int16_t EventIndex;      /* event of the trace under test, -1 none */
    int16_t RefEventIndex;   /* reference event, -1 none */
    uint8_t Spare[2];        /* 0 */
    uint32_t Position;       /* 1e-6 km; 0 when the row concerns no place */
    int32_t Limit;           /* limit applied, in the test's unit */
    int32_t Value;           /* measured value */
    int32_t RefValue;        /* reference value */
} OtdrPassFailRow;

ONDRIX_STATIC_ASSERT(sizeof(OtdrPassFailRow) == 28, "OtdrPassFailRow size");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailRow, Class) == 0, "OtdrPassFailRow.Class");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailRow, Severity) == 2, "OtdrPassFailRow.Severity");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailRow, Kind) == 4, "OtdrPassFailRow.Kind");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailRow, EventIndex) == 6, "OtdrPassFailRow.EventIndex");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailRow, RefEventIndex) == 8, "OtdrPassFailRow.RefEventIndex");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailRow, Spare) == 10, "OtdrPassFailRow.Spare");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailRow, Position) == 12, "OtdrPassFailRow.Position");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailRow, Limit) == 16, "OtdrPassFailRow.Limit");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailRow, Value) == 20, "OtdrPassFailRow.Value");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailRow, RefValue) == 24, "OtdrPassFailRow.RefValue");

typedef struct OtdrPassFailTable {
    OtdrPassFailRow Rows[200];
    int16_t RowCount;   /* rows filled (a trace keeps at most 100) */
    int16_t Passed;     /* 1 when the test passed (OTDRPassFailTest only) */
} OtdrPassFailTable;

ONDRIX_STATIC_ASSERT(sizeof(OtdrPassFailTable) == 5604, "OtdrPassFailTable size");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailTable, Rows) == 0, "OtdrPassFailTable.Rows");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailTable, RowCount) == 5600, "OtdrPassFailTable.RowCount");
ONDRIX_STATIC_ASSERT(offsetof(OtdrPassFailTable, Passed) == 5602, "OtdrPassFailTable.Passed");

#pragma pack(pop)

/* ------------------------------------------------------------------------ */
/* Exports (ordinal in brackets)                                            */
/* ------------------------------------------------------------------------ */
/* Unless noted: -1 (0xFFFF for uint16_t results) for an unregistered handle,
 * -13 where samples are needed and the trace has none. Exports taking an
 * OtdrEventTable* that may be null return the merged entry count when it is
 * given (and refill it), else 0. */

/* [1] Frees every registered trace; 0. */
ONDRIX_API int16_t OTDRFreeAll(void);
/* [2] Frees one trace and unregisters its handle. */
ONDRIX_API int16_t OTDRFreeLib(OTDRHANDLE handle);
/* [3] Fills the merged event/landmark table; entry count, 0 for a null table. */
ONDRIX_API uint16_t OTDRGetEventTable(OTDRHANDLE handle, OtdrEventTable* table);
/* [4] Reads the hardware information (InstrumentKind 0 or 3 reads as 1). */
ONDRIX_API int16_t OTDRGetHardwareInfo(OTDRHANDLE handle, OtdrHardwareInfo* out);
/* [5] Number of stored events. */
ONDRIX_API int16_t OTDRGetNumberOfEvents(OTDRHANDLE handle);
/* [6] Number of stored landmarks. */
ONDRIX_API int16_t OTDRGetNumberOfLandmarks(OTDRHANDLE handle);
/* [7] Point count of the trace. */
ONDRIX_API int32_t OTDRGetNumberOfPoints(OTDRHANDLE handle);
/* [8] Reads the measurement parameters. */
ONDRIX_API int16_t OTDRGetParameters(OTDRHANDLE handle, OtdrParameters* out);
/* [9] Reads the scan information left by the analysis (and, in the high half of
 *     StartLevelWord, the stored events a load left out). */
ONDRIX_API int16_t OTDRGetScanTraceInfo(OTDRHANDLE handle, OtdrScanTraceInfo* out);
/* [10] Copies the samples (out holds OTDRGetNumberOfPoints values); the count. */
ONDRIX_API int32_t OTDRGetTrace(OTDRHANDLE handle, uint16_t* samples);
/* [11] Reads the trace information. */
ONDRIX_API int16_t OTDRGetTraceInfo(OTDRHANDLE handle, OtdrTraceInfo* out);
/* [12] Creates an empty trace; its handle, or 0 with *error = -14 or -12. */
ONDRIX_API OTDRHANDLE OTDRInitLib(int16_t* error);
/* [13] Loads a landmark file into the trace; -16 when it cannot be read. */
ONDRIX_API int16_t OTDRLoadLandmarks(OTDRHANDLE handle, OtdrEventTable* table, const char* path);
/* [14] Loads a trace file; -15 checksum, -16 file, -17 fixed parameters, -18 refused. */
ONDRIX_API int16_t OTDRLoadTrace(OTDRHANDLE handle, const char* path);
/* [15] Writes the landmarks to a landmark file; the second argument is not read. */
ONDRIX_API int16_t OTDRSaveLandmarks(OTDRHANDLE handle, int32_t unused, const char* path);
/* [16] Saves the trace as a revision-1 file; -16 on any failure. */
ONDRIX_API int16_t OTDRSaveTrace(OTDRHANDLE handle, const char* path);
/* [17] Full event analysis; replaces the events and drops the comments. */
ONDRIX_API int16_t OTDRScanTrace(OTDRHANDLE handle, OtdrEventTable* table);
/* [18] Recomputes the splice markers of the stored events; the extra
 *      arguments do not change the result. */
ONDRIX_API int16_t OTDRRecalculateAuxMarkers(OTDRHANDLE handle, int32_t maxSection,
                                             double percent, uint32_t flags);
/* [19] Attaches a comment (at most 52 characters) to event eventNumber (1-based). */
ONDRIX_API int16_t OTDRSetEventComment(OTDRHANDLE handle, OtdrEventTable* table,
                                       int16_t eventNumber, const char* comment);
/* [20] Adds a free landmark (text at most 52 characters) at position. */
ONDRIX_API int16_t OTDRSetLandmark(OTDRHANDLE handle, OtdrEventTable* table,
                                   int32_t position, const char* text);
/* [21] Stores the comments and labels of the trace information. */
ONDRIX_API int16_t OTDRSetTraceInfo(OTDRHANDLE handle, const OtdrTraceInfo* in);
/* [22] Reads merged entry entryIndex (0-based); the entry count, 0 when out of range. */
ONDRIX_API int16_t OTDRGetEventTableElement(OTDRHANDLE handle, OtdrEventTableElement* out,
                                            int16_t entryIndex);
/* [23] Deletes event eventNumber (1-based) and its comments. */
ONDRIX_API uint16_t OTDRDelEvent(OTDRHANDLE handle, OtdrEventTable* table, int16_t eventNumber);
/* [24] Deletes landmark landmarkNumber (1-based). */
ONDRIX_API uint16_t OTDRDelLandmark(OTDRHANDLE handle, OtdrEventTable* table,
                                    int16_t landmarkNumber);
/* [25] Inserts an event by hand (type 1, 2 or 4); reflectanceMarkers points
 *      to 3 positions, spliceMarkers to 4 positions; either may be null.
 *      OTDR_ERR_EVENTS_FULL when the trace holds 200 events. */
ONDRIX_API uint16_t OTDRSetEvent(OTDRHANDLE handle, OtdrEventTable* table, uint16_t type,
                                 int32_t position, const int32_t* reflectanceMarkers,
                                 const int32_t* spliceMarkers);
/* [26] Loads a measurement settings file into the trace. */
ONDRIX_API int16_t OTDRLoadTraceSettings(OTDRHANDLE handle, const char* path);
/* [27] Writes the trace's measurement settings file. */
ONDRIX_API int16_t OTDRSaveTraceSettings(OTDRHANDLE handle, const char* path);
/* [28] Position (1e-6 km) of a sample index. */
ONDRIX_API int32_t OTDRGetPositionFromIndex(OTDRHANDLE handle, uint32_t index);
/* [29] Sample index of a position; 0 outside the trace. */
ONDRIX_API int32_t OTDRGetIndexFromPosition(OTDRHANDLE handle, int32_t position);
/* [30] Re-measures the stored events without a new search. */
ONDRIX_API int16_t OTDRRecalculateEventTable(OTDRHANDLE handle, OtdrEventTable* table);
/* [31] Formats one entry (or the header line when header is 1) as text of
 *      at most size bytes with precision (0..5) decimals. A fibre-end entry
 *      has its InsertionLoss set to 0. */
ONDRIX_API int16_t OTDRFormatEventElementData(OtdrEventTableElement* entry, char* out,
                                              int16_t size, uint16_t precision,
                                              int16_t header);
/* [32] Two-point attenuation between two positions, 1/1000 dB/km. */
ONDRIX_API int32_t OTDRTwoPointAttenuation(OTDRHANDLE handle, int32_t position1, int32_t position2);
/* [33] Least-squares attenuation between two positions, 1/1000 dB/km; 0 when the fit fails. */
ONDRIX_API int32_t OTDRLsaAttenuation(OTDRHANDLE handle, int32_t position1, int32_t position2);
/* [34] Loss between two positions, 1/1000 dB. */
ONDRIX_API int32_t OTDRTwoPointLoss(OTDRHANDLE handle, int32_t position1, int32_t position2);
/* [35] Reflectance of the event at sampleIndex; reflectanceMarkers points to
 *      3 positions, fit receives 7 words (FittedLineRecord). OTDR_ERR_RANGE
 *      when sampleIndex is not a sample of the trace. */
ONDRIX_API int16_t OTDRCalculateReturnLoss(OTDRHANDLE handle, int32_t sampleIndex,
                                           const int32_t* reflectanceMarkers,
                                           int32_t* reflectance, int32_t* fit);
/* [36] Splice loss of the event at sampleIndex; spliceMarkers points to 4
 *      positions, fitBefore and fitAfter receive 7 words each. OTDR_ERR_RANGE
 *      when sampleIndex is not a sample of the trace. */
ONDRIX_API int16_t OTDRCalculateSpliceLoss(OTDRHANDLE handle, int32_t sampleIndex,
                                           const int32_t* spliceMarkers, int32_t* loss,
                                           int32_t* fitBefore, int32_t* fitAfter);
/* [37] Horizontal offset, 1e-6 km. */
ONDRIX_API int32_t OTDRGetHorizontalOffset(OTDRHANDLE handle);
/* [38] Sets the horizontal offset, snapped to an event within snap (-1: no
 *      snap); returns the previous offset, -7 outside the trace. */
ONDRIX_API int32_t OTDRSetHorizontalOffset(OTDRHANDLE handle, int32_t position, int32_t snap);
/* [39] Cumulative loss from the start of the fibre to position, 1/1000 dB. */
ONDRIX_API int32_t OTDRCumlativeLoss(OTDRHANDLE handle, int32_t position);
/* [40] Validates (may normalise *in) and stores the measurement parameters. */
ONDRIX_API int16_t OTDRSetParameters(OTDRHANDLE handle, OtdrParameters* in);
/* [41] Replaces the samples (count at most 524,288). */
ONDRIX_API int16_t OTDRSetTrace(OTDRHANDLE handle, const uint16_t* samples, uint32_t count);
/* [42] Stores the hardware information (an InstrumentKind above 8 is set to 1 in *in). */
ONDRIX_API int16_t OTDRSetHardwareInfo(OTDRHANDLE handle, OtdrHardwareInfo* in);
/* [43] Optical return loss between two positions, 1/1000 dB; 0 on failure. */
ONDRIX_API int32_t OTDRTwoPointOpticalReturnLoss(OTDRHANDLE handle, int32_t position1,
                                                 int32_t position2);
/* [44] Length, loss, attenuation, return loss and events from the offset to the end. */
ONDRIX_API int16_t OTDRGetTotalFiberInfo(OTDRHANDLE handle, OtdrTotalFiberInfo* out);
/* [45] Reads markers and zoom window. */
ONDRIX_API int16_t OTDRGetDisplaySettings(OTDRHANDLE handle, OtdrDisplaySettings* out);
/* [46] Stores markers and zoom window (an ActiveMarker other than 1, 2 is set to 1 in *in). */
ONDRIX_API int16_t OTDRSetDisplaySettings(OTDRHANDLE handle, OtdrDisplaySettings* in);
/* [47] Reads common threshold set which (1..5) into 4 values. */
ONDRIX_API int16_t OTDRGetCommonThreshold(OTDRHANDLE handle, uint16_t* values, int16_t which);
/* [48] Reads threshold set which (1..3) of merged entry entryIndex into 4 values. */
ONDRIX_API int16_t OTDRGetEventThreshold(OTDRHANDLE handle, uint16_t* values, int16_t which,
                                         int16_t entryIndex);
/* [49] Stores 4 values into common threshold set which (1..5). */
ONDRIX_API int16_t OTDRSetCommonThreshold(OTDRHANDLE handle, const uint16_t* values,
                                          int16_t which);
/* [50] Stores 4 values into threshold set which (1..3) of an entry's event;
 *      which 0 drops the event's own thresholds. */
ONDRIX_API int16_t OTDRSetEventThreshold(OTDRHANDLE handle, const uint16_t* values,
                                         int16_t which, int16_t entryIndex);
/* [51] Reads the parameters of a settings file without a trace. */
ONDRIX_API int16_t OTDRLoadSettings(OtdrParameters* out, const char* path);
/* [52] Writes a settings file from parameters (may normalise *params) and limits. */
ONDRIX_API int16_t OTDRSaveSettings(OtdrParameters* params,
                                    const OtdrPassFailTestParameters* limits,
                                    const char* path);
/* [53] Loads a trace file without testing its checksum. */
ONDRIX_API int16_t OTDRLoadTraceIgnoreCRC(OTDRHANDLE handle, const char* path);
/* [54] Sets flag bits of the event exactly at position (bits 0-2 replace). */
ONDRIX_API uint16_t OTDRSetEventFlag(OTDRHANDLE handle, OtdrEventTable* table, int32_t position,
                                     int16_t flags);
/* [55] Saves the trace as revision 1 (< 200) or 2; the writer's code unchanged. */
ONDRIX_API int16_t OTDRSaveTraceWithRevision(OTDRHANDLE handle, const char* path,
                                             int16_t revision);
/* [56] Rescales the trace to refractive index newIndex (x 100,000); adds the
 *      new horizontal offset to *position; *points: samples to halve in,
 *      previous count (0 when halved) out. */
ONDRIX_API int16_t OTDRAdjustRefractiveIndex(OTDRHANDLE handle, OtdrEventTable* table,
                                             int32_t newIndex, int32_t* position,
                                             uint32_t* points, int32_t allowHalving);
/* [57] Reads the pass/fail limits and event marks. */
ONDRIX_API int16_t OTDRGetPassFailTestParameters(OTDRHANDLE handle,
                                                 OtdrPassFailTestParameters* out);
/* [58] Stores the pass/fail limits and event marks. */
ONDRIX_API int16_t OTDRSetPassFailTestParameters(OTDRHANDLE handle,
                                                 const OtdrPassFailTestParameters* in);
/* [59] Runs the pass/fail test; 0 pass, -41 notice/refused, -42 warning, -43 failure. */
ONDRIX_API int16_t OTDRPassFailTest(OTDRHANDLE handle, OtdrPassFailTable* out);
/* [60] Replaces all events and landmarks by the table's entries (texts of
 *      the caller's entries are cut to 51 characters). */
ONDRIX_API int16_t OTDRSetEventTable(OTDRHANDLE handle, OtdrEventTable* in);
/* [61] Result trace = |A - B| + 25,000 over the common range; start -1: own start. */
ONDRIX_API int16_t OTDRSubtractTraces(OTDRHANDLE handleA, OTDRHANDLE handleB,
                                      OTDRHANDLE handleResult, int32_t startA, int32_t startB);
/* [62] Merges the events of A and B (measured from both ends) into the
 *      result trace; its event count. flags bit 0/1 keep the loss of B's/A's
 *      last event. */
ONDRIX_API int16_t OTDRTwoWayTables(OTDRHANDLE handleA, OTDRHANDLE handleB,
                                    OTDRHANDLE handleResult, uint16_t refEventA,
                                    int16_t refEventB, int32_t tolerance, int32_t flags);
/* [63] Reads the stored pass/fail rows (Passed is not written). */
ONDRIX_API int16_t OTDRGetPassFailTable(OTDRHANDLE handle, OtdrPassFailTable* out);
/* [64] Replaces the pass/fail area by the table's rows (at most 100); clears the limits. */
ONDRIX_API int16_t OTDRSetPassFailTable(OTDRHANDLE handle, const OtdrPassFailTable* in);
/* [65] Copies the splice-box name (24 bytes, possibly unterminated) of
 *      merged entry entryIndex; out may be null. */
ONDRIX_API int16_t OTDRGetEventSpliceBox(OTDRHANDLE handle, int16_t entryIndex, char* out);
/* [66] Sets (non-empty name) or clears the splice box of event eventIndex (0-based). */
ONDRIX_API int16_t OTDRSetEventSpliceBox(OTDRHANDLE handle, int16_t eventIndex,
                                         const char* name);
/* [67] Position tolerance of an event for percent (%), 1e-6 km. */
ONDRIX_API int32_t OTDRGetEvtPosTolerance(OTDRHANDLE handle, uint16_t percent);
/* [68] Corrects the length by scaling the refractive index (apply 1), or
 *      restores the index from before the correction (apply 0). */
ONDRIX_API int16_t OTDRCorrectLength(OTDRHANDLE handle, uint8_t apply, double factor);
/* [69] Marks the trace as a template with value (set 1) or removes the mark. */
ONDRIX_API int16_t OTDRSetTemplateTrace(OTDRHANDLE handle, uint8_t set, uint32_t value);
/* [70] 1 when the trace is a template (value to *value, may be null), else 0. */
ONDRIX_API uint8_t OTDRGetTemplateTrace(OTDRHANDLE handle, uint32_t* value);
/* [71] (no export) */
/* [72] CRC-16 of a file without its last two bytes; 0 when it cannot be opened. */
ONDRIX_API uint16_t OTDRCalculateFileCRC(const char* path);
/* [73] Saves with a revision, creating a sample buffer first when missing; -16 on failure. */
ONDRIX_API int16_t OTDRSaveNewTraceWithRevision(OTDRHANDLE handle, const char* path,
                                                int16_t revision);
/* [74] Low 16 bits of the flags of the event exactly at position; the
 *      second argument is not read. */
ONDRIX_API int16_t OTDRGetEventFlag(OTDRHANDLE handle, uint32_t unused, int32_t position);
/* [75] Frees the sample buffer, keeping the point count. */
ONDRIX_API int16_t OTDRNullifyDataPointsPointer(OTDRHANDLE handle);
/* [76] Position of the sample nearest to position (where a set event lands). */
ONDRIX_API int32_t OTDRGetNearestPos2SetEvent(OTDRHANDLE handle, int32_t position);
/* [77] 0-based index of the first event exactly at position, -1 none. */
ONDRIX_API int32_t OTDRGetEventIndexFromPosition(OTDRHANDLE handle, int32_t position);
/* [78] 0-based index of the nearest event of a type within tolerance, -1 none. */
ONDRIX_API int16_t OTDRGetEventFor2WayAvg(OTDRHANDLE handle, int32_t position, int16_t type,
                                          int32_t tolerance);
/* [79] 1 when path is a revision-2 file whose checksum is wrong (loads it
 *      into the trace), else 0. */
ONDRIX_API uint8_t OTDRCheckCRC(OTDRHANDLE handle, const char* path);

#ifdef __cplusplus
} /* extern "C" */
#endif

/* ------------------------------------------------------------------------ */
/* Ordinals: other deliverables bind by them; 71 is empty.                  */
/* ------------------------------------------------------------------------ */
#ifdef __cplusplus
struct OndrixExportOrdinal {
    uint16_t Ordinal;
    const char* Name;
};

namespace ondrix_detail {
/* Names the export through its declaration so a typo fails to compile. */
template <typename FunctionPointer>
constexpr const char* ExportName(const char* name) { return name; }
} // namespace ondrix_detail

#define ONDRIX_ORDINAL(n, f) OndrixExportOrdinal{n, ondrix_detail::ExportName<decltype(&f)>(#f)}

inline constexpr OndrixExportOrdinal kOndrixExportOrdinals[] = {
    ONDRIX_ORDINAL(1, OTDRFreeAll),
    ONDRIX_ORDINAL(2, OTDRFreeLib),
    ONDRIX_ORDINAL(3, OTDRGetEventTable),
    ONDRIX_ORDINAL(4, OTDRGetHardwareInfo),
    ONDRIX_ORDINAL(5, OTDRGetNumberOfEvents),
    ONDRIX_ORDINAL(6, OTDRGetNumberOfLandmarks),
    ONDRIX_ORDINAL(7, OTDRGetNumberOfPoints),
    ONDRIX_ORDINAL(8, OTDRGetParameters),
    ONDRIX_ORDINAL(9, OTDRGetScanTraceInfo),
    ONDRIX_ORDINAL(10, OTDRGetTrace),
    ONDRIX_ORDINAL(11, OTDRGetTraceInfo),
    ONDRIX_ORDINAL(12, OTDRInitLib),
    ONDRIX_ORDINAL(13, OTDRLoadLandmarks),
    ONDRIX_ORDINAL(14, OTDRLoadTrace),
    ONDRIX_ORDINAL(15, OTDRSaveLandmarks),
    ONDRIX_ORDINAL(16, OTDRSaveTrace),
    ONDRIX_ORDINAL(17, OTDRScanTrace),
    ONDRIX_ORDINAL(18, OTDRRecalculateAuxMarkers),
    ONDRIX_ORDINAL(19, OTDRSetEventComment),
    ONDRIX_ORDINAL(20, OTDRSetLandmark),
    ONDRIX_ORDINAL(21, OTDRSetTraceInfo),
    ONDRIX_ORDINAL(22, OTDRGetEventTableElement),
    ONDRIX_ORDINAL(23, OTDRDelEvent),
    ONDRIX_ORDINAL(24, OTDRDelLandmark),
    ONDRIX_ORDINAL(25, OTDRSetEvent),
    ONDRIX_ORDINAL(26, OTDRLoadTraceSettings),
    ONDRIX_ORDINAL(27, OTDRSaveTraceSettings),
    ONDRIX_ORDINAL(28, OTDRGetPositionFromIndex),
    ONDRIX_ORDINAL(29, OTDRGetIndexFromPosition),
    ONDRIX_ORDINAL(30, OTDRRecalculateEventTable),
    ONDRIX_ORDINAL(31, OTDRFormatEventElementData),
    ONDRIX_ORDINAL(32, OTDRTwoPointAttenuation),
    ONDRIX_ORDINAL(33, OTDRLsaAttenuation),
    ONDRIX_ORDINAL(34, OTDRTwoPointLoss),
    ONDRIX_ORDINAL(35, OTDRCalculateReturnLoss),
    ONDRIX_ORDINAL(36, OTDRCalculateSpliceLoss),
    ONDRIX_ORDINAL(37, OTDRGetHorizontalOffset),
    ONDRIX_ORDINAL(38, OTDRSetHorizontalOffset),
    ONDRIX_ORDINAL(39, OTDRCumlativeLoss),
    ONDRIX_ORDINAL(40, OTDRSetParameters),
    ONDRIX_ORDINAL(41, OTDRSetTrace),
    ONDRIX_ORDINAL(42, OTDRSetHardwareInfo),
    ONDRIX_ORDINAL(43, OTDRTwoPointOpticalReturnLoss),
    ONDRIX_ORDINAL(44, OTDRGetTotalFiberInfo),
    ONDRIX_ORDINAL(45, OTDRGetDisplaySettings),
    ONDRIX_ORDINAL(46, OTDRSetDisplaySettings),
    ONDRIX_ORDINAL(47, OTDRGetCommonThreshold),
    ONDRIX_ORDINAL(48, OTDRGetEventThreshold),
    ONDRIX_ORDINAL(49, OTDRSetCommonThreshold),
    ONDRIX_ORDINAL(50, OTDRSetEventThreshold),
    ONDRIX_ORDINAL(51, OTDRLoadSettings),
    ONDRIX_ORDINAL(52, OTDRSaveSettings),
    ONDRIX_ORDINAL(53, OTDRLoadTraceIgnoreCRC),
    ONDRIX_ORDINAL(54, OTDRSetEventFlag),
    ONDRIX_ORDINAL(55, OTDRSaveTraceWithRevision),
    ONDRIX_ORDINAL(56, OTDRAdjustRefractiveIndex),
    ONDRIX_ORDINAL(57, OTDRGetPassFailTestParameters),
    ONDRIX_ORDINAL(58, OTDRSetPassFailTestParameters),
    ONDRIX_ORDINAL(59, OTDRPassFailTest),
    ONDRIX_ORDINAL(60, OTDRSetEventTable),
    ONDRIX_ORDINAL(61, OTDRSubtractTraces),
    ONDRIX_ORDINAL(62, OTDRTwoWayTables),
    ONDRIX_ORDINAL(63, OTDRGetPassFailTable),
    ONDRIX_ORDINAL(64, OTDRSetPassFailTable),
    ONDRIX_ORDINAL(65, OTDRGetEventSpliceBox),
    ONDRIX_ORDINAL(66, OTDRSetEventSpliceBox),
    ONDRIX_ORDINAL(67, OTDRGetEvtPosTolerance),
    ONDRIX_ORDINAL(68, OTDRCorrectLength),
    ONDRIX_ORDINAL(69, OTDRSetTemplateTrace),
    ONDRIX_ORDINAL(70, OTDRGetTemplateTrace),
    ONDRIX_ORDINAL(72, OTDRCalculateFileCRC),
    ONDRIX_ORDINAL(73, OTDRSaveNewTraceWithRevision),
    ONDRIX_ORDINAL(74, OTDRGetEventFlag),
    ONDRIX_ORDINAL(75, OTDRNullifyDataPointsPointer),
    ONDRIX_ORDINAL(76, OTDRGetNearestPos2SetEvent),
    ONDRIX_ORDINAL(77, OTDRGetEventIndexFromPosition),
    ONDRIX_ORDINAL(78, OTDRGetEventFor2WayAvg),
    ONDRIX_ORDINAL(79, OTDRCheckCRC),
};

#undef ONDRIX_ORDINAL

inline constexpr unsigned kOndrixExportCount =
    sizeof(kOndrixExportOrdinals) / sizeof(kOndrixExportOrdinals[0]);
static_assert(kOndrixExportCount == 78, "Ondrix exports 78 functions");

namespace ondrix_detail {
constexpr bool OrdinalsAscendingWithoutGap71() {
    for (unsigned i = 0; i < kOndrixExportCount; ++i) {
        const unsigned expected = i + 1 < 71 ? i + 1 : i + 2;
        if (kOndrixExportOrdinals[i].Ordinal != expected) return false;
    }
    return true;
}
} // namespace ondrix_detail
static_assert(ondrix_detail::OrdinalsAscendingWithoutGap71(),
              "ordinals run 1..79 with 71 empty");
#endif
