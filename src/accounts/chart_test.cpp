// The tree in memory: lookup, free designations, creation, deletion, sorting and edits.
#include "accounts/chart.h"

#include <gtest/gtest.h>

#include "accounts/accounts_file.h"
#include "accounts/chart_fixture.h"
#include "terminal/screen.h"
#include "tests/support/terminal_fixture.h"
#include "ui/box.h"
#include "ui/input_routine.h"
#include "ui/messages.h"
#include "ui/palette.h"

namespace kvl {
namespace {

// Drives the tree through its model operations and checks lookups, list order, balances and change
// marks after each. Tests on Chart start from a lone plan root, many of them adding the small
// chart of seven records: the root, 01 with 0101 and 0102, 51, and 60 with 6001. ChartQuestion
// runs on a test terminal instead, so that the deletion question can be answered. New records head
// their list, so until sortChildren runs a list reads in reverse order of adding.
class Chart : public test::ChartTest {};

TEST_F(Chart, SpecialDesignationsFindNothingEvenWhenARecordHasThem) {
    // addChild does not screen designations, so these records really are in the tree; the null
    // results below come from the check at the start of findAccount.
    for (const char* d : {"@1", "*", "*5", "#", "$D", "$K", "$P"})
        add(root(), d);
    add(root(), "101");
    for (const char* d : {"@1", "*", "*5", "#", "$D", "$K", "$P", "", "10 1", "101 "}) {
        SCOPED_TRACE(d);
        EXPECT_EQ(findAccount(fromUtf8(d)), nullptr);
        EXPECT_FALSE(isDesignationFree(fromUtf8(d), nullptr));
    }
    EXPECT_EQ(findAccount(fromUtf8("План")), chart.planRoot);
    EXPECT_EQ(toUtf8(at("101").designation), "101");
}

TEST_F(Chart, APairKeyIsNeverADesignation) {
    buildSmallChart();
    // Only the address matters here: the test compares the pointer and never reads an entry
    // through it.
    CorrespondenceEntry* const entry = reinterpret_cast<CorrespondenceEntry*>(&at("51"));
    chart.index.enterPair(fromUtf8("51"), fromUtf8("60"), entry);
    EXPECT_EQ(chart.index.findPair(fromUtf8("51"), fromUtf8("60")), entry);
    // The blank makes this text unusable as a designation, so it is turned away before the index
    // is asked.
    EXPECT_EQ(findAccount(fromUtf8("51 60")), nullptr);
    rebuildIndex();  // designations only: the pairs belong to the correspondence list
    EXPECT_EQ(chart.index.findPair(fromUtf8("51"), fromUtf8("60")), entry);
}

TEST_F(Chart, EveryChangeOfShapeAndEveryReloadGivesANewGeneration) {
    buildSmallChart();
    // Writes the file that readAccountsFile loads further down.
    ASSERT_TRUE(saveAccounts(true));
    CorrespondenceEntry* const entry = reinterpret_cast<CorrespondenceEntry*>(&at("51"));
    chart.index.enterPair(fromUtf8("51"), fromUtf8("60"), entry);
    uint64_t seen = chart.generation;
    // Takes the new number as the next baseline, so each operation has to raise the generation by
    // itself.
    const auto movedOn = [&seen](const char* what) {
        EXPECT_GT(chart.generation, seen) << what;
        seen = chart.generation;
    };
    add(at("51"), "5101", "Касса цеха");
    movedOn("add");
    renameAccount(at("5101"), fromUtf8("5102"));
    movedOn("rename");
    ASSERT_TRUE(deleteAccount(at("5102"), true));
    movedOn("delete");
    sortChildren();
    movedOn("sort");
    setAccountName(at("51"), fromUtf8("Касса главная"));
    EXPECT_EQ(chart.generation, seen) << "a name is not a change of shape";
    EXPECT_EQ(readAccountsFile(), ChartLoad::loaded);
    movedOn("reload");
    EXPECT_EQ(chart.index.findPair(fromUtf8("51"), fromUtf8("60")), entry) << "the pairs survive a reload";
    resetChart();
    movedOn("reset");
}

TEST_F(Chart, ADesignationChangedBehindTheIndexIsStillFound) {
    buildSmallChart();
    Account& cash = at("51");
    // Writing the field directly leaves the index still holding 51 for this record.
    cash.designation = fromUtf8("50");
    // This lookup meets the outdated entry and rebuilds the index, which drops 51 and enters 50.
    EXPECT_EQ(findAccount(fromUtf8("51")), nullptr);
    EXPECT_EQ(findAccount(fromUtf8("50")), &cash);
    renameAccount(cash, fromUtf8("5 2"));
    EXPECT_EQ(findAccount(fromUtf8("50")), nullptr);
    EXPECT_EQ(findAccount(fromUtf8("52")), &cash);
    EXPECT_TRUE(isBookmarked(cash));  // the rename keeps the bookmark bytes
}

TEST_F(Chart, TheFirstRecordInFileOrderWinsADesignation) {
    Account& a = add(root(), "20");
    Account& first = add(a, "7");
    Account& b = add(root(), "10");  // heads the root's list, so its subaccount comes first
    // The index already holds the other "7". addChild notices that a different record owns the key
    // and rebuilds, and the walk now reaches this one first.
    Account& second = add(b, "7");
    EXPECT_EQ(findAccount(fromUtf8("7")), &second);
    sortChildren();
    rebuildIndex();
    EXPECT_EQ(findAccount(fromUtf8("7")), &second);
    // As 30 the account sorts after 20, so the "7" under 20 becomes the first in file order.
    renameAccount(b, fromUtf8("30"));
    sortChildren();
    rebuildIndex();
    EXPECT_EQ(findAccount(fromUtf8("7")), &first);
}

TEST_F(Chart, FreeDesignations) {
    buildSmallChart();
    Account& cash = at("51");
    struct Case {
        const char* designation;
        const Account* editing;
        bool free;
    };
    // A record is exempt only from its own designation: 51 is free while editing 51 but taken with
    // no record being edited, and the root may keep its own text but not take 01.
    const Case cases[] = {
        {"52", &cash, true},           {"51", &cash, true},    {"51", nullptr, false},
        {"0101", &cash, false},        {"План", &cash, false}, {"План", chart.planRoot, true},
        {"01", chart.planRoot, false}, {"5 2", &cash, false},  {"@52", &cash, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.designation);
        EXPECT_EQ(isDesignationFree(fromUtf8(c.designation), c.editing), c.free);
    }
}

TEST_F(Chart, ANewRecordStartsEmptyAtTheHeadOfItsList) {
    buildSmallChart();
    chart.changesPending = false;
    resetRebuildMarks();
    int rulesMarked = 0;
    // The hook is a plain function pointer, so its lambda cannot capture; a static pointer lets it
    // reach the counter.
    static int* marked;
    marked = &rulesMarked;
    chartHooks.markRulesOutdated = [] { ++*marked; };

    Account& account = add(root(), "70", "Оплата");
    EXPECT_EQ(root().children->record, &account);
    // The unary plus passes a value, since EXPECT_EQ takes references and a packed field cannot be
    // bound to one. The four are 01, 51, 60 and 70.
    EXPECT_EQ(+root().childCount, 4);
    EXPECT_EQ(account.typeLetter, typeNewAccount);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(account.designation.chars), 10), "70........");
    EXPECT_FALSE(isBookmarked(account));
    EXPECT_EQ(+account.debitAbsentMonths, 0xFFFF);
    EXPECT_EQ(+account.parameterAbsentMonths[8], 0xFFFF);
    EXPECT_EQ(account.runningMonth, 1);
    EXPECT_EQ(account.inFilter, 1);
    // One byte per letter in the stored text, not the twelve bytes of the UTF-8 literal.
    EXPECT_EQ(account.nameLengthCopy, 6);
    EXPECT_EQ(findAccount(fromUtf8("70")), &account);
    EXPECT_TRUE(chart.changesPending);
    EXPECT_EQ(rulesMarked, 1);
    EXPECT_EQ(rebuildMarks.outdatedFromMonth, 1);

