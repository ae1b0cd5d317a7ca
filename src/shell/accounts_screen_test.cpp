// The accounts and turnovers screens and the subaccount list on the scripted console: the lines
// and columns as shown, the keys of each mode, the edits with their checks and messages, new
// records and deletion, the bookmark filter, the turnover columns against the reads, and the
// filter patterns and computed column of the subaccount list.
#include "shell/accounts_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "accounts/accounts_file.h"
#include "accounts/chart.h"
#include "balance/balance_reads.h"
#include "forms/evaluate.h"
#include "runtime/number_format.h"
#include "runtime/number_text.h"
#include "session/options.h"
#include "session/period.h"
#include "session/run_error.h"
#include "shell/account_editing.h"
#include "shell/account_list.h"
#include "shell/main_loop.h"
#include "shell/state_file.h"
#include "shell/subaccount_list.h"
#include "terminal/screen.h"
#include "tests/support/toolkit_fixture.h"
#include "ui/calculator.h"
#include "tests/support/work_dir.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;

// The screen as it was when F1 came, row by row (UTF-8, glyphs as shown).
std::vector<std::vector<std::string>> snapshots;

void recordScreen(StrView) {
    std::vector<std::string> rows;
    for (int y = 1; y <= screenRowCount(); ++y) {
        Str row;
        for (int x = 1; x <= 80; ++x)
            row.push(cellChar(screenCellAt(x, y)));
        rows.push_back(toUtf8(row, true));
    }
    snapshots.push_back(rows);
}

class AccountsScreenTest : public test::ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        capture.install();  // messages are recorded instead of waiting for Esc
        workDir_.enter("kvl-accscreen");
        resetMainLoop();
        resetChart();
        resetChartHooks();
        resetRunError();
        resetAccountLists();
        resetAccountsScreenHooks();
        resetSubaccountList();
        savedState = SavedState();
        options.thousandsSeparators = false;
        options.showKopecks = false;
        numberFormat.thousandsSeparators = false;
        numberFormat.showKopecks = false;
        period.periodStartMonth = 1;
        period.periodEndMonth = 12;
        toolkit.help = recordScreen;
        snapshots.clear();
        buildChart();
    }
    void TearDown() override {
        resetChart();
        workDir_.leave();
        ToolkitTest::TearDown();
    }

    // A packed field read into a value: a reference to it would be misaligned.
    template <typename T>
    static T copied(T value) {
        return value;
    }
    static Account& add(Account& parent, const char* designation, const char* name, double opening = 0) {
        Account* r = addChild(parent, fromUtf8(designation), fromUtf8(name));
        EXPECT_NE(r, nullptr);
        if (opening != 0) setOpeningBalance(*r, opening);
        return *r;
    }
    static Account& at(const char* designation) {
        Account* r = findAccount(fromUtf8(designation));
        EXPECT_NE(r, nullptr) << designation;
        return r ? *r : *chart.planRoot;
    }

    // 01 active with two subaccounts and two named slots, 51 a bookmarked leaf with a balance,
    // 60 passive with one subaccount; the plan sums to 0.
    static void buildChart() {
        Account& root = *chart.planRoot;
        Account& fixed = add(root, "01", "Основные средства");
        fixed.typeLetter = typeActive;
        fixed.parameters[0].parameterName = fromUtf8("Кол-во");
        fixed.parameters[1].parameterName = fromUtf8("Цена");
        Account& building = add(fixed, "0101", "Здание", 1000);
        building.parameters[0].openingValue = 1;
        building.parameters[1].openingValue = 1000.25;
        add(fixed, "0102", "Станок", 250);
        Account& cash = add(root, "51", "Касса", 75);
        cash.typeLetter = typeActivePassive;
        setBookmark(cash, true);
        Account& suppliers = add(root, "60", "Поставщики");
        suppliers.typeLetter = typePassive;
        add(suppliers, "6001", "ООО Лес", -1325);
        sortChildren();
        chart.currentAccount = chart.planRoot;
        chart.changesPending = false;
    }

    void keys(std::initializer_list<VirtualKey> list) {
        for (VirtualKey k : list)
            console.key(k);
    }
    // F1 takes a picture of the screen; the last one is returned.
    void snap() { console.key(VirtualKey::f1); }
    const std::vector<std::string>& shot(std::size_t i = 0) {
        static const std::vector<std::string> none(50);
        EXPECT_GT(snapshots.size(), i);
        return i < snapshots.size() ? snapshots[i] : none;
    }
    // n characters of a row from column x (1-based) of a picture.
    static std::string cut(const std::string& row, int x, int n) {
        const Str s = fromUtf8(row);
        return toUtf8(copySub(s, x, n), true);
    }
    // Without the blanks on both sides.
    static std::string both(const std::string& s) {
        const auto first = s.find_first_not_of(' ');
        return first == std::string::npos ? std::string() : s.substr(first, s.find_last_not_of(' ') - first + 1);
    }
    static std::string trimmed(const std::string& s) {
        return toUtf8(stripTrailingBlanks(fromUtf8(s)), true);
    }
    void runAccounts() {
        console.key(VirtualKey::esc);
        accountsScreen();
    }
    void runTurnovers() {
        console.key(VirtualKey::esc);
        turnoversScreen();
    }

    test::WorkDir workDir_;
};

