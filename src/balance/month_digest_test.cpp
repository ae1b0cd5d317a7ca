// Months digested on other threads must build exactly what the engine's own replay builds: the
// same turnovers to the last bit, the same correspondence entries in the same order, the same
// month records, stops and fingerprints, whatever the number of threads; a month the short route
// cannot take, and every month after it, is replayed by the engine.
#include "balance/month_digest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "balance/balance_fixture.h"
#include "rules/rules_compiler.h"
#include "rules/rules_edit.h"
#include "terminal/console.h"
#include "terminal/input.h"

namespace kvl {
namespace {

using namespace kvl::test;

class MonthDigestTest : public BalanceTest {
  protected:
    void SetUp() override {
        BalanceTest::SetUp();
        add(at("51"), "5101", "Касса цеха");
        add(at("51"), "5102", "Касса склада");
        group("Касса", {"5101 6001", "0101 5102 0.5"});
        group("Выбор", {"@01 6001", "5102 @01 0.25"});
        group("Программа", {"5101 6001 $*2"});
        balanceHooks.generate = generateForBalance;
        balanceHooks.compileRules = [](Str* error) {
            if (compileRules()) return true;
            *error = rulesCompile.compileError;
            return false;
        };
        rules.rulesCompiled = false;
        monthDigestOptions = MonthDigestOptions();
    }
    void TearDown() override {
        monthDigestOptions = MonthDigestOptions();
        resetRulesCompile();
        BalanceTest::TearDown();
    }

    static void group(const char* name, std::initializer_list<const char*> lines) {
        Str refusal;
        RuleNode* g = addBranch(*rules.rulesRoot, fromUtf8(name), &refusal);
        ASSERT_NE(g, nullptr) << toUtf8(refusal);
        for (const char* l : lines)
            ASSERT_NE(addPosting(*g, fromUtf8(l), &refusal), nullptr) << toUtf8(refusal);
    }

    // An operation of a kind, with the subaccount of 01 it chooses when it is "Выбор".
    static Operation op(int day, double amount, const char* kind) {
        std::vector<PathElement> path{branch(kind)};
        if (std::string(kind) == "Выбор") path.push_back(subaccount(day % 2 ? "0101" : "0102", "x"));
        return operation(day, 0, amount, "", path);
    }
    static void writeOps(int month, const std::vector<Operation>& ops) {
        put(toUtf8(monthFileName(month)), monthFileBytes(ops));
    }
    // January to March and May of lean operations (April has no file), December too; January
    // or February ends with the operation of kind `extra` on the 25th when one is given.
    static void writeYear(const char* extra, int extraMonth = 2) {
        std::vector<Operation> jan{op(3, 8, "Касса"), op(8, 1.1, "Выбор"), op(9, 4, "Касса"), op(9, 0.3, "Выбор")};
        std::vector<Operation> feb{op(2, 16, "Выбор"), op(14, 2, "Касса"), op(20, 0.5, "Выбор")};
        if (extra != nullptr) (extraMonth == 1 ? jan : feb).push_back(op(25, 7, extra));
        writeOps(1, jan);
        writeOps(2, feb);
        writeOps(3, {op(5, 32, "Касса"), op(18, 0.7, "Выбор"), op(22, 3, "Касса")});
        writeOps(5, {op(1, 5, "Выбор"), op(31, 6, "Касса")});
        writeOps(12, {op(4, 9, "Касса"), op(30, 0.1, "Выбор")});
    }

