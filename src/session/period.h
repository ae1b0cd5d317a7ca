// The working year, the current month and the balance period, as the month menu sets them and
// the balance, the journal and the forms read them; the working date of the forms.
#pragma once

namespace kvl {

struct PeriodState {
    int workingYear = 2006;
    int currentMonth = 1;
    int periodStartMonth = 1, periodStartDay = 1;
    int periodEndMonth = 1, periodEndDay = 31;
};

extern PeriodState period;

// The working date of the forms (DC, MC, YC): the saved state's current month sets it at start,
// and every month loaded for work sets it to that month of the working year. Every fresh run of
// a form reads it.
struct WorkingDate {
    int day = 1, month = 1, year = 2006;
};

extern WorkingDate workingDate;

// Resets the period and the working date.
void resetPeriod();
// The working date becomes month of the working year.
void setWorkingMonth(int month);

}  // namespace kvl
