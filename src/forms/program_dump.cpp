// Instruction lists as text.
#include "forms/program_dump.h"

#include <cstdio>

#include "forms/opcodes.h"
#include "forms/variables.h"
#include "runtime/code_page.h"

namespace kvl {

namespace {

// Renders instructions as text in two halves: name() gives the opcode and operands() the rest,
// laid out by the opcode's operand class. The public functions differ only in how they join the
// halves: a space, tabs with the source position, or a bar between whole descriptions. The program
// is only read.
std::string utf8(StrView s) {
    return cp866ToUtf8(s.text());
}

std::string name(const Program& program, uint32_t i) {
    const uint8_t op = program[i].opcode;
    // Unnamed opcodes would all print alike, so the numeric code is shown to tell them apart.
    if (opcodeName(op) == StrView::of("unknown")) return "code " + std::to_string(op);
    return utf8(opcodeName(op));
}

std::string operands(const Program& program, uint32_t i) {
    const Instruction& ins = program[i];
    const auto var = [&] { return utf8(variableName(ins.operand)); };
    const auto small = [&] { return std::to_string(ins.small); };
    // Both bytes are printed, so 'B' and a space with small 1 come out as "B  1", with two spaces.
    const auto chars = [&] { return std::string{char(ins.name1), char(ins.name2)}; };
    switch (operandClass(ins.opcode)) {
        case OperandClass::number: {
            char buffer[40];
            // Fifteen significant digits print 2.0 as "2" and 0.1 as "0.1". Doubles that differ
            // only beyond that look the same.
            std::snprintf(buffer, sizeof buffer, "%.15g", ins.number);
            return buffer;
        }
        case OperandClass::variable: return var();
        case OperandClass::bindArgument: return var() + " " + small();
        case OperandClass::argument: return small();
        case OperandClass::question: return var() + " '" + utf8(program.text(ins)) + "'";
        case OperandClass::text: return "'" + utf8(program.text(ins)) + "'";
        case OperandClass::label: return utf8(program.label(ins));
        case OperandClass::jump:
            // Only a call shows its small operand, the argument count: label F with two arguments
            // gives "F 2".
            return ins.opcode == opCall ? utf8(program.label(ins)) + " " + small() : utf8(program.label(ins));
        case OperandClass::variableJump:
            // Without a variable, small 4 and label "eB 1 1" give "4 eB 1 1"; a variable's name
            // would come first.
            return (ins.operand == noSlot ? std::string() : var() + " ") + small() + " " + utf8(program.label(ins));
        case OperandClass::account: {
            const AccountOperand& a = program.account(ins);
            std::string out = utf8(a.code);
            // The separator depends on the code, so a loop with an empty account and kind 0 prints
            // just "0".
            if (ins.opcode == opLoop) out += (out.empty() ? "" : " ") + small();
            return a.account != nullptr ? out + " (found)" : out;
        }
        case OperandClass::array: return std::string(1, char(ins.name1));
        case OperandClass::arrayPair: return chars() + " " + small();
        case OperandClass::function: return chars() + " " + small();
        default: return std::string();
    }
}

}  // namespace

std::string describeInstruction(const Program& program, uint32_t i) {
    const std::string o = operands(program, i);
    // Instructions without operands get no trailing space. An empty text still prints its quotes,
    // so it counts as an operand.
    return o.empty() ? name(program, i) : name(program, i) + " " + o;
}

std::string dumpProgram(const Program& program) {
    std::string out;
    for (uint32_t i = 0; i < program.size(); ++i) {
        const SourcePosition p = program.position(i);
        // The last tab is written even when there are no operands, which keeps the column present.
        out += std::to_string(i) + "\t" + name(program, i) + "\t" + std::to_string(p.line) + "\t" +
               std::to_string(p.column) + "\t" + operands(program, i) + "\n";
    }
    return out;
}

std::string compactDump(const Program& program) {
    std::string out;
    for (uint32_t i = 0; i < program.size(); ++i)
        out += (i > 0 ? " | " : "") + describeInstruction(program, i);
    return out;
}

}  // namespace kvl
