// Period state.
#include "shell/period.h"

namespace kvl {

PeriodState period;

void resetPeriod() { period = PeriodState(); }

}  // namespace kvl
