// In-memory picture of one trace. Blocks copied byte for byte into trace files keep their exact
// field order and widths; every size below is checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ondrix {

constexpr uint32_t kMaxPoints = 0x80000;  // 524,288 samples
constexpr int kMaxEvents = 200;
constexpr int kMaxLandmarks = 100;
constexpr int kMaxSections = 20;
constexpr int kSampleBlock = 1024;
constexpr uint16_t kSectionEnd = 0xFFFF;
constexpr double kSpeedOfLight = 299792458.0;

#pragma pack(push, 1)

struct RefractiveSection {
  uint16_t StartIndex;
  int32_t StartPosition;
  uint32_t RefrIndex;
  uint32_t ScatterCoeff;
  uint32_t SampleDistance;  // 1e-9 km per sample
};
static_assert(sizeof(RefractiveSection) == 18);

struct ParameterBlock {
  int32_t StartValue;
  int32_t StopValue;
  uint16_t PulseWidth;
  uint16_t WaveLength;
  RefractiveSection Sections[kMaxSections];
  uint16_t AverageTime;
  uint16_t MaxSamples;
  uint16_t MeasureMode;  // 16 averaging, 272 refresh
  uint8_t AutoMeas;      // 1 manual, 2 automatic
  uint8_t Optimization;  // 1..4
  uint8_t AcqExtra;
  uint8_t Spare;
};
static_assert(sizeof(ParameterBlock) == 382);
static_assert(offsetof(ParameterBlock, Sections) == 12);
static_assert(offsetof(ParameterBlock, AverageTime) == 372);

struct ZoomState {
  int32_t ZoomCentre;
  uint16_t ZoomLevel;
  uint16_t ZoomStepX;  // 0..18
  uint16_t ZoomStepY;  // 0..7
};
static_assert(sizeof(ZoomState) == 10);

struct OptionsBlock {
  uint8_t ViewMode;
  uint8_t DisplayOption1;
  uint8_t DisplayOption2;
  uint8_t DisplayOption3;
  uint8_t DottedLines;
  uint8_t DisplayOption5;
  uint8_t Spare6;
  uint8_t DisplayOption7;
  uint8_t OptionFlags;
  uint8_t InstrumentKind;  // 0 reads as 1
  uint16_t DisplayValue10;
  uint16_t DisplayValue12;
  ZoomState Zoom;
};
static_assert(sizeof(OptionsBlock) == 24);
static_assert(offsetof(OptionsBlock, InstrumentKind) == 9);
static_assert(offsetof(OptionsBlock, Zoom) == 14);

struct DisplayBlock {
  uint32_t MarkerA;
  uint32_t MarkerB;
  uint32_t MarkerActive;
  uint32_t SpliceMarkers[4];
  uint32_t ReflMarkers[3];
  ZoomState ZoomA;
  ZoomState ZoomB;
  ZoomState ZoomC;
  uint8_t ActiveMarker;  // 2 marker B, anything else marker A
  uint8_t DisplayFlag;
};
static_assert(sizeof(DisplayBlock) == 72);

struct HardwareBlock {
  uint16_t HwWavelength;  // 0.1 nm
  uint32_t HwAverages;
  uint16_t SaturationWord;
  uint16_t NoiseFloor;
  uint16_t HwWord3;
  uint16_t Bandwidth;
  uint16_t HwWord5;
  uint32_t DetectionLimit;
  uint32_t SampleSpacing;  // 1e-14 s
  uint16_t PulseSplitIndex;
  uint16_t HwField11;
  uint16_t HwField12;
  uint8_t HwField13;
  uint8_t HwField14;
  uint32_t HwField15;
  uint16_t HwWord6;
  uint16_t HwWord7;
  uint16_t FrontConnectorRefl;
  uint16_t MaxAttenuation;
  uint16_t DetectionFactor;
  uint16_t HwField21;
  uint16_t Spare;
};
static_assert(sizeof(HardwareBlock) == 50);
static_assert(offsetof(HardwareBlock, DetectionLimit) == 16);
static_assert(offsetof(HardwareBlock, PulseSplitIndex) == 24);
static_assert(offsetof(HardwareBlock, HwField15) == 32);
static_assert(offsetof(HardwareBlock, FrontConnectorRefl) == 40);
static_assert(offsetof(HardwareBlock, HwField21) == 46);

struct TraceInfoBlock {
  uint32_t TimeStamp;
  char FileName[50];
  char SecondName[50];  // the supplier name another maker's trace came with; kept through saves
  char Comments[5][42];
  char Labels[5][16];
  char Instrument[22];
  char SerialNumber[16];
  char CalDate[12];
  char ModuleType[12];
  char ModuleNumber[12];
  char FirmwareRev[8];
  char BoardRev[12];
};
static_assert(sizeof(TraceInfoBlock) == 488);
static_assert(offsetof(TraceInfoBlock, Comments) == 104);

