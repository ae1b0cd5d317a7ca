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

// For the length of one operation's processing: the operation, its posting's accounts, its "@"
// choices and the evaluate-only switch are set, and those of an outer processing come back at the
// end. The screens' operation text is left alone (it is not the operation's).
class OperationScope {
  public:
    OperationScope(const Operation& op, bool evaluateOnly, const Account* (*chosen)(StrView account))
        : operation_(operationContext.operation),
          debit_(operationContext.debit),
          credit_(operationContext.credit),
          word_(operationContext.word),
          evaluateOnly_(operationContext.evaluateOnly),
          chosen_(operationContext.chosenSubaccount) {
        operationContext.operation = &op;
        operationContext.evaluateOnly = evaluateOnly;
        operationContext.chosenSubaccount = chosen;
    }
    ~OperationScope() {
        operationContext.operation = operation_;
        operationContext.debit = debit_;
        operationContext.credit = credit_;
        operationContext.word = word_;
        operationContext.evaluateOnly = evaluateOnly_;
        operationContext.chosenSubaccount = chosen_;
    }
    OperationScope(const OperationScope&) = delete;
    OperationScope& operator=(const OperationScope&) = delete;

  private:
    const Operation* operation_;
    ShortString<10> debit_, credit_, word_;
    bool evaluateOnly_;
    const Account* (*chosen_)(StrView account);
};

void resetOperationContext();

}  // namespace kvl
