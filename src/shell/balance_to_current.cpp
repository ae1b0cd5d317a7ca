// The period rule of "Баланс до текущей".
#include "shell/balance_to_current.h"

#include "session/rebuild_marks.h"
#include "runtime/short_string.h"
#include "session/period.h"

namespace kvl {

ToCurrentBuild toCurrentBuild;

void resetToCurrentBuild() {
    toCurrentBuild = ToCurrentBuild();
}

void applyBalanceToCurrentRule() {
    PeriodState& p = period;
    const int m = p.currentMonth;
    if (m < 1 || m > 12) return;
    const PeriodState before = p;
    // Within the period or after it, only the end moves; before it, the whole period does.
    if (m >= p.periodStartMonth) {
        p.periodEndMonth = m;
    } else {
        p.periodStartMonth = p.periodEndMonth = m;
    }
    // A day kept from a longer month would name a date that does not exist (31 February), and
    // the period-start snapshot would then never be taken.
    const int startLast = daysInMonth(p.periodStartMonth, p.workingYear);
    const int endLast = daysInMonth(p.periodEndMonth, p.workingYear);
    if (p.periodStartDay > startLast) p.periodStartDay = startLast;
    if (p.periodEndDay > endLast) p.periodEndDay = endLast;
    if (p.periodStartMonth == p.periodEndMonth && p.periodEndDay < p.periodStartDay)
        p.periodEndDay = p.periodStartDay;

    const bool startMoved =
        p.periodStartMonth != before.periodStartMonth || p.periodStartDay != before.periodStartDay;
    if (startMoved) {
        if (p.periodStartDay != 1) markBalanceFrom(p.periodStartMonth);
        forgetPeriodStartSnapshot();
    }
    if (startMoved || p.periodEndMonth != before.periodEndMonth || p.periodEndDay != before.periodEndDay)
        markBalanceOutdated();
}

}  // namespace kvl
