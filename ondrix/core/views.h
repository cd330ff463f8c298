// Views of a trace record. A view is built on the stack for one call: the first view of an
// exported call binds the handle's record, every later view works on that current record.
// Operations answer 0 for success and small positive codes for a refusal.
#pragma once

#include <cstdint>

#include "record.h"

namespace ondrix {

// Base of the views: three raw pointers and no declared destructor, so destroying a view frees
// nothing and a copied view works on the same record and element. The section getters hand out
// pointers into that element, so a write through one changes the record at once, without passing
// through a setter.
class CDataObj {
 public:
  explicit CDataObj(TraceRecord* record);  // binds the record
  // A bare literal 0 converts equally well to a pointer and to int16_t, so constructing a view
  // with it is ambiguous and does not compile. Use the default argument or a variable of type
  // int16_t.
  explicit CDataObj(int16_t idx = 0);      // works on the current record

  TraceRecord* GetRecord() const { return record_; }
  int16_t SelectElement(int16_t idx);
  // Trace files: the codec's result code unchanged.
  int16_t LoadFile(const char* path, uint32_t ignoreCRC);
  int16_t SaveFile(const char* path, int32_t revision);

  // The index has no name because it is ignored, here and in the section getters below: the answer
  // comes from the element held in element_, whatever number is passed.
  DataPointsHeader* GetDataPointsSection(int16_t = 0) const { return &element_->DataPoints; }
  EventRecord* GetEventsSection(int16_t = 0) const { return element_->Events; }
  TraceInfoBlock* GetInfoSection(int16_t = 0) const { return &element_->Info; }
  TraceElement* GetElement(int16_t = 0) const { return element_; }
  ParameterBlock* GetParameterSection(int16_t = 0) const { return &element_->Parameters; }
  HardwareBlock* GetHardwareSection(int16_t = 0) const { return &element_->Hardware; }
  ScanTraceInfo* GetAnalysisSection(int16_t = 0) const { return &element_->Scan; }
  PassFailArea* GetPassFailSection(int16_t = 0) const { return &element_->PassFail; }
  OptionsBlock* GetOptionsSection(int16_t = 0) const { return &element_->Options; }
  DisplayBlock* GetDisplaySection(int16_t = 0) const { return &element_->Display; }
  // The working parameters belong to the record and not to the element, so this pointer does not
  // depend on element_, unlike the one GetParameterSection returns.
  ParameterBlock* GetWorkingParameters() const { return &record_->WorkingParameters; }

 protected:
  uint16_t* currentElement_;
  // The inline getters dereference this without a test, so it must point to an element before any
  // of them is called.
  TraceElement* element_;
  TraceRecord* record_;
};

// View of one element's samples with their count, offset and origin. The samples and the count are
// separate fields, so the count alone does not prove that a buffer is there; HasSamples is the
// test for both together.
class CTraceObj : public CDataObj {
 public:
  explicit CTraceObj(TraceRecord* record) : CDataObj(record) {}
  explicit CTraceObj(int16_t idx = 0) : CDataObj(idx) {}

  // Returns the same pointer as GetBuffer, the element's own sample array and not a copy.
  // CopyDataPoints is the variant that takes a buffer from the caller.
  uint16_t* GetDataPoints(int16_t = 0) const { return element_->DataPoints.Samples; }
  uint16_t* GetBuffer() const { return element_->DataPoints.Samples; }
  uint32_t GetNumberOfPoints(int16_t = 0) const { return element_->DataPoints.NumberOfPoints; }
  int32_t GetHorizontalOffset(int16_t = 0) const { return element_->DataPoints.HorizontalOffset; }
  uint16_t GetTraceOrigin() const { return element_->DataPoints.TraceOrigin; }
  // Samples present for every point: a buffer that holds NumberOfPoints samples.
  bool HasSamples() const;