TEST_F(AccountsScreenTest, ListsTheRootTheAccountsAndMarkerLinesWithTheirColumns) {
    snap();
    runAccounts();
    const auto& s = shot();
    EXPECT_EQ(cut(s[2], 3, 3), "< >");
    EXPECT_EQ(cut(s[2], 8, 26), "Счета и начальные условия:");
    EXPECT_EQ(cut(s[2], 41, 7), "Остаток");
    EXPECT_EQ(cut(s[2], 48, 13), " 1-й паpаметp");
    EXPECT_EQ(cut(s[2], 78, 1), "►");
    const std::vector<std::string> lines = {
        "План      счетов",
        "01    [А] Основные средства              1250   Кол-во           Цена",
        "└─(2)",
        "51    [Д] Касса                            75",
        "60    [П] Поставщики                    -1325",
        "└─(1)",
        "",
    };
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(trimmed(cut(s[3 + i], 3, 76)), lines[i]) << "list line " << i + 1;
    EXPECT_EQ(trimmed(s[49]), " F1-помощь F2-запись F4-этот F5-печать Enter-pед.  F7-новый F8-удалить F10-меню");
    EXPECT_EQ(savedState.savedMode, 5);
}

TEST_F(AccountsScreenTest, EnterOnAMarkerLineOpensThisAccountAndLineOneLeavesIt) {
    keys({VirtualKey::down, VirtualKey::down, VirtualKey::enter});
    snap();
    keys({VirtualKey::right});
    snap();
    keys({VirtualKey::home, VirtualKey::enter});
    snap();
    runAccounts();
    const auto& mode = shot(0);
    EXPECT_EQ(trimmed(cut(mode[3], 3, 76)), "...       счетов");
    EXPECT_EQ(trimmed(cut(mode[4], 3, 76)), "01    [А] Основные средства              1250   Кол-во           Цена");
    EXPECT_EQ(trimmed(cut(mode[5], 3, 76)), "0101      Здание                         1000        1           1000.25");
    EXPECT_EQ(trimmed(cut(mode[6], 3, 76)), "0102      Станок                          250");
    // The next slot pair: slot 2 and the unnamed slot 3, with both arrows.
    const auto& right = shot(1);
    EXPECT_EQ(cut(right[2], 48, 13), "◄2-й паpаметp");
    EXPECT_EQ(trimmed(cut(right[5], 3, 76)), "0101      Здание                         1000     1000.25");
    EXPECT_EQ(trimmed(cut(shot(2)[5], 3, 6)), "└─(2)");
    EXPECT_EQ(&at("01"), chart.currentAccount) << "the account is current after leaving the mode";
}

