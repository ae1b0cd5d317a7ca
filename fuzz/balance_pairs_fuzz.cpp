// A month file replayed twice by the balance, its postings handed over with their records as the
// rules' short route hands them: once on the engine's short route, where pair amounts wait in the
// build's slots, once through a listener that makes every posting go to its entries at once. Every
// read, the reads made in the middle of the build included, must agree; any difference aborts.
#include <cmath>
#include <cstdlib>
#include <vector>

#include "accounts/chart.h"
#include "balance/balance_engine.h"
#include "balance/balance_reads.h"
#include "balance/extra_parameters.h"
#include "fuzz/element_words.h"
#include "fuzz/fuzz_support.h"
#include "rules/rules_state.h"
#include "session/options.h"
#include "session/period.h"
#include "session/rebuild_marks.h"
#include "session/run_error.h"

using namespace kvl;

namespace {

const char* const designations[] = {"01", "0101", "0102", "60", "6001", "6002", "51"};
std::vector<double> readsInBuild;

// A leaf record by designation, as the short route resolves them; null otherwise.
Account* leaf(StrView designation) {
    Account* a = findAccount(designation);
    return a != nullptr && !hasChildren(*a) ? a : nullptr;
}

// Every path element's first two words are a posting of the operation's amount times the length
// of the third; every seventh operation reads a correspondence first.
bool postElements(Operation& op, int month, int n, PostingSink& sink, Str*) {
    if (n % 7 == 0) readsInBuild.push_back(crossTurnover(cp866("01"), cp866("60"), month, month, true));
    if (!sink.beforePass(op, n)) return false;
    for (const PathElement& e : op.path) {
        StrView words[3];
        AppliedPosting p;
        if (!fuzz::elementPosting(op, e, month, n, words, &p)) continue;
        p.debitRecord = leaf(words[0]);
        p.creditRecord = leaf(words[1]);
        if (!sink.apply(p)) return false;
    }
    return true;
}

void smallChart() {
    resetChart();
    Account& a = *addChild(*chart.planRoot, cp866("01"), cp866("A"));
    addChild(a, cp866("0101"), cp866("a"));
    addChild(a, cp866("0102"), cp866("b"));
    Account& p = *addChild(*chart.planRoot, cp866("60"), cp866("P"));
    addChild(p, cp866("6001"), cp866("p"));
    addChild(p, cp866("6002"), cp866("q"));
    addChild(*chart.planRoot, cp866("51"), cp866("C"));
}

// The build of the month (twice: the second resumes or replays it) and everything it can be read
// as.
std::vector<double> buildAndRead(bool listener) {
    smallChart();
    clearCorrespondences();
    resetBalance();
    resetRebuildMarks();
    resetRunError();
    readsInBuild.clear();
    rules.rulesCompiled = true;
    balanceHooks = BalanceHooks();
    balanceHooks.generate = postElements;
    if (listener) balanceHooks.posted = [](const AppliedEntry&) {};
    std::vector<double> out;
    for (int pass = 0; pass < 2; ++pass) {
        out.push_back(buildBalance(3, 3, 0, false) ? 1 : 0);
        markBalanceFrom(3);
    }
    out.insert(out.end(), readsInBuild.begin(), readsInBuild.end());
    for (const char* d : designations)
        for (const char* c : designations)
            for (const bool corrected : {false, true}) {
                out.push_back(crossTurnover(cp866(""), cp866(""), 3, 3, corrected));
                Str ds(StrView::of(d)), cs(StrView::of(c));
                out.push_back(crossTurnover(ds, cs, 3, 3, corrected));
                out.push_back(crossTurnover(ds, cs, 1, 3, corrected));
            }
    forEachRecord([&out](const Account& r) {
        out.push_back(debitTurnover(r, 3, 3, true));
        out.push_back(creditTurnover(r, 3, 3, false));
    });
    return out;
}

bool same(double a, double b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    if (a == b) return true;
    // Amounts summed in another order differ in their last digits only.
    return std::fabs(a - b) <= 1e-9 * std::fmax(1.0, std::fmax(std::fabs(a), std::fabs(b)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Input input;
    fuzz::putFile("203103.KOM", data, size);
    period.workingYear = 2031;
    period.periodStartMonth = 3;
    period.periodStartDay = 5;  // the snapshot is taken in the middle of the month
    period.periodEndMonth = 3;
    period.periodEndDay = 31;
    balanceWarning = [](StrView) {};
    fuzz::guarded([] {
        const std::vector<double> shortRoute = buildAndRead(false);
        const std::vector<double> direct = buildAndRead(true);
        if (shortRoute.size() != direct.size()) std::abort();
        for (std::size_t i = 0; i < direct.size(); ++i)
            if (!same(shortRoute[i], direct[i])) std::abort();
    });
    balanceHooks = BalanceHooks();
    clearCorrespondences();
    resetChart();
    resetBalance();
    resetExtraParameters();
    resetRunError();
    resetRebuildMarks();
    resetOptions();
    resetPeriod();
    return 0;
}
