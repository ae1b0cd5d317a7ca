// What the built-in functions read of the operation being processed: its record, the accounts of
// the posting being evaluated ("$D", "$K", "$P"), the subaccounts chosen in its path ("@"
// references) and the operation text the operation screens keep. The rules and the screens set
// it while they run forms; the functions only read it.
#pragma once

#include "journal/operation.h"
#include "runtime/short_string.h"

namespace kvl {

struct Account;

inline constexpr auto noOperationText = cp866("*** [CO] ***");

struct OperationContext {
    const Operation* operation = nullptr;  // the operation being processed, or none
    ShortString<10> debit, credit, word;   // the current posting's accounts and argument word
    // Postings are evaluated without being applied: SET and PLUS change nothing.
    bool evaluateOnly = false;
    // The text the operation screens keep for CO and RE outside a processed operation.
    Str operationText = noOperationText;
    // The subaccount of account chosen for the operation being processed; null when none. Left
    // empty, "@" references name no record.
    const Account* (*chosenSubaccount)(StrView account) = nullptr;
};

extern OperationContext operationContext;

void resetOperationContext();

}  // namespace kvl
