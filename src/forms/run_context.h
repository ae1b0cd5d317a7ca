// The state of one run of a program: the value stack, the local-variable and call stacks, the
// arguments of the calls in progress and the returned value. Each run has a context of its
// own, so a run can start inside another (the calculator in a question, a coefficient file
// during a report's balance pass) without touching the outer run's state.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "forms/form_value.h"
#include "forms/run_fault.h"
#include "forms/text_store.h"
#include "forms/variables.h"

namespace kvl {

struct Account;

// Entries 1..72; entry 0 is the empty bottom, the result of a run that leaves nothing.
// Entries above the top own nothing.
class ValueStack {
  public:
    static constexpr int capacity = 72;

    ValueStack() = default;
    ValueStack(const ValueStack&) = delete;
    ValueStack& operator=(const ValueStack&) = delete;
    ~ValueStack() { clear(); }

    int depth() const { return top_; }
    bool has(int n) const { return top_ >= n; }
    // The entry n places below the top (0 is the top); the caller has checked has(n + 1).
    StackValue& at(int n) { return entries_[top_ - n]; }
    // The top, or the empty bottom entry when the stack is empty.
    const StackValue& result() const { return entries_[top_]; }

    // The interpreter's loop keeps the top in a register: the bottom entry, the top entry, and
    // the depth set again from the top entry it leaves.
    StackValue* bottomEntry() { return entries_; }
    StackValue* topEntry() { return entries_ + top_; }
    void setTop(StackValue* top) { top_ = int(top - entries_); }

    RunFault pushNumber(double x) {
        if (top_ >= capacity) return RunFault::valueStackOverflow;
        entries_[++top_] = StackValue{x, emptyText, valueKind, {' ', ' '}};
        return RunFault::none;
    }
    // A text value; the stack takes over the caller's reference (let go of on overflow).
    RunFault pushText(TextId owned);
    // A value whose text the stack shares (push string, push returned value).
    RunFault pushShared(double number, TextId text);
    RunFault pushVariable(const VariableSlot& v, uint32_t slot);
    // An account reference: the index of the account operand in the running program.
    RunFault pushAccount(uint32_t operand);

    // Discards the top.
    RunFault drop() {
        if (top_ <= 0) return RunFault::valueStackUnderflow;
        formTexts.release(entries_[top_--].text);
        return RunFault::none;
    }
    // Pops into the variable and marks it assigned; the variable's old text is let go.
    RunFault popInto(VariableSlot& v);
    RunFault popInto(ReturnedValue& r);
    // Pops the top; the caller takes over its text. The caller has checked has(1).
    StackValue take() { return entries_[top_--]; }

    void clear();

  private:
    StackValue entries_[capacity + 1];
    int top_ = 0;
};

// A saved variable of LOCAL or of a bound argument, or a call marker (slot callMarker).
inline constexpr uint32_t callMarker = UINT32_MAX - 1;

struct LocalEntry {
    uint32_t slot = callMarker;
    VariableSlot saved;
};

struct CallFrame {
    uint32_t caller = 0;        // the calling instruction
    uint32_t argumentBase = 0;  // the call's arguments in RunContext::arguments
    uint32_t argumentCount = 0;
};

class Program;

struct RunContext {
    static constexpr int localCapacity = 101;
    static constexpr int callCapacity = 100;

    RunContext();
    RunContext(const RunContext&) = delete;
    RunContext& operator=(const RunContext&) = delete;
    ~RunContext() { reset(); }

    ValueStack values;
    LocalEntry locals[localCapacity];
    int localCount = 0;
    CallFrame calls[callCapacity];
    int callDepth = 0;
    // Arguments are bound per call: those stored for a call not yet made, then the arguments
    // of every call in progress, each frame in its own range. A call made while the arguments
    // of another are being computed therefore cannot overwrite them.
    std::vector<VariableSlot> arguments;
    ReturnedValue returned;

    // The program the run executes: an account value on the stack is an operand of it.
    const Program* program = nullptr;

    // The variables the run works on, chosen by its role.
    VariableTable* variables = &formVariables.reportVariables;
    VariableSlot* dollar = &formVariables.dollarVariable;

    VariableSlot& variable(uint32_t slot) {
        return slot < variableSlotCount ? variables->slots[slot] : *dollar;
    }

    // Empties every stack and the returned value, letting go of their texts. The variables keep
    // what they hold: a run stopped inside a routine leaves its locals as they are.
    void reset();
};

// The call and variable instructions' effect on the context.

// Store-argument: pops the value as the next argument of the call being prepared. Arguments are
// stored in order, so their position gives the index.
RunFault storeArgument(RunContext& c);
// Call: enters a routine with the last argumentCount arguments stored; the caller is the
// calling instruction. Checks the call depth, then room for the call marker.
RunFault enterCall(RunContext& c, uint32_t caller, int argumentCount);
// Bind-argument: saves the variable on the local stack and gives it argument index (1-based)
// of the call in progress.
RunFault bindArgument(RunContext& c, uint32_t slot, int index);
// LOCAL: saves the variable on the local stack and makes it unassigned.
RunFault saveLocal(RunContext& c, uint32_t slot);
// Return: restores the variables saved since the call, drops its arguments and gives the
// calling instruction.
RunFault leaveCall(RunContext& c, uint32_t* caller);

// The record an account value on the stack names, in the chart as it is now; null for a value
// that is not an account or whose code names no record.
const Account* accountOf(const RunContext& c, const StackValue& v);

RunFault popReturned(RunContext& c);
RunFault pushReturned(RunContext& c);
void clearReturned(RunContext& c);

// The contexts of the runs in progress, innermost last, kept from run to run so that starting
// a run allocates nothing once the deepest nesting has been seen.
class RunContextPool {
  public:
    RunContext& acquire();
    // Gives back the innermost context, reset.
    void release(RunContext& c);
    int active() const { return active_; }

  private:
    std::vector<std::unique_ptr<RunContext>> contexts_;
    int active_ = 0;
};

extern RunContextPool runContexts;

// A context for the length of one run.
class RunContextLease {
  public:
    RunContextLease() : context_(runContexts.acquire()) {}
    ~RunContextLease() { runContexts.release(context_); }
    RunContextLease(const RunContextLease&) = delete;
    RunContextLease& operator=(const RunContextLease&) = delete;
    RunContext& operator*() const { return context_; }
    RunContext* operator->() const { return &context_; }

  private:
    RunContext& context_;
};

}  // namespace kvl
