/*
 * Reads and writes the project information as an untagged binary sequence, so position alone
 * identifies a field. Load and Store must therefore keep the same order and widths.
 * CProject::ReadOldFormat goes on reading file entries from the same archive after Load, so a
 * field too many or too few would shift everything behind it.
 */
#include "model/ProjInfo.h"

#include <cmath>
#include <ctime>
#include <limits>

#include "model/Archive.h"

namespace kalviro {
namespace {

// A length travels as a 32-bit float holding the millimetre value.
int32_t FloatToLength(float f) {
  // NaN compares false with both limits and would reach the cast, which is undefined for it.
  if (!(f == f)) return 0;
  const double t = std::trunc(static_cast<double>(f));
  // A float cannot hold 2147483647 and rounds it up to 2147483648, so a stored maximum length
  // comes back through this clamp.
  if (t >= std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (t <= std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(t);
}

} // namespace

void CProjInfo::SetDefaults() {
  for (std::string* t : {&ProjectName, &Operator, &GeneralNotes, &Company, &InternalProjId,
                         &OrderNumber, &ContactName, &ContactAddress, &ContactPhone,
                         &ContactMobile, &ContactFax, &ContactEmail, &ContactNotes,
                         &CableManufacturer, &CableType, &LocationStart, &LocationStop,
                         &CableNotes})
    t->clear();
  // One clock reading serves both fields, so a fresh project starts and ends at the same second.
  StartTime = EndTime = static_cast<int64_t>(std::time(nullptr));
  CableLength = NumSplices = NumConnectors = 0;
  LooseFibers = 0;
  NumFibersBundle = NumBundles = NumTotalFibers = LeadInLength = LeadOutLength = 0;
  FiberAttn1550 = MaxSpliceLoss = 0.0f;
  MaxNumSplices = 0;
}

// Each read is chained with &&, so the first failure stops all later ones. Texts and counts go
// straight into the members, so a failed load leaves those already read changed; times and lengths
// are assigned only after full success.
bool CProjInfo::Load(ArchiveReader& ar) {
  uint32_t start = 0, end = 0;
  float cable = 0, leadIn = 0, leadOut = 0;
  bool ok = ar.Text(ProjectName) && ar.Text(Operator) && ar.U32(start) && ar.U32(end);
  for (std::string* t : {&GeneralNotes, &Company, &InternalProjId, &OrderNumber, &ContactName,
                         &ContactAddress, &ContactPhone, &ContactMobile, &ContactFax,
                         &ContactEmail, &ContactNotes, &CableManufacturer, &CableType})
    ok = ok && ar.Text(*t);
  // The two Skip(4) calls pass over the zero words that Store writes after each lead length.
  ok = ok && ar.F32(cable) && ar.I32(NumSplices) && ar.I32(NumConnectors) &&
       ar.Text(LocationStart) && ar.Text(LocationStop) && ar.Text(CableNotes) &&
       ar.I16(LooseFibers) && ar.I32(NumFibersBundle) && ar.I32(NumBundles) &&
       ar.I32(NumTotalFibers) && ar.F32(leadIn) && ar.Skip(4) && ar.F32(leadOut) &&
       ar.Skip(4) && ar.F32(FiberAttn1550) && ar.F32(MaxSpliceLoss) && ar.I32(MaxNumSplices);
  if (!ok) return false;
  StartTime = start;
  EndTime = end;
  CableLength = FloatToLength(cable);
  LeadInLength = FloatToLength(leadIn);
  LeadOutLength = FloatToLength(leadOut);
  return true;
}

void CProjInfo::Store(ArchiveWriter& ar) const {
  ar.Text(ProjectName);
  ar.Text(Operator);
  ar.U32(static_cast<uint32_t>(StartTime));
  ar.U32(static_cast<uint32_t>(EndTime));
  for (const std::string* t : {&GeneralNotes, &Company, &InternalProjId, &OrderNumber,
                               &ContactName, &ContactAddress, &ContactPhone, &ContactMobile,
                               &ContactFax, &ContactEmail, &ContactNotes, &CableManufacturer,
                               &CableType})
    ar.Text(*t);
  // A float has 24 significant bits, so lengths above 16777216 mm (about 16.8 km) may be rounded:
  // 16777217 is stored as 16777216.
  ar.F32(static_cast<float>(CableLength));
  ar.I32(NumSplices);
  ar.I32(NumConnectors);
  ar.Text(LocationStart);
  ar.Text(LocationStop);
  ar.Text(CableNotes);
  ar.I16(LooseFibers);
  ar.I32(NumFibersBundle);
  ar.I32(NumBundles);
  ar.I32(NumTotalFibers);
  ar.F32(static_cast<float>(LeadInLength));
  ar.I32(0);
  ar.F32(static_cast<float>(LeadOutLength));
  ar.I32(0);
  ar.F32(FiberAttn1550);
  ar.F32(MaxSpliceLoss);
  ar.I32(MaxNumSplices);
}

} // namespace kalviro
