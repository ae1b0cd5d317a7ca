// The checks a posting makes on its accounts before the balance applies it, and the parameter
// assignment of a posting. A failed check is a stop: its text goes to runErrorText with the
// abort request, and the caller ends the run.
#pragma once

#include "accounts/account_record.h"

namespace kvl {

// The record to debit (credit): it must exist and be a leaf. Null after a stop.
Account* checkDebitAccount(StrView designation);
Account* checkCreditAccount(StrView designation);

// Parameter slot (1..9) of subaccount takes value from month (1..12) on: the month's change
// becomes value less the slot's value at the end of the month before, so a later assignment in
// the same month replaces an earlier one. False after a stop.
bool setParameter(StrView subaccount, int month, int slot, double value);

}  // namespace kvl
