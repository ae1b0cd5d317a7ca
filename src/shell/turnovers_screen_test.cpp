// The turnovers screen on the scripted console: its columns against the period reads, the total
// line, the bookmark filter, the wide columns with the box of a value that does not fit, a stopped
// build, the end-of-period file, analysis and correspondences, and the balance report's form.
#include "shell/accounts_screen.h"

#include <gtest/gtest.h>

#include <fstream>

#include "balance/balance_engine.h"
#include "forms/form_error.h"
#include "session/run_error.h"
#include "shell/accounts_screen_fixture.h"

namespace kvl {
namespace {

using test::AccountsScreenTest;
using test::snapshots;
namespace fs = std::filesystem;

// Runs the turnovers screen and the balance report against a small set of postings and compares
// what appears with figures worked out by hand. SetUp posts two amounts on both of their sides and
// sets March as the period; post carries each amount up to the root. A test first fills the hooks
// it needs and queues its keys and snapshots, then runs the screen, and only afterwards looks at
// the snapshots, messages, files and counters. The order matters because the screen consumes the
// queued input while it runs.
class TurnoversScreenTest : public AccountsScreenTest {
  protected:
    void SetUp() override {
        AccountsScreenTest::SetUp();
        // Months 1..3 built: 51 gets 100 debit in February, 30 credit in March; 6001 the credit
        // side of the 100 and the debit of the 30. The root and the accounts carry the sums.
        forEachRecord([](Account& r) {
            r.debitAbsentMonths = r.creditAbsentMonths = 0;
            r.runningMonth = 0;
        });
        // Each amount goes in once as debit and once as credit, so the root ends with equal sides:
        // 100 and 100 in February, 30 and 30 in March.
        post("51", 2, 100, true);
        post("6001", 2, 100, false);
        post("6001", 3, 30, true);
        post("51", 3, 30, false);
        // With March as the period, February's 100 shows up only in the opening balances, and the
        // two 30s are the turnovers.
        period.periodStartMonth = 3;
        period.periodStartDay = 1;
        period.periodEndMonth = 3;
        period.periodEndDay = 31;
    }
    // Adds the amount to the account and to each parent up to the root, which is how 60 gets the
    // figures posted to 6001. Months count from 1: month 3 goes to entry 2. The parent chain has
    // to reach the plan root, or the loop would run off its end.
    static void post(const char* designation, int month, double amount, bool debit) {
        for (Account* r = &at(designation);; r = r->parent) {
            if (debit) {
                r->monthDebit[month - 1] += amount;
            } else {
                r->monthCredit[month - 1] += amount;
            }
            // Tested after the addition, so the root gets the amount too before the loop ends.
            if (isPlanRoot(*r)) break;
        }
    }
};

TEST_F(TurnoversScreenTest, TheColumnsAreThePeriodReads) {
    // Static, so that the lambda can count without a capture; set to 0 because the value outlives
    // one run of the test.
    static int builds;
    builds = 0;
    accountsScreenHooks.buildBalance = [] {
        ++builds;
        return true;
    };
    snap();
    runTurnovers();
    EXPECT_EQ(builds, 1);
    const auto& s = shot();
    EXPECT_EQ(cut(s[2], 3, 4), "Счет");
    EXPECT_EQ(cut(s[2], 35, 9), "Н.остаток");
    EXPECT_EQ(cut(s[2], 57, 10), "Об.кpедита");
    EXPECT_EQ(trimmed(cut(s[3], 2, 78)), "           Итого обоpотов:                         30          30");
    // 51: start 75 + 100, debit 0, credit 30, end 145; 60: start -1325 - 100, debit 30.
    const auto columns = [&](int row) {
        return std::vector<std::string>{trimmed(cut(s[row], 32, 11)), trimmed(cut(s[row], 44, 11)),
                                        trimmed(cut(s[row], 56, 11)), trimmed(cut(s[row], 68, 11))};
    };
    // The expected texts come from the balance functions, in the order of the four columns:
    // opening balance, debit, credit, closing balance. A zero amount is expected as an empty cell.
    const auto reads = [](const char* d) {
        const Account& r = at(d);
        auto text = [](double v) { return isZeroAmount(v) ? std::string() : both(toUtf8(formatAmount(v, 11, 2))); };
        return std::vector<std::string>{text(balanceAt(r, 2, true)), text(debitTurnover(r, 3, 3, true)),
                                        text(creditTurnover(r, 3, 3, true)), text(balanceAt(r, 3, false))};
    };
    const auto trimAll = [](std::vector<std::string> v) {
        for (auto& x : v)
            x = both(x);
        return v;
    };
    // Each row is checked twice, against the balance functions and against fixed numbers, so an
    // error shared by the screen and those functions would still show.
    EXPECT_EQ(trimAll(columns(6)), reads("51"));
    EXPECT_EQ(trimAll(columns(6)), (std::vector<std::string>{"175", "", "30", "145"}));
    EXPECT_EQ(trimAll(columns(7)), reads("60"));
    EXPECT_EQ(trimAll(columns(7)), (std::vector<std::string>{"-1425", "30", "", "-1395"}));
    EXPECT_NE(s[48].find("с 1 маpта по 31 маpта 2006"), std::string::npos) << s[48];
    EXPECT_EQ(savedState.savedMode, 3);
}

TEST_F(TurnoversScreenTest, TheBookmarkFilterListsOnlyBookmarkedAccountsWithoutTheTotal) {
    // The first F6 turns the filter on and the second turns it off again, with a snapshot after
    // each press: shot(0) is the filtered list, shot(1) the full one.
    keys({VirtualKey::f6});
    snap();
    keys({VirtualKey::f6});
    snap();
    runTurnovers();
    const auto& on = shot(0);
    EXPECT_EQ(trimmed(cut(on[3], 3, 20)), "План      счетов");
    EXPECT_EQ(trimmed(cut(on[4], 3, 20)), "51    [Д] Касса");
    EXPECT_EQ(trimmed(cut(on[5], 3, 20)), "");
    // The empty row proves that the list ends after 51.
    EXPECT_EQ(cut(on[48], 4, 29), "(только счета с \"закладками\")");
    const auto& off = shot(1);
    EXPECT_EQ(trimmed(cut(off[3], 13, 15)), "Итого обоpотов:");
    EXPECT_EQ(cut(off[48], 4, 29), std::string(29, ' ')) << "29 blanks over the frame";
    EXPECT_FALSE(savedState.bookmarkedOnly);
}

TEST_F(TurnoversScreenTest, WideNumbersMoveTheColumnsAndATooLargeValueGetsItsBox) {
    options.showKopecks = numberFormat.showKopecks = true;
    // Posted on both sides again to keep the root balanced. With kopecks the amount reads
    // 1000000000000.00, 16 characters for a column of 14, so the cell shows asterisks.
    post("51", 3, 1e12, true);
    post("6001", 3, 1e12, false);
    chart.currentAccount = &at("51");
    snap();
    runTurnovers();
    const auto& s = shot();
    EXPECT_EQ(cut(s[2], 26, 9), "Н.остаток");
    EXPECT_EQ(cut(s[2], 40, 9), "Об.дебета");
    EXPECT_EQ(cut(s[6], 35, 14), "**************");
    bool box = false;
    // Looks through the whole screen, since the test does not fix the row of the box.
    for (const auto& row : s)
        box = box || row.find("1000000000000.00") != std::string::npos;
    EXPECT_TRUE(box) << "the full value next to the cursor line";
}

TEST_F(TurnoversScreenTest, AStoppedBuildOpensNothingAndF2WritesTheEndOfPeriodFile) {
    accountsScreenHooks.buildBalance = [] {
        raiseRunError(cp866(" Ошибка: тест"), keyAltF2);
        return false;
    };
    turnoversScreen();  // no key is read
    EXPECT_EQ(capture.messages, (std::vector<std::string>{" Ошибка: тест"}));
    // The key that stopped the build is left as the last key and marked for redelivery, so whoever
    // called the screen can still act on it.
    EXPECT_EQ(uiInput.lastKey, keyAltF2);
    EXPECT_TRUE(uiInput.redeliverKey);
    // Without this the redelivered key would still be waiting when the second half of the test
    // opens the screen.
    resetInput();

    static int builds;
    builds = 0;
    accountsScreenHooks.buildBalance = [] {
        ++builds;
        return true;
    };
    console.key(VirtualKey::f2);
    runTurnovers();
    EXPECT_EQ(builds, 2) << "on opening and again before the end-of-period file";
    ASSERT_TRUE(fs::exists("ACNT.E"));
    EXPECT_FALSE(fs::exists("ACNT.KCH"));
}

TEST_F(TurnoversScreenTest, EnterAnalysesAndF9ShowsCorrespondencesExceptOnLineOne) {
    static std::vector<std::string> calls;
    calls.clear();
    accountsScreenHooks.analysis = [](Account& r) { calls.push_back("A " + toUtf8(r.designation)); };
    accountsScreenHooks.correspondences = [](Account& r) { calls.push_back("C " + toUtf8(r.designation)); };
    // The first F9 and Enter fall on line one and call nothing. Down, Enter and F9 give "A 01" and
    // "C 01", the next Down and Enter give "A 0101", and the last Enter calls nothing.
    keys({VirtualKey::f9, VirtualKey::enter, VirtualKey::down, VirtualKey::enter, VirtualKey::f9,
          VirtualKey::down, VirtualKey::enter, VirtualKey::down, VirtualKey::down, VirtualKey::enter});
    snap();
    runTurnovers();
    EXPECT_EQ(calls, (std::vector<std::string>{"A 01", "C 01", "A 0101"}));
    EXPECT_EQ(trimmed(cut(shot()[3], 3, 10)), "...");
    // Without an analysis hook, Enter on an account gives a message instead of a call.
    resetAccountsScreenHooks();
    chart.currentAccount = &at("51");
    turnoversList.thisAccount = nullptr;
    console.key(VirtualKey::enter);
    runTurnovers();
    EXPECT_EQ(capture.messages, (std::vector<std::string>{" Эта функция еще не готова"}));
}

TEST_F(TurnoversScreenTest, TheBalanceReportNeedsItsForm) {
    balanceReport();
    EXPECT_EQ(capture.messages, (std::vector<std::string>{" Нет файла BALANCE.RPT"}));
}

// A history section of BALANCE.RPT that fails: the form is shown in the viewer, then the editor
// opens at the failing line, and the stop's text is the message.
TEST_F(TurnoversScreenTest, AFailingHistorySectionOfTheBalanceShowsItsForm) {
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the report reads it. S=S/0 in the EVERYDAY section is the line that fails.
    std::ofstream("BALANCE.RPT", std::ios::binary) << "PROLOG\r\nS=1\r\nEVERYDAY\r\nS=S/0\r\n";
    balanceHooks.generate = [](Operation&, int, int, PostingSink&, Str*) { return true; };
    snap();  // the viewer
    console.key(VirtualKey::esc);
    snap();  // the editor
    console.key(VirtualKey::esc);
    balanceReport();
    // Put back before the ASSERT below, which leaves the test at once when it fails and would let
    // the stub reach later tests.
    balanceHooks = BalanceHooks();
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(cut(shot(0)[2], 2, 7), "PROLOG ") << shot(0)[2];
    EXPECT_NE(shot(1)[5].find("S=S/0"), std::string::npos) << shot(1)[5];
    EXPECT_EQ(capture.messages,
              (std::vector<std::string>{"  Деление на 0", " Была найдена ошибка в файле BALANCE.RPT"}));
    // Both error texts must be used up by the report, so that no later action finds an old error.
    EXPECT_TRUE(runError.runErrorText.empty());
    EXPECT_TRUE(formError.errorText.empty());
}

}  // namespace
}  // namespace kvl
