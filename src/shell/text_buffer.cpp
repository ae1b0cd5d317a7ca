// The editor's text and its edits.
#include "shell/text_buffer.h"

#include <algorithm>

#include "runtime/host.h"
#include "ui/messages.h"

namespace kvl {

// Holds the one shared text and carries out typing, deleting, block marking, line drawing and
// searching at its caret. An edit first passes the read-only check, then normally marks the text
// modified and writes the changed line back through storeLine. Its result tells the caller how
// much to redraw; bringing a stray caret back into range is also left to the caller. Pasting and
// line drawing are built from the same typing and splitting steps that single keys use. Lines and
// columns count from 1, so vector positions are one lower.
TextState editorText;
EditorState editor;

void resetEditorText() {
    editorText = TextState();
}

// Also drops the clipboard, the search sample and the prototype choice, which resetEditorText
// leaves alone so that they survive from one editor to the next.
void resetEditor() {
    editor = EditorState();
    resetEditorText();
}

namespace {

// Resetting assigns a new value to the same object, so this reference stays valid for the whole
// run.
TextState& t = editorText;

// Lines are kept without trailing blanks.
void storeLine(int n, StrView s) {
    // Only spaces are cut, and a line of nothing but spaces becomes empty: "ab  " is stored as
    // "ab". Length comparisons elsewhere therefore measure up to the last character that is not a
    // space.
    int len = s.len;
    while (len > 0 && s.data[len - 1] == ' ')
        --len;
    t.line(n) = StrView(s.data, len);
}

bool refuseReadOnly() {
    if (!t.readOnly) return false;
    beep();
    return true;
}

// Must be asked before a line is added, since insertLineAfter does not check the limit itself.
bool atLineLimit() {
    if (t.textLineCount() < maxTextLines) return false;
    beep();
    return true;
}

void insertLineAfter(int n, StrView s) {
    // Index n is where line n + 1 belongs. The insertion may move the vector's storage, so
    // references obtained from t.line() must not be used afterwards.
    t.textLines.insert(t.textLines.begin() + n, Str(s));
}

}  // namespace

Redraw typeChar(uint8_t ch) {
    if (refuseReadOnly()) return Redraw::none;
    t.editorModified = true;
    // Builds the whole line in a buffer of 255 blanks, so typing beyond the end fills the gap: 'X'
    // at column 6 of "ab" gives "ab   X". A blank typed past the end is trimmed off again by
    // storeLine, though the text still counts as modified.
    const int c = std::clamp(t.caretColumn, 1, maxTextColumn);
    uint8_t padded[maxTextColumn];
    const Str& old = t.line(t.caretLine);
    std::fill(padded, padded + maxTextColumn, uint8_t(' '));
    std::copy(old.chars, old.chars + old.length(), padded);
    // Moves the bytes from the caret on one column right, and the byte in column 255 drops out.
    // With 'X' at column 2, "abc" becomes "aXbc"; in overwrite mode it becomes "aXc". The copy
    // runs backward because source and target overlap.
    if (t.insertMode) std::copy_backward(padded + c - 1, padded + maxTextColumn - 1, padded + maxTextColumn);
    padded[c - 1] = ch;
    storeLine(t.caretLine, StrView(padded, maxTextColumn));
    return Redraw::line;
}

Redraw splitLine() {
    // The read-only check comes first and ends the test, so a refusal beeps once.
    if (refuseReadOnly() || atLineLimit()) return Redraw::none;
    t.editorModified = true;
    Str& cur = t.line(t.caretLine);
    // The tail is copied before the line is shortened, and cur is not touched once the insertion
    // has happened. "abcd" split at column 3 leaves "ab" and puts "cd" on the new line.
    const Str rest = copySub(cur, t.caretColumn, maxTextColumn);
    cur = copySub(cur, 1, t.caretColumn - 1);
    storeLine(t.caretLine, cur);
    insertLineAfter(t.caretLine, rest);
    ++t.caretLine;
    t.caretColumn = 1;
    t.viewLeft = 1;
    return Redraw::all;
}

Redraw backspaceAtCaret() {
    if (refuseReadOnly()) return Redraw::none;
    if (t.caretColumn == 1) {
        if (t.caretLine == 1) return Redraw::none;
        t.editorModified = true;
        Str& prev = t.line(t.caretLine - 1);
        const int oldLength = prev.length();
        prev.append(t.line(t.caretLine));
        storeLine(t.caretLine - 1, prev);
        t.textLines.erase(t.textLines.begin() + (t.caretLine - 1));
        --t.caretLine;
        t.caretColumn = std::min(oldLength + 1, maxTextColumn);
        return Redraw::all;
    }
    --t.caretColumn;
    Str& cur = t.line(t.caretLine);
    // The caret was in the empty space past the line's end, so it only steps left: no text changes
    // and the modified flag stays as it was.
    if (t.caretColumn > cur.length()) return Redraw::none;
    t.editorModified = true;
    deleteSub(cur, t.caretColumn, 1);
    storeLine(t.caretLine, cur);
    return Redraw::line;
}

Redraw deleteAtCaret() {
    if (refuseReadOnly()) return Redraw::none;
    Str& cur = t.line(t.caretLine);
    if (t.caretColumn <= cur.length()) {
        t.editorModified = true;
        deleteSub(cur, t.caretColumn, 1);
        storeLine(t.caretLine, cur);
        return Redraw::line;
    }
    // Past the end of the line the next line is pulled up. It is attached right after the last
    // stored character, not at the caret column; the last line has nothing to pull.
    if (t.caretLine == t.textLineCount()) return Redraw::none;
    t.editorModified = true;
    cur.append(t.line(t.caretLine + 1));
    storeLine(t.caretLine, cur);
    t.textLines.erase(t.textLines.begin() + t.caretLine);
    return Redraw::all;
}

Redraw deleteCaretLine() {
    if (refuseReadOnly()) return Redraw::none;
    t.editorModified = true;
    // The text must keep at least one line, so the only line is emptied rather than erased.
    // Otherwise caretLine stays put and now names the line that followed; after deleting the last
    // line it is one too high until keepCaretInView clamps it.
    if (t.textLineCount() == 1)
        t.line(1) = Str();
    else
        t.textLines.erase(t.textLines.begin() + (t.caretLine - 1));
    t.caretColumn = 1;
    return Redraw::all;
}

bool appendEmptyLine() {
    if (refuseReadOnly() || atLineLimit()) return false;
    // The caret does not move here; moveDown steps it once this has succeeded.
    t.textLines.emplace_back();
    return true;
}

Redraw pasteClipboard() {
    if (refuseReadOnly()) return Redraw::none;
    for (const char c : editor.clipboardText) {
        if (c == '\r') {
            if (splitLine() == Redraw::none) break;  // the line limit
        } else {
            typeChar(uint8_t(c));
            if (t.caretColumn < maxTextColumn) ++t.caretColumn;
        }
    }
    return Redraw::all;
}

// --- The block --------------------------------------------------------------------------------

void clearBlock() {
    t.blockFirstLine = t.blockLastLine = t.blockFromColumn = t.blockToColumn = 0;
}

bool inBlock(int line, int column) {
    if (t.blockFirstLine == 0 || line < t.blockFirstLine || line > t.blockLastLine) return false;
    if (t.blockFirstLine == t.blockLastLine) return column >= t.blockFromColumn && column <= t.blockToColumn;
    if (line == t.blockFirstLine) return column >= t.blockFromColumn;
    if (line == t.blockLastLine) return column <= t.blockToColumn;
    return true;
}

void moveBlock(KeyCode arrow) {
    const int line = t.caretLine, col = t.caretColumn;
    const bool none = t.blockFirstLine == 0;
    if (arrow == keyRight || arrow == keyLeft) {
        // A new one-character block starts when there is none, when the caret is on neither edge
        // line, or when a one-line block has shrunk to nothing.
        const bool fresh = none || (line != t.blockFirstLine && line != t.blockLastLine) ||
                           (t.blockFirstLine == t.blockLastLine && t.blockToColumn < t.blockFromColumn);
        if (fresh) {
            t.blockFirstLine = t.blockLastLine = line;
            t.blockFromColumn = t.blockToColumn = col;
        } else if (arrow == keyRight) {
            // The edge to move is recognised by where the caret stands. Shift-Right at column 5
            // marks 5..5 and the caret goes to 6; there it equals blockToColumn + 1, so the next
            // press marks 5..6. Going left from column 7 takes those columns off again.
            if (line == t.blockFirstLine && col == t.blockFromColumn)
                t.blockFromColumn = std::min(t.blockFromColumn + 1, maxTextColumn);
            else if (line == t.blockLastLine && col == t.blockToColumn + 1)
                t.blockToColumn = std::min(t.blockToColumn + 1, maxTextColumn);
        } else {
            if (line == t.blockFirstLine && col == t.blockFromColumn - 1)
                t.blockFromColumn = std::max(t.blockFromColumn - 1, 1);
            else if (line == t.blockLastLine && col == t.blockToColumn + 1 && t.blockToColumn > 0)
                --t.blockToColumn;
        }
        return;
    }
    if (arrow == keyDown) {
        if (!none && line >= t.blockFirstLine && line <= t.blockLastLine + 1) {
            // The last line is tested first, so a one-line block grows downward instead of losing
            // its start.
            if (line == t.blockLastLine)
                ++t.blockLastLine;
            else if (line == t.blockFirstLine)
                ++t.blockFirstLine;
        } else if (line < t.textLineCount()) {
            // The block ends one column before the spot the caret will reach on the next line.
            // From column 1 that makes blockToColumn 0, which takes nothing from the last line.
            t.blockFirstLine = line, t.blockFromColumn = col;
            t.blockLastLine = line + 1, t.blockToColumn = col - 1;
        } else {
            t.blockFirstLine = t.blockLastLine = line;
            t.blockFromColumn = col, t.blockToColumn = maxTextColumn;
        }
    } else if (arrow == keyUp) {
        if (!none && line >= t.blockFirstLine - 1 && line <= t.blockLastLine) {
            if (line == t.blockLastLine)
                --t.blockLastLine;
            else if (line == t.blockFirstLine && t.blockFirstLine > 1)
                --t.blockFirstLine;
        } else if (line > 1) {
            t.blockFirstLine = line - 1, t.blockFromColumn = col;
            t.blockLastLine = line, t.blockToColumn = col - 1;
        }
    }
    // Moving up from a one-line block leaves the last line above the first; such a block is
    // dropped here.
    if (t.blockFirstLine != 0 && t.blockLastLine < t.blockFirstLine) clearBlock();
}

bool copyBlock() {
    if (t.blockFirstLine == 0) return true;
    std::string out;
    // moveBlock can push the last line past the end of the text, so it is limited here. Without a
    // block the clipboard keeps its old content.
    const int last = std::min(t.blockLastLine, t.textLineCount());
    for (int n = t.blockFirstLine; n <= last; ++n) {
        const Str& s = t.line(n);
        const int from = n == t.blockFirstLine ? t.blockFromColumn : 1;
        // Columns past a line's end add nothing. Lines "abc" and "de", marked from column 2 to
        // column 1 of the second, give "bc\rd".
        const int to = std::min(n == t.blockLastLine ? t.blockToColumn : maxTextColumn, s.length());
        for (int c = from; c <= to; ++c)
            out.push_back(char(s.at(c)));
        if (n < last) out.push_back('\r');
        if (out.size() > std::size_t(clipboardCapacity)) {
            out.resize(clipboardCapacity);
            editor.clipboardText = out;
            return false;
        }
    }
    editor.clipboardText = out;
    return true;
}

// --- Line drawing -----------------------------------------------------------------------------

namespace {

bool inSet(uint8_t ch, std::initializer_list<uint8_t> set) {
    return std::find(set.begin(), set.end(), ch) != set.end();
}

uint8_t charAt(int line, int column) {
    // The line is checked before it is used as an index; outside the text the neighbour counts as
    // blank and joins nothing.
    if (line < 1 || line > t.textLineCount() || column < 1) return ' ';
    const uint8_t ch = t.line(line).at(column);
    return ch == 0 ? ' ' : ch;
}

}  // namespace

uint8_t lineJunction(KeyCode k, uint8_t left, uint8_t right, uint8_t above, uint8_t below) {
    // Each flag says whether that neighbour is among the characters that connect towards the
    // caret. The tests below run from the most connections to the fewest, because a later pair
    // would also match a fuller case: keyDown with left, right and above set must give 197, not
    // 195. With keyUp and only left = 196 the result is 217.
    const bool rc = inSet(right, {196, 191, 217, 180, 194, 193, 197, 183, 189, 182, 210, 208});
    const bool lc = inSet(left, {196, 218, 192, 195, 194, 193, 197, 214, 211, 199, 210, 208});
    const bool ac = inSet(above, {179, 218, 191, 195, 180, 194, 197, 216, 184, 213, 209, 198, 181});
    const bool bc = inSet(below, {179, 192, 217, 195, 180, 193, 197, 216, 190, 212, 207, 198, 181});
    const bool up = k == keyUp, down = k == keyDown, lft = k == keyLeft, rgt = k == keyRight;
    if ((up && rc && lc && bc) || (down && rc && lc && ac) || (rgt && ac && bc && lc) ||
        (lft && ac && bc && rc))
        return 197;
    if (up && lc && bc) return 180;
    if (up && rc && bc) return 195;
    if (down && ac && rc) return 195;
    if (down && ac && lc) return 180;
    if (rgt && ac && bc) return 195;
    if (lft && ac && bc) return 180;
    if ((rgt && lc && ac) || (lft && rc && ac)) return 193;
    if ((rgt && lc && bc) || (lft && rc && bc)) return 194;
    if (up && rc && lc) return 193;
    if (down && rc && lc) return 194;
    if (up && rc) return 192;
    if (down && rc) return 218;
    if (up && lc) return 217;
    if (down && lc) return 191;
    if (rgt && ac) return 192;
    if (lft && ac) return 217;
    if (rgt && bc) return 218;
    if (lft && bc) return 191;
    return up || down ? 179 : 196;
}

Redraw drawLineStroke(KeyCode arrow) {
    if (refuseReadOnly()) return Redraw::none;
    const bool wasInsert = t.insertMode;
    // Both characters go into the same cell, so insert mode is switched off and restored
    // afterwards; otherwise the rest of the line would be pushed right twice.
    t.insertMode = false;
    const int l = t.caretLine, c = t.caretColumn;
    typeChar(arrow == keyUp || arrow == keyDown ? 179 : 196);
    typeChar(lineJunction(arrow, charAt(l, c - 1), charAt(l, c + 1), charAt(l - 1, c), charAt(l + 1, c)));
    t.insertMode = wasInsert;
    return Redraw::line;
}

// --- Search -----------------------------------------------------------------------------------

bool findSample(StrView sample) {
    if (sample.len == 0) return false;
    for (int n = t.caretLine; n <= t.textLineCount(); ++n) {
        const Str& s = t.line(n);
        // Starting after the caret lets a repeated search move on to the next hit. The position
        // found is relative to the cut: with the caret at column 4, from is 5, and a hit at 3
        // gives column 7. A sample cannot match across two lines, and the search does not wrap to
        // the top.
        const int from = n == t.caretLine ? t.caretColumn + 1 : 1;
        if (from > s.length()) continue;
        const int at = pos(sample, copySub(s, from, maxTextColumn));
        if (at > 0) {
            t.caretLine = n;
            t.caretColumn = from + at - 1;
            return true;
        }
    }
    return false;
}

int lastNonBlankLine() {
    int n = t.textLineCount();
    while (n > 1 && isBlank(t.line(n)))
        --n;
    return n;
}

}  // namespace kvl
