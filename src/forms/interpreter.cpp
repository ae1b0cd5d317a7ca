// The dispatch loop of compiled forms: values, variables, calls, jumps and loops here; the
// statements of output, files, facts and pictures in their own files.
#include "forms/interpreter.h"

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
    return uint64_t(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

inline bool textBoth(const StackValue& a, const StackValue& b, bool* mixed) {
    const bool ta = a.isText(), tb = b.isText();
    *mixed = ta != tb;
    return ta && tb;
}

// The binary operators leave their result in place of the lower operand. These run on every
// instruction, so they are kept inline, and values without a text skip the reference count.
[[gnu::always_inline]] inline void setNumber(StackValue& v, double x) {
    if (v.text != emptyText) formTexts.release(v.text);
    v = StackValue{x, emptyText, valueKind, {' ', ' '}};
}

[[gnu::always_inline]] inline void dropTop(ValueStack& s) {
    if (s.at(0).text == emptyText)
        (void)s.take();
    else
        (void)s.drop();
}

}  // namespace

// --- Run helpers ------------------------------------------------------------------------------

bool Run::fail(StrView text) {
    formError.errorText = text;
    const SourcePosition at = pc < program.size() ? program.position(pc) : SourcePosition();
    formError.errorLine = int16_t(at.line);
    formError.errorColumn = at.column;
    formError.errorSource = at.source;
    if (options.errorFileName) {
        if (at.source != sourceForm) *options.errorFileName = errorFileName(at.source, StrView());
    }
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
    formTexts.release(v.text);
    if (v.isText()) return fail(notNumericText);
    *x = v.number;
    return true;
}

bool Run::popText(Str* s) {
    if (!c.values.has(1)) return fail(RunFault::valueStackUnderflow);
    const StackValue v = c.values.take();
    *s = formTexts.view(v.text);
    formTexts.release(v.text);
    if (!v.isText()) return fail(needTextText);
    return true;
}

bool Run::popArray(FormArray** array) {
    Str name;
    if (!popText(&name)) return false;
    *array = name.length() == 1 ? formArrayNamed(name.at(1)) : nullptr;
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
    return getKey() == keyEsc;
}

// A taken jump: counts it, looks for Esc every 32000 jumps, and moves to the label.
bool jumpTo(Run& run, const Instruction& ins) {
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
    if (mixed) return run.fail(numberWithStringText);
    *order = a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    return true;
}

bool inIntRange(double x) {
    return x >= -2147483647.0 && x <= 2147483647.0;
}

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
                if (formTexts.view(a.text).len > 0 && tb.len > 0) {
                    a.text = formTexts.append(a.text, tb);
                    a.kind = valueKind;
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
            r = std::fabs(a.number - b.number) < 1e-5 ? 1 : 0;
            break;
        case opLess:
        case opGreater: {
            int order = 0;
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
                    if (!(std::fabs(b.number) >= 1e-12)) return run.fail(divisionByZeroText);
                    r = a.number / b.number;
                    break;
                case opRemainder: {
                    if (!inIntRange(a.number) || !inIntRange(b.number)) return run.fail(intRangeText);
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
    setNumber(a, r);
    return run.fail(s.drop());
}

bool unaryOperator(Run& run, uint8_t op) {
    ValueStack& s = run.c.values;
    if (!s.has(1)) return run.fail(RunFault::valueStackUnderflow);
    StackValue& v = s.at(0);
    if (v.isText()) return run.fail(notNumericText);
    setNumber(v, op == opNegate ? -v.number : (std::fabs(v.number) < 1e-6 ? 1 : 0));
    return true;
}

bool inRange(Run& run) {
    double hi, lo, x;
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
        jump = ins.small == 3 ? std::fabs(top.number) >= 1e-6 : std::fabs(top.number) <= 1e-6;
    } else {
        const VariableSlot& v = run.c.variable(ins.operand);
        if (!v.assigned && ins.operand != dollarSlot) {
            s.drop();
            return run.fail(unassignedText);
        }
        const StackValue var{v.value, v.text, valueKind, {' ', ' '}};
        int order = 0;
        if (!compareValues(run, var, top, &order)) {
            s.drop();
            return false;
        }
        jump = ins.small == 1 ? order > 0 : order < 0;
    }
    s.drop();
    return !jump || jumpTo(run, ins);
}

bool incrementGoto(Run& run, const Instruction& ins) {
    VariableSlot& v = run.c.variable(ins.operand);
    if (!v.assigned && ins.operand != dollarSlot) return run.fail(unassignedText);
    if (v.isText()) return run.fail(notNumericText);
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
        const StrView code = functionCode(ins.small);
        return run.fail2(unknownFunctionText, code.len > 0 ? code : name.view());
    }
    Str error;
    return statementHooks.function(run.c, ins, &error) || run.fail(error);
}

