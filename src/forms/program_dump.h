// Instruction lists as text, one instruction a line: for `check-form --dump` and for the
// compiler's tests. Texts come out in UTF-8.
#pragma once

#include <cstdint>
#include <string>

#include "forms/program.h"

namespace kvl {

// The opcode's name (its code for the few that have none) and its operands: "push double 2",
// "set var A?", "cmp,goto 4 eB 1 1", "function EK 1", "push string 'x'".
std::string describeInstruction(const Program& program, uint32_t i);

// Every instruction as "index<TAB>name<TAB>line<TAB>column<TAB>operands", each on its line.
std::string dumpProgram(const Program& program);

// The descriptions joined by " | ", for compact expectations in tests.
std::string compactDump(const Program& program);

}  // namespace kvl
