// "Баланс до текущей": the balance is built only up to the journal's current operation, so the
// period's end follows the current month.
#pragma once

namespace kvl {

// The balance engine notes here the month in which its last build up to the current operation
// ended (0: none), so that switching the option off builds that month again in full.
struct ToCurrentBuild {
    int recordedMonth = 0;
};

extern ToCurrentBuild toCurrentBuild;

void resetToCurrentBuild();

// Moves the period's end to the current month, or the whole period there when the month lies
// before the start. When the period then lies within one month its end day is not before its
// start day; days past the end of their new month are cut to its last day. A period that moves is
// marked for the balance as the month menu marks it.
void applyBalanceToCurrentRule();

}  // namespace kvl
