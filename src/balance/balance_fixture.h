// Test fixture of the balance tests (included only by *_test.cpp): the small chart of the
// accounts tests, month files written from operations, and a stand-in for the rules' generation
// that reads its postings from the operation's path, so that the engine is tested on its own.
//
// Each non-empty path element is one posting "DEBIT CREDIT [FACTOR]" of FACTOR (default 1) times
// the operation's amount; a credit "=k" or "=" sets parameter k (1) of the debit subaccount; the
// element "FAIL" makes the generation fail; "SET NAME" stores the amount as the extra parameter
// NAME of account 51 for the operation's month and day.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "accounts/chart_fixture.h"
#include "balance/balance_engine.h"
#include "balance/balance_reads.h"
#include "balance/extra_parameters.h"
#include "facts/fact_store.h"
#include "journal/loaded_month.h"
#include "journal/month_file.h"
#include "journal/test_operations.h"
#include "rules/rules_state.h"
#include "runtime/code_page.h"

namespace kvl::test {

inline std::vector<std::string> words(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ')
            ++i;
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ')
            ++j;
        if (j > i) out.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

inline int fakePasses = 1;  // passes over the postings of every operation
inline int fakeCalls = 0;   // operations generated

inline bool fakeGenerate(Operation& op, int month, int operationNumber, PostingSink& sink, Str* error) {
    ++fakeCalls;
    for (int pass = 0; pass < fakePasses; ++pass) {
        if (!sink.beforePass(op, operationNumber)) return false;
        for (const PathElement& e : op.path) {
            if (e.empty()) continue;
            const std::vector<std::string> w = words(e.text());
            if (w[0] == "FAIL") {
                *error = fromUtf8("сбой");
                return false;
            }
            if (w[0] == "SET") {
                setExtra(extraKey(fromUtf8(w[1]), fromUtf8("51")), StrView(), op.amount, month, op.day);
                continue;
            }
            const ShortString<10> debit(StrView::of(w[0])), credit(StrView::of(w[1]));
            AppliedPosting p;
            p.debit = debit;
            p.credit = credit;
            p.amount = op.amount * (w.size() > 2 ? std::atof(w[2].c_str()) : 1.0);
            if (credit.at(1) == '=') p.parameterSlot = credit.length() == 1 ? 1 : credit.at(2) - '0';
            p.month = month;
            p.operation = &op;
            p.operationNumber = operationNumber;
            if (!sink.apply(p)) return false;
        }
    }
    return true;
}

class BalanceTest : public ChartTest {
  protected:
    void SetUp() override {
        ChartTest::SetUp();
        period.workingYear = 2006;
        period.periodStartMonth = 1;
        period.periodEndMonth = 12;
        resetJournal();
        resetRules();
        rules.rulesCompiled = true;
        clearCorrespondences();
        resetExtraParameters();
        resetFacts();
        facts.workingYear = 2006;
        balance.history = nullptr;
        resetBalance();
        balanceHooks = BalanceHooks();
        balanceHooks.generate = fakeGenerate;
        fakePasses = 1;
        warnings.clear();
        balanceWarning = [](StrView t) { warnings.push_back(toUtf8(t)); };
        buildSmallChart();
    }
    void TearDown() override {
        balance.history = nullptr;
        balanceHooks = BalanceHooks();
        clearCorrespondences();
        resetJournal();
        ChartTest::TearDown();
    }

    // Month file m holding one operation per (day, amount, postings) row.
    struct Op {
        int day;
        double amount;
        std::vector<const char*> postings;
    };
    static void writeMonth(int month, const std::vector<Op>& rows) {
        std::vector<Operation> ops;
        for (const Op& r : rows) {
            std::vector<PathElement> path;
            for (const char* p : r.postings)
                path.push_back(branch(p));
            ops.push_back(operation(r.day, 0, r.amount, "", path));
        }
        put(toUtf8(monthFileName(month)), monthFileBytes(ops));
    }
    static void setPeriod(int d1, int m1, int d2, int m2) {
        if (d1 != period.periodStartDay || m1 != period.periodStartMonth) {
            forgetPeriodStartSnapshot();
            markBalanceFrom(m1);
        }
        period.periodStartDay = d1;
        period.periodStartMonth = m1;
        period.periodEndDay = d2;
        period.periodEndMonth = m2;
        markBalanceOutdated();
    }
    static bool build() { return buildBalance(period.periodStartMonth, period.periodEndMonth, 0, false); }
    static double bal(const char* d, int m, bool corr) { return balanceAt(fromUtf8(d), m, corr); }
    static double dt(const char* d, int m1, int m2, bool corr) { return debitTurnover(fromUtf8(d), m1, m2, corr); }
    static double kt(const char* d, int m1, int m2, bool corr) { return creditTurnover(fromUtf8(d), m1, m2, corr); }
    static double cross(const char* d, const char* c, int m1, int m2, bool corr = false) {
        return crossTurnover(fromUtf8(d), fromUtf8(c), m1, m2, corr);
    }
    static std::vector<int> replayed() {
        std::vector<int> out;
        for (int m = 1; m <= 12; ++m)
            if (balance.replayedMonths & (1u << m)) out.push_back(m);
        return out;
    }
    static std::string errorText() { return toUtf8(runError.runErrorText); }
    // A build that stops with text on operation n of month, requesting the screen of hotkey.
    static void expectStop(const std::string& text, KeyCode hotkey, int month, int n) {
        EXPECT_FALSE(build());
        EXPECT_EQ(errorText(), text);
        EXPECT_EQ(runError.pendingHotkey, hotkey);
        EXPECT_EQ(balance.stopMonth, month);
        EXPECT_EQ(balance.stopOperation, n);
        EXPECT_FALSE(balance.months[month].built);
    }

    static inline std::vector<std::string> warnings;
};

}  // namespace kvl::test
