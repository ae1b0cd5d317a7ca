// The period rule of "Баланс до текущей": where the period goes for each place of the current
// month, the days kept within their months, and the balance marks of a moved period.
#include "shell/balance_to_current.h"

#include <gtest/gtest.h>

#include <ostream>

#include "session/rebuild_marks.h"
#include "session/period.h"

namespace kvl {
namespace {

// Month comes before day in the braces of the tables below, so {5, 10, 8, 3} is 10 May to 3
// August.
struct Period {
    int startMonth, startDay, endMonth, endDay;
    bool operator==(const Period&) const = default;
};

// GoogleTest finds this through argument-dependent lookup, so a failed comparison shows the period
// as 10.5..3.8, day first.
void PrintTo(const Period& p, std::ostream* os) {
    *os << p.startDay << "." << p.startMonth << ".." << p.endDay << "." << p.endMonth;
}

// Runs the rule on the global period from a reset state and returns where the period ended. The
// marks stay in rebuildMarks, where the second test reads them after the call.
Period applied(int year, int current, Period p) {
    resetPeriod();
    resetRebuildMarks();
    // Set by hand so that dropping the snapshot shows as a change to false.
    rebuildMarks.periodStartSnapshotValid = true;
    period.workingYear = year;
    period.currentMonth = current;
    period.periodStartMonth = p.startMonth;
    period.periodStartDay = p.startDay;
    period.periodEndMonth = p.endMonth;
    period.periodEndDay = p.endDay;
    applyBalanceToCurrentRule();
    return {period.periodStartMonth, period.periodStartDay, period.periodEndMonth, period.periodEndDay};
}

// In the row for 10 May to 3 August with month 2, February lies before the start, so both months
// become 2; day 3 would then precede day 10 in one month and is raised to 10.
TEST(BalanceToCurrentRule, MovesThePeriodToTheCurrentMonth) {
    struct Case {
        const char* what;
        int year, current;
        Period before, after;
    } const cases[] = {
        {"within: the end comes back", 2006, 5, {1, 1, 12, 31}, {1, 1, 5, 31}},
        {"on the end: nothing moves", 2006, 12, {1, 1, 12, 31}, {1, 1, 12, 31}},
        {"after: the end follows", 2006, 8, {1, 1, 3, 15}, {1, 1, 8, 15}},
        {"on the start: one month, the end day not before the start",
         2006,
         3,
         {3, 20, 6, 10},
         {3, 20, 3, 20}},
        {"before: the whole period, the later day", 2006, 2, {5, 10, 8, 3}, {2, 10, 2, 10}},
        {"the end day within a shorter month", 2006, 4, {1, 1, 12, 31}, {1, 1, 4, 30}},
        {"both days within February", 2006, 2, {3, 31, 6, 30}, {2, 28, 2, 28}},
        {"a leap February", 2008, 2, {3, 31, 6, 30}, {2, 29, 2, 29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(applied(c.year, c.current, c.before), c.after);
    }
}

TEST(BalanceToCurrentRule, AMovedPeriodIsMarkedForTheBalance) {
    struct Case {
        const char* what;
        int current;
        Period before;
        bool outdated;
        // 13, one past December, is expected wherever the rule does not call markBalanceFrom; only
        // a moved start after the 1st names a month here.
        int outdatedFromMonth;
        bool snapshotKept;
    } const cases[] = {
        {"nothing moves", 12, {1, 1, 12, 31}, false, 13, true},
        {"only the end moves", 5, {1, 1, 12, 31}, true, 13, true},
        {"a start on the 1st moves", 2, {5, 1, 8, 3}, true, 13, false},
        // The snapshot of a start after the 1st is taken while its month is built.
        {"a start after the 1st moves", 2, {5, 10, 8, 3}, true, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        applied(2006, c.current, c.before);
        EXPECT_EQ(rebuildMarks.balanceOutdated, c.outdated);
        EXPECT_EQ(rebuildMarks.outdatedFromMonth, c.outdatedFromMonth);
        EXPECT_EQ(rebuildMarks.periodStartSnapshotValid, c.snapshotKept);
    }
}

}  // namespace
}  // namespace kvl