TEST_F(AccountsScreenTest, EditingASubaccountRenamesItSetsItsBalanceAndKeepsTheSums) {
    turnoversList.cursorLine = 0;
    chart.currentAccount = &at("0101");
    accountList.thisAccount = &at("01");
    accountList.cursorLine = 0;
    chart.accountsListLine = 0;
    console.key(VirtualKey::enter);
    for (int i = 0; i < 4; ++i)
        console.key(VirtualKey::del);
    console.text("0105");
    console.key(VirtualKey::enter);
    console.key(VirtualKey::enter);  // the name window, unchanged
    console.text("2000");
    console.key(VirtualKey::enter);
    console.text("3");
    console.key(VirtualKey::enter);
    console.key(VirtualKey::enter);
    snap();
    runAccounts();
    Account& renamed = at("0105");
    EXPECT_EQ(findAccount(fromUtf8("0101")), nullptr);
    EXPECT_EQ(copied(renamed.openingBalance), 2000);
    EXPECT_EQ(copied(renamed.parameters[accountList.firstSlot - 1].openingValue), 3);
    EXPECT_EQ(copied(at("01").openingBalance), 2250);
    EXPECT_EQ(copied(chart.planRoot->openingBalance), 1000);
    EXPECT_TRUE(chart.changesPending);
    const auto& s = shot();
    EXPECT_EQ(cut(s[2], 3, 3), "<*>");
    EXPECT_EQ(trimmed(cut(s[5], 3, 20)), "0102      Станок") << "sorted again";
    EXPECT_EQ(trimmed(cut(s[6], 3, 20)), "0105      Здание");
    EXPECT_EQ(trimmed(s[49]), " F1-помощь F2-запись F4-этот F5-печать Enter-pед.  F7-новый F8-удалить F10-меню");
}

TEST_F(AccountsScreenTest, ADesignationMustBeGivenAndFree) {
    chart.currentAccount = &at("51");
    chart.accountsListLine = 0;
    console.key(VirtualKey::enter);
    console.key(VirtualKey::del);
    console.key(VirtualKey::del);
    console.key(VirtualKey::enter);  // empty
    console.text("60");
    console.key(VirtualKey::enter);  // taken
    for (int i = 0; i < 2; ++i)
        console.key(VirtualKey::del);
    console.text("$P");
    console.key(VirtualKey::enter);  // reserved
    for (int i = 0; i < 2; ++i)
        console.key(VirtualKey::del);
    console.text("52");
    console.key(VirtualKey::esc);  // Esc keeps the old designation and stays in the list
    runAccounts();
    EXPECT_EQ(capture.messages, (std::vector<std::string>{" Обозначение счета должно быть непустым",
                                                          " Такое обозначение уже имеется",
                                                          " Такое обозначение уже имеется"}));
    EXPECT_EQ(&at("51"), chart.currentAccount);
    EXPECT_FALSE(chart.changesPending);
}

TEST_F(AccountsScreenTest, TheNameWindowKeepsAnUntouchedNameAndPadsChangedLines) {
    Account& cash = at("51");
    setAccountName(cash, fromUtf8("Касса главная        и запасная   "));
    chart.changesPending = false;
    const Str before = cash.name;
    chart.currentAccount = &cash;
    chart.accountsListLine = 0;
    // Start at the name (a second click on the cursor line at column 15) and leave untouched.
    console.click(15, 7);
    console.key(VirtualKey::esc);
    runAccounts();
    EXPECT_EQ(toUtf8(cash.name), toUtf8(before)) << "trailing blanks included";
    EXPECT_FALSE(chart.changesPending);
    // Again: line 2 changed and left.
    console.click(15, 7);
    console.key(VirtualKey::down);
    console.text("!");
    console.key(VirtualKey::esc);
    runAccounts();
    EXPECT_EQ(toUtf8(cash.name), "Касса главная       " "! и запасная        ");
    EXPECT_TRUE(chart.changesPending);
}

