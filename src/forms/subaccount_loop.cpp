// "#" loops: the head looks up its account (or takes the order a sort left), every later loop
// instruction moves to the next subaccount or ends the loop.
#include "accounts/account_record.h"
#include "accounts/chart.h"
#include "forms/form_arrays.h"
#include "forms/interpreter_run.h"

namespace kvl {

namespace {

constexpr auto loopMissingText = cp866(" Отсутствует упомянутый в цикле счет ");
constexpr auto loopSubaccountText = cp866(" В цикле упомянут не счет, а субсчет ");
constexpr auto loopAccountText = cp866(" Упомянутый в цикле счет ");
constexpr auto loopNoChildrenText = cp866(" не имеет субсчетов");

// The record a loop head names: found at compile time, or now by its code ("*X": the text of X).
const Account* loopAccount(Run& run, const Instruction& ins, Str* code) {
    *code = run.program.account(ins).code.view();
    if (code->length() >= 1 && code->at(1) == '*') {
        const uint32_t slot = variableSlot(code->at(2), code->length() >= 3 ? code->at(3) : ' ');
        if (slot != noSlot && run.c.variable(slot).assigned)
            *code = formTexts.view(run.c.variable(slot).text);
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

}  // namespace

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

}  // namespace kvl
