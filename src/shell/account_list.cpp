// Walking the chart as the lines of the accounts and turnovers lists, and the text of each line.
#include "shell/account_list.h"

#include "accounts/chart.h"
#include "balance/balance_reads.h"
#include "runtime/number_format.h"
#include "runtime/number_text.h"
#include "session/options.h"
#include "session/period.h"
#include "shell/accounts_screen.h"
#include "terminal/screen.h"

namespace kvl {

// Turns the chart into numbered lines and draws a window of them as 80-column texts. walkEntries
// alone decides which entries are listed, in what order and how many lines each takes;
// lineOfRecord, renderWindow and renderList all count through it, so their line numbers agree.
// renderList settles the cursor, the current account and the scroll position, then calls
// renderWindow, which gives each row its record and has fillLine write the text. cursorListLine
// and entryFirstLine read the rows left by the last rendering, so they need one to have been done
// since the list changed.
AccountListState accountList;
AccountListState turnoversList;

void resetAccountLists() {
    accountList = AccountListState();
    turnoversList = AccountListState();
    turnoversList.mode = ListMode::turnovers;
}

// With 25 screen rows this gives 20 lines, rows 4 to 23. A very small screen still gets 1, so the
// cursor has a row.
int listVisibleLines() {
    const int n = screenRowCount() - 2 - listFirstRow + 1;
    return n < 1 ? 1 : n;
}

TurnoverColumns turnoverColumns() {
    const bool wide = options.thousandsSeparators || options.showKopecks;
    // Both layouts end at column 78: the last amount starts at 68 - shift, and 68 + 11 - 1 = 65 +
    // 14 - 1 = 78.
    return wide ? TurnoverColumns{14, 3} : TurnoverColumns{11, 0};
}

namespace {

// The name as the mode shows it: whole in the accounts mode, up to its first "@" in the
// turnovers mode.
StrView shownName(const AccountListState& s, const Account& a) {
    StrView name = a.name.view();
    if (s.mode == ListMode::turnovers) {
        int n = 0;
        while (n < name.len && name.data[n] != '@')
            ++n;
        name.len = n;
    }
    return name;
}

// Visits the entries in list order: visit(record, kind, lines) returns false to stop the walk.
template <typename Visit>
void walkEntries(const AccountListState& s, Visit&& visit) {
    // The root is visited first under every mode and filter, so the list has at least one line;
    // the loop in renderList relies on that to end. While thisAccount is set, the bookmark filter
    // is not applied.
    Account& root = *chart.planRoot;
    const bool total = s.mode == ListMode::turnovers && s.thisAccount == nullptr && !s.bookmarkedOnly;
    if (!visit(root, total ? LineKind::total : LineKind::root, 1)) return;
    if (s.thisAccount != nullptr) {
        Account& account = *s.thisAccount;
        if (!visit(account, LineKind::account, entryLineCount(s, account))) return;
        for (Account* sub : childrenOf(account))
            if (!visit(*sub, LineKind::subaccount, entryLineCount(s, *sub))) return;
        return;
    }
    for (Account* account : childrenOf(root)) {
        if (s.bookmarkedOnly && !isBookmarked(*account)) continue;
        if (!visit(*account, LineKind::account, entryLineCount(s, *account))) return;
        if (hasChildren(*account) && !visit(*account, LineKind::marker, 1)) return;
    }
}

void place(ShortString<80>& line, int column, StrView text) {
    for (int i = 0; i < text.len; ++i)
        if (column + i >= 1 && column + i <= 80) line.set(column + i, text.data[i]);
}

// A money value right-aligned in width at column; blank below 0.001. Only the non-blank
// characters are written when overlay is set, so that a name under it stays readable.
void placeAmount(ListLine& l, int column, int width, double value, bool overlay = false) {
    if (isZeroAmount(value)) return;
    const ShortString<30> t = formatAmount(value, width, 2);
    for (int i = 1; i <= t.length(); ++i)
        if (!overlay || t.at(i) != ' ') place(l.text, column + i - 1, StrView(t.chars + i - 1, 1));
    // A leading "*" marks an amount that did not fit. Its place and value are noted so that the
    // screen can show it in full; the count check keeps the writes inside the four elements of
    // overflow.
    if (t.at(1) == '*' && l.overflowCount < 4) l.overflow[l.overflowCount++] = {column, width, value};
}

void placeParameterValue(ListLine& l, int column, double value) {
    if (isZeroAmount(value)) return;
    const Str t = parameterText(value);
    if (t.at(1) == '*' && l.overflowCount < 4) l.overflow[l.overflowCount++] = {column, 14, value};
    place(l.text, column, t);
}

void placeSlotName(ListLine& l, int column, const ParameterSlot& slot) {
    place(l.text, column, padLeft(slot.parameterName, 8));
}

void fillAccountsLine(const AccountListState& s, ListLine& l) {
    const Account& r = *l.record;
    const int k = s.firstSlot;
    if (l.kind == LineKind::marker) {
        place(l.text, 3, cp866("└─(") + intToText(countChildren(r), 0) + cp866(")"));
        return;
    }
    const StrView name = shownName(s, r);
    const int from = l.lineInEntry * 20;
    if (from < name.len) place(l.text, 13, StrView(name.data + from, name.len - from < 20 ? name.len - from : 20));
    if (l.lineInEntry != 0) return;
    if (l.kind == LineKind::root && s.thisAccount != nullptr) {
        place(l.text, 3, cp866("..."));
    } else {
        place(l.text, 3, r.designation);
    }
    if (l.kind == LineKind::account) {
        uint8_t letter = r.typeLetter;
        if (letter != typeActive && letter != typePassive && letter != typeActivePassive) letter = typeOffBalance;
        const uint8_t type[3] = {'[', letter, ']'};
        place(l.text, 9, StrView(type, 3));
    }
    if (s.mode == ListMode::turnovers) return;
    placeAmount(l, 34, 14, r.openingBalance);
    if (l.kind == LineKind::account) {
        // Slots count from 1 but the array from 0: with firstSlot 8 the pair shown is
        // parameters[7] and parameters[8]. An account shows the parameters' names, a subaccount
        // its values.
        placeSlotName(l, 49, r.parameters[k - 1]);
        placeSlotName(l, 64, r.parameters[k]);
    } else if (l.kind == LineKind::subaccount) {
        placeParameterValue(l, 49, r.parameters[k - 1].openingValue);
        placeParameterValue(l, 64, r.parameters[k].openingValue);
    }
}

void fillTurnoversLine(const AccountListState& s, ListLine& l) {
    const TurnoverColumns c = turnoverColumns();
    const int w = c.width, e = c.shift;
    const int first = period.periodStartMonth, last = period.periodEndMonth;
    const Account& r = *l.record;
    if (l.kind == LineKind::total) {
        place(l.text, 13, cp866("Итого обоpотов:"));
        placeAmount(l, 44 - 3 * e, w, debitTurnover(r, first, last, true));
        placeAmount(l, 56 - 2 * e, w, creditTurnover(r, first, last, true));
        return;
    }
    // Gives the designation, type and name. In this mode it stops before the opening balance and
    // the parameters, leaving their columns to the amounts below.
    fillAccountsLine(s, l);
    if (l.lineInEntry != 0 || l.kind == LineKind::marker) return;
    // The start balance goes over the name, and with the wide columns a bar marks where it starts.
    const double start = balanceAt(r, first - 1, true);
    const int startColumn = 32 - 4 * e;
    placeAmount(l, startColumn, w, start, true);
    // j is the first non-blank character of the amount, and the bar goes two columns before it.
    // For "1,234.50" in width 14 from column 20, j is 7, the digits start at column 26, the bar
    // stands at 24 and a blank at 25.
    if (e == 3 && !isZeroAmount(start)) {
        const ShortString<30> t = formatAmount(start, w, 2);
        int j = 1;
        while (j <= t.length() && t.at(j) == ' ')
            ++j;
        place(l.text, startColumn + j - 3, cp866("│ "));
    }
    placeAmount(l, 44 - 3 * e, w, debitTurnover(r, first, last, true));
    placeAmount(l, 56 - 2 * e, w, creditTurnover(r, first, last, true));
    placeAmount(l, 68 - e, w, balanceAt(r, last, false));
}

void fillLine(const AccountListState& s, ListLine& l) {
    l.text = repeatChar(' ', 80);
    l.overflowCount = 0;
    if (l.kind == LineKind::none) return;
    if (s.mode == ListMode::accounts) {
        fillAccountsLine(s, l);
    } else {
        fillTurnoversLine(s, l);
    }
}

const ListLine emptyLine{};

}  // namespace

Str parameterText(double value) {
    Str t = realToText(value, 14, 5);
    if (t.length() > 14) return repeatChar('*', 14);
    t = blankTrailingZeros(t);
    int last = t.length();
    // For 3.00000 the text is now "3." followed by blanks; the search steps back over them to
    // reach the point, which is then blanked too.
    while (last > 0 && t.at(last) == ' ')
        --last;
    if (last > 0 && t.at(last) == '.') t.set(last, ' ');
    return t;
}

int entryLineCount(const AccountListState& s, const Account& record) {
    // Rounds up: 45 characters give (45 + 19) / 20 = 3 lines. An empty name still takes 1, and
    // characters after the 100th are not shown.
    const int n = (shownName(s, record).len + 19) / 20;
    return n < 1 ? 1 : n > 5 ? 5 : n;
}

void checkThisAccount(AccountListState& s) {
    if (s.thisAccount == nullptr) return;
    // Only pointers are compared, so the check works even when the account was deleted and its
    // record is gone.
    for (Account* account : childrenOf(*chart.planRoot))
        if (account == s.thisAccount) return;
    s.thisAccount = nullptr;
}

int lineOfRecord(const AccountListState& s, const Account* record) {
    int line = 1, found = 0;
    walkEntries(s, [&](Account& r, LineKind kind, int n) {
        if (&r == record && kind != LineKind::marker) {
            found = line;
            return false;
        }
        line += n;
        return true;
    });
    return found;
}

void renderWindow(AccountListState& s, int first, int count) {
    // Rows beyond the end of the list keep kind none and come out blank from fillLine.
    s.lines.assign(std::size_t(count < 0 ? 0 : count), ListLine());
    const int last = first + count - 1;
    int line = 1;
    walkEntries(s, [&](Account& r, LineKind kind, int n) {
        for (int i = 0; i < n; ++i, ++line) {
            if (line < first) continue;
            if (line > last) return false;
            ListLine& l = s.lines[std::size_t(line - first)];
            l.record = &r;
            l.kind = kind;
            l.lineInEntry = i;
        }
        return true;
    });
    for (ListLine& l : s.lines)
        fillLine(s, l);
}

void renderList(AccountListState& s, int visibleCount) {
    // Has to come first: the walks below read through s.thisAccount.
    checkThisAccount(s);
    if (chart.currentAccount == nullptr) chart.currentAccount = chart.planRoot;
    if (s.cursorLine == 0) {
        s.cursorLine = lineOfRecord(s, chart.currentAccount);
        if (s.cursorLine == 0) s.cursorLine = 1;
    }
    // The entry on the cursor line becomes current; a cursor beyond the end goes back to line 1.
    for (;;) {
        int line = 1;
        Account* current = nullptr;
        walkEntries(s, [&](Account& r, LineKind, int n) {
            if (current == nullptr && s.cursorLine >= line && s.cursorLine < line + n) current = &r;
            // The walk goes on after the match, so that line ends one past the whole list and
            // gives totalLines.
            line += n;
            return true;
        });
        s.totalLines = line - 1;
        if (current != nullptr) {
            chart.currentAccount = current;
            break;
        }
        s.cursorLine = 1;
    }
    if (s.firstLine < 1) s.firstLine = 1;
    if (s.cursorLine < s.firstLine) s.firstLine = s.cursorLine;
    if (s.cursorLine > s.firstLine + visibleCount - 1) s.firstLine = s.cursorLine - visibleCount + 1;
    renderWindow(s, s.firstLine, visibleCount);
}

const ListLine& cursorListLine(const AccountListState& s) {
    const int i = s.cursorLine - s.firstLine;
    return i >= 0 && i < int(s.lines.size()) ? s.lines[std::size_t(i)] : emptyLine;
}

int entryFirstLine(const AccountListState& s) {
    return s.cursorLine - cursorListLine(s).lineInEntry;
}

PeriodTexts periodTexts() {
    PeriodTexts t;
    if (accountsScreenHooks.periodTexts != nullptr) {
        accountsScreenHooks.periodTexts(&t.start, &t.end);
        if (!t.start.empty()) return t;  // before the first build the period itself is shown
    }
    t.start = intToText(period.periodStartDay, 0) + cp866(" ") + monthNameGenitive(period.periodStartMonth);
    t.end = intToText(period.periodEndDay, 0) + cp866(" ") + monthNameGenitive(period.periodEndMonth);
    return t;
}

}  // namespace kvl
