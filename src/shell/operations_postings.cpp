// The operations screen's postings view of one operation and its printout of the list.
#include "journal/loaded_month.h"
#include "journal/month_editing.h"
#include "rules/posting_line.h"
#include "rules/rule_node.h"
#include "runtime/file_ops.h"
#include "runtime/file_var.h"
#include "runtime/host.h"
#include "runtime/number_text.h"
#include "session/options.h"
#include "session/period.h"
#include "shell/operation_entry.h"
#include "shell/operation_line.h"
#include "shell/operations_hooks.h"
#include "shell/operations_screen.h"
#include "shell/operations_screen_parts.h"
#include "shell/text_editor.h"
#include "terminal/screen.h"
#include "ui/box.h"
#include "ui/input_routine.h"
#include "ui/line_input.h"
#include "ui/messages.h"
#include "ui/palette.h"
#include "ui/printing.h"
#include "ui/toolkit_hooks.h"

namespace kvl {

namespace opsScreen {

namespace {
// Shows the postings of the current operation in a box under its line, and prints the listed
// operations, with their postings if asked. Both get the posting lines from the postingLines hook
// and do nothing until the rules are compiled. The view goes through postingsOf, which may rebuild
// the balances and ask the hook a second time; printing calls the hook directly and never rebuilds
// them. From the view the user can go on to a posting's coefficient file or to the rules editor.
OperationsScreenState& st = operationsScreenState;
constexpr int siteNewCoefficientFile = 8310;
}  // namespace

// --- Postings ---------------------------------------------------------------------------------

// The postings of operation index as lines; false when there is nothing to show.
bool postingsOf(int index, std::vector<Str>* lines, bool* formulas) {
    if (!operationsHooks.postingLines) {
        showNotReady();
        return false;
    }
    Str error;
    const Operation op = operationAt(index);
    lines->clear();
    *formulas = false;
    // The first pass leaves the balances alone; it also finds out whether formula texts occur,
    // which decides if the costlier second pass is needed.
    bool ok = operationsHooks.postingLines(op, index, false, lines, formulas, &error);
    if (ok && *formulas && !options.postingsDynamic && operationsHooks.buildBalanceBefore) {
        // Coefficient files see the balances as of just before this operation.
        const int month = journal.loadedMonth, keep = journal.currentIndex;
        // No message here on failure, since the hook has already shown its report.
        if (!operationsHooks.buildBalanceBefore(month, index)) return false;
        // The month is loaded again after the build and the current index put back; the second
        // pass therefore reads the operation anew instead of using op. Clearing lines leaves only
        // the second pass's postings.
        loadMonth(month);
        journal.currentIndex = keep;
        lines->clear();
        ok = operationsHooks.postingLines(operationAt(index), index, true, lines, formulas, &error);
    }
    if (!error.empty()) showMessageText(error);
    // Lines made before a generation error are still worth showing. Success with no lines is also
    // true, so the caller must cope with an empty list.
    return ok || !lines->empty();
}

constexpr auto showPlain =
    cp866(" \\F\\1-помощь                                                   \\F\\9-деpево \\F\\1\\0-меню");
constexpr auto showFormulas = cp866(
    " \\F\\1-помощь           \\F\\4-.rpt                                 \\F\\9-деpево \\F\\1\\0-меню");

// The coefficient file a listed posting names (its text after the two designations), in the text
// editor; an empty one is made first when there is none. A posting whose text is an expression
// names no file.
void editCoefficientFile(StrView postingLine) {
    // The text field is the last 25 characters of the 45-character line, columns 21 to 45, and its
    // first word is the name: "ABC" gives ABC.RPT. The "and so on" line and a blank line are too
    // short to reach column 21, so they only beep.
    const Str text = trimBlanks(copySub(postingLine, 21, 25));
    Str name;
    for (int i = 1; i <= text.length() && text.at(i) != ' '; ++i)
        name.push(text.at(i));
    if (name.empty() || startsExpression(name)) {
        beep();
        return;
    }
    name.append(cp866(".RPT"));
    if (!fileExists(name)) {
        FileVar f;
        assignFile(f, name);
        openFile(f, "w", 1, siteNewCoefficientFile);
        if (ioResult() != 0) {
            showMessageText(cp866(" Не могу создать файл ") + name);
            return;
        }
        closeFile(f, siteNewCoefficientFile);
        ioResult();
    }
    editTextFile(name, name);
}

void postingsView() {
    if (!addressable() || !compiled()) return;
    std::vector<Str> all;
    bool formulas = false;
    if (!postingsOf(journal.currentIndex, &all, &formulas)) return;
    keepVisible();
    drawList();
    const int below = rowOf(st.position) + lines();
    // Rows the box may fill with lines below the operation, its frame and the bottom rows left
    // out: on 25 rows with below = 10, room is 12. Under 3 rows, the size comes from the whole
    // list area instead and the box is moved up over the list.
    int room = screenRowCount() - 3 - below;
    if (room < 3) room = listRows() - 2;
    std::vector<Str> shown;
    for (std::size_t i = 0; i < all.size(); ++i) {
        // The last free row takes the "and so on" mark only if more than one posting is left. With
        // room = 12, twelve postings all appear, while fifteen give eleven and the mark.
        if (int(shown.size()) + 1 >= room && i + 1 < all.size()) {
            shown.push_back(cp866("и так далее ..."));
            break;
        }
        shown.push_back(copySub(all[i], 1, 45));
    }
    // Keeps at least one row, so that choice always has a line to stand on.
    if (shown.empty()) shown.push_back(Str());
    const int height = int(shown.size()) + 2;
    int top = below;
    // Moves the box up until its lower frame is on the second row from the bottom, but never above
    // row 2.
    if (top + height - 1 > screenRowCount() - 2) top = screenRowCount() - 1 - height;
    if (top < 2) top = 2;
    Box box;
    initBox(box, pathColumn - 1, top, pathColumn + 46, top + height - 1);
    setBoxColours(box, paletteColour(17), paletteColour(18));
    setBorderStyle(box, 1);
    setBoxTitle(box, cp866("(Дебет─Кpедит─Сумма)"), paletteColour(19), paletteColour(20));
    openBox(box, false);
    showStatus(formulas ? StrView(showFormulas) : StrView(showPlain));
    toolkit.helpTopic = cp866("SHOWP");
    int choice = 1;
    for (;;) {
        for (int i = 0; i < int(shown.size()); ++i) {
            // choice counts from 1, the vector from 0. All rows are repainted on each round, which
            // also moves the highlight.
            const uint8_t attr = i + 1 == choice ? paletteAttr(7, 8) : paletteAttr(17, 18);
            fillRow(top + 1 + i, box.left + 1, box.right - 1, attr);
            putText(box.left + 1, top + 1 + i, shown[std::size_t(i)], attr, box.right - 1);
        }
        hideCursor();
        readInput();
        const KeyCode k = uiInput.lastKey;
        if (uiInput.altAtKey) break;
        if (k == keyUp && choice > 1) {
            --choice;
            continue;
        }
        if (k == keyDown && choice < int(shown.size())) {
            ++choice;
            continue;
        }
        // A click arrives as key 0 with the clicked word of the status line, so these words must
        // match the texts in showPlain and showFormulas.
        if (k == keyF1 || (k == 0 && equals(uiInput.clickWord, cp866("F1-помощь")))) {
            callHelp(cp866("SHOWP"));
            continue;
        }
        if (formulas && (k == keyF4 || (k == 0 && equals(uiInput.clickWord, cp866("F4-.rpt"))))) {
            editCoefficientFile(shown[std::size_t(choice - 1)]);
            // Puts this view's status line back after the editor or an error message.
            showStatus(showFormulas);
            continue;
        }
        if (k == keyF9 || (k == 0 && equals(uiInput.clickWord, cp866("F9-деpево")))) {
            // The box is closed before the rules editor takes over, and the return skips the menu
            // handling below.
            closeBox(box);
            goToRulesEditor();
            return;
        }
        // Whatever was not handled above closes the view, including Up on the first line and Down
        // on the last.
        break;
    }
    closeBox(box);
    // F10 and the hotkeys go on to the screen, which opens the menu.
    if (uiInput.altAtKey || uiInput.lastKey == keyF10) entryState.menuKeyPending = true;
}

// --- Printing ---------------------------------------------------------------------------------

void printList() {
    if (!compiled()) return;
    if (!beginPrintout()) return;
    const bool withPostings = askYesNo(cp866(" Печатать с пpоводками? "));
    showStatus(cp866(" Печать..."));
    const int month = journal.loadedMonth;
    Str title =
        cp866(" Опеpации в ") + monthNamePrepositional(month) + cp866(" ") + intToText(period.workingYear, 0);
    if (st.filtered) title.append(cp866(" (отфильтpованы)"));
    Str count = cp866(" Всего опеpаций: ") + intToText(operationCount(), 0);
    if (st.filtered) count.append(cp866("  После фильтpа:") + intToText(listCount(), 0));
    // As wide as what precedes the path in an operation's first line: 4 for the number, 1 blank, 2
    // for the day, 13 for the amount and 2 blanks make 22. Continuation rows, comments and
    // postings thus line up under the path.
    const Str indent = repeatChar(' ', 22);
    if (!printLine(title) || !printLine(count) ||
        !printLine(cp866("   N Дата      Сумма  Вид опеpации, комментаpии, пpоводки")) ||
        !printLine(repeatChar('-', 78)))
        return;
    for (int p = 1; p <= listCount(); ++p) {
        // Asked only between operations, so one already begun is printed to its end; the break
        // still reaches endPrintout.
        if (printoutInterrupted()) break;
        // p is the place in the list, index the number within the month. The number printed is
        // index, so a filtered printout has gaps in its numbering.
        const int index = indexAt(p);
        const Operation op = operationAt(index);
        Str line = intToText(index, 4) + cp866(" ") + intToText(op.day, 2) + realToText(op.amount, 13, 2) +
                   cp866("  ");
        int used = 0;
        for (int k = 1; k <= pathLength; ++k) {
            const Str text = elementDisplay(op.path[k - 1]);
            if (text.empty()) continue;
            // Keeps the path within 55 characters after the 22 of the indent, 77 in all under a
            // rule of 78. With 40 used, a text of 15 stays and one of 16 moves to a new row. An
            // element first in its row is never moved, however long.
            if (used > 0 && used + text.length() > 55) {
                if (!printLine(line)) return;
                line = indent;
                used = 0;
            }
            line.append(text);
            line.push(' ');
            used += text.length() + 1;
        }
        if (!printLine(line) || !printLine(indent + op.comment)) return;
        if (withPostings) {
            std::vector<Str> postings;
            bool formulas = false;
            Str error;
            // With apply false, postings with a formula show its text instead of an amount.
            // Without the hook the operation is printed with no postings.
            if (operationsHooks.postingLines)
                operationsHooks.postingLines(op, index, false, &postings, &formulas, &error);
            for (const Str& posting : postings)
                if (!printLine(indent + posting)) return;
            // A generation error goes into the printout after the lines made so far, and printing
            // continues with the next operation.
            if (!error.empty() && !printLine(indent + error)) return;
        }
        if (!printLine(Str())) return;
    }
    endPrintout();
}

}  // namespace opsScreen

}  // namespace kvl
