// The subaccount list and its filter.
#include "shell/subaccount_list.h"

#include <algorithm>
#include <vector>

#include "accounts/accounts_file.h"
#include "accounts/chart.h"
#include "balance/balance_reads.h"
#include "forms/evaluate.h"
#include "forms/opcodes.h"
#include "forms/text_store.h"
#include "forms/variables.h"
#include "runtime/host.h"
#include "runtime/number_text.h"
#include "session/options.h"
#include "shell/account_editing.h"
#include "shell/account_list.h"
#include "terminal/screen.h"
#include "ui/box.h"
#include "ui/input_routine.h"
#include "ui/line_input.h"
#include "ui/messages.h"
#include "ui/palette.h"
#include "ui/toolkit_hooks.h"
#include "ui/value_entry.h"

namespace kvl {

// Shows one account's subaccounts in a window, narrows them by two patterns and a computed column,
// and lets the user pick, edit or add one. chooseSubaccount runs the loop: filterSubaccounts sets
// inFilter on the account records, rebuildView turns the marked records into numbered list lines,
// and drawView paints them before each key is read. A change to the filter, the order or the set
// of subaccounts needs a new rebuildView, since the view holds record pointers and line numbers.
// The patterns, the hide-empty switch, the reference month and the evaluation guard are shared
// through subaccountList.
SubaccountListState subaccountList;
SubaccountListHooks subaccountListHooks;

// The evaluateColumn hook goes with the state, so computedValue falls back to evaluateAlone until
// a hook is installed again.
void resetSubaccountList() {
    subaccountList = SubaccountListState();
    subaccountListHooks = SubaccountListHooks();
}

// Positions are 1-based. In "Клиенты@Долг        [OD #,1,12]" the "@" is at 8, so line is 0, the
// caption is the 12 characters from 9 without their trailing blanks, "Долг", and the expression
// starts at 21. Without an "@" present stays false.
ComputedColumn computedColumnOf(const Account& account) {
    ComputedColumn c;
    const int at = pos(cp866("@"), account.name);
    if (at == 0) return c;
    c.present = true;
    const int line = (at - 1) / 20;
    c.caption = stripTrailingBlanks(copySub(account.name, at + 1, (line + 1) * 20 - at));
    if (c.caption.length() > 40) c.caption.setLength(40);
    c.expression = copySub(account.name, (line + 1) * 20 + 1, 255);
    return c;
}

Str refusedInColumnText(StrView function) {
    return cp866(" Функция ") + function + cp866(" не pазpешена в колонке");
}

// Wider than the names columnExpression looks for: IY, IM, IR and IS are refused by number only.
bool refusedInColumn(int functionNumber) {
    switch (functionNumber) {
        case fnRU: case fnIA: case fnIY: case fnIM: case fnIR: case fnIS: case fnSet: case fnPlus:
            return true;
        default:
            return false;
    }
}

// Copies the expression character by character and looks at each "[" outside quotes for an acting
// call. With designation 6201, "[EA #]+'#'" becomes "[EA 6201]+'#'". After a false return *text
// holds just the part copied so far.
bool columnExpression(StrView expression, StrView designation, Str* text, Str* error) {
    // The calls that would act rather than read, caught before the run: run a command (RU), ask
    // for a subaccount (IA), store or add a named value (SET, PLUS). The built-ins refuse these
    // and the questions again when they are reached another way (a user function, a variable).
    static constexpr const char* acting[] = {"RU", "IA", "SET", "PLUS"};
    *text = Str();
    bool quoted = false;
    for (int i = 1; i <= expression.len; ++i) {
        const uint8_t c = expression.at(i);
        // A doubled quote inside quoted text flips the flag twice and so leaves it unchanged.
        if (c == '\'') quoted = !quoted;
        if (!quoted && c == '[') {
            // Blanks after the bracket are skipped and letters folded, so "[ IA 62]" and "[ru
            // 1,2,3]" are both caught.
            int j = i + 1;
            while (expression.at(j) == ' ')
                ++j;
            for (const char* name : acting) {
                int n = 0;
                while (name[n] != 0 && foldChar(expression.at(j + n)) == uint8_t(name[n]))
                    ++n;
                // SED and the like only start as SET does.
                const uint8_t after = foldChar(expression.at(j + n));
                // Once the whole name has matched, n is its length. The test for a following
                // letter therefore concerns SET, the one name of three letters; the others match
                // whatever comes next.
                if (name[n] == 0 && !(n == 3 && after >= 'A' && after <= 'Z')) {
                    *error = refusedInColumnText(Str::fromBytes(name));
                    return false;
                }
            }
        }
        if (!quoted && c == '#') {
            text->append(designation);
        } else {
            text->push(c);
        }
        // A result of exactly 255 characters is refused as well, so the longest accepted one has
        // 254.
        if (text->length() == 255) {
            *error = cp866(" Слишком длинное выpажение");
            return false;
        }
    }
    return true;
}

namespace {

constexpr auto listStatus = cp866(
    " \\F\\1-помощь \\F\\2-запись \\F\\4,\\T\\a\\b-pед. \\E\\n\\t\\e\\r-выбоp \\F\\6-пустые \\F\\7-новый "
    "\\F\\9-фильтp");

// MC of the report variables holds month for the length of one evaluation, so that balance
// functions without a month read the reference month.
class CurrentMonth {
  public:
    // The old contents are taken before assignVariable overwrites them. A text value is copied
    // out, because the slot itself holds only a handle that formTexts resolves.
    explicit CurrentMonth(int month) : slot_(formVariables.reportVariables.slots[variableSlot('M', 'C')]) {
        saved_ = slot_.value;
        assigned_ = slot_.assigned;
        if (slot_.isText()) savedText_ = formTexts.view(slot_.text);
        assignVariable(slot_, month, emptyText);
    }
    // A saved text is made anew in formTexts. The assigned flag is put back last, so that the
    // assignment before it cannot leave the slot marked differently than it was.
    ~CurrentMonth() {
        assignVariable(slot_, saved_, isStringMarker(saved_) ? formTexts.make(savedText_) : emptyText);
        slot_.assigned = assigned_;
    }
    CurrentMonth(const CurrentMonth&) = delete;
    CurrentMonth& operator=(const CurrentMonth&) = delete;

