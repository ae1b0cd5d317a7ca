// The operations screen's filter: its dialog, the test of one operation, and the view it makes.
#include "journal/loaded_month.h"
#include "journal/month_editing.h"
#include "rules/rule_node.h"
#include "runtime/host.h"
#include "runtime/number_text.h"
#include "session/options.h"
#include "session/period.h"
#include "shell/operation_entry.h"
#include "shell/operation_line.h"
#include "shell/operations_hooks.h"
#include "shell/operations_screen.h"
#include "shell/operations_screen_parts.h"
#include "terminal/screen.h"
#include "ui/box.h"
#include "ui/input_routine.h"
#include "ui/line_input.h"
#include "ui/messages.h"
#include "ui/palette.h"
#include "ui/toolkit_hooks.h"

namespace kvl {

namespace opsScreen {

namespace {
// Narrows the operations screen to those operations of the loaded month that match a day range, a
// sum range, a kind template and a comment fragment. The dialog edits its own copy of the criteria
// step by step and stores it in st.filter only when it ends with applying. applyFilter then builds
// st.view from st.filter, so the dialog alone changes nothing in the list. The view holds month
// indexes, not operations, and so has to be dropped or rebuilt whenever the month's order changes.
OperationsScreenState& st = operationsScreenState;
}  // namespace

// --- The filter -------------------------------------------------------------------------------

bool passes(const OperationFilter& f, const Operation& op) {
    // Both ends of the range belong to it.
    if (op.day < f.firstDay || op.day > f.lastDay) return false;
    // The margin of 0.004 absorbs binary rounding and stays under one hundredth: with a first sum
    // of 100.00, an amount of 99.997 passes and 99.99 does not.
    if (op.amount < f.firstSum - 0.004 || op.amount > f.lastSum + 0.004) return false;
    for (int k = 1; k <= pathLength; ++k) {
        const PathElement& t = f.kindTemplate.path[k - 1];
        // The template is a prefix: its first empty element ends the comparison, so operations
        // with a longer path below it pass, and an empty template passes every kind.
        if (t.empty()) break;
        const PathElement& e = op.path[k - 1];
        // A period branch on either side matches whatever stands at that level, so the comparison
        // goes on with the next level.
        if (isPeriodBranch(t) || isPeriodBranch(e)) continue;
        if (!namesMatch(t, e)) return false;
    }
    // Only trailing blanks are dropped; leading ones stay part of the text searched for. A blank
    // fragment accepts every comment.
    const Str fragment = trimRight(f.fragment);
    return isBlank(fragment) || pos(fragment, op.comment) > 0;
}

void applyFilter() {
    // The current operation's index is put back before syncPosition, so the scan cannot leave
    // another operation current.
    const int keep = journal.currentIndex;
    st.view = filterMonth(st.filter);
    st.filtered = true;
    journal.currentIndex = keep;
    syncPosition();
    st.firstVisible = 1;
}

// The view goes first because its indexes refer to the month's present order, which the sort may
// change; syncPosition comes last, when the order is settled.
void leaveFilter() {
    st.filtered = false;
    st.view.clear();
    sortMonth(false);
    if (monthUnsaved()) changedAndSave();
    syncPosition();
}

// Inside the frame, row 9 holds the dates and sums, rows 11 and 12 the kind template, row 13 the
// comment fragment.
constexpr int filterLeft = 3, filterTop = 8, filterRight = 78, filterBottom = 14;

// Also handed to chooseKind as the redraw callback, so it clears its rows before drawing: a path
// that got shorter would otherwise leave old text behind. With lines = 3 elementPlace wraps once
// at most, hence two rows.
void drawFilterTemplate(const Operation& op, const EntryLine& line) {
    const uint8_t attr = paletteAttr(3, 4);
    for (int r = 0; r < 2; ++r)
        fillRow(line.row + r, filterLeft + 1, filterRight - 1, attr);
    for (int k = 1; k <= pathLength; ++k) {
        const Str text = elementDisplay(op.path[k - 1]);
        if (text.empty()) continue;
        const ElementPlace at = elementPlace(op, k, line.lines);
        putText(at.column, line.row + at.rowOffset, text, attr, filterRight - 1);
    }
}

void drawFilterSettings(const OperationFilter& f) {
    const uint8_t attr = paletteAttr(3, 4);
    fillRow(filterTop + 1, filterLeft + 1, filterRight - 1, attr);
    // The edit fields of filterDialog lie over this text at fixed offsets, so wording and widths
    // must change together. From the text's start: 6 characters of label, the first day at 6, the
    // last at 6 + 2 + 4 = 12, the first sum at 12 + 2 + 9 = 23, the last at 23 + 14 + 4 = 41.
    Str text = cp866("Даты: ") + intToText(f.firstDay, 2) + cp866(" .. ") + intToText(f.lastDay, 2) +
               cp866(". Суммы: ") + realToText(f.firstSum, 14, 2) + cp866(" .. ") +
               realToText(f.lastSum, 14, 2) + cp866(".");
    putText(filterLeft + 2, filterTop + 1, text, attr, filterRight - 1);
    EntryLine line;
    line.row = filterTop + 3;
    line.lines = 3;
    drawFilterTemplate(f.kindTemplate, line);
    fillRow(filterTop + 5, filterLeft + 1, filterRight - 1, attr);
    putText(pathColumn, filterTop + 5, f.fragment, attr, filterRight - 1);
}

// next goes one step on, again repeats the step, first returns to the dates, end applies the
// filter at once, and cancel drops the dialog's changes.
enum class FilterStep { next, again, first, end, cancel };

// One field of the dialog at screen (x, y); how it ended.
FilterStep filterField(Str& text, int width, int x, int y, const KeySet& chars) {
    // Loops until a key decides the outcome; after help or an exit key not handled below, editing
    // resumes with the text as it stands.
    for (;;) {
        setWindow(1, 1, screenColumns, screenRowCount());
        screen.textAttr = paletteAttr(31, 32);
        drawFieldText(text, width, x, y);
        lineInput.replaceOnFirstKey = true;
        editLine(text, width, x, y, chars, textExitKeys, false, 0);
        const KeyCode k = uiInput.lastKey;
        if (uiInput.altAtKey || k == keyF10) {
            // The menu opens once the dialog is closed, as after a step of entry.
            entryState.menuKeyPending = true;
            return FilterStep::cancel;
        }
        if (k == keyEsc) return FilterStep::cancel;
        if (k == keyF1) {
            callHelp(cp866("FILT"));
            continue;
        }
        if (k == keyHome) return FilterStep::first;
        if (k == keyEnd) return FilterStep::end;
        // Up moves forward just as Down does; the way back is Home, to the first step.
        if (k == keyEnter || k == keyTab || k == keyDown || k == keyUp) return FilterStep::next;
    }
}

// The dialog; true when the filter is to be applied.
bool filterDialog() {
    // Starts from default criteria, not from the filter last applied, with the whole month as the
    // day range and the current operation's kind as the template.
    OperationFilter f;
    f.lastDay = daysInMonth(journal.loadedMonth, period.workingYear);
    if (journal.currentIndex > 0) f.kindTemplate = operationAt(journal.currentIndex);
    Box box;
    initBox(box, filterLeft, filterTop, filterRight, filterBottom);
    setBoxColours(box, paletteColour(3), paletteColour(4));
    setBorderStyle(box, 1);
    setBoxTitle(box, cp866(" Фильтp "), paletteColour(3), paletteColour(4));
    openBox(box, false);
    toolkit.helpTopic = cp866("FILT");
    int step = 1;
    bool apply = false;
    const int y = filterTop + 1, x0 = filterLeft + 2;
    for (;;) {
        drawFilterSettings(f);
        FilterStep how = FilterStep::next;
        if (step == 1) {
            showStatus(cp866(" Укажите интеpвал дат"));
            Str a = intToText(f.firstDay, 2), b = intToText(f.lastDay, 2);
            how = filterField(a, 2, x0 + 6, y, integerCharacters);
            if (how == FilterStep::next) how = filterField(b, 2, x0 + 12, y, integerCharacters);
            // Parsed however the field ended. If the first field ended the step, b still holds the
            // old value's text and gives that value back. Text that is no number, or is outside
            // 0..99, leaves the former value, which the next redraw shows again.
            const IntParse pa = textToInt(trimBlanks(a)), pb = textToInt(trimBlanks(b));
            if (pa.error == 0 && pa.value >= 0 && pa.value <= 99) f.firstDay = pa.value;
            if (pb.error == 0 && pb.value >= 0 && pb.value <= 99) f.lastDay = pb.value;
            if (how == FilterStep::next && f.firstDay > f.lastDay) {
                showMessageText(cp866(" Ошибка: пеpвая дата позже втоpой"));
                how = FilterStep::again;
            }
        } else if (step == 2) {
            showStatus(cp866(" Укажите интеpвал сумм"));
            Str a = realToText(f.firstSum, 14, 2), b = realToText(f.lastSum, 14, 2);
            how = filterField(a, 14, x0 + 23, y, realCharacters);
            if (how == FilterStep::next) how = filterField(b, 14, x0 + 41, y, realCharacters);
            const RealParse pa = textToReal(trimBlanks(a)), pb = textToReal(trimBlanks(b));
            if (pa.error == 0) f.firstSum = pa.value;
            if (pb.error == 0) f.lastSum = pb.value;
            if (how == FilterStep::next && f.firstSum > f.lastSum) {
                showMessageText(cp866(" Ошибка: пеpвая сумма больше втоpой"));
                how = FilterStep::again;
            }
        } else if (step == 3) {
            EntryLine line;
            line.row = filterTop + 3;
            line.lines = 3;
            line.redraw = drawFilterTemplate;
            bool changed = false;
            const RuleNode* group = nullptr;
            const EntryExit e = chooseKind(f.kindTemplate, line, true, &changed, &group);
            // An error in the tree only cancels this dialog; the request for the rules editor that
            // chooseKind may have left is withdrawn.
            entryState.rulesEditorPending = false;
            // A cleared template counts as a finished step, since an empty one is a valid choice;
            // Esc and errors cancel.
            how = e == EntryExit::finished || e == EntryExit::cleared ? FilterStep::next
                  : e == EntryExit::toDay                             ? FilterStep::first
                  : e == EntryExit::toComment                         ? FilterStep::end
                                                                      : FilterStep::cancel;
        } else {
            showStatus(cp866(" Введите отpывок из комментаpия.     \\E\\n\\d-все"));
            Str text = f.fragment;
            how = filterField(text, commentLength, pathColumn, filterTop + 5, anyCharacter);
            f.fragment = text;
            // This is the last step, so going on means applying, and step never exceeds 4.
            if (how == FilterStep::next) how = FilterStep::end;
        }
        if (how == FilterStep::cancel) break;
        if (how == FilterStep::end) {
            apply = true;
            break;
        }
        if (how == FilterStep::first) step = 1;
        if (how == FilterStep::next) ++step;
    }
    closeBox(box);
    if (apply) st.filter = f;
    return apply;
}

}  // namespace opsScreen

// Returns 1-based month indexes in ascending order, so the view keeps the month's order; the
// result is empty when nothing passes.
std::vector<int> filterMonth(const OperationFilter& filter) {
    std::vector<int> passing;
    for (int i = 1; i <= operationCount(); ++i)
        if (opsScreen::passes(filter, operationAt(i))) passing.push_back(i);
    return passing;
}

}  // namespace kvl
