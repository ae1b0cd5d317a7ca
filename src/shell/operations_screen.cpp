// The operations screen: drawing the month's list, its keys and clicks, entry through the
// operation's line, the filter, the postings view and the printout.
#include "shell/operations_screen.h"

#include <cstring>

#include "accounts/chart.h"
#include "journal/loaded_month.h"
#include "journal/month_editing.h"
#include "journal/month_file.h"
#include "rules/rule_node.h"
#include "rules/rules_state.h"
#include "runtime/file_ops.h"
#include "runtime/host.h"
#include "runtime/number_text.h"
#include "session/options.h"
#include "session/period.h"
#include "shell/main_loop.h"
#include "shell/operation_entry.h"
#include "shell/operation_line.h"
#include "shell/operations_hooks.h"
#include "shell/operations_screen_parts.h"
#include "terminal/screen.h"
#include "ui/box.h"
#include "ui/input_routine.h"
#include "ui/line_input.h"
#include "ui/messages.h"
#include "ui/palette.h"
#include "ui/toolkit_hooks.h"

namespace kvl {

OperationsScreenState operationsScreenState;

namespace opsScreen {

namespace {
// Stays bound to the one global object: resetOperationsScreen assigns a fresh value into it
// instead of replacing it.
OperationsScreenState& st = operationsScreenState;
}  // namespace

constexpr int listTop = 3;  // the first row of the list; the frame's top edge is row 2

// --- Geometry and the view ------------------------------------------------------------------

int lines() {
    // Held to 3..7 whatever the option says, so 0 gives 3 and 9 gives 7; the divisions by lines()
    // rely on it never being zero.
    const int n = options.linesPerOperation;
    return n < 3 ? 3 : n > 7 ? 7 : n;
}
int listRows() {
    return screenRowCount() - 4;  // top edge, bottom edge, message and status rows
}
int perPage() {
    // Whole operations only: 46 list rows at 4 lines each give 11, with 2 rows left over. At least
    // 1, or paging would not move on a very low screen.
    const int n = listRows() / lines();
    return n < 1 ? 1 : n;
}
int listCount() {
    return st.filtered ? int(st.view.size()) : operationCount();
}
// Positions count from 1 while the view is a vector from 0: with the view {1, 3}, position 2 reads
// view[1] and gives operation 3.
int indexAt(int position) {
    if (position < 1 || position > listCount()) return 0;
    return st.filtered ? st.view[std::size_t(position - 1)] : position;
}
// The inverse of indexAt, 0 when the operation is not listed: with the view {1, 3}, index 3 gives
// 2 and index 2 gives 0.
int positionOf(int index) {
    if (!st.filtered) return index >= 1 && index <= operationCount() ? index : 0;
    for (std::size_t p = 0; p < st.view.size(); ++p)
        if (st.view[p] == index) return int(p) + 1;
    return 0;
}
// The current list position follows journal.currentIndex, which the month's edits move.
void syncPosition() {
    const int p = positionOf(journal.currentIndex);
    // An operation that the filter hides cannot stay current: the first listed one takes its
    // place, and the next line moves journal.currentIndex with it. An empty list gives 0 and
    // leaves the index alone.
    st.position = p > 0 ? p : listCount() > 0 ? 1 : 0;
    if (st.position > 0) journal.currentIndex = indexAt(st.position);
}
// Clamps instead of refusing, so the moving keys may pass a position before the first or past the
// last.
void setPosition(int p) {
    const int n = listCount();
    st.position = n == 0 ? 0 : p < 1 ? 1 : p > n ? n : p;
    if (st.position > 0) journal.currentIndex = indexAt(st.position);
}
// Scrolls by the least amount that shows the current position: with 11 per page and the top at 1,
// position 12 moves the top to 2. The last line also repairs the zero or negative top left by an
// empty list or by PgUp.
void keepVisible() {
    if (st.position < st.firstVisible) st.firstVisible = st.position;
    if (st.position >= st.firstVisible + perPage()) st.firstVisible = st.position - perPage() + 1;
    if (st.firstVisible < 1) st.firstVisible = 1;
}
// Meaningful only after keepVisible. With 4 lines and the top at 1, position 2 starts on row 7.
int rowOf(int position) {
    return listTop + (position - st.firstVisible) * lines();
}

// --- Drawing --------------------------------------------------------------------------------

uint8_t ordinaryAttr() {
    return paletteAttr(11, 12);
}
uint8_t currentAttr() {
    return paletteAttr(13, 14);
}
// Takes precedence over the current operation's colours too, so a broken kind stays visible under
// the cursor.
uint8_t errorAttr() {
    return paletteAttr(5, 12);
}

// Cuts the text at lastColumn; the default of 79 keeps long texts off the frame in column 80.
void putText(int x, int y, StrView text, uint8_t attr, int lastColumn) {
    for (int i = 0; i < text.len && x + i <= lastColumn; ++i)
        putScreenCell(x + i, y, makeCell(text.data[i], attr));
}
void fillRow(int y, int first, int last, uint8_t attr) {
    for (int x = first; x <= last; ++x)
        putScreenCell(x, y, makeCell(' ', attr));
}

// The first element of the path that leads nowhere in the tree (13 when all do): the list shows
// it and what follows in the error colour. A subaccount choice whose subaccount is gone counts.
int firstBadElement(const Operation& op) {
    // node goes down one level for each element matched, so a failure at one level makes
    // everything below it unreachable.
    const RuleNode* node = rules.rulesRoot.get();
    for (int k = 1; k <= pathLength; ++k) {
        const PathElement& e = op.path[k - 1];
        // An empty element ends the path. All before it matched, so nothing is reported bad.
        if (e.empty()) return pathLength + 1;
        if (node && node->hasBranchChild()) {
            const RuleNode* next = nullptr;
            for (int slot = 1; slot <= ruleSlots && !next; ++slot) {
                const RuleNode* c = node->child(slot);
                if (!c || !c->isBranch()) continue;
                if (elementKind(e) == ElementKind::question) {
                    // A question is compared with the level's first branch alone; if that is
                    // something else, the element has no place here.
                    if (c->name.at(1) != '?') break;
                    QuestionName q;
                    Str error;
                    // The key is a shortened text, so the two characters of the variable must
                    // agree as well: "?a Сколько штук" is stored as the key "?Сколько ш" with 'a'
                    // and '?'.
                    if (parseQuestionName(c->name, &q, &error) && namesMatch(questionKey(e), q.key) &&
                        elementBytes(e)[questionLetterAt] == q.letter &&
                        elementBytes(e)[questionSecondAt] == q.second)
                        next = c;
                    break;
                }
                if (isPeriodBranch(e) && isPeriodBranch(c->name)) {
                    // Six characters of the date, taken after the sign and one optional space, so
                    // the rest of the branch's name does not count: ">01.06 новый" matches the
                    // stored ">01.06 ".
                    auto six = [](StrView s) { return copySub(s, s.at(2) == ' ' ? 3 : 2, 6); };
                    if (e.at(1) == c->name.at(1)) {
                        // The first branch with the same sign decides. If its date differs, the
                        // search stops and the element is bad; a branch with the other sign is
                        // passed over.
                        if (equals(six(e), six(c->name))) next = c;
                        break;
                    }
                    continue;
                }
                if (namesMatch(c->name, e)) next = c;
            }
            if (!next) return k;
            node = next;
            continue;
        }
        // Below the posting group only subaccount choices follow.
        if (elementKind(e) != ElementKind::subaccount || !findAccount(subaccountDesignation(e))) return k;
    }
    return pathLength + 1;
}

void drawOperationAt(const Operation& op, int index, int row, bool current) {
    const int n = lines();
    const uint8_t attr = current ? currentAttr() : ordinaryAttr();
    // Clears the whole block first, since the texts below cover it only in part and would leave
    // remains of what stood there.
    for (int r = 0; r < n; ++r)
        fillRow(row + r, 1, 79, attr);
    putText(1, row, intToText(index, 5), attr);
    // The mark needs both a number above 1 and the document's file on disk, which is looked up at
    // each drawing.
    if (op.documentNumber > 1 && fileExists(documentFileName(journal.loadedMonth, op.day, op.documentNumber)))
        putText(4, row + 1, charToString(16), attr);
    putText(7, row, intToText(op.day, 2), attr);
    // The sign of dayPosition picks the mark after the day: negative one way, positive the other,
    // zero none.
    if (op.dayPosition < 0) putText(9, row, charToString(30), attr);
    if (op.dayPosition > 0) putText(9, row, charToString(31), attr);
    const int bad = firstBadElement(op);
    for (int k = 1; k <= pathLength; ++k) {
        const Str text = elementDisplay(op.path[k - 1]);
        // An element may have no text to show, as a period branch has none; later ones must still
        // be drawn, so the loop goes on.
        if (text.empty()) continue;
        const ElementPlace at = elementPlace(op, k, n);
        putText(at.column, row + at.rowOffset, text, k >= bad ? errorAttr() : attr, pathLastColumn);
    }
    // Padded to the full field, so the comment's row is written over its whole width.
    Str comment = op.comment;
    while (comment.length() < commentLength)
        comment.push(' ');
    putText(pathColumn, row + pathRows(op, n), comment, attr);
    // A zero amount leaves its column blank. The column holds 13 characters, 10 to 22:
    // 12345678901.00 has 14 and goes to the box.
    if (op.amount != 0) {
        const Str amount = realToText(op.amount, 13, 2);
        if (amount.length() <= 13) {
            putText(10, row, amount, attr);
        } else {
            // Too wide for its column: a small box over the row shows it whole.
            const uint8_t boxAttr = paletteAttr(17, 18);
            // Drawn last because it spans columns 9 to 32 and so covers the beginning of the path.
            putText(9, row, charToString(0xB3) + realToText(op.amount, 22, 2) + charToString(0xB3), boxAttr);
        }
    }
}

// The callback given to entry in EntryLine. It draws the copy being edited, which may differ from
// the stored operation, at the row and number fixed when the step began.
void drawEntryLine(const Operation& op, const EntryLine& line) {
    drawOperationAt(op, line.number, line.row, true);
}

// A click on one of these words is looked up in keyOfWord, so a change of wording must be made in
// both places.
constexpr auto statusWhole = cp866(
    " \\F\\1-помощь \\F\\2-фильтp \\F\\4-док. \\F\\5-печ. \\F\\6-пpов. \\F\\7-новая \\F\\8-удалить "
    "\\F\\9-\x17"
    " \\F\\1\\0-меню");
// F7, F8 and F9 are absent because handleKey does not carry them out under a filter.
constexpr auto statusFiltered = cp866(
    " \\F\\1-помощь \\F\\2-фильтp \\F\\4-док. \\F\\5-печ. \\F\\6\\-пpов.                          "
    "\\F\\1\\0-меню");

void drawStatus() {
    showStatus(st.filtered ? StrView(statusFiltered) : StrView(statusWhole));
    // Set together with the status line, so that F1 opens the topic of the mode on show.
    toolkit.helpTopic = st.filtered ? StrView(cp866("DOCF")) : StrView(cp866("DOC"));
}

void drawFrame() {
    const int rows = screenRowCount();
    const uint8_t attr = ordinaryAttr();
    const int bottom = rows - 1;
    for (int x = 1; x <= 80; ++x) {
        putScreenCell(x, 2, makeCell(0xC4, attr));
        putScreenCell(x, bottom, makeCell(0xC4, attr));
    }
    // The corners come after the edges and replace their ends. The frame has no left side.
    putScreenCell(80, 2, makeCell(0xBF, attr));
    putScreenCell(80, bottom, makeCell(0xD9, attr));
    for (int y = 3; y < bottom; ++y)
        putScreenCell(80, y, makeCell(0xB3, attr));
    putText(5, 2, cp866("N"), attr, 80);
    putText(7, 2, cp866("Дата"), attr, 80);
    putText(18, 2, cp866("Сумма"), attr, 80);
    Str title = cp866("Опеpации ");
    // The label is cut to 28 characters to leave room for the month and year before the corner.
    title.append(copySub(mainLoop.companyLabel, 1, 28));
    title.append(cp866("в "));
    title.append(monthNamePrepositional(journal.loadedMonth));
    title.push(' ');
    title.append(intToText(period.workingYear, 0));
    putText(24, 2, title, attr, 79);
    putText(5, bottom, cp866("Всего опеpаций:") + intToText(operationCount(), 2), attr, 79);
    if (st.filtered) putText(25, bottom, cp866("После фильтpа:") + intToText(listCount(), 2), attr, 79);
    // The scroll mark on the right edge.
    const int span = bottom - 4;
    if (listCount() > 1 && span >= 0) {
        const int at = int(int64_t(st.position - 1) * span / (listCount() - 1));
        putScreenCell(80, 3 + at, makeCell(0xFE, attr));
    }
}

void drawList() {
    keepVisible();
    const int n = lines(), first = listTop, last = listTop + perPage() * n - 1;
    // Clears down to the bottom edge, including the spare rows too few for another operation,
    // which the loop below leaves empty.
    for (int y = first; y <= screenRowCount() - 2; ++y)
        fillRow(y, 1, 79, ordinaryAttr());
    int row = first;
    for (int p = st.firstVisible; p <= listCount() && row + n - 1 <= last; ++p, row += n)
        drawOperationAt(operationAt(indexAt(p)), indexAt(p), row, p == st.position);
}

void drawScreen() {
    setWindow(1, 1, screenColumns, screenRowCount());
    hideCursor();
    boxes.desktopDrawn = true;
    drawFrame();
    drawList();
    drawStatus();
}

// --- Changes, saving and the balance ---------------------------------------------------------

// Every stored change leaves the balance of its month and the later ones stale, then the month
// goes to its file. A failed save has shown its message; the change stays in memory, marked
// unsaved, and the next save writes it.
void changedAndSave() {
    // Called before the save, so the hook sees the journal's dirty range as this change left it.
    if (operationsHooks.invalidateFrom) operationsHooks.invalidateFrom(journal.loadedMonth);
    saveMonth();
}

// Without a hook the rules count as compiled. On failure the caller just returns, and the screen's
// loop finds the flag.
bool compiled() {
    if (!operationsHooks.compileRules || operationsHooks.compileRules()) return true;
    entryState.rulesEditorPending = true;
    return false;
}

// The rules editor, where it exists, is started by the outermost menu loop once this screen
// has returned.
void goToRulesEditor() {
    // Cleared first, or the loop would come back here for ever when there is no editor to leave
    // for.
    entryState.rulesEditorPending = false;
    if (!screenEntries[int(ScreenId::rulesEditor)]) {
        showNotReady();
        return;
    }
    mainLoop.unwinding = true;
    mainLoop.pendingScreen = int(ScreenId::rulesEditor);
    st.leave = true;
}

// The line of the current operation, after making it visible.
EntryLine currentLine() {
    // The position has to be visible before rowOf can give its row, and a preceding sort may have
    // moved it.
    keepVisible();
    drawFrame();
    drawList();
    EntryLine line;
    line.row = rowOf(st.position);
    line.lines = lines();
    line.number = journal.currentIndex;
    line.redraw = drawEntryLine;
    return line;
}

// Stores op as the current operation, re-sorting when it moved; true when anything changed.
void storeCurrent(const Operation& op, bool moved) {
    // The order matters: sorting may move the operation and its index, syncPosition then follows
    // it, and the file is written in the sorted order.
    storeOperation(journal.currentIndex, op);
    if (moved) sortMonth(true);
    syncPosition();
    changedAndSave();
}

// Entry from the day step (or the step start names), with the saves between the stages.
void editCurrent(EntryStart start, bool fromDay, bool isNew) {
    for (;;) {
        if (fromDay) {
            EntryLine line = currentLine();
            // A copy, so a step that is given up leaves the month as it was until storeCurrent.
            Operation op = operationAt(journal.currentIndex);
            const EntryResult r = enterDayAndPosition(op, journal.loadedMonth, line, isNew);
            // A new operation is stored and sorted even if nothing was typed, and before the exit
            // is examined, so leaving at this point keeps it.
            if (r.changed || isNew) storeCurrent(op, r.moved || isNew);
            isNew = false;
            if (r.exit != EntryExit::finished) return;
            start = EntryStart::kind;
        }
        // Fetched again because storing the day may have put the operation on another row.
        EntryLine line = currentLine();
        Operation op = operationAt(journal.currentIndex);
        const EntryResult r = enterKindAmountComment(op, journal.loadedMonth, line, start);
        if (r.changed) storeCurrent(op, false);
        // Going back from the second stage repeats the loop from the day; any other exit ends the
        // entry.
        if (r.exit != EntryExit::toDay) return;
        fromDay = true;
    }
}

bool addressable() {
    if (listCount() > 0) return true;
    beep();
    return false;
}

void newOperationKey() {
    // The view holds month indexes, which an inserted operation would shift.
    if (st.filtered) {
        beep();
        return;
    }
    if (!compiled()) return;
    showStatus(cp866(" Создание новой опеpации ..."));
    if (!newOperation()) return;
    syncPosition();
    editCurrent(EntryStart::kind, true, true);
}

// --- Moving -----------------------------------------------------------------------------------

// Another month of the working year; its pending changes were saved first, or it stays.
void changeMonth(int month) {
    if (!loadMonth(month)) return;
    period.currentMonth = month;
    // The view's indexes belong to the month just left, so the filter does not carry over.
    st.filtered = false;
    st.view.clear();
    st.firstVisible = 1;
    setPosition(1);
}

void dayDigit(int d) {
    int day = d;
    // A second digit joins the first only if the two can form a day: 1 then 5 gives 15, but 3 then
    // 5 starts again with 5 as a new first digit.
    if (st.pendingDigit >= 0 && (st.pendingDigit <= 2 || (st.pendingDigit == 3 && d <= 1))) {
        day = st.pendingDigit * 10 + d;
        st.pendingDigit = -1;
    } else {
        st.pendingDigit = d;
    }
    // Goes to the first operation on or after the day, which relies on the list being in day
    // order. If there is none, the last is taken.
    for (int p = 1; p <= listCount(); ++p)
        if (operationDay(indexAt(p)) >= day) {
            setPosition(p);
            return;
        }
    setPosition(listCount());
}

// The menu from inside the screen; on return the month is read again and the filter applied again.
void openMenu() {
    mainMenuLoop(true);
    if (mainLoop.unwinding) {
        st.leave = true;
        return;
    }
    setMode(2);
    const int keep = journal.currentIndex;
    if (journal.loadedMonth != period.currentMonth) {
        changeMonth(period.currentMonth);
    } else {
        journal.currentIndex = keep;
    }
    // Built anew from the operations as they are now. After a change of month the filter is
    // already off.
    if (st.filtered) applyFilter();
    syncPosition();
}

// A status-line word as the key it names.
KeyCode keyOfWord(StrView word) {
    struct Word {
        Cp866Text<16> text;
        KeyCode key;
    };
    static constexpr Word words[] = {{cp866("F1-помощь"), keyF1},  {cp866("F2-фильтp"), keyF2},
                                     {cp866("F4-док."), keyF4},    {cp866("F5-печ."), keyF5},
                                     {cp866("F6-пpов."), keyF6},   {cp866("F7-новая"), keyF7},
                                     {cp866("F8-удалить"), keyF8}, {cp866("F10-меню"), keyF10}};
    for (const Word& w : words)
        if (equals(word, w.text)) return w.key;
    // F9's word ends in an arrow sign, so it is known by its length and first two characters.
    if (word.len == 4 && word.at(1) == 'F' && word.at(2) == '9') return keyF9;
    return 0;
}

void clickInList() {
    const int x = uiInput.clickColumn, y = uiInput.clickRow;
    if (y < listTop || y >= listTop + perPage() * lines() || x > 79) return;
    // Integer division takes any row of an operation to the same position: at 4 lines, rows 7 to
    // 10 give the second one shown.
    const int p = st.firstVisible + (y - listTop) / lines();
    if (p > listCount()) return;
    // The first click only selects; a click on the current operation edits it.
    if (p != st.position) {
        setPosition(p);
        return;
    }
    if (st.filtered) {
        beep();
        return;
    }
    if (!compiled()) return;
    // The columns follow drawOperationAt: number and day up to 8, the amount up to 22, then the
    // path and comment.
    if (x <= 8) {
        editCurrent(EntryStart::kind, true, false);
    } else if (x <= 22) {
        editCurrent(EntryStart::amount, false, false);
    } else {
        editCurrent(EntryStart::kind, false, false);
    }
}

void handleKey() {
    KeyCode k = uiInput.lastKey;
    if (k == 0 && uiInput.clickOnStatusRow) k = keyOfWord(uiInput.clickWord);
    const bool digit = k >= '0' && k <= '9' && !uiInput.altAtKey;
    // Any other input ends a day being typed, so a later digit starts a new one.
    if (!digit) st.pendingDigit = -1;
    if (uiInput.altAtKey || (k == 0 && uiInput.clickRow == 1)) {
        openMenu();
        return;
    }
    const uint8_t letter = foldChar(uint8_t(k));
    switch (k) {
        case keyEsc:
            st.leave = true;
            return;
        case keyF10:
            mainLoop.menuActive = true;
            openMenu();
            return;
        case keyF1:
            callHelp(toolkit.helpTopic);
            return;
        case keyF3:
            callCalculator();
            return;
        case keyF4:
            if (addressable() && compiled()) showNotReady();  // primary documents
            return;
        case keyF5:
            printList();
            return;
        case keyF6:
            postingsView();
            return;
        case keyF7:
        case keyIns:
            newOperationKey();
            return;
        case keyF8:
        case keyDel:
            // The filter is tested first, so addressable's own beep for an empty list never
            // doubles this one.
            if (st.filtered || !addressable()) {
                if (st.filtered) beep();
                return;
            }
            if (deleteCurrent()) {
                syncPosition();
                changedAndSave();
            }
            return;
        case keyF9:
            // The next operation of the month need not be the next one in the view, so no exchange
            // is made under a filter.
            if (st.filtered || !addressable()) return;
            if (swapWithNext()) {
                syncPosition();
                changedAndSave();
            }
            return;
        case keyEnter:
        case keyTab:
            if (st.filtered || !addressable()) {
                if (st.filtered) beep();
                return;
            }
            if (compiled()) editCurrent(EntryStart::kind, true, false);
            return;
        case keyUp:
            if (addressable()) setPosition(st.position - 1);
            return;
        case keyDown:
            if (addressable()) setPosition(st.position + 1);
            return;
        case keyPgUp:
            // Position 0 counts as well, so an empty month can be paged through in both
            // directions.
            if (st.position <= 1) {
                if (journal.loadedMonth <= 1) {
                    beep();
                } else {
                    changeMonth(journal.loadedMonth - 1);
                }
                return;
            }
            setPosition(st.position - perPage());
            // The top moves by the same step to keep the cursor on its row. From position 15 with
            // the top at 10 and 11 per page this gives 4 and -1, and keepVisible sets the top to
            // 1.
            st.firstVisible -= perPage();
            return;
        case keyPgDn:
            if (st.position >= listCount()) {
                if (journal.loadedMonth >= 12) {
                    beep();
                } else {
                    changeMonth(journal.loadedMonth + 1);
                }
                return;
            }
            setPosition(st.position + perPage());
            st.firstVisible += perPage();
            return;
        case keyHome:
            if (addressable()) setPosition(1);
            return;
        case keyEnd:
            if (addressable()) setPosition(listCount());
            return;
        case 0:
            clickInList();
            return;
        default:
            break;
    }
    // The same key switches the filter on and off; a cancelled dialog changes nothing.
    if (k == keyF2 || letter == 'F' || letter == 0x94 /*Ф*/) {
        if (st.filtered) {
            leaveFilter();
        } else if (filterDialog()) {
            applyFilter();
        }
        return;
    }
    if (letter == 'L' || letter == 0x8B /*Л*/) {
        postingsView();
        return;
    }
    if (digit) dayDigit(k - '0');
}

}  // namespace opsScreen

using namespace opsScreen;

void resetOperationsScreen() {
    operationsScreenState = OperationsScreenState();
    resetEntry();
}

void operationsScreen() {
    setMode(2);
    ++mainLoop.screenDepth;
    st.leave = false;
    // Flags left from an earlier visit would otherwise open the menu or the editor on the first
    // pass.
    entryState.menuKeyPending = false;
    entryState.rulesEditorPending = false;
    // The rules come first: if they fail to compile, the month is not loaded and the else branch
    // goes to the editor.
    if (compiled() && loadMonth(period.currentMonth)) {
        // Back where the last visit stood, when that operation is still there.
        st.filtered = false;
        st.view.clear();
        // The index means something only in the month it was noted in, and operations may have
        // gone since, hence both checks.
        if (st.rememberedMonth == journal.loadedMonth && st.rememberedIndex >= 1 &&
            st.rememberedIndex <= operationCount()) {
            journal.currentIndex = st.rememberedIndex;
        } else {
            journal.currentIndex = operationCount() > 0 ? 1 : 0;
            st.firstVisible = 1;
        }
        syncPosition();
        while (!st.leave) {
            if (entryState.rulesEditorPending) {
                goToRulesEditor();
                if (st.leave) break;
            }
            drawScreen();
            if (entryState.menuKeyPending) {
                // F10 or a hotkey ended a step of entry: the menu now that entry has unwound.
                entryState.menuKeyPending = false;
                // lastKey is still the key that ended the step, as nothing has been read since.
                if (uiInput.lastKey == keyF10 && !uiInput.altAtKey) mainLoop.menuActive = true;
                openMenu();
                continue;
            }
            readInput();
            handleKey();
        }
        st.rememberedMonth = journal.loadedMonth;
        st.rememberedIndex = journal.currentIndex;
    } else if (entryState.rulesEditorPending) {
        goToRulesEditor();
    }
    --mainLoop.screenDepth;
    // From here on this screen no longer counts as drawn, on whichever path it is left.
    boxes.desktopDrawn = false;
    setMode(0);
}

void installOperationsScreen() {
    screenEntries[int(ScreenId::operations)] = operationsScreen;
}

}  // namespace kvl