TEST_F(AccountsScreenTest, NewRecordsUnderTheRootAndUnderASubaccount) {
    // On the root line: a new account, shown with [Н] while its letter is the new one.
    console.key(VirtualKey::f7);
    console.text("90");
    console.key(VirtualKey::enter);
    console.key(VirtualKey::esc);  // the type list
    snap();
    // On a subaccount's line: a sibling subaccount.
    runAccounts();
    Account& sales = at("90");
    EXPECT_TRUE(isAccount(sales));
    EXPECT_EQ(sales.typeLetter, typeNewAccount);
    const auto& s = shot();
    EXPECT_EQ(trimmed(cut(s[3 + 6], 3, 20)), "90    [Н]") << "after 60 and its marker line";

    chart.currentAccount = &at("6001");
    accountList.thisAccount = &at("60");
    chart.accountsListLine = 0;
    console.key(VirtualKey::insert);
    console.text("6002");
    console.key(VirtualKey::enter);
    console.text("ООО Сталь");
    console.key(VirtualKey::esc);
    runAccounts();
    Account& steel = at("6002");
    EXPECT_EQ(copied(steel.parent), &at("60"));
    EXPECT_EQ(toUtf8(steel.name), "ООО Сталь           ");
    EXPECT_EQ(countChildren(at("60")), 2);
    EXPECT_EQ(chart.currentAccount, &steel);
}

TEST_F(AccountsScreenTest, ANewRecordLeftWithoutADesignationIsNotMade) {
    const int before = recordCount();
    console.key(VirtualKey::f7);
    console.key(VirtualKey::esc);
    runAccounts();
    EXPECT_EQ(recordCount(), before);
}

TEST_F(AccountsScreenTest, TheFirstSubaccountOfALeafAccountTakesItsOpeningBalance) {
    chart.currentAccount = &at("51");
    chart.accountsListLine = 0;
    console.key(VirtualKey::f7);
    console.text("5101");
    console.key(VirtualKey::enter);
    console.key(VirtualKey::esc);
    runAccounts();
    Account& sub = at("5101");
    EXPECT_EQ(copied(sub.openingBalance), 75);
    EXPECT_EQ(copied(at("51").openingBalance), 75);
    EXPECT_EQ(copied(chart.planRoot->openingBalance), 0);
    EXPECT_EQ(capture.messages, (std::vector<std::string>{toUtf8(balanceMovedText)}));
    // The sums survive a save and a reload.
    ASSERT_TRUE(saveAccounts(true));
    resetChart();
    readAccountsFile();
    EXPECT_EQ(copied(at("51").openingBalance), 75);
}

TEST_F(AccountsScreenTest, InThisAccountModeTheRootLineMakesNoAccount) {
    keys({VirtualKey::down, VirtualKey::down, VirtualKey::enter, VirtualKey::f7});
    runAccounts();
    EXPECT_EQ(capture.messages, (std::vector<std::string>{"В pежиме \"этот счет\" можно создавать только субсчета"}));
}

TEST_F(AccountsScreenTest, DeletionAsksRefusesAnAccountWithSubaccountsAndKeepsTheSums) {
    chart.currentAccount = &at("01");
    chart.accountsListLine = 0;
    console.key(VirtualKey::f8);  // 01 has subaccounts
    runAccounts();
    EXPECT_EQ(capture.messages, (std::vector<std::string>{" Не могу удалить счет пока существуют его субсчета"}));
    EXPECT_TRUE(runError.runErrorText.empty());

    chart.currentAccount = &at("0101");
    accountList.thisAccount = &at("01");
    chart.accountsListLine = 0;
    console.key(VirtualKey::del);
    console.text("n");
    console.key(VirtualKey::del);
    console.text("y");
    runAccounts();
    EXPECT_EQ(findAccount(fromUtf8("0101")), nullptr);
    EXPECT_EQ(copied(at("01").openingBalance), 250);
    EXPECT_EQ(copied(chart.planRoot->openingBalance), -1000);
    EXPECT_EQ(chart.currentAccount, &at("0102")) << "the next sibling of the first one";
    EXPECT_TRUE(chart.changesPending);
}

TEST_F(AccountsScreenTest, AProtectedChartCannotBeChangedHere) {
    options.rulesProtected = true;
    chart.currentAccount = &at("51");
    chart.accountsListLine = 0;
    keys({VirtualKey::enter, VirtualKey::f7, VirtualKey::f8, VirtualKey::f2});
    snap();
    runAccounts();
    EXPECT_EQ(trimmed(shot()[49]),
              " F1-помощь           F4-этот F5-печать     (установлена защита)        F10-меню");
    EXPECT_FALSE(chart.changesPending);
    EXPECT_EQ(recordCount(), 7);
    EXPECT_FALSE(fs::exists("ACNT.KCH"));
}