    Account& sub = add(account, "7001");
    EXPECT_EQ(sub.typeLetter, 0);
    EXPECT_EQ(levelOf(sub), 2);
    EXPECT_EQ(addChild(sub, fromUtf8("x"), fromUtf8("")), nullptr);  // no fourth level
    options.rulesProtected = true;
    EXPECT_EQ(addChild(account, fromUtf8("7002"), fromUtf8("")), nullptr);
    // Seven records plus 70 and 7001: both refusals happen before a node is made.
    EXPECT_EQ(recordCount(), 9);
}

// Deleting a subaccount of 01 (0101, 0102, 0103 with openings 1, 2, 4): the neighbour becomes
// current and the opening balances above drop by the deleted one.
TEST_F(Chart, DeletingMakesTheNeighbourCurrentAndLowersTheAncestors) {
    struct Case {
        std::vector<std::string> deleted;
        std::string current;
        double accountOpening;
    };
    // The openings add up to 7, so deleting 0101 leaves 6. In the last case the current account
    // passes to 0102, then 0103, and with the list empty to the parent 01.
    const Case cases[] = {
        {{"0101"}, "0102", 6},
        {{"0102"}, "0101", 5},
        {{"0103"}, "0102", 3},
        {{"0101", "0102", "0103"}, "01", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted.back());
        resetChart();
        Account& account = add(root(), "01");
        // Added backwards so that the list reads 0101, 0102, 0103 without a sort.
        setOpeningBalance(add(account, "0103"), 4);
        setOpeningBalance(add(account, "0102"), 2);
        setOpeningBalance(add(account, "0101"), 1);
        setOpeningBalance(add(root(), "51"), 10);
        chart.changesPending = false;
        for (const std::string& d : c.deleted)
            EXPECT_TRUE(deleteAccount(at(d), true));
        EXPECT_EQ(toUtf8(chart.currentAccount->designation), c.current);
        EXPECT_EQ(+account.openingBalance, c.accountOpening);
        EXPECT_EQ(+root().openingBalance, c.accountOpening + 10);
        EXPECT_EQ(+account.childCount, 3 - int(c.deleted.size()));
        EXPECT_EQ(findAccount(fromUtf8(c.deleted.back())), nullptr);
        EXPECT_TRUE(chart.changesPending);
    }
    EXPECT_EQ(recordCount(), 3);
    // 51 was added after 01 and heads the root's list; with no record before it, the next one, 01,
    // becomes current.
    EXPECT_TRUE(deleteAccount(at("51"), true));
    EXPECT_EQ(toUtf8(chart.currentAccount->designation), "01");
    EXPECT_EQ(+root().openingBalance, 0);
}

