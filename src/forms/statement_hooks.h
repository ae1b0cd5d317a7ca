// What the interpreter needs from the layers above the form language: the picture and matrix
// statements (drawing), the built-in functions (filled later), the postings of coefficient files
// (rules), the named-value file (shell), and a source of answers for questions asked without
// the screen. Each upper layer fills its part; an entry left empty gives the run an error.
#pragma once

#include "forms/form_array.h"
#include "forms/run_context.h"
#include "forms/run_fault.h"
#include "runtime/short_string.h"

namespace kvl {

struct Instruction;

struct DrawingHooks {
    RunFault (*drawPixel)(FormArray& a, double w, double h, double x, double y, StrView colour) = nullptr;
    RunFault (*drawBar)(FormArray& a, double w, double h, double x1, double y1, double x2, double y2,
                        StrView colour) = nullptr;
    RunFault (*drawLine)(FormArray& a, double w, double h, double x1, double y1, double x2, double y2,
                         StrView colour) = nullptr;
    RunFault (*drawText)(FormArray& a, double w, double h, double x, double y, double kind, StrView text,
                         StrView colour) = nullptr;
    RunFault (*fillArea)(FormArray& a, double w, double h, double x, double y, StrView colour) = nullptr;
    RunFault (*solveLinear)(const FormArray& a, const FormArray& b, FormArray& c, double n) = nullptr;
    RunFault (*invertMatrix)(const FormArray& a, FormArray& b, double n) = nullptr;
    // Writes the w x h picture as the PNG file name; false with *error the message.
    bool (*writePng)(const FormArray& a, double w, double h, StrView name, Str* error) = nullptr;
};

struct StatementHooks {
    DrawingHooks drawing;
    // A built-in function: pops its arguments and pushes its result. False with *error the
    // message stops the run.
    bool (*function)(RunContext& c, const Instruction& ins, Str* error) = nullptr;
    // A posting of a coefficient file for the operation being processed.
    bool (*posting)(StrView debit, StrView credit, double amount, Str* error) = nullptr;
    // The named-value file: false when the value could not be stored (a key or text too long).
    bool (*setNamedValue)(StrView name, StrView text, double number) = nullptr;
    // Answers questions in place of the dialog (batch runs, tests): true with the answer, false
    // when there is none (the run stops with the question's text as its error).
    bool (*answerQuestion)(StrView prompt, Str* answer) = nullptr;
};

extern StatementHooks statementHooks;

void resetStatementHooks();

// The printer's highlight control texts written for "{" and "}" of text lines (the saved
// state's), empty until the shell sets them.
struct PrintControls {
    ShortString<20> highlightOn;
    ShortString<20> highlightOff;
};

extern PrintControls printControls;

}  // namespace kvl
