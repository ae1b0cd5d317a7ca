/*
 * Answers balance, turnover, cross-turnover and parameter reads from amounts already held in
 * account records and correspondence entries; no function here calls buildBalance, so the months
 * asked for must be built beforehand. Turnovers go through monthsSum and balances through the
 * two-argument read of the accounts code. For both, corrects decides whether the amounts before
 * the start day are moved: a turnover loses them and a starting balance gains them. The overloads
 * taking a designation find the record in the chart index and hand it to the record overload. The
 * answers also depend on the shared period and rebuildMarks.
 */
#include "balance/balance_reads.h"

#include <cstring>

#include "accounts/balance_read.h"
#include "accounts/chart.h"
#include "accounts/correspondence.h"
#include "balance/balance_engine.h"
#include "session/period.h"
#include "session/rebuild_marks.h"
#include "ui/messages.h"

namespace kvl {

// Null is allowed and silences the warnings: both places that call it test it first.
void (*balanceWarning)(StrView text) = showMessage;

namespace {

// A set bit marks a month without a committed amount, so mask 0 means that all months count. Month
// 3 is tested with 1u << 3 = 8.
bool present(uint16_t absentMonths, int month) {
    return (absentMonths & (1u << month)) == 0;
}

int clampMonth(int month) {
    return month < 0 ? 0 : month > 12 ? 12 : month;
}

// True when the read is corrected: the period starts after day 1 and the range starts at the
// period's start month. Warns when the snapshot is missing.
bool corrects(bool correction, int firstMonth, StrView warning) {
    // A range that starts later in the period needs no correction, as the days before the start
    // lie outside it. With a period from 10 March to May, months 3..5 are corrected and 4..5 are
    // not.
    if (!correction || period.periodStartDay == 1 || firstMonth != period.periodStartMonth) return false;
    if (!rebuildMarks.periodStartSnapshotValid && balanceWarning) balanceWarning(warning);
    return true;
}

// Committed amounts of months first..last whose bits are clear, plus the running amount when its
// month lies within them. The months are read byte-wise: in a packed record they are not aligned.
double monthsSum(const void* months, uint16_t absent, int first, int last, int runningMonth, double running) {
    // The first month is raised to 1 because month m is stored at index m - 1. A last month below
    // 1 becomes 0, which leaves the loop empty; 0..14 is read as 1..12.
    first = clampMonth(first < 1 ? 1 : first);
    last = clampMonth(last);
    double sum = 0;
    for (int m = first; m <= last; ++m)
        if (present(absent, m)) {
            double amount;
            std::memcpy(&amount, static_cast<const unsigned char*>(months) + (m - 1) * sizeof(double), sizeof amount);
            sum += amount;
        }
    // The absent bits cover only the committed amounts, so the running amount is added even when
    // its month's bit is set.
    if (runningMonth >= first && runningMonth <= last && first <= last) sum += running;
    return sum;
}

template <typename Read>
double byDesignation(StrView designation, Read read) {
    // An unknown designation never reaches read, so it gives no snapshot warning either.
    const Account* record = chart.index.find(designation);
    return record ? read(*record) : undefinedAmount;
}

}  // namespace

double balanceAt(const Account& record, int month, bool correction) {
    double balance = kvl::balanceAt(record, month);
    // The end of month is the start of month + 1, hence the shift. For a period from 10 March, a
    // February balance of 100 with startDebit 30 and startCredit 20 becomes 110, the balance on
    // the morning of 10 March.
    if (corrects(correction, month + 1, snapshotWarningBalance))
        balance += record.startDebit - record.startCredit;
    return balance;
}

// Children on opposite sides must not cancel out: balances of 100 and -40 give 100 here and 40 in
// creditBalanceAt, not the net 60. Only direct children are visited, so deeper records count
// through their parent's signed balance.
double debitBalanceAt(const Account& record, int month, bool correction) {
    if (!hasChildren(record)) {
        const double b = balanceAt(record, month, correction);
        return b > 0 ? b : 0;
    }
    double sum = 0;
    for (const Account* child : childrenOf(record)) {
        const double b = balanceAt(*child, month, correction);
        if (b > 0) sum += b;
    }
    return sum;
}

double creditBalanceAt(const Account& record, int month, bool correction) {
    if (!hasChildren(record)) {
        const double b = balanceAt(record, month, correction);
        return b < 0 ? -b : 0;
    }
    double sum = 0;
    for (const Account* child : childrenOf(record)) {
        const double b = balanceAt(*child, month, correction);
        // Subtracting a negative balance adds its size, so -40 and -10 give 50 and the result is
        // never negative.
        if (b < 0) sum -= b;
    }
    return sum;
}

double debitTurnover(const Account& record, int firstMonth, int lastMonth, bool correction) {
    double sum = monthsSum(record.monthDebit, record.debitAbsentMonths, firstMonth, lastMonth, record.runningMonth,
                           record.runningDebit);
    // With 100 debited in the start month and 30 of it before the start day, 70 is left.
    if (corrects(correction, firstMonth, snapshotWarningDebit)) sum -= record.startDebit;
    return sum;
}

double creditTurnover(const Account& record, int firstMonth, int lastMonth, bool correction) {
    double sum = monthsSum(record.monthCredit, record.creditAbsentMonths, firstMonth, lastMonth, record.runningMonth,
                           record.runningCredit);
    if (corrects(correction, firstMonth, snapshotWarningCredit)) sum -= record.startCredit;
    return sum;
}

double crossTurnover(StrView debit, StrView credit, int firstMonth, int lastMonth, bool correction) {
    flushPendingPairs();
    if (!chart.index.find(debit) || !chart.index.find(credit)) return undefinedAmount;
    // Decided before the pair is looked up, so the missing snapshot is reported even for a pair
    // that never met, but not for an unknown designation.
    const bool corrected = corrects(correction, firstMonth, snapshotWarningCross);
    const CorrespondenceEntry* e = findCorrespondence(debit, credit);
    if (!e) return 0;  // a pair that never met
    double sum = monthsSum(e->monthAmount, e->absentMonths, firstMonth, lastMonth, e->runningMonth, e->runningAmount);
    return corrected ? sum - e->startSnapshot : sum;
}

double parameterValue(const Account& record, int month, int slot, bool atStart) {
    // Slots count from 1 and are stored from index 0; the test keeps slot - 1 inside the array.
    if (slot < 1 || slot > parameterSlotCount) return undefinedAmount;
    // In this branch month is ignored. When the period starts on day 1, atStart changes nothing
    // and month decides, so the caller must pass the month whose end it wants.
    if (atStart && period.periodStartDay != 1) {
        if (!rebuildMarks.periodStartSnapshotValid && balanceWarning) balanceWarning(snapshotWarningParameter);
        const ParameterSlot& p = record.parameters[slot - 1];
        return p.openingValue + p.startValue;
    }
    return parameterValueAt(record, slot, month);
}

double balanceAt(StrView designation, int month, bool correction) {
    return byDesignation(designation, [&](const Account& r) { return balanceAt(r, month, correction); });
}
double debitBalanceAt(StrView designation, int month, bool correction) {
    return byDesignation(designation, [&](const Account& r) { return debitBalanceAt(r, month, correction); });
}
double creditBalanceAt(StrView designation, int month, bool correction) {
    return byDesignation(designation, [&](const Account& r) { return creditBalanceAt(r, month, correction); });
}
double debitTurnover(StrView designation, int firstMonth, int lastMonth, bool correction) {
    return byDesignation(designation,
                         [&](const Account& r) { return debitTurnover(r, firstMonth, lastMonth, correction); });
}
double creditTurnover(StrView designation, int firstMonth, int lastMonth, bool correction) {
    return byDesignation(designation,
                         [&](const Account& r) { return creditTurnover(r, firstMonth, lastMonth, correction); });
}
double parameterValue(StrView designation, int month, int slot, bool atStart) {
    return byDesignation(designation, [&](const Account& r) { return parameterValue(r, month, slot, atStart); });
}

}  // namespace kvl
