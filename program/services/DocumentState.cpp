/*
 * Keeps the length unit in AppContext; DocumentState itself holds no copy of it.
 */
#include "services/DocumentState.h"

#include "model/AppContext.h"

namespace kalviro {

int16_t DocumentState::LengthUnit() const { return AppContext::Get().lengthUnit; }
void DocumentState::SetLengthUnit(int16_t unit) { AppContext::Get().lengthUnit = unit; }


} // namespace kalviro
