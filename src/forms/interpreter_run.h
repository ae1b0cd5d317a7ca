// Inside the interpreter: the state of one run and the helpers its statements share. The
// statements of text output, questions, files, facts and pictures live in their own files and
// work on this.
#pragma once

#include <cstdint>

#include "forms/interpreter.h"
#include "forms/program.h"
#include "forms/run_context.h"
#include "forms/text_store.h"
#include "runtime/number_format.h"
#include "runtime/short_string.h"
#include "ui/box.h"

namespace kvl {

struct Run {
    Run(const Program& p, RunContext& context, const RunOptions& o) : program(p), c(context), options(o) {}

    const Program& program;
    RunContext& c;
    const RunOptions& options;
    uint32_t pc = 0;  // the instruction being executed
    NumberFormat startFormat;  // what "*.,df" puts back

    // Text output: the part of a text field that did not fit, and a line left open by a
    // backslash.
    Str pending;
    bool hasPending = false;
    bool noLineEnd = false;

    // The questions window, opened by the first question of the run.
    Box questionsBox;
    bool questionsOpen = false;
    int questionRow = 0;

    bool coefficientMode() const { return options.mode == RunMode::coefficient; }

    // Stops the run: the error record gets the text and the place of the failing instruction.
    bool fail(StrView text);
    bool fail(RunFault fault) { return fault == RunFault::none || fail(runFaultText(fault)); }
    bool fail2(StrView a, StrView b);
    bool fail3(StrView a, StrView b, StrView c);

    // Operands popped by the statements (not the hot path): false after the run error.
    bool popNumber(double* x);
    bool popText(Str* s);  // a text is required: a number stops the run
    // The array a statement names by the letter of a pushed text.
    bool popArray(FormArray** array);
};

// The statements, each given the run with its instruction at run.pc; false when the run
// stops (the error record is set).
bool loopInstruction(Run& run, const Instruction& ins);
bool printLine(Run& run, StrView line);
bool printString(Run& run);
bool showImage(Run& run);
bool askQuestion(Run& run, uint32_t slot, StrView prompt);
void closeQuestions(Run& run);
bool fileStatement(Run& run, uint8_t opcode);
bool factStatement(Run& run, uint8_t opcode);
bool pictureStatement(Run& run, uint8_t opcode);

// Text written to the run's output (report.txt, or nothing when no report is open).
void writeOutput(StrView text);
void writeOutputLineEnd();

}  // namespace kvl