bool postingInstruction(Run& run) {
    // Only coefficient files post: a report's section runs share the mode but not the role.
    if (!run.coefficientMode() || run.options.role != VariableRole::rules) return run.fail(postingModeText);
    double amount;
    Str credit, debit;
    if (!run.popNumber(&amount) || !run.popText(&credit) || !run.popText(&debit)) return false;
    if (statementHooks.posting == nullptr) return run.fail(notReadyText);
    Str error;
    return statementHooks.posting(debit, credit, amount, &error) || run.fail(error);
}

bool procArray(Run& run, const Instruction& ins) {
    if (ins.small == 3) return true;  // ARRAY %: extra parameters of "%" are the balance's
    if (ins.operand == noArray) return run.fail(compilerFaultText);
    FormArray& a = formArray(ins.operand);
    switch (ins.small) {
        case 0:
            a.clear();
            return true;
        case 1:
            return run.fail(
                sortFormArray(a, ins.ref.target == noArray ? nullptr : &formArray(ins.ref.target)));
        case 2:
            linkSortedOrder(+[](StrView code) -> const Account* { return findAccount(code); });
            return true;
        default:
            return run.fail(compilerFaultText);
    }
}

// --- The loop ---------------------------------------------------------------------------------

// level 0: nothing counted; 1: the profile counts; 2: the counts and each instruction's time.
template <int level>
bool execute(Run& run) {
    constexpr bool profile = level == 2;
    const Program& program = run.program;
    const Instruction* code = program.code();
    const uint32_t size = program.size();
    RunContext& c = run.c;
    ValueStack& s = c.values;
    [[maybe_unused]] uint64_t started = 0;
    [[maybe_unused]] uint32_t at = 0;
    const Instruction* insp = nullptr;
    bool ok = true;
    // The straight run in progress begins at segStart (none: UINT32_MAX); kept in locals, so
    // that only a jump touches memory.
    [[maybe_unused]] std::optional<SegmentCounter> segments;
    [[maybe_unused]] int64_t* segd = nullptr;
    [[maybe_unused]] uint32_t segStart = UINT32_MAX;
    if constexpr (level == 1) {
        segments.emplace(size);
        segd = segments->differences();
        segStart = run.pc;
    }
#define KVL_SEGMENT_END(last)          \
    do {                               \
        const uint32_t last_ = (last); \
        if (segStart <= last_) {       \
            ++segd[segStart];          \
            --segd[last_ + 1];         \
        }                              \
        segStart = UINT32_MAX;         \
    } while (0)
    // One handler per code. Each ends by jumping straight to the next instruction's handler, so
    // the processor predicts every handler's successor on its own (labels as values, GCC and
    // Clang); the profile and the "!" switch take the way through fetch.
    // clang-format off
    static void* const table[256] = {
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
        &&L_default, &&L_default, &&L_default, &&L_default,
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
#define KVL_DISPATCH()                                                       \
    do {                                                                     \
        if constexpr (profile) program.addCycles(at, timeStamp() - started); \
        if (!ok) [[unlikely]]                                                \
            goto failed;                                                     \
        if (profile || ++run.pc >= size || !run.executing) goto advance;     \
        insp = &code[run.pc];                                                \
        goto* table[insp->opcode];                                           \
    } while (0)
// The handlers that may jump end the straight run of instructions when they did.
#define KVL_DISPATCH_JUMP()                          \
    do {                                             \
        if constexpr (level == 1) {                  \
            const auto from = uint32_t(insp - code); \
            if (ok && run.pc != from) {              \
                KVL_SEGMENT_END(from);               \
                segStart = run.pc + 1;               \
            }                                        \
        }                                            \
        KVL_DISPATCH();                              \
    } while (0)

    goto fetch;
failed:
    if constexpr (level == 1) {
        KVL_SEGMENT_END(uint32_t(insp - code));
        segments->fold(program);
    }
    return false;
advance:
    if (profile) ++run.pc;
    if constexpr (level == 1)
        KVL_SEGMENT_END(uint32_t(insp - code));  // the end, or "!" switched execution off
fetch:
    if (run.pc >= size) {
        if constexpr (level == 1) segments->fold(program);
        return true;
    }
    insp = &code[run.pc];
    if (!run.executing) {
        if (insp->opcode == opExecuteOn) {
            run.executing = true;
            if constexpr (level == 1) segStart = run.pc + 1;
        }
        ++run.pc;
        goto fetch;
    }
    if constexpr (profile) {
        ++profileCounters.count[profileEntryOf(insp->opcode, insp->small)];
        started = timeStamp();
    }
    if constexpr (profile) at = run.pc;
    goto* table[insp->opcode];

L_opPushNumber:
    ok = run.fail(s.pushNumber((*insp).number));
    KVL_DISPATCH();
L_opPushVariable : {
    const VariableSlot& v = c.variable((*insp).operand);
    if (!v.assigned && (*insp).operand != dollarSlot) {
        ok = run.fail(unassignedText);
        KVL_DISPATCH();
    }
    if (v.text == emptyText && s.depth() < ValueStack::capacity) {
        (void)s.pushNumber(v.value);
        StackValue& e = s.at(0);
        e.varName[0] = insp->name1;
        e.varName[1] = insp->name2;
        KVL_DISPATCH();
    }
    ok = run.fail(s.pushVariable(v, (*insp).operand));
    KVL_DISPATCH();
}
L_opSetVariable : {
    if (!s.has(1)) {
        ok = run.fail(RunFault::valueStackUnderflow);
        KVL_DISPATCH();
    }
    VariableSlot& v = c.variable((*insp).operand);
    const StackValue e = s.take();
    formTexts.release(v.text);
    v = VariableSlot{e.number, e.text, 1};
    KVL_DISPATCH();
}
L_opPushString:
    ok = run.fail(s.pushShared(stringMarker, (*insp).ref.aux));
    KVL_DISPATCH();
L_opAdd:
    // Numbers are the common case: done here, texts and faults below.
    if (s.has(2) && !s.at(0).isText() && !s.at(1).isText()) {
        StackValue& a = s.at(1);
        const double r = a.number + s.at(0).number;
        dropTop(s);
        setNumber(a, r);
        KVL_DISPATCH();
    }
    ok = binaryOperator(run, (*insp).opcode);
    KVL_DISPATCH();
L_opRemainder:
    // Whole numbers within the range are the common case.
    if (s.has(2)) {
        StackValue& a = s.at(1);
        const double x = a.number, y = s.at(0).number;
        if (x >= -2147483647.0 && x <= 2147483647.0 && y >= -2147483647.0 && y <= 2147483647.0) {
            const auto xi = int64_t(x), yi = int64_t(y);
            if (double(xi) == x && double(yi) == y && yi != 0) {
                dropTop(s);
                setNumber(a, double(xi % yi));
                KVL_DISPATCH();
            }
        }
    }
    ok = binaryOperator(run, (*insp).opcode);
    KVL_DISPATCH();
L_opSubtract:
L_opMultiply:
L_opDivide:
L_opAnd:
L_opOr:
L_opLess:
L_opGreater:
L_opEqual:
    ok = binaryOperator(run, (*insp).opcode);
    KVL_DISPATCH();
L_opNegate:
L_opNot:
    ok = unaryOperator(run, (*insp).opcode);
    KVL_DISPATCH();
L_opIn:
    ok = inRange(run);
    KVL_DISPATCH();
L_opPopStack:
    ok = run.fail(s.drop());
    KVL_DISPATCH();
L_opExecuteOn:
    KVL_DISPATCH();
L_opExecuteIf : {
    double x;
    if ((ok = run.popNumber(&x))) run.executing = std::fabs(x) >= 1e-6;
    KVL_DISPATCH();
}
L_opLabel:
    KVL_DISPATCH();
L_opGoto:
    ok = jumpTo(run, (*insp));
    KVL_DISPATCH_JUMP();
L_opCompareGoto:
    // The FOR test on numbers inline; texts, faults and the other kinds below.
    if (((*insp).small == 1 || (*insp).small == 2) && s.has(1)) {
        const VariableSlot& v = c.variable((*insp).operand);
        const double top = s.at(0).number;
        if (v.assigned && !isStringMarker(v.value) && !isStringMarker(top)) {
            dropTop(s);
            if ((*insp).small == 1 ? v.value > top : v.value < top) ok = jumpTo(run, (*insp));
            KVL_DISPATCH_JUMP();
        }
    }
    ok = compareGoto(run, (*insp));
    KVL_DISPATCH_JUMP();
L_opIncrementGoto : {
    VariableSlot& v = c.variable((*insp).operand);
    if (v.assigned && !isStringMarker(v.value) && (interpreter.jumpCount + 1) % escCheckJumps != 0 &&
        (*insp).ref.target != noTarget) {
        v.value += (*insp).small == 2 ? -1 : 1;
        ++interpreter.jumpCount;
        run.pc = (*insp).ref.target;
        KVL_DISPATCH_JUMP();
    }
    ok = incrementGoto(run, (*insp));
    KVL_DISPATCH_JUMP();
}
L_opCall:
    if ((*insp).ref.target == noTarget) {
        ok = run.fail2(labelNotFoundText, program.label((*insp)));
        KVL_DISPATCH_JUMP();
    }
    if ((ok = run.fail(enterCall(c, run.pc, (*insp).small)))) ok = jumpTo(run, (*insp));
    KVL_DISPATCH_JUMP();
L_opReturn : {
    uint32_t caller = 0;
    if ((ok = run.fail(leaveCall(c, &caller)))) run.pc = caller;
    KVL_DISPATCH_JUMP();
}
L_opStoreArgument:
    ok = run.fail(storeArgument(c));
    KVL_DISPATCH();
L_opBindArgument:
    ok = run.fail(bindArgument(c, (*insp).operand, (*insp).small));
    KVL_DISPATCH();
L_opSaveLocal:
    ok = run.fail(saveLocal(c, (*insp).operand));
    KVL_DISPATCH();
L_opPopReturned:
    ok = run.fail(popReturned(c));
    KVL_DISPATCH();
L_opPushReturned:
    ok = run.fail(pushReturned(c));
    KVL_DISPATCH();
L_opClearReturned:
    clearReturned(c);
    KVL_DISPATCH();
L_opGetArray:
    ok = (*insp).operand != noArray ? run.fail(getArrayElement(s, formArray((*insp).operand)))
                                    : run.fail(compilerFaultText);
    KVL_DISPATCH();
L_opSetArray:
    ok = (*insp).operand != noArray ? run.fail(setArrayElement(s, formArray((*insp).operand)))
                                    : run.fail(compilerFaultText);
    KVL_DISPATCH();
L_opProcArray:
    ok = procArray(run, (*insp));
    KVL_DISPATCH();
L_opLoop:
    ok = loopInstruction(run, (*insp));
    KVL_DISPATCH_JUMP();
L_opPushAccount:
    ok = run.fail(s.pushAccount((*insp).ref.aux));
    KVL_DISPATCH();
L_opFunction:
    ok = functionInstruction(run, (*insp));
    KVL_DISPATCH();
L_opPrint:
    ok = printLine(run, program.text((*insp)));
    KVL_DISPATCH();
L_opQuestion:
    ok = questionInstruction(run, (*insp));
    KVL_DISPATCH();
L_opError:
    if (run.coefficientMode()) markBalanceOutdated();
    ok = run.fail(program.text((*insp)));
    KVL_DISPATCH();
L_opSectionMark:
    if (!run.options.sectionsRun) ok = run.fail(sectionOnlyText);
    KVL_DISPATCH();
L_opStop:
    run.pc = size;
    if constexpr (profile) program.addCycles(at, timeStamp() - started);
    if constexpr (level == 1) {
        KVL_SEGMENT_END(uint32_t(insp - code));
        segments->fold(program);
    }
    return true;
L_opPosting:
    ok = postingInstruction(run);
    KVL_DISPATCH();
L_opCommaOn:
L_opCommaOff:
    numberFormat.thousandsSeparators = (*insp).opcode == opCommaOn;
    KVL_DISPATCH();
L_opCentsOn:
L_opCentsOff:
    numberFormat.showKopecks = (*insp).opcode == opCentsOn;
    KVL_DISPATCH();
L_opRestoreFormat:
    numberFormat = run.startFormat;
    KVL_DISPATCH();
L_opPrintString:
    ok = printString(run);
    KVL_DISPATCH();
L_opShowImage:
    ok = showImage(run);
    KVL_DISPATCH();
L_opPrintStringToFile:
L_opPrintStringAppend:
L_opRenameFile:
L_opDeleteFile:
L_opLoadDir:
L_opLoadText:
L_opLoadBinary:
L_opMakePng:
    ok = fileStatement(run, (*insp).opcode);
    KVL_DISPATCH();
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
    ok = factStatement(run, (*insp).opcode);
    KVL_DISPATCH();
L_opDrawBar:
L_opDrawLine:
L_opDrawText:
L_opDrawPixel:
L_opDrawArc:
L_opFillArea:
L_opDeleteObsolete:
L_opSolveLinear:
L_opInvertMatrix:
    ok = pictureStatement(run, (*insp).opcode);
    KVL_DISPATCH();
L_default : {
    ShortString<1> ch;
    ch.push((*insp).opcode);
    ok = run.fail2(unknownCommandText, ch);
    KVL_DISPATCH();
}

#undef KVL_DISPATCH_JUMP
#undef KVL_SEGMENT_END
#undef KVL_DISPATCH
}

}  // namespace

