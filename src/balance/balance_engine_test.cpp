// The balance build: the period-start correction, cuts at the end day and at an operation, months
// replayed only when out of date, sign checks, correspondences with their ancestor pairs,
// parameters at the period start, extra parameters and "ta" facts across a rebuild, stops.
#include "balance/balance_engine.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "balance/balance_fixture.h"
#include "session/options.h"
#include "terminal/console.h"
#include "terminal/input.h"

namespace kvl {
namespace {

using namespace kvl::test;

// 51 is debited from 6001 (passive) in every month; March has operations on the 5th and 20th.
class BuildTest : public BalanceTest {
  protected:
    void SetUp() override {
        BalanceTest::SetUp();
        writeMonth(1, {{10, 100, {"51 6001"}}});
        writeMonth(2, {{10, 200, {"51 6001"}}});
        writeMonth(3, {{5, 30, {"51 6001"}}, {20, 4, {"51 6001"}}});
    }
};

TEST_F(BuildTest, PeriodFromTheFifteenthCorrectsBalancesAndTurnovers) {
    setPeriod(15, 3, 31, 3);
    ASSERT_TRUE(build()) << errorText();
    // The start: February's end plus the March days before the 15th.
    EXPECT_DOUBLE_EQ(bal("51", 2, true), 75.25 + 300 + 30);
    EXPECT_DOUBLE_EQ(bal("51", 2, false), 75.25 + 300);
    EXPECT_DOUBLE_EQ(dt("51", 3, 3, true), 4);
    EXPECT_DOUBLE_EQ(dt("51", 3, 3, false), 34);
    EXPECT_DOUBLE_EQ(kt("6001", 3, 3, true), 4);
    // A range that does not start at the period's start month is not corrected.
    EXPECT_DOUBLE_EQ(dt("51", 1, 3, true), 334);
    EXPECT_DOUBLE_EQ(cross("51", "6001", 3, 3, true), 4);
    EXPECT_DOUBLE_EQ(cross("51", "60", 3, 3, true), 4);
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(toUtf8(balance.periodStartText), "15 маpта");
    EXPECT_EQ(toUtf8(balance.periodEndText), "31 маpта");
}

TEST_F(BuildTest, CorrectedReadsBeforeTheSnapshotWarn) {
    setPeriod(15, 3, 31, 3);
    bal("51", 2, true);
    dt("51", 3, 3, true);
    kt("51", 3, 3, true);
    cross("51", "6001", 3, 3, true);
    parameterValue(fromUtf8("0101"), 3, 1, true);
    EXPECT_EQ(warnings, (std::vector<std::string>{" Событие SAF - не сохpанен пеpвый день ",
                                                  " Событие ODF - не сохpанен пеpвый день ",
                                                  " Событие OKF - не сохpанен пеpвый день ",
                                                  " Событие FunCross - не сохpанен пеpвый день ",
                                                  " Событие PP - не сохpанен пеpвый день "}));
}

TEST_F(BuildTest, TheEndDayCutsTheLastMonthAndTheNextBuildReplaysIt) {
    writeMonth(3, {{5, 30, {"51 6001"}}, {20, 4, {"51 6001"}}, {25, 1000, {"51 6001"}}});
    setPeriod(1, 1, 20, 3);
    ASSERT_TRUE(build()) << errorText();
    EXPECT_DOUBLE_EQ(dt("51", 3, 3, false), 34);
    EXPECT_EQ(replayed(), (std::vector<int>{1, 2, 3}));
    ASSERT_TRUE(build());
    EXPECT_EQ(replayed(), std::vector<int>{});  // the same cut: nothing to do
    setPeriod(1, 1, 31, 3);
    ASSERT_TRUE(build());
    EXPECT_EQ(replayed(), std::vector<int>{3});
    EXPECT_DOUBLE_EQ(dt("51", 3, 3, false), 1034);
    // A month built whole serves a cut that would leave nothing out.
    writeMonth(4, {{2, 1, {"51 6001"}}});
    setPeriod(1, 1, 30, 4);
    ASSERT_TRUE(build());
    setPeriod(1, 1, 10, 4);
    ASSERT_TRUE(build());
    EXPECT_EQ(replayed(), std::vector<int>{});
}

TEST_F(BuildTest, AMissingMonthIsEmptyUntilTheJournalChangesIt) {
    setPeriod(1, 1, 31, 5);
    ASSERT_TRUE(build()) << errorText();
    EXPECT_TRUE(balance.months[4].built);
    EXPECT_DOUBLE_EQ(dt("51", 4, 4, false), 0);
    EXPECT_EQ(rebuildMarks.outdatedFromMonth, 6);
    writeMonth(4, {{1, 7, {"51 6001"}}});
    markBalanceFrom(4);  // what a journal change in April does
    ASSERT_TRUE(build());
    EXPECT_EQ(replayed(), (std::vector<int>{4, 5}));
    EXPECT_DOUBLE_EQ(bal("51", 5, false), 75.25 + 334 + 7);
}

TEST_F(BuildTest, RebuildingFebruaryCommitsMarchAndStartsFebruaryFromZero) {
    ASSERT_TRUE(buildBalance(1, 3, 0, false));
    const Account& cash = at("51");
    EXPECT_EQ(cash.runningMonth, 3);
    invalidateFrom(2);
    ASSERT_TRUE(buildBalance(1, 2, 0, false));
    EXPECT_EQ(replayed(), std::vector<int>{2});
    EXPECT_EQ(cash.runningMonth, 2);
    EXPECT_EQ(cash.debitAbsentMonths & (1u << 3), 0u);
    EXPECT_DOUBLE_EQ(cash.monthDebit[2], 34);
    EXPECT_DOUBLE_EQ(cash.runningDebit, 200);
    EXPECT_DOUBLE_EQ(bal("51", 3, false), 75.25 + 334);
}

TEST_F(BuildTest, ANewOperationInDecemberReplaysDecemberAlone) {
    writeMonth(12, {{3, 1, {"51 6001"}}});
    ASSERT_TRUE(build());
    EXPECT_EQ(replayed().size(), 12u);
    writeMonth(12, {{3, 1, {"51 6001"}}, {4, 2, {"51 6001"}}});
    markBalanceFrom(12);
    fakeCalls = 0;
    ASSERT_TRUE(build());
    EXPECT_EQ(replayed(), std::vector<int>{12});
    EXPECT_EQ(fakeCalls, 1);  // the operations replayed before are not replayed again
    // Facts wanted for the month: its operations are replayed again to record them.
    options.monthFacts[12] = true;
    markBalanceFrom(12);
    fakeCalls = 0;
    ASSERT_TRUE(build());
    EXPECT_EQ(fakeCalls, 2);
    EXPECT_EQ(facts.list.size(), 6u);  // 51, 6001 and 60 for each operation
    options.monthFacts[12] = false;
    EXPECT_DOUBLE_EQ(bal("51", 12, false), 75.25 + 334 + 3);
    EXPECT_DOUBLE_EQ(cross("51", "60", 12, 12), 3);
    // A change among them replays the month from its start.
    writeMonth(12, {{3, 5, {"51 6001"}}, {4, 2, {"51 6001"}}, {5, 1, {"51 6001"}}});
    markBalanceFrom(12);
    fakeCalls = 0;
    ASSERT_TRUE(build());
    EXPECT_EQ(fakeCalls, 3);
    EXPECT_DOUBLE_EQ(bal("51", 12, false), 75.25 + 334 + 8);
    writeMonth(12, {{3, 1, {"51 6001"}}, {4, 2, {"51 6001"}}});
    // A change of the rules replays every month.
    invalidateAll();
    ASSERT_TRUE(build());
    EXPECT_EQ(replayed().size(), 12u);
    EXPECT_DOUBLE_EQ(bal("51", 12, false), 75.25 + 334 + 3);
}

TEST_F(BuildTest, AChartReadAgainIsBuiltAgain) {
    ASSERT_TRUE(build());
    forEachRecord(markMonthsAbsent);  // as after loading the chart anew
    newChartGeneration();
    ASSERT_TRUE(build());
    EXPECT_EQ(replayed().size(), 12u);
    EXPECT_DOUBLE_EQ(bal("51", 3, false), 75.25 + 334);
}

TEST_F(BuildTest, TheLoadedMonthIsReplayedFromMemory) {
    ASSERT_TRUE(loadMonth(3));
    ASSERT_TRUE(newOperation());
    ASSERT_TRUE(storeOperation(journal.currentIndex, operation(1, 0, 500, "", {branch("51 6001")})));
    ASSERT_TRUE(build()) << errorText();
    EXPECT_DOUBLE_EQ(dt("51", 3, 3, false), 534);  // sorted to the front, not yet saved
    EXPECT_EQ(operationDay(1), 1);
}

TEST_F(BuildTest, UpToTheCurrentOperationRecordsItsLimit) {
    ASSERT_TRUE(loadMonth(3));
    setPeriod(1, 1, 31, 3);
    ASSERT_TRUE(buildBalance(1, 3, 1, true)) << errorText();
    EXPECT_DOUBLE_EQ(dt("51", 3, 3, false), 30);
    EXPECT_EQ(toUtf8(balance.periodEndText), "1-ю оп. 5 маpта");
    ASSERT_TRUE(buildBalance(1, 3, 1, true));
    EXPECT_EQ(replayed(), std::vector<int>{});
    ASSERT_TRUE(build());  // the whole month: replayed again
    EXPECT_EQ(replayed(), std::vector<int>{3});
    EXPECT_DOUBLE_EQ(dt("51", 3, 3, false), 34);
}

TEST_F(BuildTest, UpToCurrentBeforeThePeriodLeavesTheUsersPeriod) {
    setPeriod(10, 3, 31, 12);
    ASSERT_TRUE(loadMonth(2));
    ASSERT_TRUE(buildBalance(1, 2, 1, true)) << errorText();
    EXPECT_EQ(period.periodStartMonth, 3);
    EXPECT_EQ(period.periodStartDay, 10);
    EXPECT_EQ(period.periodEndMonth, 12);
    EXPECT_DOUBLE_EQ(dt("51", 2, 2, false), 200);
}

TEST_F(BalanceTest, DebitAndCreditBalancesOfRecordsWithChildren) {
    writeMonth(1, {{3, 300, {"51 0102"}}});
    ASSERT_TRUE(build()) << errorText();
    const struct {
        const char* designation;  // null: the plan root
        double debit, credit;
    } cases[] = {
        {"01", 1000, 49.5},  // its subaccounts on their sides
        {"0102", 0, 49.5},
        {"51", 375.25, 0},
        {nullptr, 950.5 + 375.25, 325.75},  // the accounts' balances, each on its side
    };
    for (const auto& c : cases) {
        const Str d = c.designation ? fromUtf8(c.designation) : Str(chart.planRoot->designation);
        EXPECT_DOUBLE_EQ(debitBalanceAt(d, 1, false), c.debit) << toUtf8(d);
        EXPECT_DOUBLE_EQ(creditBalanceAt(d, 1, false), c.credit) << toUtf8(d);
    }
    EXPECT_EQ(debitBalanceAt(fromUtf8("99"), 1, false), undefinedAmount);
    EXPECT_EQ(parameterValue(fromUtf8("99"), 1, 1, false), undefinedAmount);
}

TEST_F(BalanceTest, SignChecksOfAPassiveSubaccountStopAboveOneKopeck) {
    options.checkEachPosting = true;
    writeMonth(1, {{3, 325.76, {"6001 51"}}});
    EXPECT_TRUE(build()) << errorText();  // a debit balance of 0.01
    writeMonth(1, {{3, 325.77, {"6001 51"}}});
    markBalanceFrom(1);
    expectStop("Положительный остаток пассивного субсчета 6001 ООО Лес", keyAltF2, 1, 1);
    options.checkEachPosting = false;
    EXPECT_TRUE(build());
}

TEST_F(BalanceTest, SignChecksOfActiveAccountsAndSubaccounts) {
    options.checkEachPosting = true;
    const struct {
        const char* posting;
        double amount;
        const char* error;
    } cases[] = {
        {"51 0101", 1000.02, "Отpицательный остаток активного субсчета 0101 Здание"},
        {"51 0101", 1000, ""},
        {"6001 51", 75.27, ""},  // active-passive: not checked
    };
    for (const auto& c : cases) {
        writeMonth(1, {{3, c.amount, {c.posting}}});
        invalidateFrom(1);
        build();
        EXPECT_EQ(errorText(), c.error) << c.posting << " " << c.amount;
    }
}

TEST_F(BalanceTest, CorrespondencesReachEveryAncestorPair) {
    writeMonth(1, {{3, 10, {"0101 6001"}}, {4, 5, {"51 0102"}}});
    ASSERT_TRUE(build()) << errorText();
    const struct {
        const char* debit;
        const char* credit;
        double amount;
    } cases[] = {
        {"0101", "6001", 10}, {"01", "6001", 10}, {"0101", "60", 10}, {"01", "60", 10}, {"51", "0102", 5},
        {"51", "01", 5},      {"0102", "51", 0},  {"60", "01", 0},    {"01", "51", 0},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(cross(c.debit, c.credit, 1, 12), c.amount) << c.debit << " " << c.credit;
    EXPECT_EQ(cross("51", "99", 1, 12), undefinedAmount);
    // The root pairs hold everything.
    const Str root = chart.planRoot->designation;
    EXPECT_DOUBLE_EQ(crossTurnover(root, root, 1, 12, false), 15);
    // The entry of the pair links its ancestors: five for subaccount and account, eight for two
    // subaccounts.
    int links = 0;
    for (CorrespondenceEntry* a : findCorrespondence(fromUtf8("0101"), fromUtf8("6001"))->ancestors)
        links += a != nullptr;
    EXPECT_EQ(links, 8);
    links = 0;
    for (CorrespondenceEntry* a : findCorrespondence(fromUtf8("51"), fromUtf8("0102"))->ancestors)
        links += a != nullptr;
    EXPECT_EQ(links, 5);
}

TEST_F(BalanceTest, AnEntryMadeByTheCompilerGetsItsAncestorsOnFirstUse) {
    CorrespondenceEntry& e = correspondenceFor(fromUtf8("51"), fromUtf8("6001"));
    openMonth(2);
    addToEntry(e, 2, 1);  // as compiled, with no links: itself only
    EXPECT_DOUBLE_EQ(cross("51", "60", 2, 2), 0);
    // Through the sink, the posting's compile-time pair is linked first.
    static CorrespondenceEntry* pair;
    pair = &e;
    balanceHooks.generate = [](Operation& op, int month, int n, PostingSink& sink, Str*) {
        AppliedPosting p;
        const Str d = fromUtf8("51"), c = fromUtf8("6001");
        p.debit = d;
        p.credit = c;
        p.pair = pair;
        p.amount = op.amount;
        p.month = month;
        p.operationNumber = n;
        return sink.beforePass(op, n) && sink.apply(p);
    };
    writeMonth(1, {{3, 10, {"x"}}});
    ASSERT_TRUE(buildBalance(1, 1, 0, false)) << errorText();
    EXPECT_DOUBLE_EQ(cross("51", "6001", 1, 1), 10);
    EXPECT_DOUBLE_EQ(cross("51", "60", 1, 1), 10);
}

TEST_F(BalanceTest, AParameterSetOnTheThirdOfMarchAtThePeriodStart) {
    writeMonth(3, {{3, 5, {"0101 ="}}});
    const double opening = at("0101").parameters[0].openingValue;
    ASSERT_NE(opening, 5);
    setPeriod(10, 3, 31, 12);
    ASSERT_TRUE(build()) << errorText();
    EXPECT_DOUBLE_EQ(parameterValue(fromUtf8("0101"), 2, 1, true), 5);
    EXPECT_DOUBLE_EQ(parameterValue(fromUtf8("0101"), 3, 1, false), 5);
    setPeriod(1, 3, 31, 12);
    ASSERT_TRUE(build()) << errorText();
    EXPECT_DOUBLE_EQ(parameterValue(fromUtf8("0101"), 2, 1, true), opening);
    EXPECT_DOUBLE_EQ(parameterValue(fromUtf8("0101"), 3, 1, false), 5);
    EXPECT_TRUE(warnings.empty());
}

TEST_F(BalanceTest, ExtraParametersOfARebuiltMonthAreDroppedAndSetAgain) {
    writeMonth(2, {{10, 1, {"SET q"}}});
    writeMonth(3, {{10, 5, {"SET q"}}, {20, 7, {"SET q"}}});
    ASSERT_TRUE(build()) << errorText();
    const Str key = extraKey(fromUtf8("q"), fromUtf8("51"));
    EXPECT_EQ(getExtra(key, 3, 25).number, 7);
    writeMonth(3, {{10, 5, {"SET q"}}});
    markBalanceFrom(3);
    ASSERT_TRUE(build());
    EXPECT_EQ(getExtra(key, 3, 25).number, 5);
    EXPECT_EQ(getExtra(key, 2, 28).number, 1);
    writeMonth(3, {});
    markBalanceFrom(3);
    ASSERT_TRUE(build());
    EXPECT_EQ(getExtra(key, 3, 25).number, 1);  // February's value stands
}

TEST_F(BalanceTest, PostingFactsOfChosenMonthsSurviveARebuildOnce) {
    options.monthFacts[2] = true;
    writeMonth(1, {{3, 1, {"51 6001"}}});
    writeMonth(2, {{4, 2, {"0101 6001"}}});
    ASSERT_TRUE(build()) << errorText();
    // Four records below the root take part in the posting of February.
    ASSERT_EQ(facts.list.size(), 4u);
    EXPECT_EQ(facts.list[0].date.month, 2);
    EXPECT_EQ(facts.list[0].date.day, 4);
    invalidateFrom(2);
    ASSERT_TRUE(build());
    EXPECT_EQ(facts.list.size(), 4u);
}

TEST_F(BalanceTest, AFailedGenerationStopsOnItsOperation) {
    writeMonth(1, {{3, 1, {"51 6001"}}});
    writeMonth(2, {{3, 1, {"51 6001"}}, {4, 1, {"FAIL"}}});
    expectStop("сбой", keyAltF2, 2, 2);
    EXPECT_TRUE(balance.months[1].built);
    EXPECT_EQ(rebuildMarks.outdatedFromMonth, 2);
    // An unknown account is a posting check: the rules screen.
    writeMonth(2, {{3, 1, {"51 99"}}});
    invalidateFrom(2);
    EXPECT_FALSE(build());
    EXPECT_EQ(runError.pendingHotkey, keyAltF6);
}

TEST_F(BalanceTest, ACompileErrorEndsTheBuildBeforeAnyMonth) {
    rules.rulesCompiled = false;
    balanceHooks.compileRules = [](Str* error) {
        *error = fromUtf8(" Отсутствует дебетуемый счет 99");
        return false;
    };
    writeMonth(1, {{3, 1, {"51 6001"}}});
    EXPECT_FALSE(build());
    EXPECT_EQ(errorText(), " Отсутствует дебетуемый счет 99");
    EXPECT_EQ(runError.pendingHotkey, keyAltF6);
    EXPECT_EQ(replayed(), std::vector<int>{});
}

// The history sections as a log: the order in which they run against the postings.
std::vector<std::string> historyLog;

TEST_F(BalanceTest, HistorySectionsRunInTheirOrder) {
    fakePasses = 2;
    writeMonth(1, {{30, 1, {"51 6001"}}});
    writeMonth(2, {{2, 10, {"51 6001", "0101 6001"}}, {2, 20, {"51 6001"}}, {4, 30, {"51 6001"}}});
    setPeriod(2, 2, 5, 2);
    BalanceHistory history;
    history.everyOperation = [](const HistoryOperation& o) {
        historyLog.push_back("op " + std::to_string(o.day) + " " + std::to_string(o.operationNumber) + " " +
                             toUtf8(o.kindText));
        return true;
    };
    history.everyDebit = [](const HistoryPosting& p) {
        historyLog.push_back("debit " + toUtf8(p.debit) + " " + toUtf8(p.credit) + " " +
                             std::to_string(int(p.amount)));
        return true;
    };
    history.everyDay = [](int day, int month) {
        // The day runs late: the balance already holds the operation of the next day.
        historyLog.push_back("day " + std::to_string(day) + "." + std::to_string(month) + " " +
                             std::to_string(int(balanceAt(*chart.index.find(fromUtf8("51")), 2, false))));
        return true;
    };
    balance.history = &history;
    historyLog.clear();
    ASSERT_TRUE(build()) << errorText();
    const std::vector<std::string> expected = {
        "op 2 1 51 6001 0101 6001 ", "debit 51 6001 10",  "debit 0101 6001 10", "op 2 1 51 6001 0101 6001 ",
        "debit 51 6001 10",          "debit 0101 6001 10", "op 2 2 51 6001 ",   "debit 51 6001 20",
        "op 2 2 51 6001 ",           "debit 51 6001 20",  "op 4 3 51 6001 ",   "debit 51 6001 30",
        "op 4 3 51 6001 ",           "debit 51 6001 30",  "day 2.2 197",       "day 3.2 197",
        "day 4.2 197",               "day 5.2 197",
    };
    EXPECT_EQ(historyLog, expected);
}

TEST_F(BalanceTest, AHistorySectionErrorStopsAndMarksEverything) {
    writeMonth(1, {{3, 1, {"51 6001"}}});
    static Str shown;
    BalanceHistory history;
    history.fileName = fromUtf8("ИСТ.RPT");
    history.everyDebit = [](const HistoryPosting&) { return false; };
    history.showForm = [](StrView name) { shown = name; };
    balance.history = &history;
    EXPECT_FALSE(build());
    EXPECT_EQ(errorText(), " Была найдена ошибка в файле ИСТ.RPT");
    EXPECT_EQ(toUtf8(shown), "ИСТ.RPT");
    EXPECT_FALSE(rules.rulesCompiled);
    EXPECT_EQ(rebuildMarks.outdatedFromMonth, 1);
}

TEST_F(BalanceTest, TheProfileTotalTakesThePostingStepsTheRulesTimed) {
    // The rules time each posting step in processor counts; the total counts them by 16.
    balanceHooks.generate = [](Operation& op, int month, int n, PostingSink& sink, Str* error) {
        generation.profileTotal += 160;
        return fakeGenerate(op, month, n, sink, error);
    };
    writeMonth(1, {{3, 1, {"51 6001"}}, {3, 1, {"51 6001"}}});
    balance.profileTotal = 0;
    ASSERT_TRUE(build());
    EXPECT_EQ(balance.profileTotal, 20u);
}

TEST_F(BalanceTest, EscStopsTheBuildAtTheNextTenthOperation) {
    std::vector<Op> ops;
    for (int i = 0; i < 25; ++i)
        ops.push_back({1 + i, 1, {"51 6001"}});
    writeMonth(1, ops);
    resetTerminalInput();
    balanceHooks.generate = [](Operation& op, int month, int n, PostingSink& sink, Str* error) {
        if (n == 5) acceptConsoleEvent(ConsoleEvent::key(VirtualKey::esc, 27));  // pressed while op 5 runs
        return fakeGenerate(op, month, n, sink, error);
    };
    expectStop(" Постpоение баланса остановлено", keyAltF2, 1, 10);
    resetTerminalInput();
    balanceHooks.generate = fakeGenerate;
    EXPECT_TRUE(build());
    EXPECT_DOUBLE_EQ(dt("51", 1, 1, false), 25);
}

TEST(KindPathText, ElementsQuestionsAndChoices) {
    const Operation op = operation(1, 0, 1, "",
                                   {branch("Касса"), question("?Сумма", 'A', '?', "12"), subaccount("6001", "Лес")});
    EXPECT_EQ(toUtf8(kindPathText(op)), "Касса Сумма 12 6001 Лес ");
}

}  // namespace
}  // namespace kvl

namespace kvl::test {
namespace {

// The stand-in generation, handing the sink the records it found, as the rules' short route does.
bool resolvingGenerate(Operation& op, int month, int operationNumber, PostingSink& sink, Str* error) {
    class Resolving final : public PostingSink {
      public:
        explicit Resolving(PostingSink& to) : to_(to) {}
        bool beforePass(const Operation& op, int n) override { return to_.beforePass(op, n); }
        bool apply(const AppliedPosting& p) override {
            AppliedPosting resolved = p;
            if (p.parameterSlot == 0) {
                resolved.debitRecord = findAccount(p.debit);
                resolved.creditRecord = findAccount(p.credit);
            }
            return to_.apply(resolved);
        }

      private:
        PostingSink& to_;
    } resolving(sink);
    return fakeGenerate(op, month, operationNumber, resolving, error);
}

// Postings with known records wait in the build's pair slots; every read must see them as if
// each had gone into its entry and the ancestor entries at once.
TEST_F(BalanceTest, PendingPairAmountsReadAsIfPostedAtOnce) {
    add(at("51"), "5101", "Касса цеха");
    add(at("51"), "5102", "Касса склада");
    writeMonth(1, {{3, 8, {"5101 6001", "0101 5102 0.5"}}, {9, 4, {"5102 6001 0.25", "5101 6001"}}});
    writeMonth(2, {{2, 16, {"5101 6001"}}, {14, 2, {"0102 5101", "5102 6001"}}, {20, 1, {"5101 6001 0.5"}}});
    writeMonth(3, {{5, 32, {"5102 6001", "0101 5101"}}});
    const char* records[] = {"5101", "5102", "51", "6001", "60", "0101", "0102", "01", "План"};
    auto readings = [&records] {
        std::vector<double> out;
        for (const char* d : records)
            for (const char* c : records)
                for (int m1 = 1; m1 <= 3; ++m1)
                    for (int m2 = m1; m2 <= 3; ++m2) {
                        out.push_back(cross(d, c, m1, m2, false));
                        out.push_back(cross(d, c, m1, m2, true));
                    }
        for (const char* d : records)
            for (int m = 1; m <= 3; ++m) {
                out.push_back(dt(d, m, m, true));
                out.push_back(kt(d, m, m, true));
            }
        return out;
    };
    setPeriod(10, 2, 31, 3);  // the snapshot is taken in the middle of February
    ASSERT_TRUE(build()) << errorText();
    const std::vector<double> direct = readings();
    EXPECT_EQ(cross("51", "60", 1, 3), 8 + 1 + 4 + 16 + 2 + 0.5 + 32);

    clearCorrespondences();
    resetBalance();
    forgetPeriodStartSnapshot();
    invalidateFrom(1);
    balanceHooks.generate = resolvingGenerate;
    ASSERT_TRUE(build()) << errorText();
    EXPECT_EQ(readings(), direct);

    // A read in the middle of a build (a coefficient file asking for a correspondence) sees the
    // postings before it.
    static double seen = -1;
    balanceHooks.generate = [](Operation& op, int month, int n, PostingSink& sink, Str* error) {
        if (month == 2 && n == 3) seen = crossTurnover(fromUtf8("51"), fromUtf8("60"), 2, 2, false);
        return resolvingGenerate(op, month, n, sink, error);
    };
    invalidateFrom(1);
    ASSERT_TRUE(build()) << errorText();
    EXPECT_EQ(seen, 16 + 2);
    EXPECT_EQ(readings(), direct);
}

}  // namespace
}  // namespace kvl::test

namespace kvl::test {
namespace {

// The months are read ahead on another thread; what the build sees of each file is what the
// block reader would give: a missing month is empty, a torn last record is left out, and a file
// that cannot be read stops the build at its month.
TEST_F(BalanceTest, MonthFilesReadAheadKeepTheirGapsTornTailsAndReadErrors) {
    writeMonth(1, {{3, 10, {"51 6001"}}});
    writeMonth(2, {{3, 20, {"51 6001"}}, {4, 5, {"51 6001"}}});
    const std::string torn = get(toUtf8(monthFileName(2)));
    put(toUtf8(monthFileName(2)), torn.substr(0, torn.size() - 7));  // the second record torn
    writeMonth(4, {{9, 40, {"51 6001"}}});                            // March has no file
    ASSERT_TRUE(build()) << errorText();
    EXPECT_EQ(dt("51", 1, 1, false), 10);
    EXPECT_EQ(dt("51", 2, 2, false), 20);
    EXPECT_EQ(dt("51", 3, 3, false), 0);
    EXPECT_EQ(dt("51", 4, 4, false), 40);

    // A month that cannot be read: a folder under its name.
    std::remove(toUtf8(monthFileName(3)).c_str());
    ASSERT_EQ(::mkdir(toUtf8(monthFileName(3)).c_str(), 0755), 0);
    invalidateFrom(1);
    EXPECT_FALSE(build());
    EXPECT_EQ(errorText(), " Ошибка чтения файла " + toUtf8(monthFileName(3)));
    EXPECT_EQ(balance.stopMonth, 3);
    EXPECT_TRUE(balance.months[2].built);
    EXPECT_FALSE(balance.months[3].built);
    ::rmdir(toUtf8(monthFileName(3)).c_str());
}

}  // namespace
}  // namespace kvl::test

namespace kvl::test {
namespace {

// The loaded month tells the build where it changed last: an operation entered at its end is
// the only one replayed, a change further up replays the month whole.
TEST_F(BuildTest, AnOperationEnteredAtTheEndOfTheLoadedMonthIsReplayedAlone) {
    setPeriod(1, 1, 31, 3);
    ASSERT_TRUE(loadMonth(3));
    ASSERT_TRUE(build()) << errorText();
    auto enter = [](int day, double amount) {
        ASSERT_TRUE(newOperation());
        ASSERT_TRUE(storeOperation(journal.currentIndex, operation(day, 0, amount, "", {branch("51 6001")})));
    };
    fakeCalls = 0;
    enter(25, 7);
    ASSERT_TRUE(build()) << errorText();
    EXPECT_EQ(fakeCalls, 1);
    EXPECT_EQ(replayed(), std::vector<int>{3});
    EXPECT_DOUBLE_EQ(dt("51", 3, 3, false), 41);

    fakeCalls = 0;
    ASSERT_TRUE(storeOperation(1, operation(5, 0, 31, "", {branch("51 6001")})));
    ASSERT_TRUE(build()) << errorText();
    EXPECT_EQ(fakeCalls, 3);
    EXPECT_DOUBLE_EQ(dt("51", 3, 3, false), 42);

    fakeCalls = 0;
    enter(2, 1);  // sorted to the front: every operation after it moves
    ASSERT_TRUE(build()) << errorText();
    EXPECT_EQ(fakeCalls, 4);
    EXPECT_EQ(operationDay(1), 2);
    EXPECT_DOUBLE_EQ(dt("51", 3, 3, false), 43);

    fakeCalls = 0;
    enter(28, 2);
    ASSERT_TRUE(build()) << errorText();
    EXPECT_EQ(fakeCalls, 1);
    EXPECT_DOUBLE_EQ(dt("51", 3, 3, false), 45);
}

}  // namespace
}  // namespace kvl::test

namespace kvl::test {
namespace {

// A compilation in the middle of a build empties the correspondences: the pair amounts the build
// kept for the old entries go with them, and the postings after it reach the new entries.
TEST_F(BalanceTest, CorrespondencesEmptiedInTheMiddleOfABuildAreLetGo) {
    add(at("51"), "5101", "Касса цеха");
    writeMonth(1, {{3, 8, {"5101 6001"}}, {4, 2, {"5101 6001"}}, {5, 1, {"5101 6001"}}});
    balanceHooks.generate = [](Operation& op, int month, int n, PostingSink& sink, Str* error) {
        if (n == 2) clearCorrespondences();
        return resolvingGenerate(op, month, n, sink, error);
    };
    ASSERT_TRUE(build()) << errorText();
    EXPECT_EQ(cross("5101", "6001", 1, 1), 2 + 1);
    EXPECT_EQ(cross("51", "60", 1, 1), 2 + 1);
    EXPECT_EQ(dt("5101", 1, 1, false), 8 + 2 + 1);  // the records keep their turnovers
}

}  // namespace
}  // namespace kvl::test
