// One expression of the form language compiled and run on its own: the calculator, `kvelano
// eval`, and other single expressions.
#pragma once

#include "runtime/short_string.h"

namespace kvl {

struct Evaluated {
    bool ok = false;
    double number = 0;
    bool isText = false;
    Str text;       // the value of a text expression
    Str errorText;  // why there is no value (compile or run error), when !ok
};

// Compiles text into a list of its own and runs it over the variables and arrays as they are;
// the error record, the run error and the output of a run in progress come back unchanged.
Evaluated evaluateExpression(StrView text);

// The calculator's evaluator: a number, or false with the text to show in its place (an error,
// or the value of a text expression in quotes).
bool evaluateForCalculator(StrView text, double* value, Str* errorText);

}  // namespace kvl
