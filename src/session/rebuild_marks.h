// What the balance must build again: the first month whose turnovers are out of date, and the
// period-start snapshot. The period keys and the fact switches mark here; the balance engine
// reads and clears the marks when it builds.
#pragma once

namespace kvl {

struct RebuildMarks {
    int outdatedFromMonth = 13;  // 13: nothing out of date
    bool balanceOutdated = false;
    bool periodStartSnapshotValid = false;
};

extern RebuildMarks rebuildMarks;

void resetRebuildMarks();
// Months m..12 must be built again.
void markBalanceFrom(int month);
// The period changed: the balance for it must be brought up to date.
void markBalanceOutdated();
void forgetPeriodStartSnapshot();

}  // namespace kvl