struct ThresholdSet {
  uint16_t Values[4];
};
static_assert(sizeof(ThresholdSet) == 8);

struct EventRecord {
  int32_t Position;
  int32_t SampleIndex;
  int16_t Attenuation;
  int32_t CumulativeLoss;
  int32_t Reflectance;
  int16_t InsertionLoss;
  uint32_t Code;
  int32_t ReflMarkers[3];
  int32_t SpliceMarkers[4];
  ThresholdSet Thresholds[3];
  uint32_t Flags;
  uint32_t EndIndex;
  char SpliceBox[24];
  uint8_t Carried[28];
};
static_assert(sizeof(EventRecord) == 136);
static_assert(offsetof(EventRecord, Code) == 20);
static_assert(offsetof(EventRecord, Thresholds) == 52);
static_assert(offsetof(EventRecord, Flags) == 76);
static_assert(offsetof(EventRecord, SpliceBox) == 84);

struct LandmarkRecord {
  int32_t Position;
  char Text[52];
  int32_t LandmarkValue1;
  int32_t LandmarkValue2;
  char LandmarkCode[2];
  int16_t LinkedEvent;  // 0-based event index, -1 for a free landmark
};
static_assert(sizeof(LandmarkRecord) == 68);

// Origins 0..2 are traces of our own instruments; other origins came from elsewhere.
inline bool IsOwnOrigin(uint32_t origin) { return origin <= 2; }

struct DataPointsHeader {
  uint16_t TraceOrigin;
  uint16_t FileState;
  uint32_t NumberOfPoints;
  uint16_t CurrentEvent;
  uint16_t NumberOfEvents;
  uint16_t Reserved1;
  uint16_t NumberOfLandmarks;
  uint16_t Reserved2;
  uint16_t Reserved3;
  int32_t HorizontalOffset;
  uint16_t* Samples;        // owned; none when null
  uint32_t SampleCapacity;  // samples the buffer can hold
};

struct ScanTraceInfo {
  int32_t ReflectThreshold;
  int32_t NonReflThreshold;
  int32_t StartLevelWord;
  int32_t FCThreshold;
  int32_t EndThreshold;
  int32_t EndToEndLoss;
  int32_t ReturnLoss;
  int32_t FiberEndPosition;
  uint16_t AnalysisValid;
};
static_assert(sizeof(ScanTraceInfo) == 34);

struct SpecialInfoExtras {
  uint8_t Bytes[16];
};

struct CommonThresholds {
  ThresholdSet Sets[5];
};
static_assert(sizeof(CommonThresholds) == 40);

struct PassFailHeader {
  uint32_t TestBits;
  uint32_t OptionBits;
  ThresholdSet ReflectanceLimits;
  ThresholdSet NonReflectiveLimits;
  ThresholdSet AttenuationLimits;
  uint32_t OrlLimits[4];
  uint32_t LossLimits[4];
  uint32_t StartLevelLimit;
  uint32_t LinkLength;
  uint32_t LinkTolerance;
  uint32_t StartPosition;
  ThresholdSet ConnectorLimits;
};
static_assert(sizeof(PassFailHeader) == 88);

struct PassFailRowRecord {
  uint16_t Word0;
  uint16_t Word1;
  uint16_t Word2;
  uint16_t Spare;
  uint32_t Long0;
  uint16_t Word3;
  uint16_t Word4;
  uint32_t Long1;
  uint32_t Long2;
  uint32_t Long3;
};
static_assert(sizeof(PassFailRowRecord) == 28);

struct PassFailArea {
  PassFailHeader Header;
  PassFailRowRecord Rows[100];
  uint16_t RowCount;
};

struct GeneralExtras {
  uint16_t FiberType;
  uint8_t Extra[2];
  char BuildCondition[2];
  uint32_t FileAverages;
};
static_assert(sizeof(GeneralExtras) == 10);

constexpr int kTextSlots = 50;
constexpr int kTextSlotSize = 256;

struct TextSlotArea {
  char Slots[kTextSlots][kTextSlotSize];
  uint16_t Tags[kTextSlots];
  uint32_t Count;
};

