// The accounts screen on the scripted console: the lines and columns as shown, the keys, the
// edits with their checks and messages, new records and deletion, printing, the calculator in a
// number field and the hotkeys that lead elsewhere.
#include "shell/accounts_screen.h"

#include <gtest/gtest.h>

#include "shell/accounts_screen_fixture.h"

namespace kvl {
namespace {

using test::AccountsScreenTest;
using test::snapshots;
namespace fs = std::filesystem;

// Each test queues its whole key script before the screen starts. runAccounts adds the Esc that
// closes it, and F1 in the script stores a picture through toolkit.help, so the checks read
// pictures after the screen has returned.
TEST_F(AccountsScreenTest, ListsTheRootTheAccountsAndMarkerLinesWithTheirColumns) {
    snap();
    runAccounts();
    const auto& s = shot();
    EXPECT_EQ(cut(s[2], 3, 3), "< >");
    EXPECT_EQ(cut(s[2], 8, 26), "Счета и начальные условия:");
    EXPECT_EQ(cut(s[2], 41, 7), "Остаток");
    EXPECT_EQ(cut(s[2], 48, 13), " 1-й паpаметp");
    EXPECT_EQ(cut(s[2], 78, 1), "►");
    // An account with subaccounts shows the sum of their balances, 1000 + 250 = 1250 for 01, and
    // is followed by a marker line with their number. The final empty string checks that nothing
    // is drawn below the last marker.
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

// Two Downs from the root line pass 01 and reach its marker line. Three pictures are taken: the
// opened account, the same list moved one slot to the right, and the plan after leaving through
// line one.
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
    // Right moves the pair by one slot, not by two: 1000.25 stood in the second column before and
    // stands in the first one now.
    EXPECT_EQ(cut(right[2], 48, 13), "◄2-й паpаметp");
    EXPECT_EQ(trimmed(cut(right[5], 3, 76)), "0101      Здание                         1000     1000.25");
    EXPECT_EQ(trimmed(cut(shot(2)[5], 3, 6)), "└─(2)");
    EXPECT_EQ(&at("01"), chart.currentAccount) << "the account is current after leaving the mode";
}

// The queued keys walk the fields of the line in order: designation, name window, balance, first
// slot. A change in the number of fields shifts every later key into the wrong field.
TEST_F(AccountsScreenTest, EditingASubaccountRenamesItSetsItsBalanceAndKeepsTheSums) {
    turnoversList.cursorLine = 0;
    chart.currentAccount = &at("0101");
    // The plan list shows a marker instead of subaccounts, so 0101 has a line of its own only
    // while its account is the one opened.
    accountList.thisAccount = &at("01");
    accountList.cursorLine = 0;
    // With the list line at 0 the screen starts on chart.currentAccount, so the keys below act on
    // that record without any cursor movement.
    chart.accountsListLine = 0;
    console.key(VirtualKey::enter);
    // Four Dels remove the four characters of 0101 before the new designation is typed.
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
    // firstSlot counts from 1 and parameters from 0, hence the subtraction. The edited value
    // belongs to the first slot shown, which need not be the first slot of the account.
    EXPECT_EQ(copied(renamed.parameters[accountList.firstSlot - 1].openingValue), 3);
    // The change of 2000 - 1000 = 1000 goes up through every ancestor: 01 from 1250 to 2250, the
    // root from 0 to 1000.
    EXPECT_EQ(copied(at("01").openingBalance), 2250);
    EXPECT_EQ(copied(chart.planRoot->openingBalance), 1000);
    EXPECT_TRUE(chart.changesPending);
    const auto& s = shot();
    // The star between the brackets appears with unsaved changes; the first test shows the same
    // place blank for an untouched chart.
    EXPECT_EQ(cut(s[2], 3, 3), "<*>");
    EXPECT_EQ(trimmed(cut(s[5], 3, 20)), "0102      Станок") << "sorted again";
    EXPECT_EQ(trimmed(cut(s[6], 3, 20)), "0105      Здание");
    EXPECT_EQ(trimmed(s[49]), " F1-помощь F2-запись F4-этот F5-печать Enter-pед.  F7-новый F8-удалить F10-меню");
}

// The three refusals happen within one edit: a refused designation keeps the field open, and the
// two Dels clear the refused text before the next attempt. A reserved designation gets the same
// message as a taken one.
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
    // Finding 51 at all shows that 52 was dropped, since at() looks the record up by its
    // designation.
    EXPECT_EQ(&at("51"), chart.currentAccount);
    EXPECT_FALSE(chart.changesPending);
}

TEST_F(AccountsScreenTest, TheNameWindowKeepsAnUntouchedNameAndPadsChangedLines) {
    Account& cash = at("51");
    setAccountName(cash, fromUtf8("Касса главная        и запасная   "));
    // Cleared after the preparation, so that a set flag can come only from an edit made on the
    // screen.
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

// What F7 or Insert makes depends on the line under the cursor: an account on the root line, a
// sibling on a subaccount's line.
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
    // Esc in the type list leaves the new account in place with its initial letter, so the record
    // counts as made once its designation is accepted.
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
    // Esc in the name window keeps the typed text, unlike Esc in the designation field, which
    // drops it. The kept name is padded from 9 characters to 20.
    console.key(VirtualKey::esc);
    runAccounts();
    Account& steel = at("6002");
    EXPECT_EQ(copied(steel.parent), &at("60"));
    EXPECT_EQ(toUtf8(steel.name), "ООО Сталь           ");
    EXPECT_EQ(countChildren(at("60")), 2);
    EXPECT_EQ(chart.currentAccount, &steel);
}

// The total count is compared because a record left behind without a designation could not be
// looked up by one.
TEST_F(AccountsScreenTest, ANewRecordLeftWithoutADesignationIsNotMade) {
    const int before = recordCount();
    console.key(VirtualKey::f7);
    console.key(VirtualKey::esc);
    runAccounts();
    EXPECT_EQ(recordCount(), before);
}

// Balances of an account with subaccounts are sums, so a first subaccount starting at 0 would lose
// the 75 of 51. It is moved down instead: 5101 gets 75, 51 still shows 75 as its sum, and the root
// stays at 0.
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
    // The chart in memory is dropped first, so the value checked next can come only from the file.
    // The record is looked up again rather than reached through an earlier reference.
    resetChart();
    readAccountsFile();
    EXPECT_EQ(copied(at("51").openingBalance), 75);
}

