// A month file replayed by the balance: every path element's first two words posted as debit and
// credit (unknown, reserved and parent designations reach the posting checks, "=k" the parameter
// step), with the sign checks, the "ta" facts and all three history sections on, twice (the second
// build resumes or replays the month), then the period reads the screens make.
#include <cstdlib>
#include <string>

#include "accounts/chart.h"
#include "balance/balance_engine.h"
#include "balance/balance_reads.h"
#include "balance/extra_parameters.h"
#include "facts/fact_store.h"
#include "fuzz/element_words.h"
#include "fuzz/fuzz_support.h"
#include "journal/loaded_month.h"
#include "rules/rules_state.h"
#include "session/options.h"
#include "session/period.h"
#include "session/rebuild_marks.h"
#include "session/run_error.h"

using namespace kvl;

namespace {

// The first two blank-separated words of an element; the third, a factor.
bool postElements(Operation& op, int month, int n, PostingSink& sink, Str*) {
    if (!sink.beforePass(op, n)) return false;
    for (const PathElement& e : op.path) {
        StrView words[3];
        AppliedPosting p;
        if (!fuzz::elementPosting(op, e, month, n, words, &p)) continue;
        if (words[1].len >= 1 && words[1].data[0] == '=')
            p.parameterSlot = words[1].len == 1 ? 1 : (words[1].data[1] - '0' + 10) % 10;
        if (!sink.apply(p)) return false;
    }
    return true;
}

void chartOfFour() {
    resetChart();
    Account& a = *addChild(*chart.planRoot, cp866("01"), cp866("A"));
    a.typeLetter = typeActive;
    addChild(a, cp866("0101"), cp866("a"));
    Account& p = *addChild(*chart.planRoot, cp866("60"), cp866("P"));
    p.typeLetter = typePassive;
    addChild(p, cp866("6001"), cp866("p"));
    addChild(*chart.planRoot, cp866("51"), cp866("C"));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Input input;
    fuzz::putFile("203103.KOM", data, size);
    period.workingYear = 2031;
    period.periodStartMonth = 3;
    period.periodStartDay = 5;
    period.periodEndMonth = 3;
    period.periodEndDay = 20;
    options.checkEachPosting = size % 2 == 0;
    options.monthFacts[3] = true;
    facts.workingYear = 2031;
    balanceWarning = [](StrView) {};
    fuzz::guarded([] {
        chartOfFour();
        clearCorrespondences();
        rules.rulesCompiled = true;
        balanceHooks.generate = postElements;
        BalanceHistory history;
        history.everyOperation = [](const HistoryOperation& o) { return o.kindText.len >= 0; };
        history.everyDebit = [](const HistoryPosting& p) { return p.debit.len >= 0; };
        history.everyDay = [](int day, int) { return day >= 1; };
        for (int pass = 0; pass < 2; ++pass) {
            balance.history = pass == 0 ? &history : nullptr;
            buildBalance(3, 3, 0, false);
            markBalanceFrom(3);
        }
        balance.history = nullptr;
        forEachRecord([](const Account& r) {
            balanceAt(r, 2, true);
            debitTurnover(r, 3, 3, true);
            creditBalanceAt(r, 3, false);
            parameterValue(r, 2, 1, true);
        });
        crossTurnover(cp866("01"), cp866("60"), 3, 3, true);
    });
    balance.history = nullptr;
    balanceHooks = BalanceHooks();
    clearCorrespondences();
    resetChart();
    resetBalance();
    resetExtraParameters();
    resetFacts();
    resetRunError();
    resetRebuildMarks();
    resetOptions();
    resetPeriod();
    return 0;
}
