// Posting checks and parameter assignments.
#include "accounts/posting_checks.h"

#include "accounts/chart.h"
#include "accounts/balance_read.h"
#include "session/run_error.h"
#include "runtime/number_text.h"

namespace kvl {

namespace {

// The rules screen is where a posting's accounts are mended.
void stop(StrView text) {
    raiseRunError(text, keyAltF6);
}

// The three texts are the pieces of the two messages, so debit and credit share one check.
// Existence is tested first because hasChildren needs a record.
Account* checkLeaf(StrView designation, StrView unknown, StrView side, StrView parentText) {
    Account* record = findAccount(designation);
    if (record == nullptr) {
        stop(unknown + designation);
        return nullptr;
    }
    if (hasChildren(*record)) {
        stop(side + designation + parentText);
        return nullptr;
    }
    return record;
}

}  // namespace

Account* checkDebitAccount(StrView designation) {
    return checkLeaf(designation, cp866(" Неизвестный дебетуемый счет "), cp866(" Дебетуемый счет "),
                     cp866(" состоит из субсчетов"));
}

Account* checkCreditAccount(StrView designation) {
    return checkLeaf(designation, cp866(" Неизвестный кpедитуемый счет "), cp866(" Кpедитуемый счет "),
                     cp866(" состоит из субсчетов"));
}

bool setParameter(StrView subaccount, int month, int slot, double value) {
    Account* record = findAccount(subaccount);
    if (record == nullptr) {
        stop(cp866(" Субсчет ") + subaccount + cp866(" отсутствует"));
        return false;
    }
    if (!isSubaccount(*record)) {
        stop(cp866(" Счет ") + subaccount + cp866(" не является субсчетом, его паpаметpы нельзя изменять"));
        return false;
    }
    // Both ranges are settled before slot - 1 and month - 1 are used as array indexes.
    if (slot < 1 || slot > parameterSlotCount || month < 1 || month > 12) {
        stop(cp866(" Невеpный номеp паpаметpа (") + intToText(slot, 0) + cp866(") или месяца (") +
             intToText(month, 0) + cp866(") субсчета ") + subaccount);
        return false;
    }
    // For month 1 this reads month 0, the opening value. With an opening of 1000, setting month 1
    // to 1100 stores 100 and setting month 3 to 10 stores -1090. Setting month 3 again to 15
    // stores -1085, because the month's own change is not part of before.
    const double before = parameterValueAt(*record, slot, month - 1);
    record->parameters[slot - 1].monthChange[month - 1] = value - before;
    // A cleared bit marks the month as having a change. Month 3 clears the bit of value 8 and
    // leaves the others as they were.
    record->parameterAbsentMonths[slot - 1] &= uint16_t(~(1u << month));
    return true;
}

}  // namespace kvl