TEST_F(Chart, DeletionIsRefusedForParentsTheRootAndAProtectedChart) {
    buildSmallChart();
    EXPECT_FALSE(deleteAccount(at("01"), true));
    EXPECT_EQ(toUtf8(runError.runErrorText), " Не могу удалить счет пока существуют его субсчета");
    EXPECT_FALSE(runError.abortRequested);
    EXPECT_FALSE(deleteAccount(root(), true));
    options.rulesProtected = true;
    EXPECT_FALSE(deleteAccount(at("51"), true));
    EXPECT_EQ(recordCount(), 7);
    // buildSmallChart cleared the flag, so this shows that a refusal leaves no mark.
    EXPECT_FALSE(chart.changesPending);
}

// Cyrillic letters have byte values above 127 in the stored text, so they follow "Z" only when
// bytes compare as unsigned. Digits compare as text, which puts "10" before "2".
TEST_F(Chart, ChildListsSortByUnsignedBytesKeepingEqualsInOrder) {
    Account& b = add(root(), "Б");
    add(root(), "10");
    add(root(), "2");
    add(root(), "1");
    add(root(), "Z");
    add(b, "Б2");
    add(b, "Б10");
    Account& twin1 = add(b, "Б1");
    Account& twin2 = add(b, "Б1");
    sortChildren();
    EXPECT_EQ(designationsInFileOrder(),
              (std::vector<std::string>{"План", "1", "10", "2", "Z", "Б", "Б1", "Б1", "Б10", "Б2"}));
    EXPECT_EQ(b.children->record, &twin2);  // it headed the list before the sort
    EXPECT_EQ(b.children->next->record, &twin1);
}