  private:
    VariableSlot& slot_;
    double saved_ = 0;
    uint8_t assigned_ = 0;
    Str savedText_;
};

// Used when no evaluateColumn hook is set. The expression is checked before MC is touched, and
// `current` lives to the end of the function, so MC is restored on each later return. *value is
// set only on success.
bool evaluateAlone(StrView expression, const Account& sub, int month, double* value, Str* error) {
    Str text;
    if (!columnExpression(expression, sub.designation, &text, error)) return false;
    const CurrentMonth current(month);
    const Evaluated e = evaluateExpression(text);
    if (!e.ok) {
        *error = e.errorText;
        return false;
    }
    // A text result leaves as the error text: drawView then shows it in the column, and
    // filterSubaccounts does not hide the subaccount for it.
    if (e.isText) {
        *error = e.text;
        return false;
    }
    *value = e.number;
    return true;
}

Str searchText(const Account& sub) {
    return sub.designation.view() + cp866(" ") + displayName(sub);
}

}  // namespace

// A nested call returns before it touches the flag, so the outer run stays guarded after the
// refusal; only the call that set the flag clears it.
bool computedValue(const ComputedColumn& column, const Account& sub, double* value, Str* error) {
    if (subaccountList.evaluating) {
        *error = cp866(" Повтоpное вычисление");
        return false;
    }
    auto evaluate = subaccountListHooks.evaluateColumn ? subaccountListHooks.evaluateColumn : evaluateAlone;
    subaccountList.evaluating = true;
    const bool ok = evaluate(column.expression, sub, subaccountList.referenceMonth, value, error);
    subaccountList.evaluating = false;
    return ok;
}

// Each subaccount starts as passing and is then ruled out. The column comes last and is evaluated
// just for those the patterns let through, which saves evaluator runs. For an account without a
// computed column hide-empty hides nothing.
void filterSubaccounts(Account& account) {
    showStatus(cp866(" Работает фильтp..."));
    const ComputedColumn column = computedColumnOf(account);
    for (Account* sub : childrenOf(account)) {
        sub->inFilter = 1;
        const Str text = searchText(*sub);
        for (const auto& p : subaccountList.patterns)
            if (!p.empty() && pos(p, text) == 0) sub->inFilter = 0;
        if (sub->inFilter && subaccountList.hideEmpty && column.present) {
            double value = 0;
            Str error;
            // An evaluation error does not hide the subaccount.
            if (computedValue(column, *sub, &value, &error) && isZeroAmount(value)) sub->inFilter = 0;
        }
    }
    showStatus(StrView());
}

int countInFilter(const Account& account) {
    int n = 0;
    for (const Account* sub : childrenOf(account))
        n += sub->inFilter ? 1 : 0;
    return n;
}

namespace {

// The open list: the subaccounts that pass the filter with the first line of each entry.
struct SubaccountView {
    Account* account = nullptr;
    // The two vectors run in parallel: subs[i] begins at list line firstLine[i] and ends before
    // firstLine[i + 1], or at totalLines for the last entry.
    std::vector<Account*> subs;
    std::vector<int> firstLine;  // 1-based
    int totalLines = 0;
    int cursorLine = 1, firstVisible = 1;
    ComputedColumn computed;
    bool slotColumn[2] = {};
    int row = 2;  // the caller's top row
    Box box;
    int width = 0;  // inside the frame

