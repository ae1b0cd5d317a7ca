// A compiled instruction list: the instructions in one array, their source positions and
// timings beside them, and the texts, labels and accounts they refer to.
//
// What is observable and kept exactly: the opcodes and their order (the profiles count and
// print them), every instruction's line, column (the low byte of the compiler's position) and
// source file, the operands each code carries, the label names with their matching rule, and
// the texts the instructions own. What is free, and chosen for the interpreter's speed: the
// list is an array (the next instruction is the following element, the last followed by an
// end mark); an instruction is 16
// bytes; variable slots and array indexes are resolved when the instruction is added; texts
// and labels are handles into the text store; jump targets are resolved once, by link(), to
// the first label that matches, exactly the label the search from the head of the list would
// find on the first jump. A jump whose label is missing keeps noTarget, and the interpreter
// reports the missing label only if that jump runs.
#pragma once

#include <cstdint>
#include <vector>

#include "forms/form_array.h"
#include "forms/form_value.h"
#include "forms/opcodes.h"
#include "runtime/short_string.h"

namespace kvl {

struct Account;

// The file a line came from.
enum SourceKind : uint8_t { sourceLibrary = 0, sourceFirst = 1, sourceForm = 2 };

struct SourcePosition {
    uint16_t line = 0;
    uint8_t column = 0;  // the low byte of the compiler's position
    SourceKind source = sourceForm;
};
static_assert(sizeof(SourcePosition) == 4);

inline constexpr uint32_t noTarget = UINT32_MAX;

// One instruction. The operands are read by operandClass(opcode):
//
//   class          operand           target                 aux
//   variable       slot              -                      -
//   bindArgument   slot              -                      -            (small: index)
//   argument       -                 -                      -            (small: index)
//   question       slot              -                      prompt text  (small: its length)
//   text           -                 -                      text         (small: its length)
//   label          -                 -                      label name
//   jump           -                 label's index          label name   (call: small is the
//                                                                         number of arguments)
//   variableJump   slot (or noSlot)  label's index          label name   (small: the kind)
//   account        -                 -                      account operand (small: loop kind)
//   array          array index       -                      -
//   arrayPair      array index       second array or noArray -           (small: the kind)
//   function       -                 -                      -            (small: the number)
//   number         the 64-bit number in place of target and aux
//
// name1 and name2 keep the characters as written (variable, array, function code letters).
struct Instruction {
    uint8_t opcode = 0;
    uint8_t small = 0;
    uint8_t name1 = ' ';
    uint8_t name2 = ' ';
    uint32_t operand = 0;
    union {
        double number;
        struct {
            uint32_t target;
            uint32_t aux;
        } ref;
    };
    constexpr Instruction() : ref{0, 0} {}
};
static_assert(sizeof(Instruction) == 16);

// Codes the interpreter dispatches on in place of an instruction's opcode where a common pair of
// instructions begins: the pair done at once when its operands are plain numbers, and otherwise
// the first instruction on its own as usual. They stand beside the instructions (dispatchCodes),
// so the opcodes, counts and places of the program stay as compiled.
enum FusedCode : uint8_t {
    fusedNone = 0,
    fusedNumberCompareGoto,  // push number; cmp,goto of kind 1 or 2 (the test of a FOR)
    fusedVariableVariable,   // push var; push var
    fusedVariableAdd,        // push var; an operator (this and the next seven in fusedOperators' order)
    fusedVariableSubtract,
    fusedVariableMultiply,
    fusedVariableDivide,
    fusedVariableRemainder,
    fusedVariableLess,
    fusedVariableGreater,
    fusedVariableEqual,
    fusedNumberAdd,  // push number; an operator
    fusedNumberSubtract,
    fusedNumberMultiply,
    fusedNumberDivide,
    fusedNumberRemainder,
    fusedNumberLess,
    fusedNumberGreater,
    fusedNumberEqual,
    fusedAddSet,  // an operator; set var (the first four operators)
    fusedSubtractSet,
    fusedMultiplySet,
    fusedDivideSet,
    // Not a pair: a variable instruction (push var, set var, cmp,goto, inc,goto) whose variable
    // lies outside the tables (the dollar variable, or none), so that the handlers of the common
    // case index the table without a test.
    dispatchOutsideTable,
    fusedCodeEnd
};
inline constexpr uint8_t fusedOperators[] = {opAdd, opSubtract, opMultiply, opDivide,
                                             opRemainder, opLess, opGreater, opEqual};

// The dispatch code of an instruction on its own: its opcode; dispatchOutsideTable for a
// variable instruction whose variable is not in the tables; and a code that no compiler produces
// and that falls among the dispatch codes is dispatched as one unknown code (255).
uint8_t ownDispatchCode(const Instruction& ins);

// An account as the instruction names it: the code as written and the record found for it at
// compile time (none when it is resolved by code when the program runs), valid for the chart's
// generation it was found in. Read the record through Program::accountRecord, which looks it up
// again once the chart has changed.
struct AccountOperand {
    ShortString<10> code;
    const Account* account = nullptr;
    uint64_t generation = 0;
};

// What a compiler hands over for a layout A instruction; the program keeps only what the
// opcode uses.
struct Operands {
    uint8_t name1 = ' ';
    uint8_t name2 = ' ';
    uint8_t small = 0;
    StrView text;   // print line, prompt, string literal, error text
    StrView label;  // label name of labels, jumps and calls; account code of account operands
    const Account* account = nullptr;
};

class Program {
  public:
    Program() = default;
    ~Program() { clear(); }
    Program(Program&& other) noexcept { swap(other); }
    Program& operator=(Program&& other) noexcept {
        if (this != &other) {
            clear();
            swap(other);
        }
        return *this;
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The two constructors of the compilers, one per operand layout; each returns the new
    // instruction's index.
    uint32_t append(uint8_t opcode, const Operands& operands, SourcePosition at);
    uint32_t appendNumber(double x, SourcePosition at);

    // Resolves every jump, call and test-and-jump to the first label whose name matches, and
    // chooses the pairs the interpreter does at once.
    void link();

    uint32_t size() const { return code_.empty() ? 0 : uint32_t(code_.size() - 1); }
    bool empty() const { return size() == 0; }
    // The instructions, followed by an end mark (code 0) at code()[size()] where the
    // interpreter's loop stops.
    const Instruction* code() const { return code_.empty() ? &endMark : code_.data(); }
    const Instruction& operator[](uint32_t i) const { return code_[i]; }
    SourcePosition position(uint32_t i) const { return positions_[i]; }
    // What the interpreter dispatches on at each instruction (and the end mark): the opcode, or
    // a FusedCode where link() found a pair.
    const uint8_t* dispatchCodes() const { return dispatch_.empty() ? &endMark.opcode : dispatch_.data(); }

    // The processor time spent in each instruction, summed by the interpreter.
    uint64_t cycles(uint32_t i) const { return cycles_[i]; }
    // The time is the interpreter's bookkeeping, not part of the program: a const program is timed.
    void addCycles(uint32_t i, uint64_t t) const { cycles_[i] += t; }

    StrView text(const Instruction& ins) const;  // of text, question, label, jump, variableJump
    StrView label(const Instruction& ins) const { return text(ins); }
    const AccountOperand& account(uint32_t operand) const { return accounts_[operand]; }
    const AccountOperand& account(const Instruction& ins) const { return accounts_[ins.ref.aux]; }
    // The record of an account operand in the chart as it is now; null when none has its code.
    const Account* accountRecord(uint32_t operand) const;

    // The bytes the program takes, for the resources screen.
    std::size_t memoryBytes() const;

    // Frees every instruction and what it owns.
    void clear();

  private:
    void swap(Program& other) noexcept;
    uint32_t push(const Instruction& ins, SourcePosition at);

    static constexpr Instruction endMark{};

    std::vector<Instruction> code_;  // the instructions and the end mark; empty when none
    std::vector<SourcePosition> positions_;
    std::vector<uint8_t> dispatch_;  // beside code_, the end mark's too
    mutable std::vector<uint64_t> cycles_;
    mutable std::vector<AccountOperand> accounts_;  // records looked up again as the chart changes
    uint32_t ownedTexts_ = 0;
};

}  // namespace kvl
