// Editing the chart from its screens: the fields of an entry (designation, type, name, opening
// balance, parameter names and values), new records and deletion, with their checks and texts.
#pragma once

#include "shell/account_list.h"

namespace kvl {

struct Account;

// How a field or an edit ended: go on to the next field (Enter, Tab), stop (Esc), or stop and
// hand the key back to the list (any other key, left in uiInput with redeliverKey set).
enum class FieldEnd : uint8_t { next, stop, handBack };

// The fields, each at window position (x, y) of the current box. changed says whether the
// record was changed.
FieldEnd editDesignationField(Account& record, int x, int y, bool& changed);
// The five-line name window with its top left corner at screen column left, row top (moved to
// fit the screen).
FieldEnd editNameField(Account& record, int left, int top, bool& changed);

// Edits the entry of record whose first line is on list row `row`, from the field under screen
// column `column` (the designation from the keyboard). redraw is called after a field changed
// the record. True when anything changed; the list is then sorted.
bool editEntry(AccountListState& s, Account& record, int row, int column, void (*redraw)());

// F7, Ins: a new record under the current one (see the screen's rules), edited at once.
void createRecord(AccountListState& s, void (*redraw)());
// F8, Del: the current record deleted after the question.
void deleteRecord(AccountListState& s);

// The texts the screens show.
inline constexpr auto onlySubaccountsText = cp866("В pежиме \"этот счет\" можно создавать только субсчета");
inline constexpr auto balanceMovedText = cp866(" Начальный остаток счета пеpенесен в его новый субсчет");
inline constexpr auto newAccountStatus = cp866(" Вводится новый счет...");

}  // namespace kvl
