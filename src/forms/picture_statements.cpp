// The picture and matrix statements: operands popped in the order written, the work done by the
// drawing layer through its entry points.
#include "forms/interpreter_run.h"
#include "forms/statement_hooks.h"
#include "ui/toolkit_hooks.h"

namespace kvl {

namespace {


// Pops count numbers into x[0..count-1] in the order they were pushed.
bool popNumbers(Run& run, double* x, int count) {
    // The last number pushed is on top, so the array is filled from its end: for DRAWPIXEL x[3] is
    // popped first and x[0] last. A failed pop leaves the lower elements unset.
    for (int i = count - 1; i >= 0; --i)
        if (!run.popNumber(&x[i])) return false;
    return true;
}

// Turns the fault returned by a drawing entry point into the statement's result through run.fail.
bool done(Run& run, RunFault fault) {
    return run.fail(fault);
}

}  // namespace

// Pops the operands in reverse of the order compiled, so the array named first comes off last. The
// counts must agree with the keyword table of the compiler: DRAWBAR compiles 7 expressions, popped
// here as a colour and 6 numbers.
bool pictureStatement(Run& run, uint8_t opcode) {
    const DrawingHooks& d = statementHooks.drawing;
    Str colour, text;
    // Nine is the largest count popped, for opDrawArc.
    double x[9];
    FormArray *a = nullptr, *b = nullptr, *c = nullptr;
    switch (opcode) {
        case opDrawBar:
        case opDrawLine:
            if (!run.popText(&colour) || !popNumbers(run, x, 6) || !run.popArray(&a)) return false;
            // Tested after the pops, so a wrong operand is reported before a missing drawing
            // layer. Both entry points must be set even though one is called.
            if (!d.drawBar || !d.drawLine) return run.fail(notReadyText);
            return done(run, (opcode == opDrawBar ? d.drawBar : d.drawLine)(*a, x[0], x[1], x[2], x[3], x[4],
                                                                            x[5], colour));
        case opDrawText:
            // Two texts lie on top: the colour was written last, the text to draw before it.
            if (!run.popText(&colour) || !run.popText(&text) || !popNumbers(run, x, 5) || !run.popArray(&a))
                return false;
            if (!d.drawText) return run.fail(notReadyText);
            return done(run, d.drawText(*a, x[0], x[1], x[2], x[3], x[4], text, colour));
        case opDrawPixel:
        case opFillArea:
            if (!run.popText(&colour) || !popNumbers(run, x, 4) || !run.popArray(&a)) return false;
            if (!d.drawPixel || !d.fillArea) return run.fail(notReadyText);
            return done(
                run, (opcode == opDrawPixel ? d.drawPixel : d.fillArea)(*a, x[0], x[1], x[2], x[3], colour));
        case opDrawArc:
            // Checked and otherwise left alone.
            return run.popText(&colour) && popNumbers(run, x, 9) && run.popArray(&a);
        case opDeleteObsolete:
            // The number was written second and so comes off before the text.
            return popNumbers(run, x, 1) && run.popText(&text);
        case opSolveLinear:
            // Off the stack come the number, then c, b and a, which restores the written order for
            // the call.
            if (!popNumbers(run, x, 1) || !run.popArray(&c) || !run.popArray(&b) || !run.popArray(&a))
                return false;
            if (!d.solveLinear) return run.fail(notReadyText);
            return done(run, d.solveLinear(*a, *b, *c, x[0]));
        case opInvertMatrix:
            if (!popNumbers(run, x, 1) || !run.popArray(&b) || !run.popArray(&a)) return false;
            if (!d.invertMatrix) return run.fail(notReadyText);
            return done(run, d.invertMatrix(*a, *b, x[0]));
        default:
            return true;
    }
}

}  // namespace kvl
