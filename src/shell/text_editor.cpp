// The editor's loop: keys, clicks, the dialogs it opens, and leaving.
#include "shell/text_editor.h"

#include <algorithm>

#include "facts/prototypes.h"
#include "forms/form_error.h"
#include "runtime/file_ops.h"
#include "runtime/host.h"
#include "runtime/number_text.h"
#include "shell/name_dictionary.h"
#include "shell/text_file.h"
#include "terminal/screen.h"
#include "ui/box.h"
#include "ui/input_routine.h"
#include "ui/line_input.h"
#include "ui/menu.h"
#include "ui/messages.h"
#include "ui/palette.h"
#include "ui/printing.h"
#include "ui/toolkit_hooks.h"

namespace kvl {

namespace {

// Runs an editing session on the shared text: each pass of the loop brings the caret into view,
// draws what is due, reads one key or click and hands it to a handler. Handlers may move the caret
// out of range, because the next pass clamps it before drawing. They report drawing needs through
// Session, whose redraw level only rises until the area is drawn. Leaving goes through a question
// about unsaved changes, and the view and caret are remembered by file name for the next opening.
// Edits in profile mode first ask to switch that mode off.
TextState& t = editorText;

// The first two codes are the letters' places in the alphabet. isTyped accepts all three as
// characters, so handleKey has to catch them before it gets that far.
constexpr KeyCode keyCtrlY = 25, keyCtrlV = 22, keyPrintNow = 253;

// The words shown here must agree with those in statusWordKey, or a click on them is not
// recognised.
const auto editorStatus = cp866(
    " \\F\\1-помощь \\F\\2-запись      \\F\\4-пpото \\F\\5-печать     \\F\\7-поиск     \\F\\9-линии "
    "\\F\\1\\0-меню");

// The state of one run of the loop. redraw starts at all so that the first pass paints the whole
// area.
struct Session {
    EditorFrame frame;
    Box box;
    Str fileName;
    Redraw redraw = Redraw::all;
    bool leave = false;
};

bool clicked(StrView word) {
    // A lastKey of 0 marks a click; without that test a word left over from an earlier click could
    // answer for a key.
    return uiInput.lastKey == 0 && uiInput.clickWord == word;
}

// Keeps the caret inside the text and the view around the caret; a scroll redraws everything.
void keepCaretInView(Session& s) {
    t.caretLine = std::clamp(t.caretLine, 1, t.textLineCount());
    t.caretColumn = std::clamp(t.caretColumn, 1, maxTextColumn);
    const int top = t.viewTop, left = t.viewLeft;
    if (t.viewTop > t.caretLine) t.viewTop = t.caretLine;
    if (t.caretLine > t.viewTop + t.viewRows - 1) t.viewTop = t.caretLine - t.viewRows + 1;
    if (t.viewTop < 1) t.viewTop = 1;
    const int width = textColumnsShown();
    if (t.viewLeft > t.caretColumn) t.viewLeft = t.caretColumn;
    if (t.caretColumn > t.viewLeft + width - 1) t.viewLeft = t.caretColumn - width + 1;
    if (t.viewLeft < 1) t.viewLeft = 1;
    if (t.viewTop != top || t.viewLeft != left) s.redraw = Redraw::all;
}

void need(Session& s, Redraw r) {
    // Relies on Redraw being ordered none, line, all, so a smaller demand cannot weaken a larger
    // one.
    if (r > s.redraw) s.redraw = r;
}

// An edit in profile mode first asks to leave it; true when the key is used up by that.
bool profileQuestion(Session& s) {
    if (!t.profileMode) return false;
    // Either answer uses up the key, so the edit has to be asked for again once the mode is off.
    // Yes also erases the profile file; the I/O result is fetched and ignored, so a failed erase
    // is not reported.
    if (askYesNo(cp866("Выключить показ пpофиля?"))) {
        t.profileMode = false;
        FileVar f;
        assignFile(f, profileFileName(s.fileName));
        eraseFile(f);
        ioResult();
        s.redraw = Redraw::all;
    }
    return true;
}

void moveDown(Session& s) {
    // Down on the last line first needs a new line; when that is refused the caret stays where it
    // is.
    if (t.caretLine == t.textLineCount() && !appendEmptyLine()) return;
    ++t.caretLine;
    need(s, Redraw::line);
}

// An arrow: with Shift it moves the block, in line-draw mode it draws first, then the caret moves.
void arrowKey(Session& s, KeyCode k, bool shift) {
    if (shift) {
        // moveBlock finds the block's edge from the caret's present place, so it has to run before
        // the caret moves.
        moveBlock(k);
        s.redraw = Redraw::all;
    }
    if (t.lineDrawMode) {
        if (t.profileMode) {
            profileQuestion(s);
            // The question has used up the key, so nothing is drawn and the caret does not move.
            return;
        }
        // The stroke's line is drawn now: the caret may leave it.
        if (drawLineStroke(k) != Redraw::none) drawTextLine(s.frame, t.caretLine);
    }
    switch (k) {
        case keyUp:
            // May reach 0 here; keepCaretInView brings it back to 1.
            --t.caretLine;
            break;
        case keyDown:
            moveDown(s);
            break;
        case keyLeft:
            --t.caretColumn;
            break;
        case keyRight:
            ++t.caretColumn;
            break;
        default:
            break;
    }
}

void searchDialog() {
    showStatus(cp866(" \\F\\1-помощь │Введите обpазец для поиска"));
    Box box;
    initBox(box, 27, 10, 57, 12);
    setBorderStyle(box, 2);
    setBoxColours(box, paletteColour(11), paletteColour(12));
    setBoxTitle(box, cp866("Обpазец"), paletteColour(13), paletteColour(14));
    openBox(box, false);
    lineInput.replaceOnFirstKey = true;
    editLine(editor.searchSample, 29, 1, 1, anyCharacter, textExitKeys, false, 0);
    // lineInput is shared with other input fields, so the flag is put back as soon as this field
    // is done.
    lineInput.replaceOnFirstKey = false;
    const KeyCode k = uiInput.lastKey;
    if (k == keyF1 || clicked(cp866("F1-помощь"))) {
        // A click on the help word is turned into F1 and the key is marked for another delivery,
        // so help is handled after this dialog has closed.
        uiInput.lastKey = keyF1;
        uiInput.redeliverKey = true;
    } else if (k != keyEsc && !uiInput.altAtKey) {
        showStatus(cp866(" Идет поиск..."));
        if (!findSample(editor.searchSample))
            showMessageText(cp866("Обpазец \"") + editor.searchSample + cp866("\" не найден"));
    }
    showStatus(StrView());
    closeBox(box);
}

void prototypeList(Session& s) {
    loadPrototypes();
    MenuItems items;
    clearItems(items);
    for (int n = 1; n <= menuMaxItems; ++n) {
        const StrView text = prototypeText(n);
        if (copySub(text, 1, 3) != cp866("???")) items[std::size_t(n - 1)] = copySub(text, 1, 45);
    }
    // Screen position of the caret plus 3 columns, so the list does not cover it. With left 1,
    // caretColumn 10 and viewLeft 1 and no profile, x is 14.
    const int x = s.frame.left + t.caretColumn - t.viewLeft + 1 + (t.profileMode ? profileColumns : 0) + 3;
    const int y = s.frame.top + t.caretLine - t.viewTop + 1;
    verticalMenu(items, StrView(), x, y, editor.prototypeChoice, false);
    if (uiInput.lastKey != keyEnter || uiInput.altAtKey) return;
    if (profileQuestion(s)) return;
    const StrView text = prototypeText(editor.prototypeChoice);
    if (copySub(text, 1, 3) == cp866("???")) return;
    // typeChar leaves the caret in place, so in insert mode each byte pushes the earlier ones
    // right. Going from the last byte to the first therefore yields the text in order, with the
    // caret still in front of it.
    for (int i = text.len; i >= 1; --i)
        typeChar(text.at(i));
    s.redraw = Redraw::all;
}

void clickAt(Session& s) {
    const EditorFrame& f = s.frame;
    const int x = uiInput.clickColumn, y = uiInput.clickRow;
    if (x == f.right && y > f.top && y < f.bottom) {
        if (y == f.top + 1)
            --t.caretLine;
        else if (y == f.bottom - 1)
            moveDown(s);
        else if (y == f.top + 2)
            t.caretLine = 1;
        else if (y == f.bottom - 2)
            t.caretLine = t.textLineCount();
        else if (f.bottom - f.top - 2 > 0)
            t.caretLine =
                int(roundHalfAway(double(y - f.top - 1) / (f.bottom - f.top - 2) * (t.textLineCount() - 1))) +
                1;
    } else if (x > f.left && x < f.right && y > f.top && y < f.bottom) {
        t.caretLine = t.viewTop + y - f.top - 1;
        // The reverse of the sum in showCaret. A click in the profile columns gives a column below
        // 1, which is clamped on the next pass.
        t.caretColumn = t.viewLeft + x - f.left - 1 - (t.profileMode ? profileColumns : 0);
        if (t.caretLine > t.textLineCount()) t.caretLine = t.textLineCount();
    } else if (y == f.top && x >= f.left && x <= f.right) {
        --t.caretLine;
    } else if (y == f.bottom && x >= f.left && x <= f.right) {
        moveDown(s);
    }
}

// A click on a word of the status line counts as its key.
KeyCode statusWordKey() {
    static constexpr struct {
        Cp866Text<16> word;
        KeyCode key;
    } words[] = {
        {cp866("F1-помощь"), keyF1}, {cp866("F2-запись"), keyF2}, {cp866("F4-пpото"), keyF4},
        {cp866("F5-печать"), keyF5}, {cp866("F7-поиск"), keyF7},  {cp866("F9-линии"), keyF9},
        {cp866("F10-меню"), keyF10},
    };
    for (const auto& w : words)
        if (uiInput.clickWord == StrView(w.word)) return w.key;
    // No match gives 0, which handleKey goes on treating as a plain click.
    return 0;
}

bool isTyped(KeyCode k) {
    // Some codes below 32 count as text too; the remaining ones are dropped. Codes 22 and 25 get
    // here only without Ctrl, as the Ctrl branch returns first.
    return k >= 32 || k == 11 || k == 14 || k == 18 || (k >= 21 && k <= 25) || k == 28 || k == 29;
}

// One key or click of the loop.
void handleKey(Session& s) {
    const KeyCode k = uiInput.lastKey == 0 ? statusWordKey() : uiInput.lastKey;
    const bool shift = uiInput.shiftAtKey;
    // An Alt key ends the editor and is marked for another delivery, so whoever reads input next
    // can act on it. This comes before all other tests, so Alt combinations never edit the text.
    if (uiInput.altAtKey) {
        uiInput.redeliverKey = true;
        s.leave = true;
        return;
    }
    if (k == keyEsc || k == keyF10 || (k == 0 && uiInput.clickRow == 1)) {
        s.leave = true;
        return;
    }
    // Returns even for combinations it does not know, so no Ctrl key can fall through and be
    // typed.
    if (uiInput.ctrlAtKey) {
        if (k == keyCtrlHome) {
            t.caretLine = t.caretColumn = 1;
        } else if (k == keyCtrlEnd) {
            t.caretLine = t.textLineCount();
            t.caretColumn = t.line(t.caretLine).length() + 1;
        } else if (k == keyCtrlY) {
            if (!profileQuestion(s)) need(s, deleteCaretLine());
        } else if (k == keyCtrlIns) {
            if (!copyBlock()) showMessageText(cp866("Clipboard overflow"));
        } else if (k == keyCtrlV) {
            if (!profileQuestion(s)) need(s, pasteClipboard());
        }
        return;
    }
    if (k == keyShiftIns && shift) {
        showMessageText(cp866("Shift/Ins"));
        if (!profileQuestion(s)) need(s, pasteClipboard());
        return;
    }
    // Has to come before isTyped, which would accept 253 as a character.
    if (k == keyPrintNow) {
        if (openPrinter()) printText(s.frame.formMode);
        s.leave = true;
        return;
    }
    if (k == keyF4) {
        prototypeList(s);
        return;
    }
    // Arrows pressed with Shift can arrive as the digits on the same keypad keys, so these are
    // turned back into arrows before they could be typed.
    if (shift && (k == '2' || k == '8' || k == '4' || k == '6')) {
        arrowKey(s, k == '2' ? keyDown : k == '8' ? keyUp : k == '4' ? keyLeft : keyRight, true);
        return;
    }
    if (k == 0) {
        // A click on the status row that hit no known word does nothing.
        if (!uiInput.clickOnStatusRow) clickAt(s);
        return;
    }
    switch (k) {
        case keyEnter:
            if (!profileQuestion(s)) need(s, splitLine());
            return;
        case keyBackspace:
            if (!profileQuestion(s)) need(s, backspaceAtCaret());
            return;
        case keyDel:
            if (!profileQuestion(s)) need(s, deleteAtCaret());
            return;
        case keyIns:
            t.insertMode = !t.insertMode;
            return;
        case keyHome:
            t.caretColumn = 1;
            return;
        case keyEnd:
            t.caretColumn = t.line(t.caretLine).length() + 1;
            return;
        case keyUp:
        case keyDown:
        case keyLeft:
        case keyRight:
            arrowKey(s, k, shift);
            return;
        case keyPgUp:
            t.caretLine -= t.viewRows + 1;
            return;
        case keyPgDn:
            t.caretLine += t.viewRows - 1;
            return;
        case keyF1:
            callHelp(cp866("TEXT"));
            return;
        case keyF2:
            if (!profileQuestion(s)) saveText(s.fileName);
            return;
        case keyF3:
            callCalculator();
            return;
        case keyF5:
            if (chooseOutput()) printText(s.frame.formMode);
            return;
        case keyF7:
            searchDialog();
            return;
        case keyF9:
            if (!profileQuestion(s)) t.lineDrawMode = !t.lineDrawMode;
            return;
        default:
            break;
    }
    if (isTyped(k) && !profileQuestion(s)) {
        need(s, typeChar(k));
        // In a read-only text typeChar has refused, so the caret must not advance. Past column 255
        // the next pass clamps it.
        if (!t.readOnly) ++t.caretColumn;
    }
}

void showCaret() {
    // Counted from the inside of the frame that setWindow selected, so frame.left and frame.top
    // are not added: column 15 with viewLeft 11 lands on 5.
    gotoXY(t.caretColumn - t.viewLeft + 1 + (t.profileMode ? profileColumns : 0),
           t.caretLine - t.viewTop + 1);
    showCursor();
}

// Leaving with changes asks to save them; a save that fails keeps the editor open.
bool mayLeave(Session& s) {
    if (!t.editorModified) return true;
    // The key waiting for another delivery is dropped so that it cannot reach the question. An Alt
    // key is thus passed on only when the text has no changes.
    uiInput.redeliverKey = false;
    // Answering no leaves and gives up the changes; runEditor then clears the text.
    if (!askYesNo(cp866(" В файле есть изменения. Записать?"))) return true;
    return saveText(s.fileName);
}

void remember(StrView fileName, StrView what, int value) {
    setNamedNumber(rememberedKey(fileName, what), value);
}

int recalled(StrView fileName, StrView what) {
    const int64_t v = getNamedNumber(rememberedKey(fileName, what));
    // A stored number outside 1 to 16000 falls back to 1. The file may have become shorter since,
    // which keepCaretInView corrects.
    return v >= 1 && v <= maxTextLines ? int(v) : 1;
}

bool runEditor(StrView fileName, StrView title, int left, int top, int right, int bottom, bool formMode,
               bool viewer) {
    Session s;
    s.fileName = fileName;
    s.frame = EditorFrame{left, top, right, bottom, formMode && !viewer};
    resetEditorText();
    // The border takes a row on each side: top 2 and bottom 24 leave 21 rows. This must follow the
    // reset, which sets both sizes back to 1.
    t.viewRows = std::max(bottom - top - 1, 1);
    t.viewColumns = std::max(right - left - 1, 1);
    initBox(s.box, left, top, right, bottom);
    setBoxColours(s.box, paletteColour(11), paletteColour(12));
    setBorderStyle(s.box, 3);
    setBoxTitle(s.box, title, paletteColour(13), paletteColour(14));
    loadText(fileName);
    // Set after loading, so that nothing the load does to the flag can make a viewer editable.
    if (viewer) t.readOnly = true;
    openBox(s.box, true);
    setWindow(left + 1, top + 1, right - 1, bottom);
    t.viewTop = recalled(fileName, cp866(" scrline "));
    t.viewLeft = std::min(recalled(fileName, cp866(" scrpos  ")), maxTextColumn);
    t.caretLine = recalled(fileName, cp866(" curline "));
    t.caretColumn = recalled(fileName, cp866(" curpos  "));

    clearBlock();
    resetInput();
    Str errorText;
    if (!viewer && !formError.errorText.empty()) {
        errorText = formError.errorText;
        t.caretLine = std::max(int(formError.errorLine), 1);
        t.caretColumn = std::max(int(formError.errorColumn), 1);
        if (t.caretLine > 22) t.viewTop = t.caretLine - 12;
    }
    for (;;) {
        keepCaretInView(s);
        showStatus(editorStatus);
        drawIndicators(s.frame, s.box);
        if (s.redraw == Redraw::all)
            drawTextArea(s.frame);
        else if (s.redraw == Redraw::line)
            drawTextLine(s.frame, t.caretLine);
        // Cleared before the key is handled, so demands raised from here on belong to the next
        // pass.
        s.redraw = Redraw::none;
        if (!errorText.empty()) {
            showMessageText(errorText);
            errorText = Str();
        }
        showCaret();
        readInput();
        // Taken before the key, because most handlers report only their own line and not a change
        // in the modes or the line count.
        const int lines = t.textLineCount();
        const bool insert = t.insertMode, lineDraw = t.lineDrawMode, modified = t.editorModified;
        handleKey(s);
        // Keys that change what the indicators or more than one line show redraw the area.
        if (t.textLineCount() != lines || t.insertMode != insert || t.lineDrawMode != lineDraw ||
            t.editorModified != modified || uiInput.lastKey == 0)
            need(s, Redraw::all);
        if (s.leave) {
            if (mayLeave(s)) break;
            // Saving failed, so editing goes on; the question may have covered the text, hence the
            // full redraw.
            s.leave = false;
            s.redraw = Redraw::all;
        }
    }
    remember(fileName, cp866(" scrline "), t.viewTop);
    remember(fileName, cp866(" scrpos  "), t.viewLeft);
    remember(fileName, cp866(" curline "), t.caretLine);
    remember(fileName, cp866(" curpos  "), t.caretColumn);
    closeBox(s.box);
    showStatus(StrView());
    // Read before the reset, which would set it back to false.
    const bool saved = t.savedWithChanges;
    resetEditorText();
    return saved;
}

}  // namespace

Str rememberedKey(StrView fileName, StrView what) {
    // The pieces are simply joined, so the blanks inside what are part of the name: storing and
    // recalling must use exactly the same text.
    return fileName + what;
}

bool openEditor(StrView fileName, StrView title, int left, int top, int right, int bottom, bool formMode) {
    return runEditor(fileName, title, left, top, right, bottom, formMode, false);
}

bool editTextFile(StrView fileName, StrView title, bool formMode) {
    // Leaves the first and last screen rows outside the frame.
    return openEditor(fileName, title, 1, 2, screenColumns, screenRowCount() - 1, formMode);
}

void viewTextFile(StrView fileName, StrView title) {
    runEditor(fileName, title, 1, 2, screenColumns, screenRowCount() - 1, false, true);
}

Str expandPrintMarks(StrView line) {
    Str out;
    for (int c = 1; c <= line.len; ++c) {
        const uint8_t ch = line.at(c);
        const auto digit = [&](int at) { return line.at(at) >= '0' && line.at(at) <= '9'; };
        // A '~' followed by a digit stands for that many blanks; without a digit it is printed as
        // it is.
        if (ch != '~' || !digit(c + 1)) {
            out.push(ch);
            continue;
        }
        int n = line.at(c + 1) - '0';
        ++c;
        // At most two digits are taken: "~123" gives 12 blanks and then "3". The index moves past
        // the second digit so that it is not printed as well, and a count of 0 still gives one
        // blank.
        if (digit(c + 1)) n = n * 10 + (line.at(++c) - '0');
        for (int i = 0; i < std::max(n, 1); ++i)
            out.push(' ');
    }
    return out;
}

void printText(bool formMode) {
    showStatus(cp866(" Печать..."));
    // The output must already be open, as callers ensure through openPrinter or chooseOutput. Form
    // text goes out unchanged, with its '~' marks kept. When a line cannot be printed the rest is
    // given up and endPrintout is not called.
    for (int n = 1; n <= t.textLineCount(); ++n)
        if (!printLine(formMode ? Str(t.line(n)) : expandPrintMarks(t.line(n)))) return;
    endPrintout();
}

}  // namespace kvl