struct TraceElement {
  ParameterBlock Parameters;
  OptionsBlock Options;
  DisplayBlock Display;
  HardwareBlock Hardware;
  TraceInfoBlock Info;
  EventRecord Events[kMaxEvents];
  LandmarkRecord Landmarks[kMaxLandmarks];
  DataPointsHeader DataPoints;
  ScanTraceInfo Scan;
  SpecialInfoExtras Extras;
  CommonThresholds Thresholds;
  PassFailArea PassFail;
  GeneralExtras General;
  TextSlotArea TextSlots;
  uint32_t FileMakerCode;
  uint32_t AnalysisOriginCode;
  uint32_t ReanalysedFlag;
};

struct SpecialInfoRecord {
  uint16_t Wavelength;  // nm
  uint16_t AveragesLow;
  uint16_t SaturationWord;
  uint16_t NoiseFloor;
  uint16_t HwWord3;
  uint16_t ConstantOne;
  uint8_t Bytes12[2];
  uint32_t DetectionLimitLow;
  uint8_t Bytes18[2];
  uint16_t HwField12;
  uint8_t HwField13;
  uint8_t Byte23;
  uint32_t HwField15;
  uint32_t SampleSpacing;
  uint16_t ConstantZero;
  uint16_t FrontConnectorRefl;
  uint8_t Bytes36[4];
};
static_assert(sizeof(SpecialInfoRecord) == 40);
static_assert(offsetof(SpecialInfoRecord, HwField12) == 20);
static_assert(offsetof(SpecialInfoRecord, SampleSpacing) == 28);

struct AcquisitionBlock {
  int32_t StartValue;
  int32_t StopValue;
  uint16_t PulseWidth;
  uint16_t WaveLength;
  RefractiveSection Sections[kMaxSections];
  uint16_t AverageTime;
  uint8_t ModeCode;  // 10 refresh, 9 averaging
  uint8_t AutoMeas;
  uint8_t Optimization;
  uint8_t Zero1;
  uint8_t AcqExtra;
  uint8_t Zero2;
};
static_assert(sizeof(AcquisitionBlock) == 380);

struct InstrumentTemplate {
  uint8_t SettingsHead[40];
  uint8_t WavelengthRecords[3][156];  // last u16 of the first two: wavelength tags
  char Instrument[22];
  char FirmwareRev[8];
  char SerialNumber[16];
  char CalDate[12];
  char ModuleType[12];
  char ModuleNumber[12];
  char BoardRev[12];
  uint8_t Unused[338];
};
static_assert(sizeof(InstrumentTemplate) == 940);
static_assert(offsetof(InstrumentTemplate, Instrument) == 508);

// What another maker's file said in fields the trace keeps shortened, in another unit or not at
// all. A save writes them back wherever the trace still holds what the load made of them, so a
// trace nobody edited keeps what its maker wrote. Cleared by every load; a new trace has none.
struct MakerFileFields {
  uint8_t Valid;             // 1 once a file's general, supplier and fixed blocks were read
  char Language[2];
  char CableCode[64];
  char Comment[1024];
  char Instrument[64];
  char SerialNumber[64];
  char ModuleType[64];
  char ModuleNumber[64];
  char SoftwareRevision[64];
  char Other[256];
  char DistanceUnit[2];      // "mt", "km", "ft", "mi", "kf"
  int32_t UserOffsetDistance;  // as stored, in the file's distance unit
  int32_t LoadedHorizontalOffset;
  uint16_t AveragingTime;    // as stored, 0.1 s
  uint16_t LoadedAverageTime;  // what the trace's averaging time (s) was made of it
  int32_t AcqOffset;         // as stored, 100 ps
  int32_t AcqOffsetDistance;
  int32_t FrontPanelOffset;  // 100 ps
  int32_t LoadedStartValue;
  uint16_t ActualWavelength;   // as stored (nm or 0.1 nm)
  uint16_t LoadedHwWavelength;
  uint16_t EventsNotLoaded;    // stored events behind the event store's last slot
};

struct TraceRecord {
  TraceElement Element;
  ParameterBlock WorkingParameters;
  RefractiveSection WavelengthStore[2][kMaxSections];
  SpecialInfoRecord SpecialInfo;
  AcquisitionBlock Acquisition;
  InstrumentTemplate Template;
  uint16_t CurrentElement;
  uint16_t SampleBufferToggle;
  MakerFileFields MakerFields;
};

#pragma pack(pop)

// Samples a buffer holds for a given point count: whole 1,024-sample blocks with room after the last.
constexpr uint32_t SampleCapacityFor(uint32_t points) {
  return (points / kSampleBlock + 1) * kSampleBlock;
}

// Copies a text into a fixed field; refuses (false) when it leaves no room for the terminator.
bool CopyText(char* field, size_t fieldSize, const char* text);

// Wavelength tag k (0 or 1) of the instrument template.
uint16_t TemplateWavelengthTag(const InstrumentTemplate& t, int k);

}  // namespace ondrix