// F7 comes right after the account is opened, with no cursor key between, so it acts on the line
// where the mode starts.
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
    // The refusal must not stay behind as a run error once its message has been shown.
    EXPECT_TRUE(runError.runErrorText.empty());

    chart.currentAccount = &at("0101");
    accountList.thisAccount = &at("01");
    chart.accountsListLine = 0;
    // Del in the list asks the same question as F8. The first answer is no, so the second Del
    // still finds 0101 under the cursor.
    console.key(VirtualKey::del);
    console.text("n");
    console.key(VirtualKey::del);
    console.text("y");
    runAccounts();
    EXPECT_EQ(findAccount(fromUtf8("0101")), nullptr);
    EXPECT_EQ(copied(at("01").openingBalance), 250);
    // Deletion takes the record's 1000 out of every ancestor: 01 falls from 1250 to 250 and the
    // root from 0 to -1000.
    EXPECT_EQ(copied(chart.planRoot->openingBalance), -1000);
    EXPECT_EQ(chart.currentAccount, &at("0102")) << "the next sibling of the first one";
    EXPECT_TRUE(chart.changesPending);
}

// Enter, F7, F8 and F2 must each do nothing under protection, while F1 still works and takes the
// picture.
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
    // Seven is the untouched chart with its root: the root, 01, 0101, 0102, 51, 60 and 6001.
    EXPECT_EQ(recordCount(), 7);
    EXPECT_FALSE(fs::exists("ACNT.KCH"));
}

TEST_F(AccountsScreenTest, SpaceTogglesTheBookmarkOfAnAccountOnlyAndF2Saves) {
    chart.currentAccount = &at("60");
    chart.accountsListLine = 0;
    keys({VirtualKey::space, VirtualKey::down, VirtualKey::space});  // 60, then its marker line
    runAccounts();
    EXPECT_FALSE(isBookmarked(at("60"))) << "the marker line is the account's: toggled twice";
    // The flag records that something was toggled, not that the result differs: two toggles cancel
    // out and the chart still counts as changed.
    EXPECT_TRUE(chart.changesPending);
    chart.currentAccount = &at("6001");
    accountList.thisAccount = &at("60");
    chart.accountsListLine = 0;
    keys({VirtualKey::space, VirtualKey::f2});
    runAccounts();
    EXPECT_FALSE(isBookmarked(at("6001")));
    EXPECT_TRUE(fs::exists("ACNT.KCH"));
    // The flag was still set from the first run, so finding it clear here shows that F2 resets it
    // after saving.
    EXPECT_FALSE(chart.changesPending);
}

