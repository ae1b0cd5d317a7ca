// Rebuild marks.
#include "session/rebuild_marks.h"

namespace kvl {

// Holds one global set of marks that the functions below change field by field.
RebuildMarks rebuildMarks;

void resetRebuildMarks() {
    rebuildMarks = RebuildMarks();
}

void markBalanceFrom(int month) {
    if (month < 1) month = 1;
    // The earliest month wins: after 3, a call with 7 changes nothing here.
    if (month <= 12 && month < rebuildMarks.outdatedFromMonth) rebuildMarks.outdatedFromMonth = month;
    rebuildMarks.balanceOutdated = true;
}

void markBalanceOutdated() {
    rebuildMarks.balanceOutdated = true;
}

void forgetPeriodStartSnapshot() {
    rebuildMarks.periodStartSnapshotValid = false;
}

}  // namespace kvl