    // Everything a build leaves behind: each record's committed months and running state (to the
    // last bit), each entry in list order, each month's record, the period-start snapshot, the stop.
    static std::string state() {
        std::string out;
        char b[160];
        forEachRecord([&](Account& r) {
            out += toUtf8(r.designation);
            for (int m = 1; m <= 12; ++m) {
                if (!(r.debitAbsentMonths & (1u << m))) out += (std::snprintf(b, sizeof b, " d%d=%a", m, r.monthDebit[m - 1]), b);
                if (!(r.creditAbsentMonths & (1u << m))) out += (std::snprintf(b, sizeof b, " c%d=%a", m, r.monthCredit[m - 1]), b);
            }
            std::snprintf(b, sizeof b, " run%d %a %a start %a %a\n", r.runningMonth, r.runningDebit, r.runningCredit,
                          r.startDebit, r.startCredit);
            out += b;
        });
        for (const CorrespondenceEntry* e = correspondences.head; e != nullptr; e = e->next) {
            out += toUtf8(e->debit) + ":" + toUtf8(e->credit);
            for (int m = 1; m <= 12; ++m)
                if (!(e->absentMonths & (1u << m))) out += (std::snprintf(b, sizeof b, " %d=%.9f", m, e->monthAmount[m - 1]), b);
            std::snprintf(b, sizeof b, " run%d %.9f start %.9f\n", e->runningMonth, e->runningAmount, e->startSnapshot);
            out += b;
        }
        for (int m = 1; m <= 12; ++m) {
            const MonthBuild& r = balance.months[m];
            std::snprintf(b, sizeof b, "month %d: %d %d %d %d %d %d %d %llx\n", m, r.built, r.operationLimit, r.dayLimit,
                          r.cut, r.operationCount, r.lastDay, r.resumable,
                          static_cast<unsigned long long>(r.resumable ? r.fingerprint : 0));
            out += b;
        }
        std::snprintf(b, sizeof b, "snapshot %d stop %d %d replayed %x\n", rebuildMarks.periodStartSnapshotValid,
                      balance.stopMonth, balance.stopOperation, balance.replayedMonths);
        return out + errorText() + "\n" + (rules.currentNode ? toUtf8(rules.currentNode->name) : std::string());
    }

