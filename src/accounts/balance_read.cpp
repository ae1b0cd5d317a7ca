// Balance and parameter reads from the per-record caches.
#include "accounts/balance_read.h"

namespace kvl {

namespace {
// Sums a record's cached months from January up to the asked month, skipping months whose absent
// bit is set. Capping the month at 12 keeps the array indexes within 0..11, while a month of 0 or
// less runs no loop pass.
int lastMonth(int month) {
    return month > 12 ? 12 : month;
}
bool present(uint16_t absentMonths, int month) {
    // Bit m stands for month m and the loops start at 1: January is mask 2, March mask 8.
    return (absentMonths & (1u << month)) == 0;
}
}  // namespace

double balanceAt(const Account& record, int month) {
    const int last = lastMonth(month);
    double debit = 0, credit = 0;
    for (int m = 1; m <= last; ++m) {
        if (present(record.debitAbsentMonths, m)) debit += record.monthDebit[m - 1];
        if (present(record.creditAbsentMonths, m)) credit += record.monthCredit[m - 1];
    }
    double balance = record.openingBalance + debit - credit;
    // A runningMonth of 0 or 13 fails here for every asked month.
    if (record.runningMonth >= 1 && record.runningMonth <= last)
        balance = balance + record.runningDebit - record.runningCredit;
    return balance;
}

double parameterValueAt(const Account& record, int slot, int month) {
    if (slot < 1 || slot > parameterSlotCount) return undefinedAmount;
    const ParameterSlot& p = record.parameters[slot - 1];
    const uint16_t absent = record.parameterAbsentMonths[slot - 1];
    const int last = lastMonth(month);
    double change = 0;
    for (int m = 1; m <= last; ++m)
        if (present(absent, m)) change += p.monthChange[m - 1];
    return p.openingValue + change;
}

}  // namespace kvl
