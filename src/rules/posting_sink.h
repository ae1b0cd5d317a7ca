// Where generated postings go when they are applied. The rules walk an operation's kind path and
// evaluate its postings; the balance, which sits above the rules, receives each pass and each
// posting through a sink it implements. Without a sink the postings are only listed.
#pragma once

#include "accounts/account_record.h"
#include "accounts/correspondence.h"
#include "journal/operation.h"
#include "runtime/short_string.h"

namespace kvl {

// One posting ready to be applied, after every substitution.
struct AppliedPosting {
    StrView debit;   // designations after "#", "*" and "@" were replaced
    StrView credit;  // for a parameter assignment, the "=" form as written
    // The records the compiler found for the two words; null when they were substituted at run
    // time (the sink resolves them by designation then).
    Account* debitRecord = nullptr;
    Account* creditRecord = nullptr;
    CorrespondenceEntry* pair = nullptr;  // the compile-time entry of the pair, or null
    double amount = 0;
    int parameterSlot = 0;  // 1..9: set that parameter of the debit subaccount; 0: a turnover
    int month = 0;          // 1..12
    const Operation* operation = nullptr;
    int operationNumber = 0;  // 1-based, file order
};

class PostingSink {
  public:
    virtual ~PostingSink() = default;
    // Before the postings of each pass over the posting group (one pass, or one per subaccount of
    // a cycle branch). False stops the generation; the sink has set the run error text.
    virtual bool beforePass(const Operation& op, int operationNumber) = 0;
    // After a posting was evaluated. False stops the generation (run error text set).
    virtual bool apply(const AppliedPosting& posting) = 0;
};

}  // namespace kvl