  int16_t CopyDataPoints(uint16_t* out, int16_t idx = 0) const;
  // ReadBenchTrace treats any nonzero answer as a failed load and returns 1 to its own caller.
  int16_t SetTrace(const uint16_t* samples, uint32_t count, int16_t idx = 0);
  int16_t AllocateDataPoints(uint32_t count);
  int16_t NullifyDataPoints();
  int16_t SetNumberOfPoints(uint32_t count, int16_t idx = 0);
  int16_t SetHorizontalOffset(int32_t value, int16_t = 0);
  int16_t SetTraceOrigin(uint16_t code);
  int16_t SetFileState(uint16_t value);
};

// View of two parameter blocks, the element's stored one and the record's working one. Where a
// getter goes through Block, the sign of the index picks between them.
class CParamObj : public CDataObj {
 public:
  explicit CParamObj(TraceRecord* record) : CDataObj(record) {}
  explicit CParamObj(int16_t idx = 0) : CDataObj(idx) {}

  int32_t GetStartValue(int16_t idx) const { return Block(idx)->StartValue; }
  uint16_t GetWavelength(int16_t idx) const { return Block(idx)->WaveLength; }
  // Reads the working block and not the element's. n is used directly as an array index without a
  // check, so the caller must keep it within Sections.
  uint32_t GetRefractiveIndex(int n) const { return record_->WorkingParameters.Sections[n].RefrIndex; }

  int16_t SetStopValue(int32_t value, int16_t idx);
  int16_t SetWavelength(uint16_t value, int16_t idx);
  int16_t GetParameterBlock(ParameterBlock* out, int16_t idx) const;
  int16_t SetParameterBlock(const ParameterBlock* in, int16_t idx);
  int16_t GetWorkingParameters(ParameterBlock* out) const;
  int16_t SetWorkingParameters(const ParameterBlock* in);
  int16_t FetchParameters();
  int16_t CommitParameters();
  int16_t StoreAcquisitionBlock(const ParameterBlock* block);
  int16_t GetAcquisitionBlock(AcquisitionBlock* out) const;
  int16_t SetAcquisitionBlock(const AcquisitionBlock* in);

 private:
  // Only the sign counts: -1 gives the record's working block, while 0 and 3 both give the block
  // of the current element. The pointer is writable although the method is const, so a const view
  // does not protect the record.
  ParameterBlock* Block(int16_t idx) const {
    return idx < 0 ? &record_->WorkingParameters : &element_->Parameters;
  }
  void InvalidateAnalysis();
};

// Scan information and the hardware values the analysis reads.
class CAnalysisObj : public CDataObj {
 public:
  explicit CAnalysisObj(TraceRecord* record) : CDataObj(record) {}
  explicit CAnalysisObj(int16_t idx = 0) : CDataObj(idx) {}

  int32_t GetEndToEndLoss(int16_t = -1) const { return element_->Scan.EndToEndLoss; }
  int32_t GetFiberEndPosition(int16_t = -1) const { return element_->Scan.FiberEndPosition; }
  // This setter and the three after it store the value as given, without a range check, and so
  // answer 0 in every case. No other field is updated along with it.
  int16_t SetEndToEndLoss(int32_t v, int16_t = -1) { element_->Scan.EndToEndLoss = v; return 0; }
  int16_t SetReturnLoss(int32_t v, int16_t = -1) { element_->Scan.ReturnLoss = v; return 0; }
  int16_t SetFiberEndPosition(int32_t v, int16_t = -1) { element_->Scan.FiberEndPosition = v; return 0; }
  int16_t SetAnalysisValid(uint16_t v, int16_t = -1) { element_->Scan.AnalysisValid = v; return 0; }
  // The 1800 is added only to the returned value: a stored NoiseFloor of 200 reads as 2000 here.
  // Code that takes NoiseFloor from the hardware block itself gets the figure without it.
  int32_t GetNoiseLevel() const { return element_->Hardware.NoiseFloor + 1800; }
};

// Blocks travel through structures owned by the caller. To change a few hardware fields, get the
// block, edit it and set it again, as ReadBenchTrace does, so that the other fields go back as
// they were read.
class CTraceInfoObj : public CDataObj {
 public:
  explicit CTraceInfoObj(TraceRecord* record) : CDataObj(record) {}
  explicit CTraceInfoObj(int16_t idx = 0) : CDataObj(idx) {}

