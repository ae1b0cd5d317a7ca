// Reads of one record's turnover caches: the balance at the end of a month and the value of a
// parameter slot, as the caches hold them. The period-start correction is not applied here.
#pragma once

#include "accounts/account_record.h"

namespace kvl {

// openingBalance plus the committed debit less the committed credit of months 1..month (a
// month whose bit is set in the absent set counts as 0), plus the running turnovers when
// runningMonth lies in 1..month. Months beyond 12 count as 12; for month <= 0 only the opening
// balance is left.
double balanceAt(const Account& record, int month);

// Slot k (1..9): openingValue plus the monthChange of months 1..month whose bits are clear.
// undefinedAmount for a slot outside 1..9.
double parameterValueAt(const Account& record, int slot, int month);

}  // namespace kvl