    // Everything built again from nothing, with the rules compiled anew.
    static bool rebuild() {
        clearCorrespondences();
        resetBalance();
        forgetPeriodStartSnapshot();
        invalidateFrom(1);
        rules.rulesCompiled = false;
        return build();
    }
};

std::vector<int> months(uint16_t bits) {
    std::vector<int> out;
    for (int m = 1; m <= 12; ++m)
        if (bits & (1u << m)) out.push_back(m);
    return out;
}

TEST_F(MonthDigestTest, DigestedMonthsBuildWhatTheReplayBuilds) {
    struct Case {
        const char* name;
        int d1, m1, d2, m2;
        std::vector<int> digested;    // the months the engine took from digests
        const char* extra = nullptr;  // the last operation of extraMonth
        int extraMonth = 2;
    };
    const std::vector<int> all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Case cases[] = {
        {"the year", 1, 1, 31, 12, all},
        {"cut on the 20th of March", 1, 1, 20, 3, {1, 2, 3}},
        {"snapshot on the 1st of March", 1, 3, 31, 5, {1, 2, 3, 4, 5}},
        {"snapshot on the 3rd of March, before its first operation", 3, 3, 31, 5, {1, 2, 3, 4, 5}},
        {"snapshot inside February", 10, 2, 31, 3, {1}},  // February's first operation is on the 2nd
        {"a program in February", 1, 1, 31, 12, {1}, "Программа"},
        {"an unknown kind in February", 1, 1, 31, 12, {1}, "Нет такого"},
        // The entries of January's first pairs are made while it is digested, before it falls
        // to the replay.
        {"a program in January", 1, 1, 31, 12, {}, "Программа", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeYear(c.extra, c.extraMonth);
        setPeriod(c.d1, c.m1, c.d2, c.m2);
        monthDigestOptions.on = false;
        const bool replayed = rebuild();
        const std::string expected = state();
        EXPECT_EQ(balance.digestedMonths, 0);
        EXPECT_EQ(replayed, c.extra == nullptr || std::string(c.extra) != "Нет такого") << errorText();
        for (int threads : {0, 1, 4}) {
            SCOPED_TRACE(threads);
            monthDigestOptions.on = true;
            monthDigestOptions.threads = threads;
            EXPECT_EQ(rebuild(), replayed);
            EXPECT_EQ(state(), expected);
            EXPECT_EQ(months(balance.digestedMonths), c.digested);
        }
    }
    // The sums are the rules' own: 5102 is credited half of every "Касса" amount and a quarter of
    // every "Выбор" amount.
    EXPECT_DOUBLE_EQ(cross("0101", "5102", 1, 1), 6);
}

TEST_F(MonthDigestTest, AnOperationAddedToTheLastMonthAfterADigestedBuildIsReplayedAlone) {
    writeYear(nullptr);
    ASSERT_TRUE(rebuild()) << errorText();
    EXPECT_EQ(months(balance.digestedMonths).size(), 12u);
    writeOps(12, {op(4, 9, "Касса"), op(30, 0.1, "Выбор"), op(31, 2, "Касса")});
    markBalanceFrom(12);
    ASSERT_TRUE(build()) << errorText();
    EXPECT_EQ(replayed(), std::vector<int>{12});
    EXPECT_EQ(balance.digestedMonths, 0) << "December goes on from where it stood";
    const std::string resumed = state();
    monthDigestOptions.on = false;
    ASSERT_TRUE(rebuild());
    // The replay from nothing lists every month as replayed; the rest is the same.
    std::string fresh = state();
    EXPECT_EQ(resumed.substr(0, resumed.find("snapshot ")), fresh.substr(0, fresh.find("snapshot ")));
}

// Builds that follow one another keep the months they may keep and open the rest again, with
// the entries carrying the previous build's months: the same as the replay keeps and opens.
TEST_F(MonthDigestTest, BuildsAfterOneAnotherKeepWhatTheReplayKeeps) {
    writeYear(nullptr);
    struct Step {
        int d1, m1, d2, m2;
        std::vector<int> digested;
        bool mayRewritten = false;  // May's "Выбор" gone: its pairs with 0102 have nothing in May
    };
    const std::vector<int> all{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    const Step steps[] = {
        {1, 1, 31, 12, all},
        {1, 1, 31, 12, {5, 6, 7, 8, 9, 10, 11}, true},  // December goes on from where it stood
        {1, 1, 31, 5, {}},       // every month built as asked
        {10, 3, 31, 12, {}},     // the snapshot inside March: the replay's
        {1, 1, 20, 3, {1, 2, 3}},  // the start moved back, March cut on the 20th
        {1, 1, 31, 12, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},  // the entries go on from the cut
        // The snapshot before March's first operation; December goes on from where it stood.
        {3, 3, 31, 12, {3, 4, 5, 6, 7, 8, 9, 10, 11}},
    };
    std::vector<std::string> replayed;
    for (bool on : {false, true}) {
        monthDigestOptions.on = on;
        writeYear(nullptr);
        clearCorrespondences();
        resetBalance();
        forgetPeriodStartSnapshot();
        invalidateFrom(1);
        rules.rulesCompiled = false;
        for (std::size_t i = 0; i < std::size(steps); ++i) {
            SCOPED_TRACE(i);
            const Step& p = steps[i];
            if (p.mayRewritten) {
                writeOps(5, {op(1, 5, "Касса"), op(31, 6, "Касса")});
                markBalanceFrom(5);
            }
            setPeriod(p.d1, p.m1, p.d2, p.m2);
            ASSERT_TRUE(build()) << errorText();
            if (!on) {
                replayed.push_back(state());
                continue;
            }
            EXPECT_EQ(months(balance.digestedMonths), p.digested);
            EXPECT_EQ(state(), replayed[i]);
        }
    }
}

// Esc after a month merged on the threads: that month is whole, the build stops at the next.
TEST_F(MonthDigestTest, EscAtTheSecondMonthLeavesTheFirstWhole) {
    writeYear(nullptr);
    monthDigestOptions.on = false;
    ASSERT_TRUE(rebuild());
    const double januaryPair = cross("0101", "5102", 1, 1), januaryCash = dt("51", 1, 1, false);
    std::vector<Operation> ops;
    for (int d = 1; d <= 12; ++d)
        ops.push_back(op(d, 1, "Касса"));
    writeOps(2, ops);
    monthDigestOptions.on = true;
    resetTerminalInput();
    acceptConsoleEvent(ConsoleEvent::key(VirtualKey::esc, 27));
    EXPECT_FALSE(rebuild());
    EXPECT_EQ(balance.stopMonth, 2);
    EXPECT_TRUE(balance.months[1].built);
    EXPECT_FALSE(balance.months[2].built);
    EXPECT_EQ(cross("0101", "5102", 1, 1), januaryPair);
    EXPECT_EQ(cross("План", "План", 1, 1), cross("План", "План", 1, 1, true));
    EXPECT_EQ(dt("51", 1, 1, false), januaryCash);
    resetTerminalInput();
}

TEST_F(MonthDigestTest, EscStopsTheBuildAtADigestedMonthOfTenOperations) {
    std::vector<Operation> ops;
    for (int d = 1; d <= 12; ++d)
        ops.push_back(op(d, 1, "Касса"));
    writeOps(1, ops);
    writeOps(2, ops);
    resetTerminalInput();
    acceptConsoleEvent(ConsoleEvent::key(VirtualKey::esc, 27));
    EXPECT_FALSE(rebuild());
    EXPECT_EQ(errorText(), " Постpоение баланса остановлено");
    EXPECT_EQ(balance.stopMonth, 1);
    EXPECT_EQ(balance.stopOperation, 1);
    EXPECT_FALSE(balance.months[1].built);
    resetTerminalInput();
    EXPECT_TRUE(build());
    EXPECT_DOUBLE_EQ(dt("5101", 1, 2, false), 24);
}

}  // namespace
}  // namespace kvl
