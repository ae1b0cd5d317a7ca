// The working year, the current month and the balance period, as the month menu sets them and
// the balance, the journal and the forms read them.
#pragma once

namespace kvl {

struct PeriodState {
    int workingYear = 2006;
    int currentMonth = 1;
    int periodStartMonth = 1, periodStartDay = 1;
    int periodEndMonth = 1, periodEndDay = 31;
};

extern PeriodState period;

void resetPeriod();

}  // namespace kvl
