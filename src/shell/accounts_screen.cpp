// The accounts and turnovers screens: one modal loop over the list engine, with the keys and
// columns of each mode, and the balance report.
#include "shell/accounts_screen.h"

#include <algorithm>

#include "accounts/accounts_file.h"
#include "accounts/chart.h"
#include "balance/balance_engine.h"
#include "rules/posting_generation.h"
#include "runtime/host.h"
#include "runtime/number_text.h"
#include "session/options.h"
#include "session/period.h"
#include "session/run_error.h"
#include "shell/account_editing.h"
#include "shell/account_list.h"
#include "shell/builtin_functions.h"
#include "shell/main_loop.h"
#include "shell/state_file.h"
#include "shell/subaccount_list.h"
#include "terminal/screen.h"
#include "ui/box.h"
#include "ui/input_routine.h"
#include "ui/messages.h"
#include "ui/palette.h"
#include "ui/printing.h"
#include "ui/toolkit_hooks.h"
#include "ui/value_entry.h"

namespace kvl {

// Runs a chart list as a loop of drawing, reading a key and acting on it until a key ends it.
// accountsScreen and turnoversScreen prepare their list state and hand it to runList, which
// alternates drawList and listKey. Handlers mostly just change the cursor line, thisAccount or
// chart.currentAccount, and the next drawList makes these agree; a handler that picks a record
// sets cursorLine to 0 so that the cursor follows it. Keys meant for the outer loop leave through
// uiInput with redeliverKey set. installAccountsScreens registers the screens and connects the
// hooks that the balance and posting code use.
AccountsScreenHooks accountsScreenHooks;

void resetAccountsScreenHooks() {
    accountsScreenHooks = AccountsScreenHooks();
}

namespace {

// A click on one of these words is looked up in the table of statusWordKey. A changed hint needs
// its entry there changed too, or clicking it does nothing.
constexpr auto accountsStatus = cp866(
    " \\F\\1-помощь \\F\\2-запись \\F\\4-этот \\F\\5-печать \\E\\n\\t\\e\\r-pед.  \\F\\7-новый \\F\\8-удалить "
    "\\F\\1\\0-меню");
constexpr auto protectedStatus = cp866(
    " \\F\\1-помощь           \\F\\4-этот \\F\\5-печать     (установлена защита)        \\F\\1\\0-меню");
constexpr auto turnoversStatus = cp866(
    " \\F\\1-помощь \\F\\2-н/у \\F\\4-этот \\F\\5-печать  \\E\\n\\t\\e\\r-анализ   \\F\\9-коppеспонденции "
    "\\F\\1\\0-меню");

// The search pattern of Alt-F7, kept between calls.
ShortString<29> searchPattern;

// The screen being run: its list and its box.
struct ScreenRun {
    AccountListState* list = nullptr;
    Box box;
};
ScreenRun run;

uint8_t normalAttr() {
    return paletteAttr(11, 12);
}

void putText(int column, int row, StrView text, uint8_t attr) {
    for (int i = 0; i < text.len && column + i <= 80; ++i)
        putScreenCell(column + i, row, makeCell(text.data[i], attr));
}

void drawHeading(const AccountListState& s) {
    const uint8_t attr = normalAttr();
    putText(2, listHeadingRow, repeatChar(' ', 78), attr);
    if (s.mode == ListMode::accounts) {
        const int k = s.firstSlot;
        putText(3, listHeadingRow, chart.changesPending ? cp866("<*>") : cp866("< >"), attr);
        putText(8, listHeadingRow, cp866("Счета и начальные условия:"), attr);
        putText(41, listHeadingRow, cp866("Остаток"), attr);
        putText(49, listHeadingRow, intToText(k, 0) + cp866("-й паpаметp"), attr);
        putText(64, listHeadingRow, intToText(k + 1, 0) + cp866("-й паpаметp"), attr);
        // An arrow shows only where the slots can still move: none on the left at k = 1, none on
        // the right at k = 8, the same limits that listKey keeps for the arrow keys.
        const uint8_t left = k >= 2 ? 0x11 : ' ', right = k <= 7 ? 0x10 : ' ';
        putText(48, listHeadingRow, StrView(&left, 1), attr);
        putText(78, listHeadingRow, StrView(&right, 1), attr);
        return;
    }
    const int e = turnoverColumns().shift;
    putText(3, listHeadingRow, cp866("Счет"), attr);
    putText(13, listHeadingRow, cp866("Наименование"), attr);
    // The shift e moves the left edge of the amounts by 4e, 3e, 2e and e, but they also grow 3
    // wider, so their right edges and these headings move by one e less. The debit amount and its
    // heading both end at column 54 when narrow and at 48 when wide.
    putText(35 - 3 * e, listHeadingRow, cp866("Н.остаток"), attr);
    putText(46 - 2 * e, listHeadingRow, cp866("Об.дебета"), attr);
    putText(57 - e, listHeadingRow, cp866("Об.кpедита"), attr);
    putText(70, listHeadingRow, cp866("К.остаток"), attr);
    const int bottom = screenRowCount() - 1;
    const uint8_t frame = run.box.frameAttr;
    const PeriodTexts texts = periodTexts();
    Str range = cp866("с ") + texts.start + cp866(" по ") + texts.end + cp866(" ") +
                intToText(period.workingYear, 0);
    // From column 39, 40 characters end at 78, clear of the frame's corner at 80.
    if (range.length() > 40) range.setLength(40);
    putText(39, bottom, range, frame);
    // The 29 blanks are as long as the label, so they wipe it once the filter is off.
    putText(4, bottom, s.bookmarkedOnly ? Str(cp866("(только счета с \"закладками\")")) : repeatChar(' ', 29),
            frame);
}

// The full values of the cursor line's columns that show "*", in a framed box under the line
// (over it near the bottom). The next drawing of the list covers it again.
void drawOverflowBox(const AccountListState& s, int cursorRow) {
    const ListLine& l = cursorListLine(s);
    if (l.overflowCount == 0) return;
    const uint8_t attr = paletteAttr(3, 4);
    for (int i = 0; i < l.overflowCount; ++i) {
        const Str value = realToText(l.overflow[i].value, 1, 2);
        const int width = value.length() + 2;
        // Puts the right edge of the box one column past the number column, then keeps the whole
        // box within columns 1..80. A 15-character value from column 34, width 14, gives width 17
        // and left 34 + 14 - 17 - 1 = 30, so the box covers 30..48.
        int left = l.overflow[i].column + l.overflow[i].width - width - 1;
        left = std::clamp(left, 1, 80 - width - 1);
        int top = cursorRow + 1;
        // The box is three rows high and may reach the bottom frame but not the status line. With
        // 25 rows, a cursor on row 21 gets it on rows 22 to 24; on row 22 it moves up to rows 19
        // to 21.
        if (top + 2 > screenRowCount() - 1) top = cursorRow - 3;
        const uint8_t h = 0xC4, v = 0xB3;
        putText(left, top, StrView(cp866("┌")) + repeatChar(h, width) + cp866("┐"), attr);
        putText(left, top + 1, StrView(&v, 1) + cp866(" ") + value + cp866(" ") + StrView(&v, 1), attr);
        putText(left, top + 2, StrView(cp866("└")) + repeatChar(h, width) + cp866("┘"), attr);
    }
}

void drawList() {
    AccountListState& s = *run.list;
    renderList(s, listVisibleLines());
    drawHeading(s);
    const uint8_t normal = normalAttr(), cursor = paletteAttr(13, 14), mark = paletteAttr(29, 12);
    int cursorRow = 0;
    for (int i = 0; i < int(s.lines.size()); ++i) {
        const ListLine& l = s.lines[std::size_t(i)];
        const int row = listFirstRow + i;
        const bool atCursor = s.firstLine + i == s.cursorLine;
        if (atCursor) cursorRow = row;
        // The text starts at column 1, which belongs to the frame; skipping one character and
        // taking 78 fills columns 2 to 79.
        putText(2, row, StrView(l.text.chars + 1, 78), atCursor ? cursor : normal);
        // A bookmarked account's designation stands out.
        if (!atCursor && l.kind == LineKind::account && l.lineInEntry == 0 && isBookmarked(*l.record))
            putText(3, row, l.record->designation, mark);
    }
    // Drawn after all the rows, since it lies over them.
    drawOverflowBox(s, cursorRow);
    if (s.mode == ListMode::turnovers) {
        showStatus(turnoversStatus);
    } else {
        showStatus(options.rulesProtected ? StrView(protectedStatus) : StrView(accountsStatus));
    }
    hideCursor();
    // A pending error text is shown once and cleared. With abortRequested set it is left in place.
    if (!runError.runErrorText.empty() && !runError.abortRequested) {
        showMessageText(runError.runErrorText);
        runError.runErrorText = Str();
    }
}

void moveCursor(AccountListState& s, int line) {
    if (line > s.totalLines) line = s.totalLines;
    if (line < 1) line = 1;
    s.cursorLine = line;
}

void openThisAccount(AccountListState& s, Account& account) {
    s.thisAccount = &account;
    chart.currentAccount = &account;
    s.cursorLine = 1;
    s.firstLine = 1;
}

void leaveThisAccount(AccountListState& s) {
    Account* account = s.thisAccount;
    s.thisAccount = nullptr;
    chart.currentAccount = account;
    // Zero makes the next drawing look up the line of the account just left, whose number in the
    // full list is not known here.
    s.cursorLine = 0;
}

// Alt with a typed designation: the record becomes current, a subaccount with its account in
// "этот счет" mode.
void goToRecord(AccountListState& s, Account* found) {
    if (found == nullptr) return beep();
    if (isSubaccount(*found)) {
        s.thisAccount = found->parent;
    } else if (isAccount(*found) && s.thisAccount != found) {
        s.thisAccount = nullptr;
    }
    chart.currentAccount = found;
    s.cursorLine = 0;
}

// Alt-F7: the pattern is asked for, kept, and looked for after the current record in file order
// in the designation and display name.
void searchForPattern(AccountListState& s) {
    showStatus(cp866(" Введите обpазец для поиска"));
    Box box;
    initBox(box, 24, 10, 56, 12);
    setBoxColours(box, paletteColour(3), paletteColour(4));
    setBorderStyle(box, 1);
    setBoxTitle(box, cp866("Обpазец"), paletteColour(37), paletteColour(38));
    openBox(box, false);
    gotoXY(2, 1);
    editText(searchPattern, 29, false, false, 0);
    const KeyCode k = uiInput.lastKey;
    closeBox(box);
    if (k != keyEnter || searchPattern.empty()) return;
    // Records are looked at only after the current one has been passed, with no return to the
    // start, so repeating the search steps to the next match. The walk has no early stop: once
    // found is set, the remaining visits do nothing. No match leaves it null, and goToRecord
    // beeps.
    bool passed = false;
    Account* found = nullptr;
    forEachRecord([&](Account& r) {
        if (found != nullptr) return;
        if (&r == chart.currentAccount) {
            passed = true;
            return;
        }
        if (passed && !isPlanRoot(r) && pos(searchPattern, r.designation.view() + cp866(" ") + displayName(r)) > 0)
            found = &r;
    });
    goToRecord(s, found);
}

// F4: the subaccount list of the current account (on its first subaccount) or of the current
// subaccount's account.
void chooseFromSubaccounts(AccountListState& s) {
    Account* current = chart.currentAccount;
    subaccountList.referenceMonth = s.mode == ListMode::accounts ? 0 : period.periodEndMonth;
    if (isAccount(*current)) {
        if (!hasChildren(*current)) return showMessageText(cp866(" Счет не имеет субсчетов"));
        Account* chosen = chooseSubaccount(*current, listFrameRow, nullptr);
        // A null choice leaves the list and the cursor as they were.
        if (chosen == nullptr) return;
        s.thisAccount = current;
        chart.currentAccount = chosen;
        s.cursorLine = 0;
    } else if (isSubaccount(*current)) {
        Account* chosen = chooseSubaccount(*current->parent, listFrameRow, current);
        if (chosen == nullptr) return;
        s.thisAccount = chosen->parent;
        chart.currentAccount = chosen;
        s.cursorLine = 0;
    } else {
        beep();
    }
}

// F5: the whole list, 20 lines at a time, after the title and a blank line.
void printList(AccountListState& s) {
    Str title;
    if (s.mode == ListMode::accounts) {
        title = cp866(" Счета, начальные условия, паpаметpы");
    } else {
        const PeriodTexts t = periodTexts();
        title = cp866(" Обоpоты счетов с ") + t.start + cp866(" по ") + t.end;
    }
    if (!beginPrintout()) return;
    bool ok = printLine(title) && printLine(StrView());
    // Uses totalLines of the last drawing; 45 lines go out as 20, 20 and 5. renderWindow
    // overwrites s.lines, so the rows no longer match the cursor until the next drawList.
    for (int first = 1; ok && first <= s.totalLines; first += 20) {
        renderWindow(s, first, std::min(20, s.totalLines - first + 1));
        for (const ListLine& l : s.lines) {
            ok = printLine(stripTrailingBlanks(l.text));
            if (!ok) break;
        }
        // An interruption leaves ok true, so the printout is still ended below; after a failed
        // printLine it is not.
        if (ok && printoutInterrupted()) break;
    }
    if (ok) endPrintout();
}

}  // namespace

// True also when no build hook is set. On failure the error is shown and cleared here, and a
// hotkey that broke off the build is put back into uiInput as an Alt key to be delivered again.
// Callers then have to leave out whatever needs the new balance.
bool bringBalanceUpToDate() {
    if (accountsScreenHooks.buildBalance == nullptr || accountsScreenHooks.buildBalance()) return true;
    if (!runError.runErrorText.empty()) showMessageText(runError.runErrorText);
    runError.runErrorText = Str();
    runError.abortRequested = false;
    if (runError.pendingHotkey != 0) {
        uiInput.lastKey = runError.pendingHotkey;
        uiInput.altAtKey = true;
        uiInput.redeliverKey = true;
        runError.pendingHotkey = 0;
    }
    return false;
}

namespace {

void redrawCallback() {
    drawList();
}

// Enter or Tab on the cursor line (or a second click at column): the marker line opens "этот
// счет", line 1 in that mode leaves it; otherwise the mode's own action.
void enterOnLine(AccountListState& s, int column) {
    const ListLine& l = cursorListLine(s);
    if (l.kind == LineKind::marker) return openThisAccount(s, *l.record);
    if (s.cursorLine == 1) {
        if (s.thisAccount != nullptr) leaveThisAccount(s);
        return;
    }
    // A click may land on a continuation line, but editing starts from the entry's first line.
    // drawList refills s.lines, so l must not be used after it, and it may scroll, so the row is
    // worked out only afterwards.
    if (l.lineInEntry != 0) {
        s.cursorLine -= l.lineInEntry;
        drawList();
    }
    Account& record = *chart.currentAccount;
    if (s.mode == ListMode::turnovers) {
        if (accountsScreenHooks.analysis == nullptr) return showMessageText(notReadyText);
        accountsScreenHooks.analysis(record);
        return;
    }
    if (options.rulesProtected) return beep();
    const int row = listFirstRow + s.cursorLine - s.firstLine;
    // A change can move the entry in the sorted list, so the cursor looks for the record again.
    if (editEntry(s, record, row, column, redrawCallback)) s.cursorLine = 0;
}

// The key a click on the status line stands for.
KeyCode statusWordKey(StrView word) {
    static constexpr struct {
        Cp866Text<24> word;
        KeyCode key;
    } words[] = {{cp866("F1-помощь"), keyF1},  {cp866("F2-запись"), keyF2},
                 {cp866("F2-н/у"), keyF2},     {cp866("F4-этот"), keyF4},
                 {cp866("F5-печать"), keyF5},  {cp866("Enter-pед."), keyEnter},
                 {cp866("Enter-анализ"), keyEnter}, {cp866("F7-новый"), keyF7},
                 {cp866("F8-удалить"), keyF8}, {cp866("F9-коppеспонденции"), keyF9},
                 {cp866("F10-меню"), keyF10}};
    for (const auto& w : words)
        if (equals(word, w.word)) return w.key;
    return 0;
}

bool isMenuHotkey(KeyCode k) {
    // Relies on the codes from Alt-F1 to Alt-F10 being consecutive.
    return (k >= keyAltF1 && k <= keyAltF10) || k == keyAltX;
}

// The main menu over the screen; false when it chose a screen that takes over.
bool nestedMenu() {
    mainMenuLoop(true);
    return !mainLoop.unwinding;
}

// One key of the list. False when the screen is left.
bool listKey(AccountListState& s, KeyCode ownHotkey) {
    const bool turnovers = s.mode == ListMode::turnovers;
    if (!uiInput.altSequence.empty() && !uiInput.altAtKey) {
        goToRecord(s, findAccount(uiInput.altSequence));
        return true;
    }
    KeyCode k = uiInput.lastKey;
    if (uiInput.altAtKey) {
        // The order matters. The screen's own hotkey is swallowed because the screen is already
        // up, and Alt-F7 has to be caught before the menu test, whose range includes it. In the
        // turnovers mode Alt-F7 does go on to the menu, and other Alt keys are ignored.
        if (k == ownHotkey) return true;
        if (k == keyAltF7 && !turnovers) {
            searchForPattern(s);
            return true;
        }
        if (isMenuHotkey(k)) {
            uiInput.redeliverKey = true;
            return false;
        }
        return true;
    }
    int column = 3;
    // Key 0 is a mouse click, turned into the key it stands for so that the switch below serves
    // both. The frame rows act as Up and Down. A click on another line only moves the cursor; one
    // on the cursor line acts as Enter and passes its column on to choose the field.
    if (k == 0) {
        const int x = uiInput.clickColumn, y = uiInput.clickRow;
        const int lastRow = listFirstRow + listVisibleLines() - 1;
        if (uiInput.clickOnStatusRow) {
            k = statusWordKey(uiInput.clickWord);
            if (k == 0) return true;
        } else if (y == 1) {
            return nestedMenu();
        } else if (y == listHeadingRow && !turnovers && x >= 48 && x <= 78) {
            k = x <= 62 ? keyLeft : keyRight;
        } else if (y == listFrameRow) {
            k = keyUp;
        } else if (y == lastRow + 1) {
            k = keyDown;
        } else if (y >= listFirstRow && y <= lastRow) {
            const int line = s.firstLine + y - listFirstRow;
            if (line > s.totalLines) return true;
            if (line != s.cursorLine) {
                s.cursorLine = line;
                return true;
            }
            k = keyEnter;
            column = x;
        } else {
            return true;
        }
    }
    // With 20 visible lines a page moves 14. The lower limit keeps a small window from moving by
    // nothing or backwards.
    const int page = std::max(1, listVisibleLines() - 6);
    switch (k) {
        case keyF1:
            callHelp(turnovers ? cp866("BALA") : cp866("ACCO"));
            break;
        case keyUp:
            moveCursor(s, s.cursorLine - 1);
            break;
        case keyDown:
            moveCursor(s, s.cursorLine + 1);
            break;
        case keyPgUp:
            moveCursor(s, s.cursorLine - page);
            break;
        case keyPgDn:
            moveCursor(s, s.cursorLine + page);
            break;
        case keyHome:
            moveCursor(s, 1);
            break;
        case keyEnd:
            moveCursor(s, s.totalLines);
            break;
        case keyLeft:
        case keyRight:
            if (turnovers) break;
            if (k == keyLeft ? s.firstSlot <= 1 : s.firstSlot >= 8) {
                beep();
            } else {
                s.firstSlot += k == keyLeft ? -1 : 1;
            }
            break;
        case keyEnter:
        case keyTab:
            enterOnLine(s, column);
            break;
        case keyF2:
            if (turnovers) {
                // The end-of-period files hold the period's end: the balance is brought up to date
                // for it first.
                if (bringBalanceUpToDate()) saveAccounts(false);
            } else if (options.rulesProtected) {
                beep();
            } else {
                saveAccounts(true);
            }
            break;
        case keyF3:
            callCalculator();
            break;
        case keyF4:
            chooseFromSubaccounts(s);
            break;
        case keyF5:
            printList(s);
            break;
        case keyF6:
            if (!turnovers) break;
            // The current account may not be listed under the new filter, so the list restarts at
            // the top. thisAccount is cleared because the filter has no effect while it is set.
            s.bookmarkedOnly = !s.bookmarkedOnly;
            chart.currentAccount = chart.planRoot;
            s.thisAccount = nullptr;
            s.firstLine = 1;
            s.cursorLine = 1;
            break;
        case keyF7:
        case keyIns:
            if (!turnovers) createRecord(s, redrawCallback);
            break;
        case keyF8:
        case keyDel:
            if (!turnovers) deleteRecord(s);
            break;
        case keyF9:
            if (!turnovers) break;
            if (s.cursorLine == 1) {
                beep();
            } else if (accountsScreenHooks.correspondences == nullptr) {
                showMessageText(notReadyText);
            } else {
                accountsScreenHooks.correspondences(*chart.currentAccount);
            }
            break;
        case keySpace:
            // With the bookmark filter on, an account that loses its bookmark drops out of the
            // list; the cursor keeps its line number and the entry now there becomes current.
            if (!setBookmark(*chart.currentAccount, !isBookmarked(*chart.currentAccount))) beep();
            break;
        case keyF10:
            mainLoop.menuActive = true;
            if (!nestedMenu()) return false;
            if (turnovers && !bringBalanceUpToDate()) return false;
            break;
        case keyEsc:
            return false;
        default:
            break;
    }
    return true;
}

void runList(AccountListState& s, KeyCode ownHotkey) {
    // Kept so that a screen opened from within another gives the outer one its list and box back.
    ScreenRun saved = run;
    run.list = &s;
    initBox(run.box, 1, listFrameRow, 80, screenRowCount() - 1);
    setBoxColours(run.box, paletteColour(11), paletteColour(12));
    setBorderStyle(run.box, 1);
    openBox(run.box, false);
    // A screen is up: the nested main menu draws over it, not over a fresh desktop.
    ++mainLoop.screenDepth;
    for (;;) {
        toolkit.helpTopic = s.mode == ListMode::turnovers ? cp866("BALA") : cp866("ACCO");
        // Has to come before the key is handled: listKey and its helpers work from the rows,
        // totalLines and current account that this drawing sets.
        drawList();
        readInput();
        if (!listKey(s, ownHotkey)) break;
    }
    --mainLoop.screenDepth;
    // The box is closed before run is restored, because the assignment replaces it.
    closeBox(run.box);
    run = saved;
}

}  // namespace

void accountsScreen() {
    setMode(5);
    AccountListState& s = accountList;
    s.mode = ListMode::accounts;
    s.cursorLine = chart.accountsListLine;
    runList(s, keyAltF5);
    chart.accountsListLine = s.cursorLine;
    savedState.accountsPosition = s.cursorLine;
}

void turnoversScreen() {
    setMode(3);
    AccountListState& s = turnoversList;
    s.mode = ListMode::turnovers;
    s.bookmarkedOnly = savedState.bookmarkedOnly;
    // Starts on the current account instead of a remembered line. thisAccount does last from the
    // previous visit, and renderList drops it if that account is gone.
    s.cursorLine = 0;
    // Built before the box opens, so a failure returns with nothing to close and the saved filter
    // unchanged.
    if (!bringBalanceUpToDate()) return;
    runList(s, keyAltF3);
    savedState.bookmarkedOnly = s.bookmarkedOnly;
}

void installAccountsScreens() {
    screenEntries[int(ScreenId::accounts)] = accountsScreen;
    screenEntries[int(ScreenId::turnovers)] = turnoversScreen;
    screenEntries[int(ScreenId::balance)] = balanceReport;
    accountsScreenHooks.buildBalance = buildBalanceForPeriod;
    // The texts are empty before the first build, and periodTexts then makes them from the period
    // itself.
    accountsScreenHooks.periodTexts = [](Str* start, Str* end) {
        *start = balance.periodStartText;
        *end = balance.periodEndText;
    };
    // Entry asks for the subaccounts of @-postings, and IA of a form for one, through the list.
    // The list sits at the right edge as wide as its columns, so only the row is the caller's.
    generationHooks.chooseSubaccount = [](Account& account, int row, int, Account* current) {
        return chooseSubaccount(account, row, current);
    };
    builtinHooks.chooseSubaccount = [](const Account& account) -> const Account* {
        return chooseSubaccount(const_cast<Account&>(account), 3, nullptr);
    };
}

}  // namespace kvl