TEST_F(Chart, EditsMoveOpeningBalancesAndBookmarksOnlyAccounts) {
    buildSmallChart();
    EXPECT_TRUE(setOpeningBalance(at("0102"), 50.5));
    EXPECT_EQ(+at("01").openingBalance, 1050.5);
    // The root holds the sum of the leaves: 0101 and 0102 through their account, then 51 and 6001.
    EXPECT_EQ(+root().openingBalance, 1050.5 + 75.25 - 325.75);
    // An account with subaccounts takes its opening from them, so it cannot be set directly.
    EXPECT_FALSE(setOpeningBalance(at("01"), 5));
    EXPECT_FALSE(setOpeningBalance(root(), 5));
    EXPECT_FALSE(setBookmark(at("0101"), true));
    EXPECT_FALSE(setBookmark(root(), true));
    EXPECT_TRUE(setBookmark(at("51"), false));
    EXPECT_FALSE(isBookmarked(at("51")));
}

TEST_F(Chart, DisplayNamesEndBeforeTheComment) {
    // Text from the @ on is dropped, runs of blanks shrink to one and trailing blanks go. One
    // leading blank stays, and a name with nothing left shows as a single blank.
    const std::pair<const char*, const char*> cases[] = {
        {"Касса", "Касса"},
        {"Касса               рубли", "Касса рубли"},
        {"Станок @ в цехе", "Станок"},
        {"@ только заметка", " "},
        {"", " "},
        {"  с  краю  ", " с краю"},
    };
    Account& a = add(root(), "1");
    for (const auto& [name, shown] : cases) {
        setAccountName(a, fromUtf8(name));
        EXPECT_EQ(toUtf8(displayName(a)), shown) << name;
    }
}

// The question before a deletion: "no" leaves the chart as it was.
class ChartQuestion : public test::TerminalTest {
  protected:
    void SetUp() override {
        TerminalTest::SetUp();
        applyPalette(3);
        resetBoxes();
        resetInput();
        resetOptions();
        // This fixture does not derive from ChartTest, so it has to reset the global chart itself,
        // here and in TearDown.
        resetChart();
    }
    void TearDown() override {
        resetChart();
        TerminalTest::TearDown();
    }
};

TEST_F(ChartQuestion, NoKeepsTheRecordAndYesDeletesIt) {
    Account* cash = addChild(*chart.planRoot, fromUtf8("51"), fromUtf8("Касса"));
    chart.changesPending = false;
    // The answer is queued first because deleteAccount asks and reads it within the call.
    console.text("n");
    EXPECT_FALSE(deleteAccount(*cash, false));
    EXPECT_EQ(findAccount(fromUtf8("51")), cash);
    EXPECT_FALSE(chart.changesPending);
    console.text("y");
    EXPECT_TRUE(deleteAccount(*cash, false));
    // cash points at a destroyed record by now, so the check goes by designation.
    EXPECT_EQ(findAccount(fromUtf8("51")), nullptr);
}

}  // namespace
}  // namespace kvl
