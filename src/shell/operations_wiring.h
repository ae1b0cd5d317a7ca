// The operations screen and entry joined to the rules compiler, the posting generation, the
// balance engine and the subaccount list.
#pragma once

#include "journal/operation.h"
#include "runtime/short_string.h"

namespace kvl {

struct Posting;

// Fills operationsHooks.
void installOperationsWiring();

// One posting as the postings view lists it: the debit and the credit padded to 10, then the
// amount with two decimals, or the posting's formula text when it has one.
Str postingViewLine(const Posting& p);

}  // namespace kvl
