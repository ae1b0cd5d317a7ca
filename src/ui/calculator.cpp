// The calculator box.
#include "ui/calculator.h"

#include <cmath>
#include <vector>

#include "runtime/number_text.h"
#include "terminal/screen.h"
#include "ui/box.h"
#include "ui/input_routine.h"
#include "ui/messages.h"
#include "ui/palette.h"
#include "ui/toolkit_hooks.h"
#include "ui/value_entry.h"

namespace kvl {

// Runs a one-line calculator in a box: the expression is edited in place, evaluated after each
// edit through the installed hook, and its value or error shown below. An outer loop owns the text
// and the result, while each showing of the box reports how it was left. Moving the box up or down
// closes it and shows it again one row away with the same text.
CalculatorState calculatorState;
CalculatorHooks calculatorHooks;

namespace {

// A backslash marks the next character as a hotkey; \x18 and \x19 are the up and down arrows.
constexpr auto statusText = cp866(
    " \\F\\1-помощь  \\E\\s\\c-выход  \\\x18\\\x19-пеpемещение            \\F\\1\\0-выход с пеpеносом "
    "значения");
constexpr int left = 13, right = 69;

Str valueText(double x) {
    return blankTrailingZeros(realToText(x, 33, 22));
}

// The expression line's first text: x as the result line shows it, empty when x is next to 0.
Str startingText(double x) {
    return std::fabs(x) < 1e-20 ? Str() : valueText(x);
}

struct Evaluation {
    double value = 0;
    Str error;
};

// Blank text gives 0 without an error, so F10 on an empty line takes 0.
Evaluation evaluate(StrView text) {
    Evaluation e;
    if (isBlank(text)) return e;
    if (calculatorHooks.evaluate == nullptr || !calculatorHooks.evaluate(text, &e.value, &e.error)) {
        // An empty error means success to the callers, so a failure without a text still needs
        // one.
        if (e.error.empty()) e.error = cp866("?");
        return e;
    }
    if (calculatorOverflows(e.value)) e.error = calculatorOverflowText;
    return e;
}

bool clickedWord(StrView word) {
    return uiInput.lastKey == 0 && equals(uiInput.clickWord, word);
}

enum class Leave { esc, alt, up, down, taken };

// One showing of the box at calculatorRow; *value is the last good value when it was taken.
Leave boxDialog(Str& text, double* value) {
    // A reference, so the clamped row is kept for later calls; at 21 the frame ends on row 24.
    int& row = calculatorState.calculatorRow;
    if (row > 21) row = 21;
    if (row < 2) row = 2;
    Box box;
    initBox(box, left, row, right, row + 3);
    setBoxColours(box, paletteColour(17), paletteColour(18));
    setBorderStyle(box, 2);
    setBoxTitle(box, cp866("Калькулятоp"), paletteColour(19), paletteColour(20));
    openBox(box, false);
    Leave leave = Leave::esc;
    // The first pass only draws the text and its result; editing starts with the second.
    for (bool first = true;; first = false) {
        screen.textAttr = paletteAttr(11, 12);
        gotoXY(1, 2);
        writeString(cp866("Результат: "));
        if (!first) {
            gotoXY(1, 1);
            editText(text, 55, false, true, 0);
            if (uiInput.altAtKey) {
                // The Alt key is left for the caller to receive again, and the value stays
                // untaken.
                uiInput.redeliverKey = true;
                leave = Leave::alt;
                break;
            }
            const KeyCode k = uiInput.lastKey;
            if (k == keyEsc || clickedWord(cp866("Esc-выход"))) break;
            if (k == keyF1 || clickedWord(cp866("F1-помощь"))) {
                callHelp(cp866("CALC"));
                continue;
            }
        } else {
            gotoXY(1, 1);
            screen.textAttr = paletteAttr(11, 12);
            writeString(text);
        }
        const Evaluation e = evaluate(text);
        calculatorState.errorText = e.error;
        // From column 12, 43 characters end at column 54 of the 55 inside the frame.
        const Str shown = e.error.empty() ? valueText(e.value) : copySub(e.error, 1, 43);
        screen.textAttr = paletteAttr(11, 12);
        gotoXY(12, 2);
        writeString(shown);
        clearToLineEnd();
        calculatorState.calculatorText = copySub(stripTrailingBlanks(shown), 1, 40);
        // No key has been read in this showing yet: lastKey may still hold the Up or Down that
        // moved the box.
        if (first) continue;
        const KeyCode k = uiInput.lastKey;
        if (k == keyUp) {
            leave = Leave::up;
            break;
        }
        if (k == keyDown) {
            leave = Leave::down;
            break;
        }
        if ((k == keyF10 || clickedWord(cp866("F10-выход"))) && e.error.empty()) {
            *value = e.value;
            // A click leaves lastKey at 0, so both ways of taking the value must end as F10.
            uiInput.lastKey = keyF10;
            leave = Leave::taken;
            break;
        }
    }
    closeBox(box);
    return leave;
}

}  // namespace

void resetCalculator() {
    calculatorState = CalculatorState();
    calculatorHooks = CalculatorHooks();
}

Str calculatorResultText(double value, StrView errorText) {
    return errorText.len > 0 ? Str(errorText) : valueText(value);
}

double calculator(double x) {
    boxes.calculatorShowing = true;
    const int statusRow = screenRowCount();
    const std::vector<ScreenCell> status = saveRow(statusRow, 1, screenColumns);
    showStatus(statusText);
    Str text = startingText(x);
    // Stays x unless the value is taken, so leaving by Esc or Alt returns the starting value.
    double result = x;
    for (;;) {
        const Leave leave = boxDialog(text, &result);
        if (leave == Leave::up) {
            --calculatorState.calculatorRow;
            continue;
        }
        if (leave == Leave::down) {
            ++calculatorState.calculatorRow;
            continue;
        }
        break;
    }
    calculatorState.errorText = Str();
    restoreRow(statusRow, 1, status);
    boxes.calculatorShowing = false;
    return result;
}

void installCalculator() {
    toolkit.calculator = [] { uiInput.calculatorValue = calculator(uiInput.calculatorValue); };
}

}  // namespace kvl
