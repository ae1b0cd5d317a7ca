// The calculator on F3: one expression line and a result line. The expression is any expression
// of the form language, which the forms fill in as the evaluator.
#pragma once

#include "runtime/short_string.h"

namespace kvl {

struct CalculatorState {
    int calculatorRow = 11;          // the box's top row; Up and Down move it between calls
    ShortString<40> calculatorText;  // the result line as shown, trailing blanks removed
    Str errorText;                   // the evaluator's error text; empty when there is none
};

extern CalculatorState calculatorState;

void resetCalculator();

// The form language's evaluator: the value of text, or false with the error text (the name of an
// undefined quantity comes in quotes).
struct CalculatorHooks {
    bool (*evaluate)(StrView text, double* value, Str* errorText) = nullptr;
};

extern CalculatorHooks calculatorHooks;

// Shows x and evaluates every edit; returns the value when the user leaves with F10 (the key
// stays in uiInput.lastKey), x otherwise.
double calculator(double x);

inline constexpr auto calculatorOverflowText = cp866("пеpеполнение");

// A value the calculator shows as an overflow: beyond 1e18 in magnitude, or not a number.
inline bool calculatorOverflows(double x) {
    return !(x >= -1e18 && x <= 1e18);
}

// The text the result line shows for value: width 33, 22 decimals, trailing zeros as blanks; or
// the error ("пеpеполнение" above 1e18 in magnitude). The expression line starts with it too.
Str calculatorResultText(double value, StrView errorText);

// F3 of the toolkit opens the calculator on uiInput.calculatorValue and leaves its result there.
void installCalculator();

}  // namespace kvl
