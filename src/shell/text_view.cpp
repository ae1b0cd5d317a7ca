// Drawing the editor's text area and indicators.
#include "shell/text_view.h"

#include <algorithm>
#include <cstdio>

#include "runtime/host.h"
#include "shell/text_buffer.h"
#include "shell/time_stamp.h"
#include "terminal/screen.h"
#include "ui/box.h"
#include "ui/palette.h"

namespace kvl {

// Turns lines of the editor's text into screen cells. paintLine builds the characters and
// attributes of one whole line, drawTextLine copies the columns in view to the screen, and
// drawTextArea repeats that for the rows of the view. They read the shared editorText through t
// and change nothing in it. In form mode, once checkFormLine is filled, its verdict picks the
// colours; otherwise the '~' marks are blanked. The block is laid over last, so it inverts
// whichever colours the line got.
EditorHooks editorHooks;

void resetEditorHooks() {
    editorHooks = EditorHooks();
}

namespace {

const TextState& t = editorText;

bool isDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}
bool isLatin(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// The attribute with text and background swapped, for the block.
uint8_t swapped(uint8_t attr) {
    // 0x1E becomes 0xE1; swapping twice gives the first value back.
    return uint8_t(((attr & 0x0F) << 4) | ((attr >> 4) & 0x0F));
}

// The columns of a '~' with one or two digits after it: the marks the printout turns into blanks.
void markTildes(const Str& s, bool* mark) {
    for (int c = 1; c <= s.length(); ++c) {
        if (s.at(c) != '~' || !isDigit(s.at(c + 1))) continue;
        // In "a~12b" columns 2, 3 and 4 are marked, in entries 1 to 3, since entry c - 1 belongs
        // to column c. A third digit would stay visible.
        mark[c - 1] = mark[c] = true;
        if (isDigit(s.at(c + 2))) mark[c + 1] = true;
    }
}

// Print lines: the markup of the substitutions and the redirection stand out.
void paintPrintLine(const Str& s, int redirect, LinePaint& out) {
    const uint8_t plain = paletteAttr(11, 12), markup = paletteAttr(24, 12);
    bool mark[maxTextColumn + 2] = {};
    markTildes(s, mark);
    const int len = s.length();
    for (int c = 1; c <= len; ++c) {
        const uint8_t ch = s.at(c);
        // A redirect of 0 means there is none; without the test for > 0 the whole line would count
        // as redirection.
        bool m = mark[c - 1] || ch == '{' || ch == '}' || ch == '^' || (redirect > 0 && c >= redirect);
        const bool word = isLatin(ch) || ch == '$';
        // In "^abc" the a and b are marked and the c is not; in "x^" the x is marked too.
        if (word &&
            (s.at(c - 1) == '^' || (isLatin(s.at(c - 1)) && s.at(c - 2) == '^') || s.at(c + 1) == '^'))
            m = true;
        if (isDigit(ch) && isLatin(s.at(c - 1)) && s.at(c - 2) == '^') m = true;
        out.attr[c - 1] = m ? markup : plain;
    }
}

void paintFormLine(const Str& s, LinePaint& out) {
    const uint8_t back = 12;
    if (s.at(1) == '*') {
        std::fill(out.attr, out.attr + maxTextColumn, paletteAttr(23, back));
        return;
    }
    FormLineCheck check;
    editorHooks.checkFormLine(s, check);
    int split = check.column;
    uint8_t before = paletteAttr(24, back), after = paletteAttr(23, back);
    switch (check.kind) {
        // The plain attributes that paintLine filled in before the call stay.
        case FormLineCheck::Kind::none:
            showMessageText(cp866(" Внутpенняя ошибка pедактоpа"));
            return;
        case FormLineCheck::Kind::printLine:
            paintPrintLine(s, check.column, out);
            return;
        case FormLineCheck::Kind::error:
            after = paletteAttr(25, back);
            break;
        case FormLineCheck::Kind::statement:
            ++split;  // the scan ended after this column
            break;
    }
    // For a reported column of 5, an error splits at 5, so columns 1 to 4 get the first attribute;
    // a statement splits at 6, so column 5 gets it too.
    for (int c = 1; c <= maxTextColumn; ++c)
        out.attr[c - 1] = c < split ? before : after;
}

int firstRow(const EditorFrame& f) {
    return f.top + 1;
}

}  // namespace

int textColumnsShown() {
    // A view of 78 columns keeps 62 beside the profile.
    const int n = t.viewColumns - (t.profileMode ? profileColumns : 0);
    return n < 1 ? 1 : n;
}

void paintLine(const EditorFrame& frame, int n, LinePaint& out) {
    // n must be an existing line; drawTextLine tests that before it calls.
    const Str& s = t.line(n);
    std::fill(out.ch, out.ch + maxTextColumn, uint8_t(' '));
    std::copy(s.chars, s.chars + s.length(), out.ch);
    std::fill(out.attr, out.attr + maxTextColumn, paletteAttr(11, 12));
    // With viewLeft 21, 60 columns shown and a length of 100 this is 80. A length of 10 gives 10,
    // left of the view, and the form check is skipped.
    const int visibleEnd = std::min(s.length(), t.viewLeft + textColumnsShown() - 1);
    if (frame.formMode && editorHooks.checkFormLine != nullptr) {
        if (visibleEnd >= t.viewLeft) paintFormLine(s, out);
    } else {
        bool mark[maxTextColumn + 2] = {};
        markTildes(s, mark);
        for (int c = 1; c <= s.length(); ++c)
            if (mark[c - 1]) out.ch[c - 1] = ' ';
    }
    if (t.blockFirstLine != 0 && n >= t.blockFirstLine && n <= t.blockLastLine)
        for (int c = 1; c <= maxTextColumn; ++c)
            if (inBlock(n, c)) out.attr[c - 1] = swapped(out.attr[c - 1]);
}

void drawTextLine(const EditorFrame& frame, int n) {
    const int row = firstRow(frame) + n - t.viewTop;
    if (n < t.viewTop || n >= t.viewTop + t.viewRows) return;
    int x = frame.left + 1;
    const uint8_t plain = paletteAttr(11, 12);
    const bool exists = n <= t.textLineCount();
    if (t.profileMode) {
        char prefix[32];
        const double time = exists ? t.lineTimes[std::size_t(n)] : 0;
        const double share = t.lineTimeTotal > 0 ? time / t.lineTimeTotal * 100 : 0;
        if (time != 0 && share > 0.0999999999)
            std::snprintf(prefix, sizeof prefix, "%5.1f%% %8.1f", std::min(share, 999.9),
                          std::min(time * timeStamps.timeFactor, 99999999.0));
        else
            std::snprintf(prefix, sizeof prefix, "%15s", "");
        // The usual 5 + 1 + 1 + 8 characters fill the first 15 profile columns; the sixteenth is
        // the separator drawn next.
        for (int i = 0; i < profileColumns - 1; ++i)
            putScreenCell(x++, row, makeCell(uint8_t(prefix[i]), plain));
        putScreenCell(x++, row, makeCell(' ', paletteAttr(13, 14)));
    }
    const int width = textColumnsShown();
    if (!exists) {
        for (int i = 0; i < width; ++i)
            putScreenCell(x + i, row, makeCell(' ', plain));
        return;
    }
    LinePaint paint;
    paintLine(frame, n, paint);
    for (int i = 0; i < width; ++i) {
        // Scrolled far right, c can pass the last column, where the paint arrays have no entry.
        const int c = t.viewLeft + i;
        putScreenCell(
            x + i, row,
            c <= maxTextColumn ? makeCell(paint.ch[c - 1], paint.attr[c - 1]) : makeCell(' ', plain));
    }
}

void drawTextArea(const EditorFrame& frame) {
    for (int n = t.viewTop; n < t.viewTop + t.viewRows; ++n)
        drawTextLine(frame, n);
}

void drawIndicators(const EditorFrame& frame, Box& box) {
    const uint8_t attr = paletteAttr(13, 14);
    char text[64];
    std::snprintf(text, sizeof text, "%4d Поз.%3d ", std::clamp(t.caretLine, 0, 99999),
                  std::clamp(t.caretColumn, 0, 999));
    // The indicator texts in CP866; the numbers are ASCII.
    Str s = cp866("Стp.") + fromUtf8(text) + (t.insertMode ? cp866("<Ins>") : cp866("     ")) + cp866(" <");
    // One character either way, as the insert mark is five either way, so the closing '>' stays in
    // place when a mode changes.
    s.push(t.lineDrawMode ? 179 : ' ');
    s.push('>');
    for (int i = 1; i <= s.length(); ++i)
        putScreenCell(frame.left + 37 + i, frame.bottom, makeCell(s.at(i), attr));
    putScreenCell(frame.left + 2, frame.bottom, makeCell('<', attr));
    putScreenCell(frame.left + 3, frame.bottom, makeCell(t.editorModified ? '*' : ' ', attr));
    putScreenCell(frame.left + 4, frame.bottom, makeCell('>', attr));
    if (t.profileMode) {
        static constexpr auto mks = cp866("мкс");
        for (int i = 1; i <= mks.length(); ++i)
            putScreenCell(frame.left + 12 + i, frame.top, makeCell(StrView(mks).at(i), attr));
    }
    drawScrollThumb(box, t.textLineCount() > 1 ? double(t.caretLine - 1) / (t.textLineCount() - 1) : 0);
}

}  // namespace kvl
