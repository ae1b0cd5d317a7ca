// The fields of an entry, new records and deletion.
#include "shell/account_editing.h"

#include "accounts/chart.h"
#include "runtime/host.h"
#include "runtime/number_text.h"
#include "session/options.h"
#include "session/run_error.h"
#include "terminal/screen.h"
#include "ui/box.h"
#include "ui/input_routine.h"
#include "ui/line_input.h"
#include "ui/menu.h"
#include "ui/messages.h"
#include "ui/palette.h"
#include "ui/toolkit_hooks.h"
#include "ui/value_entry.h"

namespace kvl {

namespace {

// Edits one account or subaccount field by field in the list, and creates and deletes records.
// editEntry picks the first field from the column and runs the field editors in order; each writes
// straight into the record, sets changed and returns a FieldEnd that tells it to go on or leave.
// The key travels in uiInput: lastKey holds the one that ended a field, and redeliverKey asks for
// it to be handled again. createRecord adds an empty child first, runs the same editing on it, and
// deletes it if it still has no designation.
StrView subPrefix(const Account& r) {
    static constexpr auto sub = cp866("суб");
    return isSubaccount(r) ? StrView(sub) : StrView();
}

// The key that ended a field says what comes next; F1 has been dealt with by the field.
FieldEnd fieldEnd() {
    const KeyCode k = uiInput.lastKey;
    if (k == keyEnter || k == keyTab) return FieldEnd::next;
    if (k == keyEsc) return FieldEnd::stop;
    // A key other than Enter, Tab and Esc is not used up by the field; the flag lets it act once
    // editing has ended.
    uiInput.redeliverKey = true;
    return FieldEnd::handBack;
}

void fieldColours() {
    screen.textAttr = paletteAttr(31, 32);
}

FieldEnd typeField(Account& r, int x, int y, bool& changed) {
    showStatus(cp866(" Укажите тип счета"));
    MenuItems items;
    clearItems(items);
    items[0] = cp866("активный (А)");
    items[1] = cp866("пассивный (П)");
    items[2] = cp866("активно-пассивный (Д)");
    items[3] = cp866("внебалансовый (Н)");
    static constexpr uint8_t letters[4] = {typeActive, typePassive, typeActivePassive, typeOffBalance};
    // Only the first three letters are searched, so an off-balance account, or a letter not in the
    // table, starts on item 4.
    int choice = 4;
    for (int i = 0; i < 3; ++i)
        if (r.typeLetter == letters[i]) choice = i + 1;
    const ShortString<4> topic = toolkit.helpTopic;
    toolkit.helpTopic = cp866("AFLAG");
    verticalMenu(items, StrView(), x, y, choice, false);
    toolkit.helpTopic = topic;
    // Confirming the type the account already has writes nothing and leaves the chart unmarked.
    if (uiInput.lastKey == keyEnter && choice >= 1 && choice <= 4 && r.typeLetter != letters[choice - 1]) {
        r.typeLetter = letters[choice - 1];
        markChartChanged();
        changed = true;
    }
    return fieldEnd();
}

FieldEnd balanceField(Account& r, int x, int y, bool& changed) {
    const Str prompt = cp866(" Укажите со знаком начальный остаток ") + subPrefix(r) + cp866("счета ") +
                       r.designation.view() + cp866(" ") + displayName(r);
    for (;;) {
        showStatus(prompt);
        double value = r.openingBalance;
        gotoXY(x, y);
        fieldColours();
        editReal(value, 14, 2);
        // Stored before the key is looked at, so an amount typed just before F1 is not lost while
        // the help is open.
        if (value != r.openingBalance) {
            setOpeningBalance(r, value);
            changed = true;
        }
        if (uiInput.lastKey != keyF1) return fieldEnd();
        callHelp(cp866("ACDC"));
    }
}

// The same slot means two things: on an account it holds the parameter's name, on a subaccount the
// opening value, labelled with the name from the parent's slot. slot counts from 1, the array from
// 0. parent is read only for a subaccount.
FieldEnd slotField(Account& r, int slot, int x, int y, bool& changed) {
    ParameterSlot& p = r.parameters[slot - 1];
    Str prompt;
    if (isAccount(r)) {
        prompt = cp866(" Укажите название ") + intToText(slot, 0) + cp866("-го паpаметpа");
    } else {
        prompt = cp866(" Укажите ") + intToText(slot, 0) + cp866("-й паpаметp (") +
                 r.parent->parameters[slot - 1].parameterName.view() + cp866(") субсчета ") +
                 r.designation.view() + cp866(" ") + displayName(r);
    }
    for (;;) {
        showStatus(prompt);
        gotoXY(x, y);
        fieldColours();
        if (isAccount(r)) {
            ShortString<14> name = p.parameterName;
            editText(name, 14, false, false, 0);
            if (differs(name, p.parameterName)) {
                p.parameterName = name;
                markChartChanged();
                changed = true;
            }
        } else {
            double value = p.openingValue;
            editReal(value, 14, 5);
            if (value != p.openingValue) {
                p.openingValue = value;
                markChartChanged();
                changed = true;
            }
        }
        if (uiInput.lastKey != keyF1) return fieldEnd();
        callHelp(cp866("PARA"));
    }
}

// With either setting on, editEntry moves the right limits of the balance and the first slot three
// columns further right.
bool widenedColumns() {
    return options.thousandsSeparators || options.showKopecks;
}

}  // namespace

FieldEnd editDesignationField(Account& r, int x, int y, bool& changed) {
    const bool sub = isSubaccount(r);
    const Str prompt = cp866(" Редактиpуйте обозначение ") + subPrefix(r) + cp866("счета");
    // Declared outside the loop so that the typed text survives the help and the error messages.
    Str typed = r.designation.view();
    for (;;) {
        showStatus(prompt);
        gotoXY(x, y);
        fieldColours();
        editText(typed, sub ? subaccountDesignationLength : accountDesignationLength, false, false, 0);
        if (uiInput.lastKey == keyF1) {
            callHelp(cp866("ACNA"));
            continue;
        }
        // Blanks are dropped wherever they stand: "5 1" becomes "51" before it is compared or
        // stored.
        Str d;
        for (int i = 1; i <= typed.length(); ++i)
            if (typed.at(i) != ' ') d.push(typed.at(i));
        // Esc leaves the designation as it was; any other ending needs a designation to go on with.
        if (uiInput.lastKey == keyEsc) return FieldEnd::stop;
        if (equals(d, r.designation)) return fieldEnd();
        if (d.empty()) {
            showMessageText(cp866(" Обозначение ") + subPrefix(r) + cp866("счета должно быть непустым"));
            continue;
        }
        if (!isDesignationFree(d, &r)) {
            showMessageText(cp866(" Такое обозначение уже имеется"));
            typed = d;
            continue;
        }
        renameAccount(r, d);
        changed = true;
        return fieldEnd();
    }
}

FieldEnd editNameField(Account& r, int left, int top, bool& changed) {
    const Str prompt = cp866(" Редактиpуйте название ") + subPrefix(r) + cp866("счета");
    ShortString<20> lines[5];
    // Row i takes characters i * 20 + 1 to i * 20 + 20, so the third row starts at character 41.
    // Rows past the end of the name come out empty.
    for (int i = 0; i < 5; ++i)
        lines[i] = copySub(r.name, i * 20 + 1, 20);
    const int rows = screenRowCount();
    // The frame spans 22 columns and 7 rows and is shifted to fit the screen: with 25 rows, top
    // can be 18 at most. The minimum of 2 is applied last and wins if the limits conflict.
    if (left + 21 > 80) left = 80 - 21;
    if (top + 6 > rows - 1) top = rows - 1 - 6;
    if (top < 2) top = 2;
    Box box;
    initBox(box, left, top, left + 21, top + 6);
    setBoxColours(box, paletteColour(15), paletteColour(16));
    setBorderStyle(box, 1);
    openBox(box, false);
    for (int i = 0; i < 5; ++i)
        drawFieldText(lines[i], 20, 1, i + 1);
    bool edited = false;
    int line = 1;
    for (;;) {
        showStatus(prompt);
        ShortString<20> text = lines[line - 1];
        gotoXY(1, line);
        editText(text, 20, false, false, 0);
        if (differs(text, lines[line - 1])) {
            lines[line - 1] = text;
            edited = true;
        }
        const KeyCode k = uiInput.lastKey;
        if (k == keyF1) {
            callHelp(cp866("ACNA"));
        } else if (k == keyUp) {
            line = line == 1 ? 5 : line - 1;
        } else if (k == keyDown) {
            line = line == 5 ? 1 : line + 1;
        } else if (k == keyHome) {
            line = 1;
        } else if (k == keyEnd) {
            line = 5;
        } else if (k == 0 && uiInput.clickColumn > box.left && uiInput.clickColumn < box.right &&
                   uiInput.clickRow > box.top && uiInput.clickRow < box.bottom) {
            line = uiInput.clickRow - box.top;
        } else {
            break;
        }
    }
    closeBox(box);
    // The rebuilt name is padded and has its gaps closed, so it could differ from the stored one
    // without any typing; an untouched name is therefore not rebuilt.
    if (edited) {
        Str name;
        // Blank rows are dropped and the rest are padded to a multiple of 20, so each row starts
        // on a row boundary when the name is cut again. With only rows 1 and 3 filled, the name
        // becomes 40 characters and the third row moves up to second.
        for (const auto& l : lines) {
            if (isBlank(l)) continue;
            name.append(l);
            while (name.length() % 20 != 0 && name.length() < 100)
                name.push(' ');
        }
        if (differs(name, r.name)) {
            setAccountName(r, name);
            changed = true;
        }
    }
    return fieldEnd();
}

bool editEntry(AccountListState& s, Account& r, int row, int column, void (*redraw)()) {
    // Window coordinates of the list box: its inside starts at screen column 2, row 3.
    const int y = row - 2;
    const bool wide = widenedColumns();
    const bool account = isAccount(r);
    // The fields in order, each with the first screen column right of it.
    enum Field { designation, type, name, balance, slot1, slot2, fieldCount };
    // Column 20 is past 8 and 12 but short of 33, so editing starts at the name. For a subaccount
    // the first two limits are equal, so no column starts at the type. Anything beyond the fifth
    // limit falls to the last field.
    const int limits[fieldCount] = {account ? 8 : 12, 12, 33, wide ? 48 : 45, wide ? 63 : 60, 81};
    int field = 0;
    while (field < fieldCount - 1 && column >= limits[field])
        ++field;
    bool changed = false;
    for (; field < fieldCount; ++field) {
        FieldEnd end = FieldEnd::next;
        switch (field) {
            case designation:
                end = editDesignationField(r, 2, y, changed);
                break;
            case type:
                // Inside the switch, continue belongs to the for loop: it goes to the next field
                // and skips the redraw and the end test.
                if (!account) continue;
                // The type menu and the name box open over the list at screen positions and so
                // take row; the other fields are typed inside the list's window and take y.
                end = typeField(r, 9, row, changed);
                break;
            case name:
                end = editNameField(r, 12, row, changed);
                break;
            case balance:
                // An account with subaccounts gets its balance from them, so it is not typed here.
                if (hasChildren(r)) continue;
                end = balanceField(r, 33, y, changed);
                break;
            case slot1:
                end = slotField(r, s.firstSlot, 48, y, changed);
                break;
            case slot2:
                end = slotField(r, s.firstSlot + 1, 63, y, changed);
                break;
            default:
                break;
        }
        // changed is never cleared between fields, so after the first change each later field that
        // is edited redraws too.
        if (changed && redraw != nullptr) redraw();
        if (end != FieldEnd::next) break;
    }
    // Sorting waits until editing is over, so the entry keeps its row even when its designation
    // has changed.
    if (changed) sortChildren();
    return changed;
}

void createRecord(AccountListState& s, void (*redraw)()) {
    if (options.rulesProtected) return beep();
    Account* current = chart.currentAccount;
    if (s.thisAccount != nullptr && isPlanRoot(*current)) {
        beep();
        showMessageText(onlySubaccountsText);
        return;
    }
    // On a subaccount the new record becomes its sibling; otherwise it becomes a child of the
    // current record.
    Account& parent = isSubaccount(*current) ? *current->parent : *current;
    // A leaf account with an opening balance hands it to its first subaccount: the account's
    // balance is the sum of its subaccounts' from now on, and would otherwise be lost.
    const bool firstSubaccount = isAccount(parent) && !hasChildren(parent);
    const double moved = firstSubaccount ? parent.openingBalance : 0;
    Account* record = addChild(parent, StrView(), StrView());
    if (record == nullptr) return beep();
    record->openingBalance = moved;
    if (isAccount(parent)) s.thisAccount = &parent;
    chart.currentAccount = record;
    s.firstLine = 1;
    // The row below is computed from cursorLine, so redraw, which can place the cursor on the new
    // record, has to run first.
    s.cursorLine = 0;
    if (redraw != nullptr) redraw();
    const int row = listFirstRow + s.cursorLine - s.firstLine;
    // Column 3 lies left of every limit, so editing starts at the designation.
    editEntry(s, *record, row, 3, redraw);
    if (record->designation.empty()) {
        // Left before it had a designation: the record is not made.
        const bool handBack = uiInput.redeliverKey;
        record->openingBalance = 0;
        deleteAccount(*record, true);
        chart.currentAccount = &parent;
        // The parent has no subaccounts again, so the list leaves it instead of staying inside an
        // empty account.
        if (firstSubaccount && isAccount(parent)) s.thisAccount = nullptr;
        s.cursorLine = 0;
        uiInput.redeliverKey = handBack;
        return;
    }
    // Kept across the status line, the sort and the message, so that the key that ended editing is
    // still handed back.
    const bool handBack = uiInput.redeliverKey;
    showStatus(newAccountStatus);
    sortChildren();
    chart.currentAccount = record;
    s.cursorLine = 0;
    if (!isZeroAmount(moved)) showMessageText(balanceMovedText);
    uiInput.redeliverKey = handBack;
}

void deleteRecord(AccountListState& s) {
    if (options.rulesProtected || s.cursorLine == 1) return beep();
    Account* record = chart.currentAccount;
    // Compared before the deletion, after which record may no longer point to a live account.
    const bool wasThisAccount = record == s.thisAccount;
    // Cleared first so that a text found after a refusal belongs to this deletion, and cleared
    // again once shown so that it does not linger as a stop.
    runError.runErrorText = Str();
    if (deleteAccount(*record, false)) {
        if (wasThisAccount) s.thisAccount = nullptr;
        sortChildren();
        s.cursorLine = 0;
    } else if (!runError.runErrorText.empty()) {
        showMessageText(runError.runErrorText);
        runError.runErrorText = Str();
    }
}

}  // namespace kvl
