// Building, linking and freeing compiled instruction lists.
#include "forms/program.h"

#include <string>
#include <unordered_map>
#include <utility>

#include "accounts/chart.h"
#include "forms/label_table.h"
#include "forms/text_store.h"
#include "forms/variables.h"

namespace kvl {

namespace {

// Builds a program by appending instructions, then links it, and frees its texts at the end.
// append turns names into slots, indexes and text handles, and push stores the result beside its
// dispatch code, position and time. link needs the complete list, because a jump may lead to a
// later label and a pair needs its second instruction. Account records are looked up again when
// the chart's generation has moved on. The vectors run in parallel, so they must grow and be
// cleared together.
int operatorIndex(uint8_t opcode) {
    for (int k = 0; k < int(sizeof fusedOperators); ++k)
        if (fusedOperators[k] == opcode) return k;
    return -1;
}

// The fused code of the pair a, b, or fusedNone. A number in the band of the string marker is
// a text to the operators, so it is never fused.
uint8_t fusedPair(const Instruction& a, const Instruction& b) {
    // Keeps out variables outside the table and unknown opcodes, whose dispatch code differs from
    // their opcode; a fused handler may then index the variable table without a test.
    if (ownDispatchCode(a) != a.opcode || ownDispatchCode(b) != b.opcode) return fusedNone;
    const int op = operatorIndex(b.opcode);
    if (a.opcode == opPushNumber) {
        if (isStringMarker(a.number)) return fusedNone;
        if (b.opcode == opCompareGoto && (b.small == 1 || b.small == 2)) return fusedNumberCompareGoto;
        // Relies on the fused codes standing in the order of fusedOperators: opMultiply has index
        // 2 and gives fusedNumberMultiply.
        if (op >= 0) return uint8_t(fusedNumberAdd + op);
    }
    if (a.opcode == opPushVariable) {
        if (b.opcode == opPushVariable) return fusedVariableVariable;
        if (op >= 0) return uint8_t(fusedVariableAdd + op);
    }
    const int first = operatorIndex(a.opcode);
    // Stops at the first four operators because only they have a set code; index 4 would land on
    // dispatchOutsideTable.
    if (first >= 0 && first < 4 && b.opcode == opSetVariable) return uint8_t(fusedAddSet + first);
    return fusedNone;
}

// Tells for which classes aux is a handle in the text store. append, text and clear depend on it;
// an account's aux is an index into accounts_ and must never be released as a text.
bool ownsText(OperandClass c) {
    switch (c) {
        case OperandClass::question:
        case OperandClass::text:
        case OperandClass::label:
        case OperandClass::jump:
        case OperandClass::variableJump:
            return true;
        default:
            return false;
    }
}

}  // namespace

uint8_t ownDispatchCode(const Instruction& ins) {
    switch (ins.opcode) {
        case opPushVariable:
        case opSetVariable:
        case opCompareGoto:
        case opIncrementGoto:
            return ins.operand < variableSlotCount ? ins.opcode : uint8_t(dispatchOutsideTable);
        default:
            return ins.opcode > fusedNone && ins.opcode < fusedCodeEnd ? 255 : ins.opcode;
    }
}

uint32_t Program::append(uint8_t opcode, const Operands& operands, SourcePosition at) {
    Instruction ins;
    ins.opcode = opcode;
    ins.small = operands.small;
    ins.name1 = operands.name1;
    ins.name2 = operands.name2;
    const OperandClass c = operandClass(opcode);
    switch (c) {
        case OperandClass::variable:
        case OperandClass::bindArgument:
            ins.operand = variableSlot(operands.name1, operands.name2);
            break;
        case OperandClass::question:
            ins.operand = variableSlot(operands.name1, operands.name2);
            ins.ref.aux = formTexts.make(operands.text);
            // The length is taken from the stored text, not from the one handed over, so it agrees
            // with what the handle yields.
            ins.small = uint8_t(formTexts.view(ins.ref.aux).len);
            break;
        case OperandClass::text:
            ins.ref.aux = formTexts.make(operands.text);
            ins.small = uint8_t(formTexts.view(ins.ref.aux).len);
            break;
        case OperandClass::label:
            ins.ref.aux = formTexts.make(operands.label);
            break;
        case OperandClass::jump:
            // Stays so until link finds the label, which may not have been appended yet.
            ins.ref.target = noTarget;
            ins.ref.aux = formTexts.make(operands.label);
            break;
        case OperandClass::variableJump:
            ins.operand = variableSlot(operands.name1, operands.name2);
            ins.ref.target = noTarget;
            ins.ref.aux = formTexts.make(operands.label);
            break;
        case OperandClass::account:
            ins.ref.aux = uint32_t(accounts_.size());
            // The current generation is stored with the record, so accountRecord can tell later
            // whether it still holds.
            accounts_.push_back({ShortString<10>(operands.label), operands.account, chart.generation});
            break;
        case OperandClass::array:
            ins.operand = formArrayIndex(operands.name1);
            break;
        case OperandClass::arrayPair:
            ins.operand = formArrayIndex(operands.name1);
            ins.ref.target = formArrayIndex(operands.name2);
            break;
        case OperandClass::number:
            // Switches the union to its number, as 0; appendNumber is the way to add a number with
            // a value.
            ins.number = 0;
            break;
        default:
            break;
    }
    // The shared empty text is not counted; the count serves memoryBytes alone.
    if (ownsText(c) && ins.ref.aux != emptyText) ++ownedTexts_;
    return push(ins, at);
}

uint32_t Program::push(const Instruction& ins, SourcePosition at) {
    if (code_.empty()) {
        code_.emplace_back();  // the end mark
        dispatch_.push_back(0);
    }
    // The new instruction overwrites the old end mark and a fresh mark follows. Adding the third
    // instruction takes code_ from 3 elements to 4 and returns index 2. positions_ and cycles_
    // have no entry for the mark.
    code_.back() = ins;
    code_.emplace_back();
    dispatch_.back() = ownDispatchCode(ins);
    dispatch_.push_back(0);
    positions_.push_back(at);
    cycles_.push_back(0);
    return size() - 1;
}

const Account* Program::accountRecord(uint32_t operand) const {
    if (operand >= accounts_.size()) return nullptr;
    AccountOperand& a = accounts_[operand];
    if (a.generation != chart.generation) {
        // A null result is kept as well, so a missing account is searched for once per generation.
        a.account = findAccount(a.code);
        a.generation = chart.generation;
    }
    return a.account;
}

uint32_t Program::appendNumber(double x, SourcePosition at) {
    Instruction ins;
    ins.opcode = opPushNumber;
    ins.number = x;
    return push(ins, at);
}

// Gives an empty view for classes without a text, whose aux is something else or part of a number.
StrView Program::text(const Instruction& ins) const {
    return ownsText(operandClass(ins.opcode)) ? formTexts.view(ins.ref.aux) : StrView();
}

void Program::link() {
    std::unordered_map<std::string, uint32_t> labels;
    for (uint32_t i = 0; i < size(); ++i) {
        if (code_[i].opcode != opLabel) continue;
        // A label with an empty key is left out, so a jump with an empty key finds nothing and
        // keeps noTarget.
        std::string key = labelKey(text(code_[i]));
        if (!key.empty()) labels.emplace(std::move(key), i);  // the first of equal names wins
    }
    for (Instruction& ins : code_) {
        const OperandClass c = operandClass(ins.opcode);
        if (c != OperandClass::jump && c != OperandClass::variableJump) continue;
        const auto it = labels.find(labelKey(text(ins)));
        ins.ref.target = it == labels.end() ? noTarget : it->second;
    }
    // The pairs, chosen from the head on; an instruction that begins none keeps its opcode.
    for (uint32_t i = 0; i < size(); ++i)
        dispatch_[i] = ownDispatchCode(code_[i]);
    for (uint32_t i = 0; i + 1 < size(); ++i) {
        const uint8_t f = fusedPair(code_[i], code_[i + 1]);
        if (f == fusedNone) continue;
        // Only the dispatch code changes; the second instruction keeps its own, for when the pair
        // cannot be done at once.
        dispatch_[i] = f;
        // Steps over the second instruction so that pairs never overlap. In push var, push var,
        // add the two pushes fuse and add stands alone; in push var, push number, add the fusion
        // begins at the number.
        ++i;
    }
}

std::size_t Program::memoryBytes() const {
    // The 1 is the dispatch byte, so each instruction counts 16 + 4 + 8 + 1 = 29 bytes. The end
    // mark, spare capacity and the characters of the texts are not included.
    return size() * (sizeof(Instruction) + sizeof(SourcePosition) + sizeof(uint64_t) + 1) +
           accounts_.size() * sizeof(AccountOperand) + std::size_t(ownedTexts_) * sizeof(Str);
}

void Program::clear() {
    // The handles live in the instructions, so they are released before code_ is emptied.
    // Afterwards the program can be filled again.
    for (const Instruction& ins : code_)
        if (ownsText(operandClass(ins.opcode))) formTexts.release(ins.ref.aux);
    code_.clear();
    dispatch_.clear();
    positions_.clear();
    cycles_.clear();
    accounts_.clear();
    ownedTexts_ = 0;
}

// Exchanges every member, so each text handle keeps exactly one owner when a program is moved. A
// member added to the class must be added here too.
void Program::swap(Program& other) noexcept {
    std::swap(code_, other.code_);
    std::swap(dispatch_, other.dispatch_);
    std::swap(positions_, other.positions_);
    std::swap(cycles_, other.cycles_);
    std::swap(accounts_, other.accounts_);
    std::swap(ownedTexts_, other.ownedTexts_);
}

}  // namespace kvl