TEST_F(AccountsScreenTest, SpaceTogglesTheBookmarkOfAnAccountOnlyAndF2Saves) {
    chart.currentAccount = &at("60");
    chart.accountsListLine = 0;
    keys({VirtualKey::space, VirtualKey::down, VirtualKey::space});  // 60, then its marker line
    runAccounts();
    EXPECT_FALSE(isBookmarked(at("60"))) << "the marker line is the account's: toggled twice";
    EXPECT_TRUE(chart.changesPending);
    chart.currentAccount = &at("6001");
    accountList.thisAccount = &at("60");
    chart.accountsListLine = 0;
    keys({VirtualKey::space, VirtualKey::f2});
    runAccounts();
    EXPECT_FALSE(isBookmarked(at("6001")));
    EXPECT_TRUE(fs::exists("ACNT.KCH"));
    EXPECT_FALSE(chart.changesPending);
}

TEST_F(AccountsScreenTest, F4ShowsTheSubaccountListAndTheChoiceBecomesCurrent) {
    chart.currentAccount = &at("60");
    chart.accountsListLine = 0;
    console.key(VirtualKey::down);   // the marker line: current stays 60
    console.key(VirtualKey::up);
    console.key(VirtualKey::f4);
    snap();
    console.key(VirtualKey::enter);
    runAccounts();
    EXPECT_EQ(chart.currentAccount, &at("6001"));
    EXPECT_EQ(accountList.thisAccount, &at("60"));
    const auto& s = shot();
    EXPECT_NE(s[49].find("F9-фильтp"), std::string::npos);
    bool total = false;
    for (const auto& row : s)
        total = total || row.find("< > Всего: 1") != std::string::npos;
    EXPECT_TRUE(total);

    chart.currentAccount = &at("51");
    accountList.thisAccount = nullptr;
    chart.accountsListLine = 0;
    console.key(VirtualKey::f4);
    runAccounts();
    EXPECT_EQ(capture.messages, (std::vector<std::string>{" Счет не имеет субсчетов"}));
}

TEST_F(AccountsScreenTest, OtherMenuHotkeysLeaveThroughTheMainLoopAndItsOwnIsIgnored) {
    console.key(VirtualKey::f5, modAlt);  // this screen's own
    console.bytes("\x1bx");
    accountsScreen();
    EXPECT_EQ(uiInput.lastKey, keyAltX);
    EXPECT_TRUE(uiInput.redeliverKey) << "the main loop asks the exit questions";
    EXPECT_EQ(mainLoop.screenDepth, 0);
    resetInput();
    console.key(VirtualKey::f2, modAlt);
    accountsScreen();
    EXPECT_EQ(uiInput.lastKey, keyAltF2);
    EXPECT_TRUE(uiInput.redeliverKey);
}

TEST_F(AccountsScreenTest, AltWithATypedDesignationAndTheSearchPatternFindRecords) {
    for (char c : std::string("6001"))
        console.event(ConsoleEvent::key(VirtualKey::none, uint8_t(c), modAlt));
    console.pause(200);  // Alt is let go
    console.key(VirtualKey::esc);
    accountsScreen();
    EXPECT_EQ(chart.currentAccount, &at("6001"));
    EXPECT_EQ(accountList.thisAccount, &at("60")) << "a subaccount is listed with its account";

    resetAccountLists();
    chart.currentAccount = chart.planRoot;
    chart.accountsListLine = 1;
    console.key(VirtualKey::f7, modAlt);
    console.text("Стан");
    console.key(VirtualKey::enter);
    console.key(VirtualKey::esc);
    accountsScreen();
    EXPECT_EQ(chart.currentAccount, &at("0102"));
    // The pattern is offered again: Enter at once searches on from the record found.
    chart.currentAccount = chart.planRoot;
    chart.accountsListLine = 0;
    console.key(VirtualKey::f7, modAlt);
    console.key(VirtualKey::enter);
    console.key(VirtualKey::esc);
    accountsScreen();
    EXPECT_EQ(chart.currentAccount, &at("0102"));
}

