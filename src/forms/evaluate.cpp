// Single expressions.
#include "forms/evaluate.h"

#include "forms/expression_compiler.h"
#include "forms/form_error.h"
#include "forms/interpreter.h"
#include "forms/program.h"

namespace kvl {

Evaluated evaluateExpression(StrView text) {
    Evaluated e;
    const NestedRunState nested;
    formError = FormError();
    Program program;
    int end = 0;
    if (!compileExpression(text, &program, nullptr, &end)) {
        e.errorText = formError.errorText;
        return e;
    }
    // The whole text is the expression: "2+3 x" or "1e19" must not pass for 5 or 1.
    while (end <= text.len && text.at(end) == ' ')
        ++end;
    if (end <= text.len) {
        e.errorText = unexpectedCharText;
        return e;
    }
    RunOptions options;
    options.mode = RunMode::coefficient;  // no message box of its own; no postings (report set)
    options.role = VariableRole::report;
    options.keepVariables = true;
    options.keepArrays = true;
    const RunResult r = runProgram(program, options);
    if (!r.ok) {
        e.errorText = formError.errorText;
        return e;
    }
    e.ok = true;
    e.number = r.number;
    e.isText = r.isText();
    e.text = r.text;
    return e;
}

bool evaluateForCalculator(StrView text, double* value, Str* errorText) {
    const Evaluated e = evaluateExpression(text);
    if (!e.ok) {
        *errorText = e.errorText;
        return false;
    }
    if (e.isText) {
        *errorText = cp866("'") + e.text + cp866("'");
        return false;
    }
    *value = e.number;
    return true;
}

}  // namespace kvl