// Enter in the subaccount list both makes the chosen record current and opens its account, so that
// the record has a line in the list behind.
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
    // The whole picture is searched, so the test does not depend on the row where the total
    // stands.
    for (const auto& row : s)
        total = total || row.find("< > Всего: 1") != std::string::npos;
    EXPECT_TRUE(total);

    chart.currentAccount = &at("51");
    // Back to the whole plan: 51 does not belong to the account opened by the choice above.
    accountList.thisAccount = nullptr;
    chart.accountsListLine = 0;
    console.key(VirtualKey::f4);
    runAccounts();
    EXPECT_EQ(capture.messages, (std::vector<std::string>{" Счет не имеет субсчетов"}));
}

// accountsScreen is called without the closing Esc of runAccounts, because the hotkey itself ends
// the screen.
TEST_F(AccountsScreenTest, OtherMenuHotkeysLeaveThroughTheMainLoopAndItsOwnIsIgnored) {
    console.key(VirtualKey::f5, modAlt);  // this screen's own
    // Escape followed by a letter is how a terminal sends Alt with that letter, so this arrives as
    // Alt-X. It is reached only if the Alt-F5 before it did not end the screen.
    console.bytes("\x1bx");
    accountsScreen();
    EXPECT_EQ(uiInput.lastKey, keyAltX);
    EXPECT_TRUE(uiInput.redeliverKey) << "the main loop asks the exit questions";
    EXPECT_EQ(mainLoop.screenDepth, 0);
    // Clears the key waiting for redelivery, so that the second run starts from its own script.
    resetInput();
    console.key(VirtualKey::f2, modAlt);
    accountsScreen();
    EXPECT_EQ(uiInput.lastKey, keyAltF2);
    EXPECT_TRUE(uiInput.redeliverKey);
}

TEST_F(AccountsScreenTest, AltWithATypedDesignationAndTheSearchPatternFindRecords) {
    // Each digit comes as a character with Alt held and no virtual key. The designation is
    // complete when Alt is let go, which the pause stands for.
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
    // Part of a name is enough: the pattern matches the name of 0102, a subaccount that has no
    // line of its own in the plan list.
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

// Two Escs are needed here: the first closes the menu, and the one added by runAccounts closes the
// screen.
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
    // Binary mode keeps the carriage returns, which the comparison of the title expects.
    std::ifstream in("FILE.PRN", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The printout holds one byte per character, so it is converted before it is compared with
    // UTF-8 text. Only the first 250 bytes are converted; the line count below uses the whole
    // file.
    const std::string text = toUtf8(Str::fromBytes(all.substr(0, 250)));
    // A backward search limited to position 0 can match only at the very start, so this is a
    // prefix test.
    EXPECT_EQ(text.rfind(" Счета, начальные условия, паpаметpы\r\n\r\n", 0), 0u) << text;
    EXPECT_NE(text.find("  60    [П] Поставщики"), std::string::npos) << text;
    EXPECT_EQ(std::count(all.begin(), all.end(), '\n'), 2 + 6) << "the title, a blank line and the six list lines";
}

// F10 hands the result 80 to the field and the following Enter accepts it. The balance of 51 rises
// from 75 to 80, so the root goes from 0 to 5.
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
    // Converted to one byte per character, so that a position in the text is also a screen column.
    // In UTF-8 the Cyrillic letters take two bytes each and would push the click too far right.
    const Str status =
        fromUtf8(" F1-помощь F2-запись F4-этот F5-печать Enter-pед.  F7-новый F8-удалить F10-меню");
    // The word starts at column 61 of row 50, the status line, so the click lands inside it. The
    // deletion question follows as it does after the key, and needs the typed answer.
    console.click(pos(fromUtf8("F8-удалить"), status) + 2, 50);
    console.text("y");
    runAccounts();
    EXPECT_EQ(findAccount(fromUtf8("0102")), nullptr);
}

}  // namespace
}  // namespace kvl
