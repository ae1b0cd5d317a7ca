// The field editor.
#include "ui/line_input.h"

#include <cmath>

#include "runtime/number_text.h"
#include "terminal/screen.h"
#include "ui/input_routine.h"
#include "ui/messages.h"
#include "ui/palette.h"
#include "ui/toolkit_hooks.h"

namespace kvl {

LineInputState lineInput;

namespace {

void setFieldColours(bool viewOnly) {
    setTextColor(paletteColour(viewOnly ? 15 : 31));
    setTextBackground(paletteColour(viewOnly ? 16 : 32));
}

// The calculator leaves with F10 or a click on its status word when the user takes the value over.
bool calculatorTookOver() {
    return uiInput.lastKey == keyF10 || (uiInput.lastKey == 0 && uiInput.clickWord == cp866("F10-выход"));
}

// The calculator's result as its result line shows it (width 33, 22 decimals, trailing zeros
// blanked), trimmed and without a trailing point, so that 100 arrives as 100. False when it does
// not fit the field: a cut number would be a different number.
bool calculatorFieldText(double value, int width, Str* out) {
    if (!std::isfinite(value)) return false;
    Str t = copySub(trimBlanks(blankTrailingZeros(realToText(value, 33, 22))), 1, 40);
    if (pos(cp866("."), t) > 0) {
        int n = t.length();
        while (n > 0 && t.at(n) == '0')
            --n;
        if (n > 0 && t.at(n) == '.') --n;
        t.setLength(n);
    }
    if (t.length() > width) return false;
    *out = t;
    return true;
}

uint8_t upperAsciiKey(KeyCode k) {
    return k >= 'a' && k <= 'z' ? uint8_t(k - 'a' + 'A') : k;
}

}  // namespace

void calculatorFromField() {
    const int left = screen.windowLeft, top = screen.windowTop, right = screen.windowRight,
              bottom = screen.windowBottom;
    const uint8_t attr = screen.textAttr;
    callCalculator();
    setWindow(left, top, right, bottom);
    screen.textAttr = attr;
}

void drawFieldText(StrView text, int width, int x, int y) {
    const int left = screen.windowLeft + x - 1, row = screen.windowTop + y - 1;
    for (int i = 0; i < width && left + i <= screen.windowRight; ++i)
        putScreenCell(left + i, row, makeCell(i < text.len ? text.data[i] : ' ', screen.textAttr));
}

void editLine(Str& text, int width, int x, int y, const KeySet& charSet, const KeySet& exitSet, bool viewOnly,
              int cursor) {
    if (width < 1) width = 1;
    if (width > 255) width = 255;
    const bool outerEditing = lineInput.lineEditing;  // the calculator edits inside a field
    lineInput.lineEditing = true;
    const uint8_t restoreAttr = cellAttr(screenCellAt(screen.windowLeft + x - 1, screen.windowTop + y - 1));
    setFieldColours(viewOnly);

    // A text longer than the field (a number too wide for it) is shown cut and kept whole until
    // something is typed into it.
    auto lastPosition = [&] { return text.length() < width ? text.length() : width; };
    int c = cursor < 0 ? 0 : cursor;
    if (c > lastPosition()) c = lastPosition();

    drawFieldText(text, width, x, y);
    for (bool done = false; !done;) {
        gotoXY(x + c, y);
        if (viewOnly)
            hideCursor();
        else
            showCursor();
        readInput();
        const KeyCode k = uiInput.lastKey;
        if (!viewOnly) hideCursor();
        if (viewOnly || uiInput.altAtKey || exitSet.has(upperAsciiKey(k))) {
            done = true;
        } else if (k == keyBackspace) {
            if (c > 0) {
                deleteSub(text, c, 1);
                --c;
                drawFieldText(text, width, x, y);
            }
        } else if (k == 25) {  // Ctrl-Y
            text = Str();
            c = 0;
            drawFieldText(text, width, x, y);
        } else if (k == keyHome) {
            c = 0;
        } else if (k == keyEnd) {
            c = lastPosition();
        } else if (k == keyLeft) {
            if (c > 0) --c;
        } else if (k == keyRight) {
            if (c < lastPosition()) ++c;
        } else if (k == keyDel) {
            if (c < text.length()) {
                deleteSub(text, c + 1, 1);
                drawFieldText(text, width, x, y);
            }
        } else if (k == keyF3) {
            // Until the calculator is installed this does nothing and the key is forgotten.
            calculatorFromField();
            Str result;
            if (!calculatorTookOver()) {
                resetInput();
            } else if (calculatorFieldText(uiInput.calculatorValue, width, &result)) {
                text = result;
                if (c > lastPosition()) c = lastPosition();
            } else {
                beep();
            }
            setFieldColours(viewOnly);
            drawFieldText(text, width, x, y);
        } else if (isInsertableKey(k)) {
            // The replacing first key empties the field before the room check, so that a value
            // filling the field can be typed over.
            if (charSet.has(k) && (lineInput.replaceOnFirstKey || c < width)) {
                if (lineInput.replaceOnFirstKey) {
                    text = Str();
                    c = 0;
                }
                if (text.length() >= width) text.setLength(width - 1);
                insertSub(charToString(k), text, c + 1);
                ++c;
                drawFieldText(text, width, x, y);
            } else {
                beep();
            }
        }
        lineInput.replaceOnFirstKey = false;
    }
    screen.textAttr = restoreAttr;
    lineInput.lineEditing = outerEditing;
}

}  // namespace kvl
