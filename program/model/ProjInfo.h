// Descriptive information of a project: job, customer and cable.
#pragma once
#include <cstdint>
#include <string>

namespace kalviro {

class ArchiveReader;
class ArchiveWriter;

class CProjInfo {
 public:
  CProjInfo() { SetDefaults(); }
  void SetDefaults();  // texts empty, both times now, numbers zero

  // The archive form (older project files): false when the data ends or is malformed.
  bool Load(ArchiveReader& ar);
  void Store(ArchiveWriter& ar) const;

  std::string ProjectName, Operator;
  int64_t StartTime = 0, EndTime = 0;  // seconds since 1970 (UTC)
  std::string GeneralNotes, Company, InternalProjId, OrderNumber, ContactName, ContactAddress,
      ContactPhone, ContactMobile, ContactFax, ContactEmail, ContactNotes, CableManufacturer,
      CableType;
  int32_t CableLength = 0;  // mm
  int32_t NumSplices = 0, NumConnectors = 0;
  std::string LocationStart, LocationStop, CableNotes;
  int16_t LooseFibers = 0;
  int32_t NumFibersBundle = 0, NumBundles = 0, NumTotalFibers = 0;
  int32_t LeadInLength = 0, LeadOutLength = 0;  // mm
  float FiberAttn1550 = 0;  // dB per mm
  float MaxSpliceLoss = 0;  // dB
  int32_t MaxNumSplices = 0;

  bool operator==(const CProjInfo&) const = default;
};

} // namespace kalviro
