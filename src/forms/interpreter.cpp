// The dispatch loop of compiled forms: values, variables, calls, jumps and loops here; the
// statements of output, files, facts and pictures in their own files.
#include "forms/interpreter.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "accounts/account_record.h"
#include "accounts/chart.h"
#include "forms/form_arrays.h"
#include "forms/form_error.h"
#include "forms/form_files.h"
#include "forms/interpreter_run.h"
#include "forms/label_table.h"
#include "forms/profile_segments.h"
#include "forms/statement_hooks.h"
#include "runtime/number_format.h"
#include "runtime/number_text.h"
#include "session/rebuild_marks.h"
#include "session/run_error.h"
#include "terminal/input.h"
#include "terminal/screen.h"
#include "terminal/terminal_driver.h"
#include "ui/messages.h"
#include "ui/toolkit_hooks.h"

namespace kvl {

// Executes compiled forms. runProgram prepares a context, puts aside what the caller had in force
// and starts one of three builds of execute, which differ in how much they count and time. execute
// keeps the instruction, the stack top and the jump count in locals and handles plain numbers
// itself; other cases go to the helpers before it, which see just run.pc and the stack in memory,
// so the locals are written back before such a call and read again after it. A fault goes through
// Run::fail, which records text and position, and its false travels back up to the result. The
// jump count in this state runs on from run to run.
InterpreterState interpreter;

void resetInterpreter() {
    interpreter = InterpreterState();
}

namespace {

constexpr auto postingModeText = cp866(" Диpектива ▒ пpименима только в файлах-коэффициентах");
constexpr auto compilerFaultText = cp866(" Функция получает непpавильный паpаметp. Ошибка компилятоpа.");

// The processor's time-stamp counter for the instruction times (a nanosecond clock elsewhere).
inline uint64_t timeStamp() {
#if defined(__x86_64__) || defined(__i386__)
    return __rdtsc();
#else
    // Clock ticks here, processor counts above: the two units differ, but the callers use
    // differences of two stamps and no absolute value.
    return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

// Sorts a pair of operands into three cases: true for two texts, mixed for one text and one
// number, both false for two numbers. The test looks at the number's band and not at the text
// handle, so a computed 3.142e27 counts as a text even with no characters behind it.
inline bool textBoth(const StackValue& a, const StackValue& b, bool* mixed) {
    const bool ta = a.isText(), tb = b.isText();
    *mixed = ta != tb;
    return ta && tb;
}

// The operators leave their result in place of the lower operand.
[[gnu::always_inline]] inline void setNumber(StackValue& v, double x) {
    // The entry owns a reference to its text, which would be lost if it were overwritten first.
    if (v.text != emptyText) formTexts.release(v.text);
    v = StackValue{x, emptyText, valueKind, {' ', ' '}};
}

}  // namespace

// --- Run helpers ------------------------------------------------------------------------------

bool Run::fail(StrView text) {
    formError.errorText = text;
    // pc has to stand at the failing instruction by now, which is why execute writes it back
    // before it calls out. At or past the end of the list a default position is used instead of
    // reading outside it.
    const SourcePosition at = pc < program.size() ? program.position(pc) : SourcePosition();
    formError.errorLine = int16_t(at.line);
    formError.errorColumn = at.column;
    formError.errorSource = at.source;
    if (options.errorFileName) {
        // The caller's string is set when the fault lies in some other source and left untouched
        // when it lies in the form itself.
        if (at.source != sourceForm) *options.errorFileName = errorFileName(at.source, StrView());
    }
    // The false lets a handler record a fault and leave in one statement, "return fail(...)".
    return false;
}

bool Run::fail2(StrView a, StrView b) {
    return fail(concat(a, b));
}

bool Run::fail3(StrView a, StrView b, StrView c) {
    return fail(concat(concat(a, b), c));
}

bool Run::popNumber(double* x) {
    if (!c.values.has(1)) return fail(RunFault::valueStackUnderflow);
    const StackValue v = c.values.take();
    // take hands over the entry's reference, so it is given back before the type is tested;
    // otherwise the error return would leak it. x is left as it was on failure.
    formTexts.release(v.text);
    if (v.isText()) return fail(notNumericText);
    *x = v.number;
    return true;
}

bool Run::popText(Str* s) {
    if (!c.values.has(1)) return fail(RunFault::valueStackUnderflow);
    const StackValue v = c.values.take();
    *s = formTexts.view(v.text);
    // The characters are read first, because a view does not hold a reference to the text. s is
    // written even when the entry then proves to be a number and the call fails.
    formTexts.release(v.text);
    if (!v.isText()) return fail(needTextText);
    return true;
}

bool Run::popArray(FormArray** array) {
    Str name;
    if (!popText(&name)) return false;
    *array = name.length() == 1 ? formArrayNamed(name.at(1)) : nullptr;
    // A text that is not exactly one character long gives null, and a null of either origin ends
    // the run here.
    return *array != nullptr || fail(compilerFaultText);
}

namespace {

// --- Jumps, loops, calls ----------------------------------------------------------------------

constexpr uint64_t escCheckJumps = 32000;

// A key waiting is read; true when it is Esc. The mailbox is looked at without the pause of
// keyPressed, which paces polling loops and would cost a long run 5 ms every 32000 jumps; only a
// console served inline (the tests') needs the pause to deliver its keys.
bool escWaiting() {
    if (!(input.mailbox.load(std::memory_order_acquire) & mailboxAvailable)) {
        if (!(screen.driver && screen.driver->inlineMode())) return false;
        if (!keyPressed()) return false;
    }
    // The key is taken out whatever it is, so a key other than Esc pressed during a long run is
    // used up by this check.
    return getKey() == keyEsc;
}

// A taken jump: counts it, looks for Esc every 32000 jumps, and moves to the label.
bool jumpTo(Run& run, const Instruction& ins) {
    // The count goes up before either test: at 31999 this jump makes it 32000 and the key is
    // looked at. Esc comes before a missing label. KVL_TAKE_JUMP does the same count inline and
    // comes here when one of the two tests could stop the jump.
    if (++interpreter.jumpCount % escCheckJumps == 0 && escWaiting()) return run.fail(escStopText);
    if (ins.ref.target == noTarget) return run.fail2(labelNotFoundText, run.program.label(ins));
    run.pc = ins.ref.target;  // the loop goes on after the label
    return true;
}

// --- Operators --------------------------------------------------------------------------------

bool compareValues(Run& run, const StackValue& a, const StackValue& b, int* order) {
    bool mixed;
    if (textBoth(a, b, &mixed)) {
        *order = compareBytes(formTexts.view(a.text), formTexts.view(b.text));
        return true;
    }
    // A text against a number is a fault and not an order. Between two numbers a NaN is neither
    // less nor greater, so the order is 0 and neither comparison holds.
    if (mixed) return run.fail(numberWithStringText);
    *order = a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    return true;
}

// NaN fails both comparisons and is refused. The lower bound leaves out -2147483648, so an int32_t
// conversion of an accepted number is defined and the remainder of the smallest int by -1 cannot
// come up.
bool inIntRange(double x) {
    return x >= -2147483647.0 && x <= 2147483647.0;
}

// The full form of the operators, with their faults; execute comes here when its inline case does
// not hold. The left operand is the lower entry, the right one is on top. The result goes into the
// lower entry and the top is then dropped, while a fault found before that leaves both operands on
// the stack.
bool binaryOperator(Run& run, uint8_t op) {
    ValueStack& s = run.c.values;
    if (!s.has(2)) return run.fail(RunFault::valueStackUnderflow);
    StackValue& a = s.at(1);
    const StackValue& b = s.at(0);
    bool mixed;
    const bool texts = textBoth(a, b, &mixed);
    double r = 0;
    switch (op) {
        case opAdd:
            if (texts) {
                const StrView tb = formTexts.view(b.text);
                // Two texts are joined when neither is empty; if one is, control falls through to
                // the same message as for a text and a number.
                if (formTexts.view(a.text).len > 0 && tb.len > 0) {
                    // The lower entry already carries the marker, so replacing its handle is
                    // enough to make it the joined text.
                    a.text = formTexts.append(a.text, tb);
                    a.kind = valueKind;
                    // drop returns a fault code, and fail turns RunFault::none into true, so this
                    // is also the way out on success.
                    return run.fail(s.drop());
                }
            }
            if (texts || mixed) return run.fail(stringPlusNumberText);
            r = a.number + b.number;
            break;
        case opEqual:
            if (texts) {
                const StrView ta = formTexts.view(a.text), tb = formTexts.view(b.text);
                if (ta.len > 0 && tb.len > 0) {
                    r = namesMatch(ta, tb) ? 1 : 0;
                    break;
                }
            }
            // Unlike the order operators, equality takes a text against a number without a fault:
            // the marker and 5 are far more than 1e-5 apart, so the result is 0. Two numbers are
            // equal within that tolerance.
            r = std::fabs(a.number - b.number) < 1e-5 ? 1 : 0;
            break;
        case opLess:
        case opGreater: {
            int order = 0;
            // The fault is already recorded by compareValues, so false is passed on as it is.
            if (!compareValues(run, a, b, &order)) return false;
            r = (op == opLess ? order < 0 : order > 0) ? 1 : 0;
            break;
        }
        default:
            if (texts || mixed) return run.fail(notNumericText);
            switch (op) {
                case opSubtract:
                    r = a.number - b.number;
                    break;
                case opMultiply:
                    r = a.number * b.number;
                    break;
                case opDivide:
                    // Written as a negated >= so that a NaN divisor is refused as well. A divisor
                    // of 1e-12 still divides, 1e-13 does not.
                    if (!(std::fabs(b.number) >= 1e-12)) return run.fail(divisionByZeroText);
                    r = a.number / b.number;
                    break;
                case opRemainder: {
                    if (!inIntRange(a.number) || !inIntRange(b.number)) return run.fail(intRangeText);
                    // Operands are rounded to whole numbers first: 7.5 and 3 become 8 and 3 and
                    // give 2. The zero test has to follow the rounding, because a divisor of 0.4
                    // becomes 0. The sign is that of the left operand, so -7 and 3 give -1.
                    const int64_t x = roundHalfAway(a.number), y = roundHalfAway(b.number);
                    if (y == 0) return run.fail(divisionByZeroText);
                    r = double(x % y);
                    break;
                }
                case opAnd:
                    r = isTrue(a.number) && isTrue(b.number) ? 1 : 0;
                    break;
                case opOr:
                    r = isTrue(a.number) || isTrue(b.number) ? 1 : 0;
                    break;
                default:
                    break;
            }
    }
    // b is a reference into the stack, so the top stays until nothing reads it any more.
    setNumber(a, r);
    return run.fail(s.drop());
}

bool unaryOperator(Run& run, uint8_t op) {
    ValueStack& s = run.c.values;
    if (!s.has(1)) return run.fail(RunFault::valueStackUnderflow);
    StackValue& v = s.at(0);
    if (v.isText()) return run.fail(notNumericText);
    // The new number is worked out as the argument, before setNumber overwrites the entry it was
    // read from.
    setNumber(v, op == opNegate ? -v.number : (std::fabs(v.number) < 1e-6 ? 1 : 0));
    return true;
}

bool inRange(Run& run) {
    double hi, lo, x;
    // The operands come off in the reverse of the order they were pushed: x, then the lower bound,
    // then the upper. Both bounds are included, so 5 lies in 1 to 5, and a lower bound above the
    // upper one gives 0.
    if (!run.popNumber(&hi) || !run.popNumber(&lo) || !run.popNumber(&x)) return false;
    return run.fail(run.c.values.pushNumber(lo <= x && x <= hi ? 1 : 0));
}

// "cmp,goto": kinds 1 and 2 compare the variable with the top as "<" and ">" do.
bool compareGoto(Run& run, const Instruction& ins) {
    ValueStack& s = run.c.values;
    if (!s.has(1)) return run.fail(RunFault::valueStackUnderflow);
    const StackValue& top = s.at(0);
    bool jump = false;
    if (ins.small == 3 || ins.small == 4) {
        if (top.isText()) {
            s.drop();
            return run.fail(notNumericText);
        }
        // Kind 3 jumps on a true top and kind 4 on a false one; no variable is read. NaN jumps for
        // neither.
        jump = ins.small == 3 ? std::fabs(top.number) >= 1e-6 : std::fabs(top.number) <= 1e-6;
    } else {
        const VariableSlot& v = run.c.variable(ins.operand);
        // The dollar variable may be read before it was given a value; a variable of the tables
        // may not.
        if (!v.assigned && ins.operand != dollarSlot) {
            s.drop();
            return run.fail(unassignedText);
        }
        // The handle is borrowed from the variable without a reference of its own. That holds
        // because this entry is compared and then forgotten, not pushed or released.
        const StackValue var{v.value, v.text, valueKind, {' ', ' '}};
        int order = 0;
        if (!compareValues(run, var, top, &order)) {
            s.drop();
            return false;
        }
        // The order is that of the variable against the top. With the variable at 6 and the top at
        // 5 it is 1, so kind 1 jumps and kind 2 does not: the way a FOR loop counting up or down
        // finds its end.
        jump = ins.small == 1 ? order > 0 : order < 0;
    }
    // The comparison reads the top's text through a reference, so the drop waits until here. It
    // happens whether or not the jump is taken, or a loop would grow the stack on every pass.
    s.drop();
    return !jump || jumpTo(run, ins);
}

bool incrementGoto(Run& run, const Instruction& ins) {
    VariableSlot& v = run.c.variable(ins.operand);
    if (!v.assigned && ins.operand != dollarSlot) return run.fail(unassignedText);
    if (v.isText()) return run.fail(notNumericText);
    // The step comes before the jump, so a run stopped by Esc at this jump leaves the variable
    // already stepped. Kind 2 counts down, other kinds up; the loop's end is not tested here.
    v.value += ins.small == 2 ? -1 : 1;
    return jumpTo(run, ins);
}

bool questionInstruction(Run& run, const Instruction& ins) {
    return askQuestion(run, ins.operand, run.program.text(ins));
}

bool functionInstruction(Run& run, const Instruction& ins) {
    if (statementHooks.function == nullptr) {
        ShortString<20> name;
        name.push(ins.name1);
        if (ins.name2 != ' ') name.push(ins.name2);
        // Without a hook the message names the function by its code where functionCode gives one,
        // else by the one or two characters held in the instruction.
        const StrView code = functionCode(ins.small);
        return run.fail2(unknownFunctionText, code.len > 0 ? code : name.view());
    }
    Str error;
    // The hook reports a failure as text, and fail adds the source position to it.
    return statementHooks.function(run.c, ins, &error) || run.fail(error);
}

bool postingInstruction(Run& run) {
    // Only coefficient files post: a report's section runs share the mode but not the role.
    if (!run.coefficientMode() || run.options.role != VariableRole::rules) return run.fail(postingModeText);
    double amount;
    Str credit, debit;
    // The amount is on top, then the credit, then the debit, so the form has to push debit, credit
    // and amount in that order. The hook takes them in yet another order.
    if (!run.popNumber(&amount) || !run.popText(&credit) || !run.popText(&debit)) return false;
    if (statementHooks.posting == nullptr) return run.fail(notReadyText);
    Str error;
    return statementHooks.posting(debit, credit, amount, &error) || run.fail(error);
}

bool procArray(Run& run, const Instruction& ins) {
    if (ins.small == 3) return true;  // ARRAY %: extra parameters of "%" are the balance's
    // Tested before formArray is called, because noArray is a mark and not the number of an array.
    if (ins.operand == noArray) return run.fail(compilerFaultText);
    FormArray& a = formArray(ins.operand);
    switch (ins.small) {
        case 0:
            a.clear();
            return true;
        case 1:
            // The target field holds no jump here but the number of a second array passed to the
            // sort; noArray there means that none is passed.
            return run.fail(
                sortFormArray(a, ins.ref.target == noArray ? nullptr : &formArray(ins.ref.target)));
        case 2:
            // The plus turns the captureless lambda into a plain function pointer. This kind works
            // on the linked order and leaves the instruction's own array alone.
            linkSortedOrder(+[](StrView code) -> const Account* { return findAccount(code); });
            return true;
        default:
            return run.fail(compilerFaultText);
    }
}

// --- The loop ---------------------------------------------------------------------------------

// A number that holds no text: the operators' common case, done without the text store.
[[gnu::always_inline]] inline bool plainNumber(const StackValue& v) {
    // Both tests are needed. An entry with a text handle cannot simply be overwritten, as its
    // reference would be lost, and a number in the marker band counts as a text even when its
    // handle is empty.
    return v.text == emptyText && !isStringMarker(v.number);
}

[[gnu::always_inline]] inline StackValue numberValue(double x) {
    return StackValue{x, emptyText, valueKind, {' ', ' '}};
}

// The operators on two plain numbers; false where the case is not the common one (a divisor
// too small, a remainder's operand out of range, not whole, or a zero divisor), which the
// operator's own handler then deals with.
template <uint8_t op>
[[gnu::always_inline]] inline bool numericResult(double a, double b, double& r) {
    // Which of the two does the work depends on the operands and on pairing, so a branch here must
    // give the same result as its case in binaryOperator. When false is returned nothing has been
    // changed, and the fuller handler starts from the same operands.
    if constexpr (op == opAdd) {
        r = a + b;
    } else if constexpr (op == opSubtract) {
        r = a - b;
    } else if constexpr (op == opMultiply) {
        r = a * b;
    } else if constexpr (op == opDivide) {
        if (!(std::fabs(b) >= 1e-12)) return false;
        r = a / b;
    } else if constexpr (op == opRemainder) {
        if (!inIntRange(a) || !inIntRange(b)) return false;
        // The range test above makes these casts defined. Comparing back finds a fraction: 7 and 2
        // give 1 here, while 7.5 becomes 7, no longer equals its operand and is left to
        // binaryOperator, which rounds it.
        const auto x = int32_t(a), y = int32_t(b);
        if (double(x) != a || double(y) != b || y == 0) return false;
        r = double(x % y);
    } else if constexpr (op == opLess) {
        r = a < b ? 1 : 0;
    } else if constexpr (op == opGreater) {
        r = a > b ? 1 : 0;
    } else if constexpr (op == opEqual) {
        r = std::fabs(a - b) < 1e-5 ? 1 : 0;
    } else if constexpr (op == opAnd) {
        r = isTrue(a) && isTrue(b) ? 1 : 0;
    } else {
        // An operator added without a branch of its own stops the build here instead of being
        // treated as "or".
        static_assert(op == opOr);
        r = isTrue(a) || isTrue(b) ? 1 : 0;
    }
    return true;
}

// A variable instruction on the dollar variable (or on a name that has no slot): the handlers of
// the common case see only variables of the tables.
bool outsideVariable(Run& run, const Instruction& ins) {
    ValueStack& s = run.c.values;
    // variable() finds the slot for a number that must not index the tables directly, as KVL_VAR
    // would do with it.
    VariableSlot& v = run.c.variable(ins.operand);
    switch (ins.opcode) {
        case opPushVariable:
            if (!v.assigned && ins.operand != dollarSlot) return run.fail(unassignedText);
            return run.fail(s.pushVariable(v, ins.operand));
        case opSetVariable:
            return run.fail(s.popInto(v));
        case opCompareGoto:
            return compareGoto(run, ins);
        case opIncrementGoto:
            return incrementGoto(run, ins);
        default:
            return run.fail(compilerFaultText);
    }
}

bool callRoutine(Run& run, const Instruction& ins) {
    // The label is tested before enterCall, so a call to a missing label leaves no call entered.
    // enterCall is given the place of the call itself. The jump that follows counts like any other
    // and may still be stopped by Esc.
    if (ins.ref.target == noTarget) return run.fail2(labelNotFoundText, run.program.label(ins));
    return run.fail(enterCall(run.c, run.pc, ins.small)) && jumpTo(run, ins);
}

bool returnFromRoutine(Run& run) {
    uint32_t caller = 0;
    // leaveCall gives back the place that callRoutine stored. For a call at 12, pc becomes 12 and
    // the loop goes on at 13. A return does not pass through jumpTo, so it adds nothing to the
    // jump count.
    if (!run.fail(leaveCall(run.c, &caller))) return false;
    run.pc = caller;  // the loop goes on after the call
    return true;
}

bool getArray(Run& run, const Instruction& ins) {
    if (ins.operand == noArray) return run.fail(compilerFaultText);
    return run.fail(getArrayElement(run.c.values, formArray(ins.operand)));
}

bool setArray(Run& run, const Instruction& ins) {
    if (ins.operand == noArray) return run.fail(compilerFaultText);
    return run.fail(setArrayElement(run.c.values, formArray(ins.operand)));
}

// level 0: no profile; 1: the profile's counts and times, kept per straight run of
// instructions (the statements that may take long timed each on its own); 2: every instruction
// counted and timed on its own. Levels 0 and 1 do the common pairs of instructions at once
// (FusedCode); level 2 goes one instruction at a time.
//
// The instruction and the top of the value stack live in locals (registers): the handlers of
// the common cases work on them alone and jump straight to the next instruction's handler, so
// the processor predicts every handler's successor on its own (labels as values, GCC and
// Clang). Anything called out of line gets both written back (run.pc, the stack's depth) and
// they are read again after it, since a statement may jump or push. The list ends in an end mark
// (code 0), so a straight run tests no bound; "!" passes over its block at once, so no handler
// tests the switch.
template <int level>
bool execute(Run& run) {
    constexpr bool timed = level == 2;
    constexpr bool segmented = level == 1;
    const Program& program = run.program;
    const Instruction* const code = program.code();
    // The end mark stands here, one past the last instruction, so this entry may be read and
    // dispatched on.
    const Instruction* const end = code + program.size();
    RunContext& c = run.c;
    ValueStack& s = c.values;
    // bottom is the entry below the first value and sp points at the top value itself. The stack
    // is therefore empty when sp equals bottom, holds sp - bottom values, and a push writes to
    // *++sp.
    StackValue* const bottom = s.bottomEntry();
    StackValue* const full = bottom + ValueStack::capacity;
    StackValue* sp = s.topEntry();
    VariableSlot* vars = c.variables->slots;  // read again after anything called
    const Instruction* ip = code + run.pc;
    // What levels 0 and 1 dispatch on, with the pairs; dp stands beside ip.
    const uint8_t* const dispatch = program.dispatchCodes();
    const uint8_t* dp = dispatch + run.pc;
    // The jumps are counted here and written back around anything called; Esc is looked for
    // when the count reaches escDue.
    uint64_t jumps = interpreter.jumpCount;
    // The next multiple of 32000 above the count: 45000 gives 64000, and so does exactly 32000. It
    // is kept ready so that a jump costs one comparison and no division.
    uint64_t escDue = (jumps / escCheckJumps + 1) * escCheckJumps;
    // level 1: the straight run in progress begins at segStart (none: UINT32_MAX); only a jump
    // touches memory.
    [[maybe_unused]] std::optional<SegmentCounter> segments;
    [[maybe_unused]] int64_t* segd = nullptr;
    [[maybe_unused]] uint32_t segStart = run.pc;
    // level 1: when the window of straight runs not yet added to the profile began, and the time
    // within it of the statements timed on their own.
    [[maybe_unused]] uint64_t windowStart = 0, timedApart = 0;
    // level 2: the instruction being timed (none: UINT32_MAX) and when it started.
    [[maybe_unused]] uint32_t at = UINT32_MAX;
    [[maybe_unused]] uint64_t started = 0;
    if constexpr (segmented) {
        // Built at level 1 alone; the other levels leave the optional empty and its pointer null.
        segments.emplace(program.size());
        segd = segments->differences();
        windowStart = timeStamp();
    }
    // clang-format off
    // Codes 1..23 are the pairs and the variables outside the tables (FusedCode); an instruction
    // whose own opcode is one of them is dispatched as 255, an unknown code.
    static_assert(fusedCodeEnd == 24);
    // Indexed by position, so an entry has to stand at the value of its code, and the first
    // entries follow the order of FusedCode. The assertion above checks where the pairs end, not
    // their order. With 256 entries a byte needs no bound test, and codes without a handler lead
    // to L_default.
    static void* const table[256] = {
        &&L_end, &&L_fusedNumberCompareGoto, &&L_fusedVariableVariable, &&L_fusedVariableAdd,
        &&L_fusedVariableSubtract, &&L_fusedVariableMultiply, &&L_fusedVariableDivide, &&L_fusedVariableRemainder,
        &&L_fusedVariableLess, &&L_fusedVariableGreater, &&L_fusedVariableEqual, &&L_fusedNumberAdd,
        &&L_fusedNumberSubtract, &&L_fusedNumberMultiply, &&L_fusedNumberDivide, &&L_fusedNumberRemainder,
        &&L_fusedNumberLess, &&L_fusedNumberGreater, &&L_fusedNumberEqual, &&L_fusedAddSet,
        &&L_fusedSubtractSet, &&L_fusedMultiplySet, &&L_fusedDivideSet, &&L_outsideVariable,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_opExecuteOn, &&L_opExecuteIf, &&L_opLoop,
        &&L_default, &&L_opRemainder, &&L_opAnd, &&L_default,
        &&L_opPosting, &&L_opProcArray, &&L_opMultiply, &&L_opAdd,
        &&L_default, &&L_opSubtract, &&L_default, &&L_opDivide,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_opLabel, &&L_opIncrementGoto,
        &&L_opLess, &&L_opEqual, &&L_opGreater, &&L_opQuestion,
        &&L_opCompareGoto, &&L_default, &&L_opRewindBuffer, &&L_default,
        &&L_opPushReturned, &&L_opError, &&L_opFact, &&L_opRewindRange,
        &&L_default, &&L_default, &&L_default, &&L_opSelect,
        &&L_opPushString, &&L_opBindArgument, &&L_opNews, &&L_default,
        &&L_default, &&L_default, &&L_opRewindFacts, &&L_opSearch,
        &&L_opTotal, &&L_default, &&L_opSaveLocal, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_opNegate, &&L_default,
        &&L_default, &&L_opPushAccount, &&L_default, &&L_opCall,
        &&L_opPopReturned, &&L_opErase, &&L_opFunction, &&L_opGoto,
        &&L_default, &&L_opIn, &&L_default, &&L_default,
        &&L_default, &&L_opStoreArgument, &&L_opNerase, &&L_default,
        &&L_opPrint, &&L_default, &&L_opPushNumber, &&L_opSetVariable,
        &&L_opSortBuffer, &&L_opReturn, &&L_opPushVariable, &&L_opSectionMark,
        &&L_opStop, &&L_opPopStack, &&L_opClearReturned, &&L_opGetArray,
        &&L_opOr, &&L_opSetArray, &&L_opNot, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_opCommaOn,
        &&L_opCommaOff, &&L_opCentsOn, &&L_opCentsOff, &&L_opRestoreFormat,
        &&L_opPrintString, &&L_opPrintStringToFile, &&L_opPrintStringAppend, &&L_opRenameFile,
        &&L_opDeleteFile, &&L_opLoadDir, &&L_opLoadText, &&L_opLoadBinary,
        &&L_opMakePng, &&L_opDrawBar, &&L_opDrawLine, &&L_opDrawText,
        &&L_opDrawPixel, &&L_opDrawArc, &&L_opFillArea, &&L_opShowImage,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_opDeleteObsolete,
        &&L_opSolveLinear, &&L_opInvertMatrix, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default};
    // clang-format on

#define KVL_VAR(slot) (vars[slot])  // a slot of the tables: see dispatchOutsideTable
// Puts the locals where called functions look for them: fail takes the source line from run.pc,
// the operators work from the stack's own top, and jumpTo counts in interpreter. A call made
// without this would see the state of an earlier instruction.
#define KVL_SYNC()                        \
    do {                                  \
        run.pc = uint32_t(ip - code);     \
        s.setTop(sp);                     \
        interpreter.jumpCount = jumps;    \
    } while (0)
// The index is usually read through ip, so it is saved before ip moves. ip and dp have to move
// together, or the next dispatch would use the code of one instruction and the operands of
// another.
#define KVL_GO(index)                     \
    do {                                  \
        const uint32_t to_ = (index);     \
        ip = code + to_;                  \
        dp = dispatch + to_;              \
    } while (0)
// At level 2 each step goes through timedStep, which closes the time of the last instruction. The
// other levels jump straight to the handler of the next dispatch code. Nothing written after this
// macro is reached.
#define KVL_NEXT()                                 \
    do {                                           \
        ++ip;                                      \
        ++dp;                                      \
        if constexpr (timed) goto timedStep;       \
        else goto* table[*dp];                     \
    } while (0)
// The position is written back before fail reads it. The goto ends the handler, so callers need no
// return after it.
#define KVL_FAIL(text)    \
    do {                  \
        KVL_SYNC();       \
        run.fail(text);   \
        goto failed;      \
    } while (0)
// After a statement out of line: what it may have changed.
#define KVL_RELOAD()                                              \
    do {                                                          \
        KVL_GO(run.pc);                                           \
        sp = s.topEntry();                                        \
        vars = c.variables->slots;                                \
        jumps = interpreter.jumpCount;                            \
        escDue = (jumps / escCheckJumps + 1) * escCheckJumps;     \
    } while (0)
// A statement out of line; on failure ip stays at the failing instruction.
#define KVL_CALL(call)                 \
    do {                               \
        KVL_SYNC();                    \
        if (!(call)) [[unlikely]] {    \
            sp = s.topEntry();         \
            jumps = interpreter.jumpCount; \
            goto failed;               \
        }                              \
        KVL_RELOAD();                  \
    } while (0)
// Counts a whole straight run with two writes. For instructions 3 to 7, entry 3 goes up and entry
// 8 down, and adding up from the left then gives 1 for 3 to 7 and 0 after. Entry last + 1 is
// written even when last is the final instruction. An unset start, or one beyond last, adds
// nothing.
#define KVL_SEGMENT_END(last)          \
    do {                               \
        const uint32_t last_ = (last); \
        if (segStart <= last_) {       \
            ++segd[segStart];          \
            --segd[last_ + 1];         \
        }                              \
        segStart = UINT32_MAX;         \
    } while (0)
// The window so far into the profile: its counts, and the time since it began, less that of the
// statements timed on their own, shared among them.
#define KVL_WINDOW_FLUSH(now)                                                             \
    do {                                                                                  \
        if (program.size() > 0)                                                           \
            segments->flush(program, 0, program.size() - 1, (now) - windowStart - timedApart); \
        windowStart = (now);                                                              \
        timedApart = 0;                                                                   \
    } while (0)
// After a jump from the instruction from: the straight run ends there and a new one begins
// after where ip now stands.
// While the loop runs a straight run is always open, so it ends at from without a test.
#define KVL_JUMPED(from)                                      \
    do {                                                      \
        if constexpr (segmented) {                            \
            if (ip != (from)) {                               \
                const auto last_ = uint32_t((from) - code);   \
                ++segd[segStart];                             \
                --segd[last_ + 1];                            \
                segStart = uint32_t(ip - code) + 1;           \
            }                                                 \
        }                                                     \
    } while (0)
// A statement out of line that may jump.
#define KVL_CALL_JUMP(call)                     \
    do {                                        \
        const Instruction* const from_ = ip;    \
        KVL_CALL(call);                         \
        KVL_JUMPED(from_);                      \
    } while (0)
// A jump taken: inline unless its label is missing or Esc is due to be looked for.
#define KVL_TAKE_JUMP()                                                                  \
    do {                                                                                 \
        if (ip->ref.target != noTarget && jumps + 1 != escDue) [[likely]] {              \
            ++jumps;                                                                     \
            const Instruction* const jumpFrom_ = ip;                                     \
            KVL_GO(ip->ref.target);                                                      \
            KVL_JUMPED(jumpFrom_);                                                       \
            KVL_NEXT();                                                                  \
        }                                                                                \
        if constexpr (segmented) KVL_WINDOW_FLUSH(timeStamp()); /* every 32000 jumps */    \
        KVL_CALL_JUMP(jumpTo(run, *ip));                                                 \
        KVL_NEXT();                                                                      \
    } while (0)
// A statement that may take long (output, questions, files, functions, loops...): at level 1 it
// is counted and timed on its own, and its time is kept out of the window's.
#define KVL_TIMED_CALL(call)                                                                    \
    do {                                                                                        \
        if constexpr (segmented) {                                                              \
            const auto here_ = uint32_t(ip - code);                                             \
            if (segStart < here_) KVL_SEGMENT_END(here_ - 1);                                   \
            const uint64_t before_ = timeStamp();                                               \
            KVL_SYNC();                                                                         \
            const bool ok_ = (call);                                                            \
            const uint64_t took_ = timeStamp() - before_;                                       \
            program.addCycles(here_, took_);                                                    \
            timedApart += took_;                                                                \
            ++profileCounters.count[profileEntryOf(code[here_].opcode, code[here_].small)];     \
            segStart = UINT32_MAX;                                                              \
            if (!ok_) [[unlikely]] {                                                            \
                sp = s.topEntry();                                                              \
                jumps = interpreter.jumpCount;                                                  \
                goto failed;                                                                    \
            }                                                                                   \
            KVL_RELOAD();                                                                       \
            segStart = uint32_t(ip - code) + 1;                                                 \
        } else {                                                                                \
            KVL_CALL_JUMP(call);                                                                \
        }                                                                                       \
    } while (0)
// Clearing at keeps one time from being added twice: at the end of the list timedStep closes it,
// and finished then comes here again.
#define KVL_TIME_END()                                                                          \
    do {                                                                                        \
        if constexpr (timed) {                                                                  \
            if (at != UINT32_MAX) {                                                             \
                const uint64_t t_ = timeStamp() - started;                                      \
                program.addCycles(at, t_);                                                      \
                at = UINT32_MAX;                                                                \
            }                                                                                   \
        }                                                                                       \
    } while (0)
// Two numbers without texts: the result in place of the lower.
#define KVL_NUMBERS(op)                                                                   \
    do {                                                                                  \
        double r_;                                                                        \
        if (sp - bottom >= 2 && plainNumber(sp[0]) && plainNumber(sp[-1]) &&              \
            numericResult<op>(sp[-1].number, sp[0].number, r_)) {                         \
            sp[-1] = numberValue(r_);                                                     \
            --sp;                                                                         \
            KVL_NEXT();                                                                   \
        }                                                                                 \
        goto binarySlow;                                                                  \
    } while (0)
// The pairs (FusedCode): done at once when the common case holds, else the first instruction
// goes its own way. Push var, then an operator with the top below it.
#define KVL_FUSED_VARIABLE(op)                                                                 \
    do {                                                                                       \
        const VariableSlot& v_ = KVL_VAR(ip->operand);                                         \
        double r_;                                                                             \
        if (sp != bottom && sp != full && v_.assigned && v_.text == emptyText && \
            !isStringMarker(v_.value) && plainNumber(*sp) && numericResult<op>(sp->number, v_.value, r_)) { \
            *sp = numberValue(r_);                                                             \
            ++ip;                                                                              \
            ++dp;                                                                              \
            KVL_NEXT();                                                                        \
        }                                                                                      \
        goto* table[ip->opcode];                                                               \
    } while (0)
// Push number (never one in the marker band), then an operator.
#define KVL_FUSED_NUMBER(op)                                                                   \
    do {                                                                                       \
        double r_;                                                                             \
        if (sp != bottom && sp != full && plainNumber(*sp) &&                                  \
            numericResult<op>(sp->number, ip->number, r_)) {                                   \
            *sp = numberValue(r_);                                                             \
            ++ip;                                                                              \
            ++dp;                                                                              \
            KVL_NEXT();                                                                        \
        }                                                                                      \
        goto* table[ip->opcode];                                                               \
    } while (0)
// An operator, then set var.
#define KVL_FUSED_SET(op)                                                                      \
    do {                                                                                       \
        double r_;                                                                             \
        if (sp - bottom >= 2 && plainNumber(sp[0]) && plainNumber(sp[-1]) &&                   \
            numericResult<op>(sp[-1].number, sp[0].number, r_)) {                              \
            sp -= 2;                                                                           \
            VariableSlot& v_ = KVL_VAR(ip[1].operand);                                         \
            const TextId old_ = v_.text;                                                       \
            v_ = VariableSlot{r_, emptyText, 1};                                               \
            if (old_ != emptyText) formTexts.release(old_);                                    \
            ++ip;                                                                              \
            ++dp;                                                                              \
            KVL_NEXT();                                                                        \
        }                                                                                      \
        goto* table[ip->opcode];                                                               \
    } while (0)
    // clang-format on

    if (timed) goto timedStep;  // a plain if: the label is used at every level
    // In an empty list this first code is the end mark itself, which leads by L_end to finished.
    goto* table[*dp];

timedStep:
    // The instruction that just ran is closed first, before the end test, so that the last one in
    // the list gets its time too.
    KVL_TIME_END();
    if (ip == end) goto finished;
    at = uint32_t(ip - code);
    ++profileCounters.count[profileEntryOf(ip->opcode, ip->small)];
    // Taken last, so that the counting above is not charged to the instruction.
    started = timeStamp();
    // The instruction's own code is used and not the one of a pair, so the halves of a pair are
    // counted and timed apart.
    goto* table[ownDispatchCode(*ip)];

finished:
    KVL_TIME_END();
    s.setTop(sp);
    interpreter.jumpCount = jumps;
    if constexpr (segmented) {
        // For an empty list the size less 1 would wrap round to a huge index, hence the test.
        // After a stop, or a block passed over up to the end, the start is unset or beyond the
        // last instruction, and this adds nothing. The open run has to be closed before the flush
        // below reads the counts.
        if (program.size() > 0) KVL_SEGMENT_END(program.size() - 1);
        KVL_WINDOW_FLUSH(timeStamp());
    }
    // A stop in the middle of the list also leaves pc at the end.
    run.pc = program.size();
    return true;

failed:
    KVL_TIME_END();
    s.setTop(sp);
    interpreter.jumpCount = jumps;
    if constexpr (segmented) {
        // ip still stands at the failing instruction, so the run is counted up to and including
        // it. A statement timed on its own has already been counted and has unset the start, so it
        // is not counted twice.
        KVL_SEGMENT_END(uint32_t(ip - code));
        KVL_WINDOW_FLUSH(timeStamp());
    }
    return false;

L_fusedNumberCompareGoto : {
    const Instruction& test = ip[1];
    const VariableSlot& v = KVL_VAR(test.operand);
    // The number is never pushed, yet a full stack is turned down here, because the push done on
    // its own would overflow and must still report that. The variable's text handle does not
    // matter, as the value is just compared.
    if (sp != full && v.assigned && !isStringMarker(v.value)) {
        // Read before ip moves. ip then stands at the compare, since KVL_TAKE_JUMP takes the label
        // from it and a fault has to be reported at that place.
        const double limit = ip->number;
        ++ip;
        ++dp;
        if (test.small == 1 ? v.value > limit : v.value < limit) KVL_TAKE_JUMP();
        KVL_NEXT();
    }
    // Goes by the opcode and not by *dp: the dispatch code is that of the pair and would lead
    // straight back here without end.
    goto* table[ip->opcode];
}
L_fusedVariableVariable : {
    const VariableSlot& x = KVL_VAR(ip[0].operand);
    const VariableSlot& y = KVL_VAR(ip[1].operand);
    // A text handle is turned down because a copy of it would need a reference. The marker band is
    // not tested, since the numbers are copied as they are and not calculated with. The names go
    // along for later diagnostics.
    if (full - sp >= 2 && x.assigned && y.assigned && x.text == emptyText &&
        y.text == emptyText) {
        sp[1] = StackValue{x.value, emptyText, valueKind, {ip[0].name1, ip[0].name2}};
        sp[2] = StackValue{y.value, emptyText, valueKind, {ip[1].name1, ip[1].name2}};
        sp += 2;
        ++ip;
        ++dp;
        KVL_NEXT();
    }
    goto* table[ip->opcode];
}
// For these pairs the variable is the right operand and is not pushed: with 10 on the stack and
// the variable at 3, push and subtract turn the 10 into 7 in place. Anything out of the common
// case, a full stack included, runs the push alone, and the operator then follows as an
// instruction of its own.
L_fusedVariableAdd:
    KVL_FUSED_VARIABLE(opAdd);
L_fusedVariableSubtract:
    KVL_FUSED_VARIABLE(opSubtract);
L_fusedVariableMultiply:
    KVL_FUSED_VARIABLE(opMultiply);
L_fusedVariableDivide:
    KVL_FUSED_VARIABLE(opDivide);
L_fusedVariableRemainder:
    KVL_FUSED_VARIABLE(opRemainder);
L_fusedVariableLess:
    KVL_FUSED_VARIABLE(opLess);
L_fusedVariableGreater:
    KVL_FUSED_VARIABLE(opGreater);
L_fusedVariableEqual:
    KVL_FUSED_VARIABLE(opEqual);
L_fusedNumberAdd:
    KVL_FUSED_NUMBER(opAdd);
L_fusedNumberSubtract:
    KVL_FUSED_NUMBER(opSubtract);
L_fusedNumberMultiply:
    KVL_FUSED_NUMBER(opMultiply);
L_fusedNumberDivide:
    KVL_FUSED_NUMBER(opDivide);
L_fusedNumberRemainder:
    KVL_FUSED_NUMBER(opRemainder);
L_fusedNumberLess:
    KVL_FUSED_NUMBER(opLess);
L_fusedNumberGreater:
    KVL_FUSED_NUMBER(opGreater);
L_fusedNumberEqual:
    KVL_FUSED_NUMBER(opEqual);
// The operator's result goes straight into the variable. With 2 and 3 on the stack, add and set
// take both off and store 5. The entries need no release, because both were found to hold no text;
// the variable's old text does.
L_fusedAddSet:
    KVL_FUSED_SET(opAdd);
L_fusedSubtractSet:
    KVL_FUSED_SET(opSubtract);
L_fusedMultiplySet:
    KVL_FUSED_SET(opMultiply);
L_fusedDivideSet:
    KVL_FUSED_SET(opDivide);

L_outsideVariable:
    // Two of the instructions served there may jump, so the straight run has to be ended if ip
    // comes back elsewhere.
    KVL_CALL_JUMP(outsideVariable(run, *ip));
    KVL_NEXT();

L_end:
    if (ip != end) goto L_default;  // a code 0 inside the list is a code like any unknown one
    goto finished;

L_opPushNumber:
    if (sp == full) [[unlikely]]
        KVL_FAIL(RunFault::valueStackOverflow);
    *++sp = numberValue(ip->number);
    KVL_NEXT();
L_opPushVariable : {
    const uint32_t slot = ip->operand;
    const VariableSlot& v = KVL_VAR(slot);
    // No exception for the dollar variable is needed, as its instructions are dispatched to
    // L_outsideVariable.
    if (!v.assigned) [[unlikely]]
        KVL_FAIL(unassignedText);
    // A text has to gain a reference when it is pushed, and a full stack has to give its fault;
    // pushVariable is left to deal with both.
    if (v.text == emptyText && sp != full) [[likely]] {
        *++sp = StackValue{v.value, emptyText, valueKind, {ip->name1, ip->name2}};
        KVL_NEXT();
    }
    KVL_CALL(run.fail(s.pushVariable(v, slot)));
    KVL_NEXT();
}
L_opSetVariable : {
    if (sp == bottom) [[unlikely]]
        KVL_FAIL(RunFault::valueStackUnderflow);
    VariableSlot& v = KVL_VAR(ip->operand);
    // The reference moves from the stack entry to the variable, so the new text is neither
    // retained nor released. The old text is released after the slot is overwritten. Setting a
    // variable to its own text works too: slot and entry each held a reference, and one remains.
    const TextId old = v.text;
    v = VariableSlot{sp->number, sp->text, 1};
    --sp;
    if (old != emptyText) formTexts.release(old);
    KVL_NEXT();
}
L_opPushString:
    if (sp == full) [[unlikely]]
        KVL_FAIL(RunFault::valueStackOverflow);
    // The entry needs a reference of its own, since taking it off the stack releases one. The
    // overflow test comes first, so a failed push leaves no reference behind.
    formTexts.retain(ip->ref.aux);
    *++sp = StackValue{stringMarker, ip->ref.aux, valueKind, {' ', ' '}};
    KVL_NEXT();
L_opAdd:
    KVL_NUMBERS(opAdd);
L_opSubtract:
    KVL_NUMBERS(opSubtract);
L_opMultiply:
    KVL_NUMBERS(opMultiply);
L_opDivide:
    KVL_NUMBERS(opDivide);
L_opLess:
    KVL_NUMBERS(opLess);
L_opGreater:
    KVL_NUMBERS(opGreater);
L_opEqual:
    KVL_NUMBERS(opEqual);
L_opAnd:
    KVL_NUMBERS(opAnd);
L_opOr:
    KVL_NUMBERS(opOr);
L_opRemainder:
    KVL_NUMBERS(opRemainder);
// The operators above arrive here with both operands untouched on the stack; ip still stands at
// the operator, so its opcode selects the case.
binarySlow:
    KVL_CALL(binaryOperator(run, ip->opcode));
    KVL_NEXT();
L_opNegate:
    if (sp != bottom && plainNumber(*sp)) {
        *sp = numberValue(-sp->number);
        KVL_NEXT();
    }
    goto unarySlow;
L_opNot:
    if (sp != bottom && plainNumber(*sp)) {
        *sp = numberValue(std::fabs(sp->number) < 1e-6 ? 1 : 0);
        KVL_NEXT();
    }
    goto unarySlow;
unarySlow:
    KVL_CALL(unaryOperator(run, ip->opcode));
    KVL_NEXT();
L_opIn:
    KVL_CALL(inRange(run));
    KVL_NEXT();
L_opPopStack:
    if (sp == bottom) [[unlikely]]
        KVL_FAIL(RunFault::valueStackUnderflow);
    // Discarding the entry must give back its reference as well, or the text would stay in the
    // store.
    formTexts.release(sp->text);
    --sp;
    KVL_NEXT();
L_opExecuteOn:
// Running into either mark does nothing; they matter to the jumps and to the search in
// L_opExecuteIf.
L_opLabel:
    KVL_NEXT();
L_opExecuteIf : {
    double x = 0;
    // The condition is taken off the stack whichever way it turns out, and a text as condition is
    // a fault.
    KVL_CALL(run.popNumber(&x));
    if (std::fabs(x) >= 1e-6) KVL_NEXT();
    // Off: the instructions up to the next "!" end are passed over uncounted, and that end too.
    const Instruction* const from = ip;
    // Blocks do not nest: the first end mark found closes the block. With the "!" at 4 and its end
    // at 9, ip stops at 9 and the next instruction is 10. A block without an end runs to the end
    // of the list.
    do
        ++ip;
    while (ip != end && ip->opcode != opExecuteOn);
    // Just ip was moved by the search, so dp has to be brought level before the next dispatch.
    dp = dispatch + (ip - code);
    if constexpr (segmented) {
        // The "!" itself ran and belongs to the old straight run. The new one begins after the
        // block's end, at 10 in a block from 4 to 9, so what was passed over gets no count.
        KVL_SEGMENT_END(uint32_t(from - code));
        segStart = uint32_t(ip - code) + 1;
    }
    if (ip == end) goto finished;
    KVL_NEXT();
}
L_opGoto:
    // Both ways through the macro dispatch or fail, so control does not run on into the compare
    // below.
    KVL_TAKE_JUMP();
L_opCompareGoto:
    // The FOR test on numbers inline; texts, faults and the other kinds below.
    if ((ip->small == 1 || ip->small == 2) && sp != bottom && plainNumber(*sp)) {
        const VariableSlot& v = KVL_VAR(ip->operand);
        if (v.assigned && !isStringMarker(v.value)) {
            const double top = sp->number;
            // Taken off before either way out. A plain number holds no reference, so moving sp is
            // enough.
            --sp;
            if (ip->small == 1 ? v.value > top : v.value < top) KVL_TAKE_JUMP();
            KVL_NEXT();
        }
    }
    KVL_CALL_JUMP(compareGoto(run, *ip));
    KVL_NEXT();
L_opIncrementGoto : {
    VariableSlot& v = KVL_VAR(ip->operand);
    if (v.assigned && !isStringMarker(v.value)) [[likely]] {
        // If Esc is due or the label is missing, the macro goes to jumpTo and not to
        // incrementGoto, so the variable is not stepped a second time.
        v.value += ip->small == 2 ? -1 : 1;
        KVL_TAKE_JUMP();
    }
    KVL_CALL_JUMP(incrementGoto(run, *ip));
    KVL_NEXT();
}
L_opCall:
    // callRoutine moves run.pc, so this form of the call ends the straight run at the call and
    // begins another in the routine.
    KVL_CALL_JUMP(callRoutine(run, *ip));
    KVL_NEXT();
L_opReturn:
    KVL_CALL_JUMP(returnFromRoutine(run));
    KVL_NEXT();
L_opStoreArgument:
    KVL_CALL(run.fail(storeArgument(c)));
    KVL_NEXT();
L_opBindArgument:
    KVL_CALL(run.fail(bindArgument(c, ip->operand, ip->small)));
    KVL_NEXT();
L_opSaveLocal:
    KVL_CALL(run.fail(saveLocal(c, ip->operand)));
    KVL_NEXT();
L_opPopReturned:
    KVL_CALL(run.fail(popReturned(c)));
    KVL_NEXT();
L_opPushReturned:
    KVL_CALL(run.fail(pushReturned(c)));
    KVL_NEXT();
L_opClearReturned:
    clearReturned(c);
    KVL_NEXT();
L_opGetArray:
    KVL_CALL(getArray(run, *ip));
    KVL_NEXT();
L_opSetArray:
    KVL_CALL(setArray(run, *ip));
    KVL_NEXT();
L_opProcArray:
    KVL_TIMED_CALL(procArray(run, *ip));
    KVL_NEXT();
L_opLoop:
    KVL_TIMED_CALL(loopInstruction(run, *ip));
    KVL_NEXT();
L_opPushAccount:
    KVL_CALL(run.fail(s.pushAccount(ip->ref.aux)));
    KVL_NEXT();
L_opFunction:
    KVL_TIMED_CALL(functionInstruction(run, *ip));
    KVL_NEXT();
L_opPrint:
    KVL_TIMED_CALL(printLine(run, program.text(*ip)));
    KVL_NEXT();
L_opQuestion:
    KVL_TIMED_CALL(questionInstruction(run, *ip));
    KVL_NEXT();
L_opError:
    // The mark has to be set first, as the next statement leaves the loop.
    if (run.coefficientMode()) markBalanceOutdated();
    KVL_FAIL(program.text(*ip));
L_opSectionMark:
    // In a run of sections the mark is passed over like a label; in other runs reaching it is a
    // fault.
    if (!run.options.sectionsRun) KVL_FAIL(sectionOnlyText);
    KVL_NEXT();
L_opStop:
    // The straight run is closed at the stop. Left open, it would be closed in finished at the
    // last instruction: a stop at 5 in a list of 20 would count 6 to 19 as executed too.
    if constexpr (segmented) KVL_SEGMENT_END(uint32_t(ip - code));
    goto finished;
L_opPosting:
    KVL_TIMED_CALL(postingInstruction(run));
    KVL_NEXT();
L_opCommaOn:
L_opCommaOff:
    // The format is shared with the code outside the run; the scope object in runProgram puts the
    // caller's back.
    numberFormat.thousandsSeparators = ip->opcode == opCommaOn;
    KVL_NEXT();
L_opCentsOn:
L_opCentsOff:
    numberFormat.showKopecks = ip->opcode == opCentsOn;
    KVL_NEXT();
L_opRestoreFormat:
    // Undoes the format statements of this run so far, back to the format in force when it began.
    numberFormat = run.startFormat;
    KVL_NEXT();
L_opPrintString:
    KVL_TIMED_CALL(printString(run));
    KVL_NEXT();
L_opShowImage:
    KVL_TIMED_CALL(showImage(run));
    KVL_NEXT();
L_opPrintStringToFile:
L_opPrintStringAppend:
L_opRenameFile:
L_opDeleteFile:
L_opLoadDir:
L_opLoadText:
L_opLoadBinary:
L_opMakePng:
    // One handler serves the group, and the opcode passed along tells it which statement to do.
    KVL_TIMED_CALL(fileStatement(run, ip->opcode));
    KVL_NEXT();
L_opFact:
L_opSearch:
L_opSelect:
L_opTotal:
L_opNews:
L_opErase:
L_opNerase:
L_opRewindFacts:
L_opRewindRange:
L_opRewindBuffer:
L_opSortBuffer:
    KVL_TIMED_CALL(factStatement(run, ip->opcode));
    KVL_NEXT();
L_opDrawBar:
L_opDrawLine:
L_opDrawText:
L_opDrawPixel:
L_opDrawArc:
L_opFillArea:
L_opDeleteObsolete:
L_opSolveLinear:
L_opInvertMatrix:
    KVL_TIMED_CALL(pictureStatement(run, ip->opcode));
    KVL_NEXT();
L_default : {
    ShortString<1> ch;
    // The character comes from the instruction and not from the dispatch code, so an opcode
    // dispatched as 255 is still shown as itself.
    ch.push(ip->opcode);
    KVL_FAIL(concat(unknownCommandText, ch));
}

#undef KVL_FUSED_SET
#undef KVL_FUSED_NUMBER
#undef KVL_FUSED_VARIABLE
#undef KVL_NUMBERS
#undef KVL_TIME_END
#undef KVL_TAKE_JUMP
#undef KVL_CALL_JUMP
#undef KVL_JUMPED
#undef KVL_TIMED_CALL
#undef KVL_WINDOW_FLUSH
#undef KVL_RELOAD
#undef KVL_SEGMENT_END
#undef KVL_CALL
#undef KVL_FAIL
#undef KVL_NEXT
#undef KVL_GO
#undef KVL_SYNC
#undef KVL_VAR
}

}  // namespace

RunResult runProgram(const Program& program, const RunOptions& options) {
    RunContextLease lease;
    RunContext& c = *lease;
    c.program = &program;
    // The table has to be chosen before the fresh start below, which works on whichever table
    // c.variables then points to.
    if (options.role == VariableRole::rules) c.variables = &formVariables.rulesVariables;
    // In modes other than form the variables are kept even when the options do not ask for it.
    if (!options.keepVariables && options.mode == RunMode::form)
        startFreshVariables(*c.variables, *c.dollar, currentPredefinedValues());

    // What the caller had in force comes back at the end.
    const ShortString<80> savedRunError = runError.runErrorText;
    runError.runErrorText = StrView();
    const NumberFormatScope formatScope;
    // Loop and mode are shared by nested runs, so they are held in locals here; however deep the
    // runs go, each puts back what it found.
    const SubaccountLoop callerLoop = interpreter.loop;
    const RunMode callerMode = interpreter.mode;
    interpreter.loop = SubaccountLoop();
    interpreter.mode = options.mode;
    ++interpreter.depth;
    if (!options.keepArrays) clearAllArrays();

    Run run(program, c, options);
    // Taken before the first instruction, so that a form can return to it after changing the
    // format.
    run.startFormat = numberFormat;
    // Timing counts for nothing unless profiling is on as well. The level is fixed for the whole
    // run, so switching it during a run affects later runs only.
    const bool ok = !interpreter.profiling ? execute<0>(run)
                    : interpreter.timing   ? execute<2>(run)
                                           : execute<1>(run);

    RunResult result;
    result.ok = ok;
    if (ok) {
        // The value left on the stack is the result: a program ending in a push of N returns N.
        // After a fault the result keeps its default number and text.
        const StackValue& top = c.values.result();
        result.number = top.number;
        result.text = formTexts.view(top.text);
    }
    if (options.mode == RunMode::form) {
        if (!runError.runErrorText.empty()) {
            showMessage(runError.runErrorText);
            runError.runErrorText = StrView();
        }
    } else if (runError.runErrorText.empty()) {
        // A run error set during this run stays for the caller to see. The one put aside comes
        // back if this run set none.
        runError.runErrorText = savedRunError;
    }
    // Reached after success and failure alike, so a window opened by a question does not outlive a
    // run stopped by Esc. Without an open window it does nothing.
    closeQuestions(run);
    interpreter.loop = callerLoop;
    interpreter.mode = callerMode;
    --interpreter.depth;
    return result;
}

}  // namespace kvl