TEST_F(AccountsScreenTest, F10OpensTheMenuOverTheScreenAndEscComesBack) {
    mainLoop.firstPass = false;  // the start's own pass is long done when a screen is up
    console.key(VirtualKey::f10);
    console.key(VirtualKey::esc);  // closes the menu
    snap();
    runAccounts();
    EXPECT_EQ(cut(shot()[2], 8, 26), "Счета и начальные условия:");
    EXPECT_EQ(mainLoop.screenDepth, 0);
}

TEST_F(AccountsScreenTest, F5PrintsTheTitleAndTheWholeList) {
    console.key(VirtualKey::f5);
    console.key(VirtualKey::down);
    console.key(VirtualKey::enter);  // to a file
    console.key(VirtualKey::enter);  // FILE.PRN
    console.pause(100);               // an Esc typed at once would stop the printout
    runAccounts();
    std::ifstream in("FILE.PRN", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string text = toUtf8(Str::fromBytes(all.substr(0, 250)));
    EXPECT_EQ(text.rfind(" Счета, начальные условия, паpаметpы\r\n\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("  60    [П] Поставщики"), std::string::npos) << text;
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 2 + 6) << "the title, a blank line and the six list lines";
}

TEST_F(AccountsScreenTest, F3InABalanceFieldTakesTheCalculatorsValue) {
    resetCalculator();
    calculatorHooks.evaluate = evaluateForCalculator;
    installCalculator();
    chart.currentAccount = &at("51");
    chart.accountsListLine = 0;
    console.click(35, 7);  // a second click on the cursor line, in the balance column
    console.key(VirtualKey::f3);
    console.text("40*2");
    console.key(VirtualKey::f10);
    console.key(VirtualKey::enter);
    console.key(VirtualKey::esc);
    runAccounts();
    EXPECT_EQ(copied(at("51").openingBalance), 80);
    EXPECT_EQ(copied(chart.planRoot->openingBalance), 5);
}

TEST_F(AccountsScreenTest, AClickOnAStatusWordActsAsItsKey) {
    chart.currentAccount = &at("0102");
    accountList.thisAccount = &at("01");
    chart.accountsListLine = 0;
    const Str status =
        fromUtf8(" F1-помощь F2-запись F4-этот F5-печать Enter-pед.  F7-новый F8-удалить F10-меню");
    console.click(pos(fromUtf8("F8-удалить"), status) + 2, 50);
    console.text("y");
    runAccounts();
    EXPECT_EQ(findAccount(fromUtf8("0102")), nullptr);
}

// --- The turnovers screen ---------------------------------------------------------------------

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
        post("51", 2, 100, true);
        post("6001", 2, 100, false);
        post("6001", 3, 30, true);
        post("51", 3, 30, false);
        period.periodStartMonth = 3;
        period.periodStartDay = 1;
        period.periodEndMonth = 3;
        period.periodEndDay = 31;
    }
    static void post(const char* designation, int month, double amount, bool debit) {
        for (Account* r = &at(designation);; r = r->parent) {
            if (debit) {
                r->monthDebit[month - 1] += amount;
            } else {
                r->monthCredit[month - 1] += amount;
            }
            if (isPlanRoot(*r)) break;
        }
    }
};

TEST_F(TurnoversScreenTest, TheColumnsAreThePeriodReads) {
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
    EXPECT_EQ(trimAll(columns(6)), reads("51"));
    EXPECT_EQ(trimAll(columns(6)), (std::vector<std::string>{"175", "", "30", "145"}));
    EXPECT_EQ(trimAll(columns(7)), reads("60"));
    EXPECT_EQ(trimAll(columns(7)), (std::vector<std::string>{"-1425", "30", "", "-1395"}));
    EXPECT_NE(s[48].find("с 1 маpта по 31 маpта 2006"), std::string::npos) << s[48];
    EXPECT_EQ(savedState.savedMode, 3);
}