  int16_t GetHardwareBlock(HardwareBlock* out, int16_t = -1) const;
  int16_t SetHardwareBlock(const HardwareBlock* in, int16_t = -1);
  int16_t SetFrontConnectorRefl(uint16_t value, int16_t = -1);
  int16_t GetSpecialInfo(SpecialInfoRecord* out) const;
  int16_t SetSpecialInfo(const SpecialInfoRecord* in);
  int16_t SetSpecialInfoFromHardware(const HardwareBlock* hw);
  int16_t GetTemplateSettings(uint8_t* out508) const;
  int16_t SetTemplateSettings(const uint8_t* in508);
  // Analysis defaults for traces of other instruments: width, bandwidth, noise level,
  // maximum attenuation and detection factor.
  int16_t ComputeDefaultThresholds(uint32_t packed, int mode, uint16_t level, uint16_t wavelength,
                                   uint16_t out[5]) const;
};

class CHardwareObj : public CDataObj {
 public:
  explicit CHardwareObj(TraceRecord* record) : CDataObj(record) {}
  explicit CHardwareObj(int16_t idx = 0) : CDataObj(idx) {}

  int16_t GetOptionsBlock(OptionsBlock* out, int16_t idx = -1) const;
  int16_t SetOptionsBlock(const OptionsBlock* in, int16_t idx = -1);
  uint8_t GetInstrumentKind(int16_t = -1) const;
  int16_t SetInstrumentKind(int kind, int16_t = -1);
};

// Derives from CHardwareObj and not directly from CDataObj, so one display view also gives access
// to the options block and the instrument kind.
class CDisplayObj : public CHardwareObj {
 public:
  explicit CDisplayObj(TraceRecord* record) : CHardwareObj(record) {}
  explicit CDisplayObj(int16_t idx = 0) : CHardwareObj(idx) {}

  int16_t GetDisplayBlock(DisplayBlock* out, int16_t idx = -1) const;
  int16_t SetDisplayBlock(const DisplayBlock* in, int16_t idx = -1);
};

// Offers the info block as a whole and some of its fields singly. Store the whole block first and
// single fields afterwards, as ReadBenchTrace does with the file name.
class CSupplierObj : public CDataObj {
 public:
  explicit CSupplierObj(TraceRecord* record) : CDataObj(record) {}
  explicit CSupplierObj(int16_t idx = 0) : CDataObj(idx) {}

  int16_t GetInfoBlock(TraceInfoBlock* out, int16_t = -1) const;
  int16_t SetInfoBlock(const TraceInfoBlock* in, int16_t = -1);
  int16_t SetTimeStamp(uint32_t t);
  int16_t SetComment(const char* text, int n);
  int16_t SetInstrument(const char* text);
  int16_t SetFirmwareRevision(const char* text);
  int16_t SetFileName(const char* text, int16_t = -1);
};

class CPassFailObj : public CDataObj {
 public:
  explicit CPassFailObj(TraceRecord* record) : CDataObj(record) {}
  explicit CPassFailObj(int16_t idx = 0) : CDataObj(idx) {}

  int16_t SetTestParameters(const PassFailHeader* header, int16_t idx, int keepRows);
  int16_t GetTestParameters(PassFailHeader* out) const;
  // Points at the rows inside the element. The row count is a separate field, so a reader has to
  // take its limit from GetResultRowCount.
  PassFailRowRecord* GetResultRows(int16_t = -1) const { return element_->PassFail.Rows; }
  uint16_t GetResultRowCount(int16_t = -1) const { return element_->PassFail.RowCount; }
  int16_t SetResultRowCount(uint16_t n, int16_t = -1);
  int16_t SetResultRows(const PassFailRowRecord* rows, int n, int16_t = -1);
};

class CThresholdObj : public CDataObj {
 public:
  explicit CThresholdObj(TraceRecord* record) : CDataObj(record) {}
  explicit CThresholdObj(int16_t idx = 0) : CDataObj(idx) {}

  int16_t GetCommonThresholds(CommonThresholds* out, int16_t = -1) const;
  int16_t SetCommonThresholds(const CommonThresholds* in, int16_t = -1);
};

// 128 flags in 16 bytes.
class CFlagSet128 {
 public:
  void Clear();
  void Set(int n);
  uint32_t Test(int n) const;

 private:
  // Four words of 32 bits give room for flags 0 to 127. The initializer zeroes them, so a new set
  // starts empty without a call to Clear.
  uint32_t words_[4] = {};
};

// Sort comparison of two records by their first i32, ascending (three-way, no overflow).
int CompareByPosition(const void* a, const void* b);

}  // namespace ondrix
