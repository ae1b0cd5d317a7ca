// Period state.
#include "session/period.h"

namespace kvl {

PeriodState period;

void resetPeriod() { period = PeriodState(); }

}  // namespace kvl