RunResult runProgram(const Program& program, const RunOptions& options) {
    RunContextLease lease;
    RunContext& c = *lease;
    c.program = &program;
    if (options.role == VariableRole::rules) c.variables = &formVariables.rulesVariables;
    if (!options.keepVariables && options.mode == RunMode::form)
        startFreshVariables(*c.variables, *c.dollar, currentPredefinedValues());

    // What the caller had in force comes back at the end.
    const ShortString<80> savedRunError = runError.runErrorText;
    runError.runErrorText = StrView();
    const NumberFormatScope formatScope;
    const SubaccountLoop callerLoop = interpreter.loop;
    const RunMode callerMode = interpreter.mode;
    interpreter.loop = SubaccountLoop();
    interpreter.mode = options.mode;
    ++interpreter.depth;
    if (!options.keepArrays) clearAllArrays();

    Run run(program, c, options);
    run.startFormat = numberFormat;
    const bool ok = !interpreter.profiling ? execute<0>(run)
                    : interpreter.timing   ? execute<2>(run)
                                           : execute<1>(run);

    RunResult result;
    result.ok = ok;
    if (ok) {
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
        runError.runErrorText = savedRunError;
    }
    closeQuestions(run);
    interpreter.loop = callerLoop;
    interpreter.mode = callerMode;
    --interpreter.depth;
    return result;
}

}  // namespace kvl
