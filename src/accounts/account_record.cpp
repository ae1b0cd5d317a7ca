// Designation, bookmark and name rules of the account record.
#include "accounts/account_record.h"

#include <cstring>

namespace kvl {

// Holds the text and month-mark conventions of an account record. Designations are screened for
// reserved forms and stripped of blanks, the bookmark lives in the tail of the designation field,
// and names are tidied for display. initNewRecord builds a record through removeBlanks, while
// markMonthsAbsent resets only month marks and running turnovers.
bool isReservedDesignation(StrView d) {
    if (d.len > 0 && (d.data[0] == '@' || d.data[0] == '*')) return true;
    return d == StrView(cp866("#")) || d == StrView(cp866("$D")) || d == StrView(cp866("$K")) ||
           d == StrView(cp866("$P"));
}

bool hasBlank(StrView s) {
    for (int i = 0; i < s.len; ++i)
        if (s.data[i] == ' ') return true;
    return false;
}

void removeBlanks(ShortString<10>& d) {
    d.clampLength();
    int out = 0;
    for (int i = 0; i < d.len; ++i)
        if (d.chars[i] != ' ') d.chars[out++] = d.chars[i];
    d.len = uint8_t(out);
}

namespace {
constexpr int bookmarkAt = 7;  // characters 8..10 of the field
constexpr uint8_t bookmarkOn[3] = {'H', 'O', 'T'};
}  // namespace

bool isBookmarked(const Account& a) {
    return std::memcmp(a.designation.chars + bookmarkAt, bookmarkOn, 3) == 0;
}

// Meant for accounts: a nine-character subaccount designation would lose its last two characters
// to the mark.
void writeBookmark(Account& a, bool on) {
    static constexpr uint8_t off[3] = {'.', '.', '.'};
    std::memcpy(a.designation.chars + bookmarkAt, on ? bookmarkOn : off, 3);
}

Str displayName(const Account& a) {
    const StrView name = a.name.view();
    Str out;
    for (int i = 0; i < name.len && name.data[i] != '@'; ++i) {
        const uint8_t ch = name.data[i];
        // A leading run shrinks to one blank but stays: "  Cash  desk @x" gives " Cash desk".
        if (ch == ' ' && out.length() > 0 && out.at(out.length()) == ' ') continue;
        out.push(ch);
    }
    if (out.length() > 0 && out.at(out.length()) == ' ') out.setLength(out.length() - 1);
    if (out.empty()) out.push(' ');
    return out;
}

void initNewRecord(Account& a, StrView designation, StrView name) {
    a = Account();
    // Filling before the assignment leaves characters 8..10 of a short designation as dots, that
    // is, not bookmarked.
    std::memset(a.designation.chars, '.', sizeof a.designation.chars);
    a.designation.assign(designation);
    removeBlanks(a.designation);
    a.name = name;
    a.nameLengthCopy = uint8_t(a.name.length());
    a.debitAbsentMonths = 0xFFFF;
    a.creditAbsentMonths = 0xFFFF;
    for (int k = 0; k < parameterSlotCount; ++k)
        a.parameterAbsentMonths[k] = 0xFFFF;
    a.runningMonth = 1;
    a.inFilter = 1;
}

void markMonthsAbsent(Account& a) {
    // Or-ing keeps bits 0 and 13..15 as they were, where a new record has them set.
    a.debitAbsentMonths |= allMonthsBits;
    a.creditAbsentMonths |= allMonthsBits;
    for (int k = 0; k < parameterSlotCount; ++k)
        a.parameterAbsentMonths[k] |= allMonthsBits;
    a.runningMonth = 1;
    a.runningDebit = 0;
    a.runningCredit = 0;
}

}  // namespace kvl
