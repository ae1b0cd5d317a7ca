// The list engine of the accounts and turnovers screens: the chart walked as lines (the root or
// total line, the accounts with their marker lines, or one account with its subaccounts), the
// cursor and the first visible line, and the window of lines as drawn, sized from the screen.
#pragma once

#include <cstdint>
#include <vector>

#include "accounts/account_record.h"
#include "runtime/short_string.h"

namespace kvl {

enum class ListMode : uint8_t { accounts, turnovers };
enum class LineKind : uint8_t { none, root, total, account, marker, subaccount };

// One line of the list as drawn: screen columns 1..80 of its row.
struct ListLine {
    Account* record = nullptr;  // the entry's record (the account for a marker line)
    LineKind kind = LineKind::none;
    int lineInEntry = 0;  // 0 on an entry's first line
    ShortString<80> text;
    // Number columns that did not fit and show "*": their first column, width and value.
    struct Overflow {
        int column, width;
        double value;
    };
    int overflowCount = 0;
    Overflow overflow[4] = {};
};

struct AccountListState {
    ListMode mode = ListMode::accounts;
    int cursorLine = 1;  // in the whole list, 1-based; 0: put it on the current account's line
    int firstLine = 1;   // the list line on the window's first row
    int totalLines = 0;  // of the last rendering
    int firstSlot = 1;   // parameter slots firstSlot and firstSlot + 1 are shown (1..8)
    Account* thisAccount = nullptr;  // "этот счет": the account whose subaccounts are listed
    bool bookmarkedOnly = false;     // the turnovers screen's bookmark filter
    std::vector<ListLine> lines;     // the window, one per visible row
};

extern AccountListState accountList;    // the accounts screen
extern AccountListState turnoversList;  // the turnovers screen

void resetAccountLists();

// The rows of the list window: the frame on row 2, the heading on row 3, the lines from row 4 to
// row R - 2, the bottom frame on row R - 1.
inline constexpr int listFrameRow = 2;
inline constexpr int listHeadingRow = 3;
inline constexpr int listFirstRow = 4;
int listVisibleLines();

// The number columns of the turnovers mode: width 11, or 14 with commas or kopecks shown, and
// the shift e (0 or 3) the columns move by.
struct TurnoverColumns {
    int width = 11, shift = 0;
};
TurnoverColumns turnoverColumns();

// A parameter value in 14 characters with 5 decimals, the zeros after the point (and a point
// left alone) blanked; "*" when it does not fit.
Str parameterText(double value);

// Lines an entry takes: 20 characters of its shown name a line, 1..5 lines.
int entryLineCount(const AccountListState& s, const Account& record);

// Maps the cursor line to the current account (or, with cursorLine 0, the current account to
// its line; a cursor beyond the end goes to line 1), scrolls so that the cursor line shows and
// fills s.lines for the window of visibleCount lines.
void renderList(AccountListState& s, int visibleCount);
// Fills s.lines with count lines from list line first, without touching the cursor (printing).
void renderWindow(AccountListState& s, int first, int count);

// The line under the cursor as last rendered (an empty line when it is not in the window).
const ListLine& cursorListLine(const AccountListState& s);
// The first line of the entry the cursor is on.
int entryFirstLine(const AccountListState& s);

// The list line of record's entry (0 when it is not listed).
int lineOfRecord(const AccountListState& s, const Account* record);

// The "этот счет" account is still one of the chart's accounts; otherwise the mode ends.
void checkThisAccount(AccountListState& s);

// The period texts "с ... по ..." the turnovers screen shows: those of the last build, or made
// from the period.
struct PeriodTexts {
    Str start, end;
};
PeriodTexts periodTexts();

}  // namespace kvl
