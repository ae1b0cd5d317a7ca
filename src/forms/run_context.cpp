// Stacks, calls, locals and arguments of one run.
#include "forms/run_context.h"

#include <algorithm>
#include <cassert>

#include "forms/program.h"

namespace kvl {

// Carries out the stack side of a run, with text references moved or retained at each step. For a
// call, storeArgument() collects values, enterCall() claims the latest ones and puts a marker on
// the local stack, bindArgument() and saveLocal() save variables above that marker, and
// leaveCall() unwinds to it. Contexts come from a pool used as a stack, so nested runs must end in
// reverse order.
RunContextPool runContexts;

// --- Value stack ------------------------------------------------------------------------------

RunFault ValueStack::pushText(TextId owned) {
    if (top_ >= capacity) {
        formTexts.release(owned);
        return RunFault::valueStackOverflow;
    }
    // A text entry carries stringMarker in its number field. The index is raised first, so entry 0
    // is never overwritten.
    entries_[++top_] = StackValue{stringMarker, owned, valueKind, {' ', ' '}};
    return RunFault::none;
}

RunFault ValueStack::pushShared(double number, TextId text) {
    if (top_ >= capacity) return RunFault::valueStackOverflow;
    // Retained only after the capacity check, so a failed push leaves no extra reference.
    formTexts.retain(text);
    entries_[++top_] = StackValue{number, text, valueKind, {' ', ' '}};
    return RunFault::none;
}

RunFault ValueStack::pushVariable(const VariableSlot& v, uint32_t slot) {
    if (top_ >= capacity) return RunFault::valueStackOverflow;
    formTexts.retain(v.text);
    StackValue& e = entries_[++top_];
    e = StackValue{v.value, v.text, valueKind, {'$', ' '}};
    // Rebuilds the name from the slot: the quotient picks the letter and the remainder the second
    // character, where 0 gives '0' and 15 gives '?'. A slot outside the table keeps the "$" name.
    if (slot < variableSlotCount) {
        e.varName[0] = uint8_t('A' + slot / variableSeconds);
        e.varName[1] = uint8_t('0' + slot % variableSeconds);
    }
    return RunFault::none;
}

RunFault ValueStack::pushAccount(uint32_t operand) {
    if (top_ >= capacity) return RunFault::valueStackOverflow;
    // A double holds any 32-bit index exactly, so the operand survives the number field.
    entries_[++top_] = StackValue{double(operand), emptyText, accountKind, {' ', ' '}};
    return RunFault::none;
}

RunFault ValueStack::popInto(VariableSlot& v) {
    if (top_ <= 0) return RunFault::valueStackUnderflow;
    const StackValue e = take();
    assignVariable(v, e.number, e.text);
    return RunFault::none;
}

RunFault ValueStack::popInto(ReturnedValue& r) {
    if (top_ <= 0) return RunFault::valueStackUnderflow;
    const StackValue e = take();
    // The popped entry has its own reference, so its text survives even if the old returned value
    // held the same one.
    formTexts.release(r.text);
    r = ReturnedValue{e.number, e.text};
    return RunFault::none;
}

void ValueStack::clear() {
    while (top_ > 0)
        formTexts.release(entries_[top_--].text);
}

// --- Context ----------------------------------------------------------------------------------

RunContext::RunContext() {
    // Clearing the vector keeps this capacity, so a reused context does not allocate again for it.
    arguments.reserve(64);
}

void RunContext::reset() {
    values.clear();
    while (localCount > 0)
        formTexts.release(locals[--localCount].saved.text);
    callDepth = 0;
    for (const VariableSlot& a : arguments)
        formTexts.release(a.text);
    arguments.clear();
    clearReturned(*this);
    // From here accountOf() returns null, since operand indexes mean nothing without their
    // program.
    program = nullptr;
}

RunFault storeArgument(RunContext& c) {
    if (!c.values.has(1)) return RunFault::valueStackUnderflow;
    // take() does not release the text, so its reference passes to the argument list.
    const StackValue e = c.values.take();
    c.arguments.push_back(VariableSlot{e.number, e.text, 1});
    return RunFault::none;
}

RunFault enterCall(RunContext& c, uint32_t caller, int argumentCount) {
    if (c.callDepth >= RunContext::callCapacity) return RunFault::callStackOverflow;
    if (c.localCount >= RunContext::localCapacity) return RunFault::variableStackOverflow;
    const auto stored = uint32_t(c.arguments.size());
    // A negative count becomes 0 and one above the number stored is cut to it. With 5 stored and 2
    // wanted, the frame starts at 3 and covers arguments 3 and 4. A shortage shows only when
    // bindArgument() asks for a missing one.
    const uint32_t n = argumentCount < 0 ? 0 : std::min(uint32_t(argumentCount), stored);
    c.calls[c.callDepth++] = CallFrame{caller, stored - n, n};
    c.locals[c.localCount++] = LocalEntry{callMarker, VariableSlot()};
    return RunFault::none;
}

namespace {

// Moves the variable's state onto the local stack; the variable is left holding no text.
void saveVariable(RunContext& c, uint32_t slot) {
    VariableSlot& v = c.variable(slot);
    // There is no bounds check here: both callers test localCapacity first.
    c.locals[c.localCount++] = LocalEntry{slot, v};
    v = VariableSlot();
}

}  // namespace

RunFault bindArgument(RunContext& c, uint32_t slot, int index) {
    if (c.localCount >= RunContext::localCapacity) return RunFault::variableStackOverflow;
    // Outside a call the count is 0, so every index is refused before calls[callDepth - 1] is
    // read.
    const uint32_t count = c.callDepth > 0 ? c.calls[c.callDepth - 1].argumentCount : 0;
    if (index < 1 || uint32_t(index) > count) return RunFault::tooFewArguments;
    const VariableSlot& a = c.arguments[c.calls[c.callDepth - 1].argumentBase + uint32_t(index) - 1];
    saveVariable(c, slot);
    // The argument list keeps its own reference until leaveCall(), so the variable needs another.
    formTexts.retain(a.text);
    c.variable(slot) = a;
    return RunFault::none;
}

RunFault saveLocal(RunContext& c, uint32_t slot) {
    // This is the same stack that bindArgument() uses, but a full one is reported as a different
    // fault.
    if (c.localCount >= RunContext::localCapacity) return RunFault::localStackOverflow;
    saveVariable(c, slot);
    return RunFault::none;
}

RunFault leaveCall(RunContext& c, uint32_t* caller) {
    if (c.callDepth <= 0) return RunFault::nothingToReturnTo;
    // Newest entries are restored first. If a variable was bound and then made LOCAL, its value
    // from before the call is put back last and stays.
    while (c.localCount > 0) {
        const LocalEntry e = c.locals[--c.localCount];
        if (e.slot == callMarker) break;
        VariableSlot& v = c.variable(e.slot);
        formTexts.release(v.text);
        v = e.saved;
    }
    const CallFrame frame = c.calls[--c.callDepth];
    // Cuts the list back to the frame's start, which also drops arguments stored for a call that
    // was never made.
    while (c.arguments.size() > frame.argumentBase) {
        formTexts.release(c.arguments.back().text);
        c.arguments.pop_back();
    }
    *caller = frame.caller;
    return RunFault::none;
}

const Account* accountOf(const RunContext& c, const StackValue& v) {
    if (v.kind != accountKind || c.program == nullptr) return nullptr;
    return c.program->accountRecord(v.accountOperand());
}

RunFault popReturned(RunContext& c) {
    return c.values.popInto(c.returned);
}

RunFault pushReturned(RunContext& c) {
    // The text is shared, so the returned value stays in place and can be pushed again.
    return c.values.pushShared(c.returned.number, c.returned.text);
}

void clearReturned(RunContext& c) {
    formTexts.release(c.returned.text);
    // Resetting the value keeps a second clear from releasing the same text twice.
    c.returned = ReturnedValue();
}

// --- Pool -------------------------------------------------------------------------------------

RunContext& RunContextPool::acquire() {
    // Contexts are held by pointer, so references to outer runs' contexts stay valid when the
    // vector grows.
    if (active_ == int(contexts_.size())) contexts_.push_back(std::make_unique<RunContext>());
    return *contexts_[std::size_t(active_++)];
}

void RunContextPool::release(RunContext& c) {
    // Only the innermost context may be given back. Builds with NDEBUG do not check this.
    assert(active_ > 0 && contexts_[std::size_t(active_ - 1)].get() == &c);
    c.reset();
    // reset() leaves these two pointers alone, so they are set back here; otherwise the next run
    // would start with this run's variables.
    c.variables = &formVariables.reportVariables;
    c.dollar = &formVariables.dollarVariable;
    --active_;
}

}  // namespace kvl
