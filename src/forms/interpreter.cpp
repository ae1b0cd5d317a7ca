// The dispatch loop of compiled forms: values, variables, calls, jumps and loops here; the
// statements of output, files, facts and pictures in their own files.
#include "forms/interpreter.h"

#include <chrono>
#include <cmath>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include "accounts/account_record.h"
#include "accounts/chart.h"
#include "forms/form_arrays.h"
#include "forms/form_error.h"
#include "forms/interpreter_run.h"
#include "forms/label_table.h"
#include "forms/statement_hooks.h"
#include "runtime/number_format.h"
#include "runtime/number_text.h"
#include "session/rebuild_marks.h"
#include "session/run_error.h"
#include "terminal/input.h"
#include "ui/messages.h"

namespace kvl {

InterpreterState interpreter;

void resetInterpreter() {
    interpreter = InterpreterState();
}

namespace {

constexpr auto firstFileName = cp866("FIRST.RPT");
constexpr auto libraryFileName = cp866("LIBRARY.RPT");
constexpr auto unassignedFieldText = cp866(" Пеpеменная еще не имеет значения");
constexpr auto loopMissingText = cp866(" Отсутствует упомянутый в цикле счет ");
constexpr auto loopSubaccountText = cp866(" В цикле упомянут не счет, а субсчет ");
constexpr auto loopAccountText = cp866(" Упомянутый в цикле счет ");
constexpr auto loopNoChildrenText = cp866(" не имеет субсчетов");
constexpr auto postingModeText = cp866(" Диpектива ▒ пpименима только в файлах-коэффициентах");
constexpr auto compilerFaultText = cp866(" Функция получает непpавильный паpаметp. Ошибка компилятоpа.");
constexpr auto notReadyText = cp866(" Эта функция еще не готова");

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

// The binary operators leave their result in place of the lower operand.
inline void setNumber(StackValue& v, double x) {
    formTexts.release(v.text);
    v = StackValue{x, emptyText, valueKind, {' ', ' '}};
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
        if (at.source == sourceFirst) *options.errorFileName = StrView(firstFileName);
        if (at.source == sourceLibrary) *options.errorFileName = StrView(libraryFileName);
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

// A taken jump: counts it, looks for Esc every 32000 jumps, and moves to the label.
bool jumpTo(Run& run, const Instruction& ins) {
    if (++interpreter.jumpCount % 32000 == 0 && keyPressed() && getKey() == keyEsc) return run.fail(escStopText);
    if (ins.ref.target == noTarget) return run.fail2(labelNotFoundText, run.program.label(ins));
    run.pc = ins.ref.target;  // the loop goes on after the label
    return true;
}

// The record a loop head names: found at compile time, or now by its code ("*X": the text of X).
const Account* loopAccount(Run& run, const Instruction& ins, Str* code) {
    *code = run.program.account(ins).code.view();
    if (code->length() >= 1 && code->at(1) == '*') {
        const uint32_t slot = variableSlot(code->at(2), code->length() >= 3 ? code->at(3) : ' ');
        if (slot != noSlot && run.c.variable(slot).assigned) *code = formTexts.view(run.c.variable(slot).text);
        return findAccount(*code);
    }
    // Found at compile time (looked up again after a change of the chart), or now by its code.
    const Account* a = run.program.accountRecord(ins.ref.aux);
    return a ? a : findAccount(*code);
}

// Skips the body of a loop with nothing to visit: on to the next loop instruction, which is
// then looked at as a new head (or the end of the list).
void skipLoopBody(Run& run) {
    uint32_t i = run.pc + 1;
    while (i < run.program.size() && run.program[i].opcode != opLoop)
        ++i;
    run.pc = i - 1;  // the loop goes on at i
}

bool loopInstruction(Run& run, const Instruction& ins) {
    SubaccountLoop& loop = interpreter.loop;
    if (loop.active) {
        if (loop.sorted) {
            const auto& order = sortedLoopOrder();
            while (++loop.position < order.size() && order[loop.position] == nullptr) {
            }
            loop.current = loop.position < order.size() ? order[loop.position] : nullptr;
        } else {
            loop.link = loop.link ? loop.link->next : nullptr;
            loop.current = loop.link ? loop.link->record : nullptr;
        }
        if (loop.current) {
            run.pc = loop.head;
            return true;
        }
        loop = SubaccountLoop();
    }
    const AccountOperand& operand = run.program.account(ins);
    if (operand.code.empty()) return true;
    SubaccountLoop next;
    next.active = true;
    next.head = run.pc;
    if (ins.small == 1) {
        next.sorted = true;
        const auto& order = sortedLoopOrder();
        while (next.position < order.size() && order[next.position] == nullptr)
            ++next.position;
        next.current = next.position < order.size() ? order[next.position] : nullptr;
    } else {
        Str code;
        const Account* a = loopAccount(run, ins, &code);
        if (a == nullptr) return run.fail2(loopMissingText, code);
        if (!isAccount(*a)) {
            if (isSubaccount(*a)) return run.fail2(loopSubaccountText, code);
            return run.fail2(loopMissingText, code);
        }
        if (!hasChildren(*a)) return run.fail3(loopAccountText, code, loopNoChildrenText);
        next.account = a;
        next.link = a->children;
        next.current = next.link->record;
    }
    if (next.current == nullptr) {
        skipLoopBody(run);
        return true;
    }
    loop = next;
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
    if (!run.coefficientMode()) return run.fail(postingModeText);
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
            return run.fail(sortFormArray(a, ins.ref.target == noArray ? nullptr : &formArray(ins.ref.target)));
        case 2:
            linkSortedOrder(+[](StrView code) -> const Account* { return findAccount(code); });
            return true;
        default:
            return run.fail(compilerFaultText);
    }
}

// --- The loop ---------------------------------------------------------------------------------

template <bool profile>
bool execute(Run& run) {
    const Program& program = run.program;
    const Instruction* code = program.code();
    const uint32_t size = program.size();
    RunContext& c = run.c;
    ValueStack& s = c.values;
    uint64_t started = 0;
    for (; run.pc < size; ++run.pc) {
        const Instruction& ins = code[run.pc];
        if (!run.executing) {
            if (ins.opcode == opExecuteOn) run.executing = true;
            continue;
        }
        [[maybe_unused]] const uint32_t at = run.pc;
        if constexpr (profile) {
            ++profileCounters.count[profileEntryOf(ins.opcode, ins.small)];
            started = timeStamp();
        }
        bool ok = true;
        switch (ins.opcode) {
            case opPushNumber:
                ok = run.fail(s.pushNumber(ins.number));
                break;
            case opPushVariable: {
                const VariableSlot& v = c.variable(ins.operand);
                if (!v.assigned && ins.operand != dollarSlot) {
                    ok = run.fail(unassignedText);
                    break;
                }
                ok = run.fail(s.pushVariable(v, ins.operand));
                break;
            }
            case opSetVariable:
                ok = run.fail(s.popInto(c.variable(ins.operand)));
                break;
            case opPushString:
                ok = run.fail(s.pushShared(stringMarker, ins.ref.aux));
                break;
            case opAdd:
                // Numbers are the common case: done here, texts and faults below.
                if (s.has(2) && !s.at(0).isText() && !s.at(1).isText()) {
                    StackValue& a = s.at(1);
                    const double r = a.number + s.at(0).number;
                    s.drop();
                    setNumber(a, r);
                    break;
                }
                ok = binaryOperator(run, ins.opcode);
                break;
            case opSubtract:
            case opMultiply:
            case opDivide:
            case opRemainder:
            case opAnd:
            case opOr:
            case opLess:
            case opGreater:
            case opEqual:
                ok = binaryOperator(run, ins.opcode);
                break;
            case opNegate:
            case opNot:
                ok = unaryOperator(run, ins.opcode);
                break;
            case opIn:
                ok = inRange(run);
                break;
            case opPopStack:
                ok = run.fail(s.drop());
                break;
            case opExecuteOn:
                break;
            case opExecuteIf: {
                double x;
                if ((ok = run.popNumber(&x))) run.executing = std::fabs(x) >= 1e-6;
                break;
            }
            case opLabel:
                break;
            case opGoto:
                ok = jumpTo(run, ins);
                break;
            case opCompareGoto:
                ok = compareGoto(run, ins);
                break;
            case opIncrementGoto:
                ok = incrementGoto(run, ins);
                break;
            case opCall:
                if (ins.ref.target == noTarget) {
                    ok = run.fail2(labelNotFoundText, program.label(ins));
                    break;
                }
                if ((ok = run.fail(enterCall(c, run.pc, ins.small)))) ok = jumpTo(run, ins);
                break;
            case opReturn: {
                uint32_t caller = 0;
                if ((ok = run.fail(leaveCall(c, &caller)))) run.pc = caller;
                break;
            }
            case opStoreArgument:
                ok = run.fail(storeArgument(c));
                break;
            case opBindArgument:
                ok = run.fail(bindArgument(c, ins.operand, ins.small));
                break;
            case opSaveLocal:
                ok = run.fail(saveLocal(c, ins.operand));
                break;
            case opPopReturned:
                ok = run.fail(popReturned(c));
                break;
            case opPushReturned:
                ok = run.fail(pushReturned(c));
                break;
            case opClearReturned:
                clearReturned(c);
                break;
            case opGetArray:
                ok = ins.operand != noArray ? run.fail(getArrayElement(s, formArray(ins.operand)))
                                            : run.fail(compilerFaultText);
                break;
            case opSetArray:
                ok = ins.operand != noArray ? run.fail(setArrayElement(s, formArray(ins.operand)))
                                            : run.fail(compilerFaultText);
                break;
            case opProcArray:
                ok = procArray(run, ins);
                break;
            case opLoop:
                ok = loopInstruction(run, ins);
                break;
            case opPushAccount:
                ok = run.fail(s.pushAccount(ins.ref.aux));
                break;
            case opFunction:
                ok = functionInstruction(run, ins);
                break;
            case opPrint:
                ok = printLine(run, program.text(ins));
                break;
            case opQuestion:
                ok = questionInstruction(run, ins);
                break;
            case opError:
                if (run.coefficientMode()) markBalanceOutdated();
                ok = run.fail(program.text(ins));
                break;
            case opSectionMark:
                if (!run.options.sectionsRun) ok = run.fail(sectionOnlyText);
                break;
            case opStop:
                run.pc = size;
                if constexpr (profile) program.addCycles(at, timeStamp() - started);
                return true;
            case opPosting:
                ok = postingInstruction(run);
                break;
            case opCommaOn:
            case opCommaOff:
                numberFormat.thousandsSeparators = ins.opcode == opCommaOn;
                break;
            case opCentsOn:
            case opCentsOff:
                numberFormat.showKopecks = ins.opcode == opCentsOn;
                break;
            case opRestoreFormat:
                numberFormat = run.startFormat;
                break;
            case opPrintString:
                ok = printString(run);
                break;
            case opShowImage:
                ok = showImage(run);
                break;
            case opPrintStringToFile:
            case opPrintStringAppend:
            case opRenameFile:
            case opDeleteFile:
            case opLoadDir:
            case opLoadText:
            case opLoadBinary:
            case opMakePng:
                ok = fileStatement(run, ins.opcode);
                break;
            case opFact:
            case opSearch:
            case opSelect:
            case opTotal:
            case opNews:
            case opErase:
            case opNerase:
            case opRewindFacts:
            case opRewindRange:
            case opRewindBuffer:
            case opSortBuffer:
                ok = factStatement(run, ins.opcode);
                break;
            case opDrawBar:
            case opDrawLine:
            case opDrawText:
            case opDrawPixel:
            case opDrawArc:
            case opFillArea:
            case opDeleteObsolete:
            case opSolveLinear:
            case opInvertMatrix:
                ok = pictureStatement(run, ins.opcode);
                break;
            default: {
                ShortString<1> ch;
                ch.push(ins.opcode);
                ok = run.fail2(unknownCommandText, ch);
                break;
            }
        }
        if constexpr (profile) program.addCycles(at, timeStamp() - started);
        if (!ok) return false;
    }
    return true;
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
    const bool ok = interpreter.profiling ? execute<true>(run) : execute<false>(run);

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
