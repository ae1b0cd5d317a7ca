// Text and number fields at the cursor, and the question boxes.
#include "ui/value_entry.h"

#include <cmath>

#include "runtime/number_text.h"
#include "terminal/screen.h"
#include "ui/box.h"
#include "ui/input_routine.h"
#include "ui/line_input.h"
#include "ui/palette.h"

namespace kvl {

namespace {

int clampWidth(int width) {
    return width < 1 ? 1 : width > 255 ? 255 : width;
}

// The number as typed: the field shows it right-aligned, but edited left-aligned, so that the
// cursor starts right after its last digit.
Str withoutLeadingBlanks(StrView s) {
    int i = 0;
    while (i < s.len && s.data[i] == ' ')
        ++i;
    return Str(StrView(s.data + i, s.len - i));
}

// Typed digits are decimal, whatever C's "%i" would make of a leading 0. Like textToInt it reads up
// to the first character that does not fit and fails only when there are no digits at all; a
// number outside low..high fails too.
bool readDecimal(StrView s, int64_t low, int64_t high, int64_t* out) {
    int i = 0;
    while (i < s.len && s.data[i] == ' ')
        ++i;
    bool negative = false;
    if (i < s.len && (s.data[i] == '+' || s.data[i] == '-')) negative = s.data[i++] == '-';
    int64_t v = 0;
    bool any = false;
    for (; i < s.len && s.data[i] >= '0' && s.data[i] <= '9'; ++i) {
        any = true;
        if (v < 100000000000LL) v = v * 10 + (s.data[i] - '0');  // beyond that it is out of range anyway
    }
    if (!any) return false;
    if (negative) v = -v;
    if (v < low || v > high) return false;
    *out = v;
    return true;
}

// The integer fields: the value stays as it was unless the text or the calculator gives one in
// low..high.
void editWhole(int64_t& value, int width, int64_t low, int64_t high) {
    width = clampWidth(width);
    const int x = whereX(), y = whereY();
    for (;;) {
        const Str shown = intToText(value, width);
        drawFieldText(shown, width, x, y);
        Str text = withoutLeadingBlanks(shown);
        lineInput.replaceOnFirstKey = true;
        editLine(text, width, x, y, integerCharacters, numberExitKeys, false, text.length());
        int64_t typed;
        if (readDecimal(text, low, high, &typed)) value = typed;
        if (uiInput.lastKey != keyF3) break;
        // The calculator starts on the value and leaves it as it was unless its result is taken over.
        uiInput.calculatorValue = double(value);
        calculatorFromField();
        const double result = uiInput.calculatorValue;
        if (std::isfinite(result)) {
            const int64_t rounded = roundHalfAway(result);
            if (rounded >= low && rounded <= high) value = rounded;
        }
    }
    drawFieldText(intToText(value, width), width, x, y);
    gotoXY(x, y);
}

}  // namespace

void editText(Str& text, int width, bool viewOnly, bool replaceOnFirst, int cursor) {
    width = clampWidth(width);
    const int x = whereX(), y = whereY();
    lineInput.replaceOnFirstKey = replaceOnFirst;
    editLine(text, width, x, y, anyCharacter, textExitKeys, viewOnly, cursor);
    drawFieldText(text, width, x, y);
    gotoXY(x, y);
}

void editInteger(int32_t& value, int width) {
    int64_t v = value;
    editWhole(v, width, INT32_MIN, INT32_MAX);
    value = int32_t(v);
}

void editByte(uint8_t& value, int width) {
    int64_t v = value;
    editWhole(v, width, 0, 255);
    value = uint8_t(v);
}

void editReal(double& value, int width, int decimals) {
    width = clampWidth(width);
    decimals = decimals < 0 ? 0 : decimals > 12 ? 12 : decimals;
    const int x = whereX(), y = whereY();
    for (;;) {
        const Str shown = realToText(value, width, decimals);
        drawFieldText(shown, width, x, y);
        Str text = withoutLeadingBlanks(shown);
        lineInput.replaceOnFirstKey = true;
        editLine(text, width, x, y, realCharacters, numberExitKeys, false, text.length());
        const RealParse typed = textToReal(completeDecimalPoint(text));
        if (!typed.error && std::isfinite(typed.value)) value = typed.value;
        if (uiInput.lastKey != keyF3) break;
        uiInput.calculatorValue = value;
        calculatorFromField();
        if (std::isfinite(uiInput.calculatorValue)) value = uiInput.calculatorValue;
    }
    drawFieldText(realToText(value, width, decimals), width, x, y);
    gotoXY(x, y);
}

namespace {

void openQuestionBox(Box& box, int x1, int x2, StrView prompt) {
    initBox(box, x1, 11, x2, 13);
    setBorderStyle(box, 1);
    setBoxColours(box, paletteColour(3), paletteColour(4));
    openBox(box, false);
    gotoXY(1, 1);
    writeString(prompt);
    gotoXY(prompt.len + 1, 1);
}

}  // namespace

void askTextDialog(StrView prompt, Str& text, int width) {
    // The box spans the prompt, the field and three columns more from x1 = (78 - both) div 2, so on
    // 80 columns the two share 76. A wide field leaves the prompt at least half of that.
    width = clampWidth(width);
    int promptLength = prompt.len;
    if (promptLength + width > 76) {
        const int keep = 76 - width > 38 ? 76 - width : 38;
        if (promptLength > keep) promptLength = keep;
        if (width > 76 - promptLength) width = 76 - promptLength;
    }
    const Str shownPrompt = copySub(prompt, 1, promptLength);
    const int x1 = (78 - promptLength - width) / 2;
    Box box;
    openQuestionBox(box, x1, x1 + promptLength + width + 2, shownPrompt);
    // The old answer is offered: a typed character replaces it, the other keys edit it.
    editText(text, width, false, true, text.length());
    closeBox(box);
}

void askRealDialog(StrView prompt, double& value, double decimals) {
    // x1 = (66 - length) div 2 and x2 = x1 + length + 16 stay within 1..80 up to 63 characters.
    const Str shownPrompt = copySub(prompt, 1, 63);
    const int64_t places = roundHalfAway(decimals);  // NaN gives 0
    const int x1 = (66 - shownPrompt.length()) / 2;
    Box box;
    openQuestionBox(box, x1, x1 + shownPrompt.length() + 16, shownPrompt);
    editReal(value, 14, places < 0 ? 0 : places > 12 ? 12 : int(places));
    closeBox(box);
}

}  // namespace kvl
