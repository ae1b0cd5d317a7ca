// Period state and the working date.
#include "session/period.h"

namespace kvl {

PeriodState period;
WorkingDate workingDate;

void resetPeriod() {
    period = PeriodState();
    workingDate = WorkingDate();
}

void setWorkingMonth(int month) {
    workingDate.month = month;
    workingDate.year = period.workingYear;
}

}  // namespace kvl