TEST_F(TurnoversScreenTest, TheBookmarkFilterListsOnlyBookmarkedAccountsWithoutTheTotal) {
    keys({VirtualKey::f6});
    snap();
    keys({VirtualKey::f6});
    snap();
    runTurnovers();
    const auto& on = shot(0);
    EXPECT_EQ(trimmed(cut(on[3], 3, 20)), "План      счетов");
    EXPECT_EQ(trimmed(cut(on[4], 3, 20)), "51    [Д] Касса");
    EXPECT_EQ(trimmed(cut(on[5], 3, 20)), "");
    EXPECT_EQ(cut(on[48], 4, 29), "(только счета с \"закладками\")");
    const auto& off = shot(1);
    EXPECT_EQ(trimmed(cut(off[3], 13, 15)), "Итого обоpотов:");
    EXPECT_EQ(cut(off[48], 4, 29), std::string(29, ' ')) << "29 blanks over the frame";
    EXPECT_FALSE(savedState.bookmarkedOnly);
}

TEST_F(TurnoversScreenTest, WideNumbersMoveTheColumnsAndATooLargeValueGetsItsBox) {
    options.showKopecks = numberFormat.showKopecks = true;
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
    EXPECT_EQ(uiInput.lastKey, keyAltF2);
    EXPECT_TRUE(uiInput.redeliverKey);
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
    keys({VirtualKey::f9, VirtualKey::enter, VirtualKey::down, VirtualKey::enter, VirtualKey::f9,
          VirtualKey::down, VirtualKey::enter, VirtualKey::down, VirtualKey::down, VirtualKey::enter});
    snap();
    runTurnovers();
    EXPECT_EQ(calls, (std::vector<std::string>{"A 01", "C 01", "A 0101"}));
    EXPECT_EQ(trimmed(cut(shot()[3], 3, 10)), "...");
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

// --- The subaccount list ----------------------------------------------------------------------

class SubaccountListTest : public AccountsScreenTest {
  protected:
    void SetUp() override {
        AccountsScreenTest::SetUp();
        Account& clients = add(*chart.planRoot, "62", "Клиенты@Долг        ");
        setAccountName(clients, fromUtf8("Клиенты@Долг        [OD #,1,12]"));
        add(clients, "6201", "Иванов, Москва");
        add(clients, "6202", "Петров, Москва");
        add(clients, "6203", "Иванова, Тула");
        sortChildren();
        chart.changesPending = false;
        // The computed value of each subaccount, as the test's evaluator gives it.
        values = {{"6201", 10}, {"6202", 0}, {"6203", 5}};
        subaccountListHooks.evaluateColumn = [](StrView, const Account& sub, int, double* value, Str*) {
            *value = values[toUtf8(sub.designation)];
            return true;
        };
    }
    Account* choose(Account* current = nullptr) {
        return chooseSubaccount(at("62"), 2, 1, current);
    }
    static std::string bottomLine(const std::vector<std::string>& s) { return s[48]; }
    static inline std::map<std::string, double> values;
};

TEST_F(SubaccountListTest, TheCaptionTheColumnAndTheCounts) {
    const ComputedColumn c = computedColumnOf(at("62"));
    EXPECT_TRUE(c.present);
    EXPECT_EQ(toUtf8(c.caption), "Долг");
    EXPECT_EQ(toUtf8(c.expression), "[OD #,1,12]");
    EXPECT_FALSE(computedColumnOf(at("60")).present);

    snap();
    console.key(VirtualKey::f6);  // hide the empty ones
    snap();
    console.key(VirtualKey::esc);
    EXPECT_EQ(choose(), nullptr);
    const auto& all = shot(0);
    EXPECT_NE(bottomLine(all).find("< > Всего: 3"), std::string::npos) << bottomLine(all);
    std::string column;
    for (int row = 4; row <= 6; ++row)
        column += both(cut(all[std::size_t(row - 1)], 66, 14)) + "|";
    EXPECT_EQ(column, "10||5|") << "Иванов 10, Петров blank (0), Иванова 5";
    EXPECT_NE(bottomLine(shot(1)).find("Непустых: 2"), std::string::npos);
    EXPECT_EQ(at("6202").inFilter, 0);
}

TEST_F(SubaccountListTest, BothPatternsMustOccurAndEnterChoosesTheCursorEntry) {
    console.key(VirtualKey::f9);
    console.text("Иван");
    console.key(VirtualKey::enter);
    console.text("Моск");
    console.key(VirtualKey::enter);
    snap();
    console.key(VirtualKey::enter);
    EXPECT_EQ(choose(&at("6203")), &at("6201"));
    EXPECT_NE(bottomLine(shot()).find("После фильтpа: 1"), std::string::npos) << bottomLine(shot());
    EXPECT_EQ(at("6201").inFilter, 1);
    EXPECT_EQ(at("6202").inFilter, 0);
    EXPECT_EQ(at("6203").inFilter, 0);
    // Opening again with empty patterns lists every subaccount.
    console.key(VirtualKey::end);
    console.key(VirtualKey::enter);
    EXPECT_EQ(choose(), &at("6203"));
    EXPECT_EQ(at("6202").inFilter, 1);
}

TEST_F(SubaccountListTest, EditingAndNewSubaccountsObeyTheProtection) {
    console.key(VirtualKey::f4);
    console.key(VirtualKey::del);
    console.key(VirtualKey::del);
    console.text("99");
    console.key(VirtualKey::enter);
    console.key(VirtualKey::esc);  // the name window
    console.key(VirtualKey::f7);
    console.text("6200");
    console.key(VirtualKey::enter);
    console.text("Сидоров");
    console.key(VirtualKey::enter);
    console.key(VirtualKey::esc);
    EXPECT_EQ(choose(), nullptr);
    EXPECT_NE(findAccount(fromUtf8("9901")), nullptr) << "Del, Del and 99 typed before 01";
    EXPECT_EQ(toUtf8(at("6200").name), "Сидоров             ");
    EXPECT_TRUE(chart.changesPending);

    chart.changesPending = false;
    options.rulesProtected = true;
    const int before = recordCount();
    console.key(VirtualKey::f4);
    console.key(VirtualKey::f7);
    console.key(VirtualKey::esc);
    EXPECT_EQ(choose(), nullptr);
    EXPECT_EQ(recordCount(), before);
    EXPECT_FALSE(chart.changesPending);
}

TEST_F(SubaccountListTest, TheColumnOnlyReadsAndNamesItsSubaccount) {
    struct Case {
        const char* expression;
        const char* text;   // as evaluated, or the error
        bool ok;
    } const cases[] = {
        {"[OD #,1,12]", "[OD 6201,1,12]", true},
        {"[EA #]+'#'", "[EA 6201]+'#'", true},
        {"[ru 1,2,3]", " Функция RU не pазpешена в колонке", false},
        {"2+[ IA 62]", " Функция IA не pазpешена в колонке", false},
        {"[SET 62,1,2]", " Функция SET не pазpешена в колонке", false},
        {"[PLUS 62,1,2]", " Функция PLUS не pазpешена в колонке", false},
        {"[SED 1,2]+'[RU'", "[SED 1,2]+'[RU'", true},
    };
    for (const Case& c : cases) {
        Str text, error;
        const bool ok = columnExpression(fromUtf8(c.expression), fromUtf8("6201"), &text, &error);
        EXPECT_EQ(ok, c.ok) << c.expression;
        EXPECT_EQ(toUtf8(ok ? text : error), c.text) << c.expression;
    }
    // Without an evaluator of its own the column runs the expression alone.
    resetSubaccountList();
    double value = 0;
    Str error;
    ComputedColumn c;
    c.expression = fromUtf8("2*3+0.5");
    EXPECT_TRUE(computedValue(c, at("6201"), &value, &error)) << toUtf8(error);
    EXPECT_EQ(value, 6.5);
}

TEST_F(SubaccountListTest, TheComputedColumnIsNotEvaluatedFromInsideItself) {
    subaccountListHooks.evaluateColumn = [](StrView, const Account& sub, int, double* value, Str* error) {
        // An evaluator that asks for the column again is refused, not recursed into.
        return computedValue(computedColumnOf(*sub.parent), sub, value, error) || (*value = 7, true);
    };
    double value = 0;
    Str error;
    EXPECT_TRUE(computedValue(computedColumnOf(at("62")), at("6201"), &value, &error));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(subaccountList.evaluating);
}

}  // namespace
}  // namespace kvl