    // The frame and the heading take the two top rows, the frame the bottom one. With top 2 and
    // bottom 49 the entries have rows 4 to 48, which makes 45.
    int visibleRows() const { return std::max(1, box.bottom - 1 - (box.top + 2) + 1); }
    int entryAt(int line) const {
        const auto it = std::upper_bound(firstLine.begin(), firstLine.end(), line);
        return int(it - firstLine.begin()) - 1;
    }
    Account* cursorRecord() const {
        const int i = entryAt(cursorLine);
        return i >= 0 && i < int(subs.size()) ? subs[std::size_t(i)] : nullptr;
    }
};

// Rounds up to lines of 19 characters: 19 give 37 / 19 = 1 and 20 give 38 / 19 = 2. An empty name
// still takes a line, so that its entry can be shown and reached.
int nameLines(const Account& sub) {
    const int n = (displayName(sub).length() + 18) / 19;
    return n < 1 ? 1 : n;
}

void rebuildView(SubaccountView& v) {
    v.subs.clear();
    v.firstLine.clear();
    int line = 1;
    for (Account* sub : childrenOf(*v.account)) {
        if (!sub->inFilter) continue;
        v.subs.push_back(sub);
        v.firstLine.push_back(line);
        line += nameLines(*sub);
    }
    v.totalLines = line - 1;
    if (v.cursorLine > v.totalLines) v.cursorLine = v.totalLines;
    if (v.cursorLine < 1) v.cursorLine = 1;
}

// A null record, or one the filter has dropped, leaves cursorLine as it was.
void placeCursorOn(SubaccountView& v, const Account* record) {
    for (std::size_t i = 0; i < v.subs.size(); ++i)
        if (v.subs[i] == record) v.cursorLine = v.firstLine[i];
}

bool patternSet() {
    return !subaccountList.patterns[0].empty() || !subaccountList.patterns[1].empty();
}

void putText(int column, int row, StrView text, uint8_t attr, int lastColumn) {
    for (int i = 0; i < text.len && column + i <= lastColumn; ++i)
        putScreenCell(column + i, row, makeCell(text.data[i], attr));
}

// The box at the right edge, as wide as its columns.
void openListBox(SubaccountView& v) {
    v.computed = computedColumnOf(*v.account);
    v.slotColumn[0] = !v.account->parameters[0].parameterName.empty();
    v.slotColumn[1] = !v.account->parameters[1].parameterName.empty();
    // The designation takes 10 characters, the name 19 and each further column 15. With all three
    // columns the width is 74, so left is 80 - 74 - 1 = 5 and the inside runs from column 6 to 79.
    v.width = 29 + (v.slotColumn[0] ? 15 : 0) + (v.slotColumn[1] ? 15 : 0) + (v.computed.present ? 15 : 0);
    const int left = std::max(1, 80 - v.width - 1);
    v.width = 80 - left - 1;
    // The upper limit still leaves two rows for entries between the heading and the bottom frame.
    const int top = std::clamp(v.row, 2, screenRowCount() - 5);
    initBox(v.box, left, top, 80, screenRowCount() - 1);
    setBoxColours(v.box, paletteColour(21), paletteColour(22));
    setBorderStyle(v.box, 1);
    Str title = v.account->designation.view() + cp866(" ") + copySub(displayName(*v.account), 1, 20);
    setBoxTitle(v.box, title, paletteColour(19), paletteColour(20));
    openBox(v.box, false);
}

void placeParameter(Str& line, int column, double value) {
    if (isZeroAmount(value)) return;
    const Str t = parameterText(value);
    for (int i = 1; i <= t.length(); ++i)
        line.set(column + i - 1, t.at(i));
}

void drawView(SubaccountView& v) {
    if (v.cursorLine < v.firstVisible) v.firstVisible = v.cursorLine;
    if (v.cursorLine > v.firstVisible + v.visibleRows() - 1) v.firstVisible = v.cursorLine - v.visibleRows() + 1;
    if (v.firstVisible < 1) v.firstVisible = 1;
    const int x0 = v.box.left + 1, lastColumn = v.box.right - 1;
    const uint8_t normal = paletteAttr(21, 22), cursor = paletteAttr(7, 8);
    // chooseSubaccount does not scroll this below 1 or above 8, so the pair k and k + 1 reaches
    // slot 9, index 8, at most.
    const int k = accountList.firstSlot;
    // The heading: the slot names (or "k-й паpаметp") with the arrows, and the caption.
    Str heading = repeatChar(' ', v.width);
    int c = 30;
    for (int i = 0; i < 2; ++i) {
        if (!v.slotColumn[i]) continue;
        const ParameterSlot& slot = v.account->parameters[k - 1 + i];
        const Str name = slot.parameterName.empty() ? intToText(k + i, 0) + cp866("-й паpаметp")
                                                     : Str(padLeft(slot.parameterName, 8));
        for (int j = 1; j <= name.length() && c + j <= v.width; ++j)
            heading.set(c + j, name.at(j));
        c += 15;
    }
    if (v.slotColumn[0] || v.slotColumn[1]) {
        // c has moved 15 for each column shown, so the right arrow stands at 45 after one column
        // and at 60 after two. An arrow appears only while there is a slot to scroll to on its
        // side.
        heading.set(30, k >= 2 ? 0x11 : ' ');
        heading.set(c, k <= 7 ? 0x10 : ' ');
    }
    if (v.computed.present)
        for (int j = 1; j <= v.computed.caption.length() && c + j <= v.width; ++j)
            heading.set(c + j, v.computed.caption.at(j));
    putText(x0, v.box.top + 1, heading, normal, lastColumn);
    for (int r = 0; r < v.visibleRows(); ++r) {
        const int line = v.firstVisible + r;
        Str text = repeatChar(' ', v.width);
        const int i = line <= v.totalLines ? v.entryAt(line) : -1;
        if (i >= 0) {
            const Account& sub = *v.subs[std::size_t(i)];
            const int inEntry = line - v.firstLine[std::size_t(i)];
            const Str name = displayName(sub);
            // For a name of 25 characters the second line has inEntry 1 and shows characters 20 to
            // 25.
            const Str part = copySub(name, inEntry * 19 + 1, 19);
            for (int j = 1; j <= part.length(); ++j)
                text.set(10 + j, part.at(j));
            // The values stand on the entry's first line only. They are read again at every
            // redraw, so a slow expression delays each key press.
            if (inEntry == 0) {
                for (int j = 1; j <= sub.designation.length(); ++j)
                    text.set(j, sub.designation.at(j));
                int col = 31;
                for (int s = 0; s < 2; ++s) {
                    if (!v.slotColumn[s]) continue;
                    placeParameter(text, col, parameterValue(sub, subaccountList.referenceMonth, k + s, false));
                    col += 15;
                }
                if (v.computed.present) {
                    double value = 0;
                    Str error;
                    Str shown;
                    if (computedValue(v.computed, sub, &value, &error)) {
                        if (!isZeroAmount(value)) shown = formatAmount(value, 14, 2);
                    } else {
                        shown = copySub(error, 1, 14);
                    }
                    for (int j = 1; j <= shown.length() && col + j - 1 <= v.width; ++j)
                        text.set(col + j - 1, shown.at(j));
                }
            }
        }
        putText(x0, v.box.top + 2 + r, text, line == v.cursorLine && i >= 0 ? cursor : normal, lastColumn);
    }
    // The bottom line: the change mark and the count.
    Str bottom = chart.changesPending ? Str(cp866("<*> ")) : Str(cp866("< > "));
    const bool pattern = patternSet(), hide = subaccountList.hideEmpty;
    static constexpr auto both = cp866("Непустых после фильтpа:");
    static constexpr auto nonEmpty = cp866("Непустых: ");
    static constexpr auto filtered = cp866("После фильтpа: ");
    static constexpr auto all = cp866("Всего: ");
    bottom.append(hide && pattern ? StrView(both) : hide ? StrView(nonEmpty) : pattern ? StrView(filtered) : StrView(all));
    bottom.append(intToText(int(v.subs.size()), 0));
    putText(v.box.left + 2, v.box.bottom, bottom, v.box.frameAttr, lastColumn);
    showStatus(listStatus);
    hideCursor();
}

// The record is taken first, because cursorLine refers to the old view. If the record no longer
// passes, the cursor keeps its line number, cut to the new length.
void refilter(SubaccountView& v) {
    Account* current = v.cursorRecord();
    filterSubaccounts(*v.account);
    rebuildView(v);
    placeCursorOn(v, current);
}

// F9, Alt-F7: the two patterns; when both are entered the filter runs.
void filterWindow(SubaccountView& v) {
    showStatus(cp866(" Введите обpазцы для фильтpа"));
    Box box;
    initBox(box, 24, 10, 60, 12);
    setBoxColours(box, paletteColour(3), paletteColour(4));
    setBorderStyle(box, 1);
    setBoxTitle(box, cp866("Фильтp"), paletteColour(37), paletteColour(38));
    openBox(box, false);
    // The keys edit copies, so leaving a field by anything but Enter or Tab keeps the old patterns
    // and the old view.
    ShortString<14> typed[2] = {subaccountList.patterns[0], subaccountList.patterns[1]};
    // The first field covers columns 2 to 15, the separator 16 to 18 and the second field 19 to
    // 32.
    gotoXY(2, 1);
    drawFieldText(typed[0], 14, 2, 1);
    gotoXY(16, 1);
    writeString(cp866(" & "));
    drawFieldText(typed[1], 14, 19, 1);
    bool entered = true;
    for (int i = 0; i < 2 && entered; ++i) {
        gotoXY(i == 0 ? 2 : 19, 1);
        editText(typed[i], 14, false, false, 0);
        entered = uiInput.lastKey == keyEnter || uiInput.lastKey == keyTab;
    }
    closeBox(box);
    if (!entered) return;
    subaccountList.patterns[0] = typed[0];
    subaccountList.patterns[1] = typed[1];
    refilter(v);
    // Two empty patterns clear the filter, and the cursor then stays on its subaccount.
    if (patternSet()) v.cursorLine = 1;
}

// Tab, F4 and new subaccounts: the designation and the name.
bool editSubaccount(SubaccountView& v, Account& sub) {
    const int row = v.box.top + 2 + v.cursorLine - v.firstVisible;
    bool changed = false;
    if (editDesignationField(sub, 1, row - v.box.top, changed) == FieldEnd::next)
        editNameField(sub, v.box.left + 10, row, changed);
    // This Esc ends the edit alone; handed on, it would close the list too.
    if (uiInput.lastKey == keyEsc) uiInput.redeliverKey = false;
    return changed;
}

// A new designation can move the record, so sorting comes before the rebuild and the cursor. The
// filter is not run: an edited entry stays listed even if it no longer matches a pattern.
void afterEdit(SubaccountView& v, Account* record) {
    sortChildren();
    rebuildView(v);
    placeCursorOn(v, record);
}

// The record is added empty and edited in its place in the list. If its designation is still empty
// afterwards, it is deleted and the view rebuilt, so that no pointer to it remains there.
void newSubaccount(SubaccountView& v) {
    if (options.rulesProtected) return beep();
    Account* record = addChild(*v.account, StrView(), StrView());
    if (record == nullptr) return beep();
    rebuildView(v);
    placeCursorOn(v, record);
    // Scrolls to the new entry; editSubaccount works out its row from firstVisible.
    drawView(v);
    editSubaccount(v, *record);
    // Keeps the key that ended the edit pending, whatever the deletion, the sort or the status
    // line does to the flag.
    const bool handBack = uiInput.redeliverKey;
    if (record->designation.empty()) {
        deleteAccount(*record, true);
        rebuildView(v);
    } else {
        showStatus(newAccountStatus);
        afterEdit(v, record);
    }
    uiInput.redeliverKey = handBack;
}

// The words repeat the labels of listStatus as displayed. A label changed there must change here
// too, or a click on it gives 0 and is ignored.
KeyCode statusKey(StrView word) {
    static constexpr struct {
        Cp866Text<16> word;
        KeyCode key;
    } words[] = {{cp866("F1-помощь"), keyF1}, {cp866("F2-запись"), keyF2},  {cp866("F4,Tab-pед."), keyF4},
                 {cp866("Enter-выбоp"), keyEnter}, {cp866("F6-пустые"), keyF6}, {cp866("F7-новый"), keyF7},
                 {cp866("F9-фильтp"), keyF9}};
    for (const auto& w : words)
        if (equals(word, w.word)) return w.key;
    return 0;
}

}  // namespace

Account* chooseSubaccount(Account& account, int row, Account* current) {
    if (!isAccount(account)) return nullptr;
    SubaccountView v;
    v.account = &account;
    v.row = row;
    // The patterns start empty: every subaccount passes until the user filters.
    subaccountList.patterns[0] = subaccountList.patterns[1] = Str();
    subaccountList.hideEmpty = false;
    filterSubaccounts(account);
    rebuildView(v);
    placeCursorOn(v, current != nullptr && current->parent == &account ? current : account.children ? account.children->record : nullptr);
    const ShortString<4> topic = toolkit.helpTopic;
    openListBox(v);
    Account* chosen = nullptr;
    for (;;) {
        toolkit.helpTopic = cp866("SSUB");
        drawView(v);
        readInput();
        // The sequence is looked up as a designation. A subaccount of another account or one
        // filtered out has no line in the view, hence the beep.
        if (!uiInput.altSequence.empty() && !uiInput.altAtKey) {
            Account* found = findAccount(uiInput.altSequence);
            if (found != nullptr && found->parent == &account && found->inFilter) {
                placeCursorOn(v, found);
            } else {
                beep();
            }
            continue;
        }
        KeyCode k = uiInput.lastKey;
        if (uiInput.altAtKey) {
            if (k == keyAltF7) {
                filterWindow(v);
            } else if ((k >= keyAltF1 && k <= keyAltF10) || k == keyAltX) {
                // These keys close the list without a choice and are left for the caller to read.
                uiInput.redeliverKey = true;
                break;
            }
            continue;
        }
        // No key code means a mouse click, which is translated into a key for the switch below.
        if (k == 0) {
            const int x = uiInput.clickColumn, y = uiInput.clickRow;
            if (uiInput.clickOnStatusRow) {
                k = statusKey(uiInput.clickWord);
            } else if (x < v.box.left || x > v.box.right) {
                k = 0;
            } else if (y == v.box.top) {
                k = keyUp;
            } else if (y == v.box.bottom) {
                k = keyDown;
            } else if (y == v.box.top + 1) {
                k = x - v.box.left < 31 ? 0 : x - v.box.left < 46 ? keyLeft : keyRight;
            } else if (y > v.box.top + 1 && y < v.box.bottom) {
                const int line = v.firstVisible + y - v.box.top - 2;
                if (line > v.totalLines) continue;
                if (line != v.cursorLine) {
                    v.cursorLine = line;
                    continue;
                }
                k = keyEnter;
            }
            if (k == 0) continue;
        }
        const int page = std::max(1, v.visibleRows() - 6);
        // A break inside the switch leaves only the switch, so the keys that close the list set
        // this flag.
        bool done = false;
        switch (k) {
            case keyF1:
                callHelp(cp866("SSUB"));
                break;
            case keyUp:
                v.cursorLine = std::max(1, v.cursorLine - 1);
                break;
            case keyDown:
                v.cursorLine = std::min(std::max(1, v.totalLines), v.cursorLine + 1);
                break;
            case keyPgUp:
                v.cursorLine = std::max(1, v.cursorLine - page);
                break;
            case keyPgDn:
                v.cursorLine = std::min(std::max(1, v.totalLines), v.cursorLine + page);
                break;
            case keyHome:
                v.cursorLine = 1;
                break;
            case keyEnd:
                v.cursorLine = std::max(1, v.totalLines);
                break;
            case keyLeft:
            case keyRight:
                if (!v.slotColumn[0] && !v.slotColumn[1]) break;
                if (k == keyLeft ? accountList.firstSlot <= 1 : accountList.firstSlot >= 8) {
                    beep();
                } else {
                    // The position belongs to accountList, so it stays scrolled after this list
                    // closes.
                    accountList.firstSlot += k == keyLeft ? -1 : 1;
                }
                break;
            case keyEnter:
                // An empty list gives null here and stays open.
                chosen = v.cursorRecord();
                done = chosen != nullptr;
                break;
            case keyTab:
            case keyF4:
                if (options.rulesProtected) {
                    beep();
                } else if (Account* sub = v.cursorRecord()) {
                    if (editSubaccount(v, *sub)) afterEdit(v, sub);
                }
                break;
            case keyF2:
                saveAccounts(true);
                break;
            case keyF3:
                callCalculator();
                break;
            case keyF6:
                subaccountList.hideEmpty = !subaccountList.hideEmpty;
                refilter(v);
                if (subaccountList.hideEmpty) v.cursorLine = 1;
                break;
            case keyF9:
                filterWindow(v);
                break;
            case keyF7:
            case keyIns:
                newSubaccount(v);
                break;
            case keyF10:
                uiInput.redeliverKey = true;
                done = true;
                break;
            case keyEsc:
                done = true;
                break;
            default:
                break;
        }
        if (done) break;
    }
    closeBox(v.box);
    toolkit.helpTopic = topic;
    return chosen;
}

}  // namespace kvl
