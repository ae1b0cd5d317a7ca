// Tests build programs instruction by instruction, as a compiler would, with this: each call
// appends one instruction at the current line; finish() links the jumps.
#pragma once

#include <string_view>

#include "forms/program.h"
#include "forms/variables.h"

namespace kvl::test {

// Builds a Program step by step: the chained methods pack their arguments into an Operands record
// and hand it to add(), which appends it at the current position. number() goes to appendNumber()
// instead, with the same position. A position set by at() stays in force until the next at(). Call
// finish() after the last jump and label; it returns a reference to the program held inside, so
// the assembler must outlive its use.
class ProgramAssembler {
  public:
    // The source position of the instructions that follow.
    ProgramAssembler& at(uint16_t line, uint8_t column = 1, SourceKind source = sourceForm) {
        at_ = SourcePosition{line, column, source};
        return *this;
    }
    ProgramAssembler& number(double x) {
        program_.appendNumber(x, at_);
        return *this;
    }
    ProgramAssembler& op(uint8_t code) { return add(code, Operands()); }
    ProgramAssembler& text(uint8_t code, StrView s) {
        Operands o;
        o.text = s;
        return add(code, o);
    }
    ProgramAssembler& string(StrView s) { return text(opPushString, s); }
    ProgramAssembler& string(std::string_view ascii) { return string(StrView::of(ascii)); }
    ProgramAssembler& print(StrView line) { return text(opPrint, line); }
    ProgramAssembler& print(std::string_view ascii) { return print(StrView::of(ascii)); }
    // push var, set var, LOCAL on a variable named as written ("A", "B1", "$").
    ProgramAssembler& variable(uint8_t code, std::string_view name, uint8_t small = 0) {
        Operands o = named(name);
        o.small = small;
        return add(code, o);
    }
    ProgramAssembler& push(std::string_view name) { return variable(opPushVariable, name); }
    ProgramAssembler& set(std::string_view name) { return variable(opSetVariable, name); }
    ProgramAssembler& label(std::string_view name) {
        Operands o;
        o.label = StrView::of(name);
        return add(opLabel, o);
    }
    // With var left out, the names keep their Operands defaults; they do not go through named(),
    // which would set both to spaces.
    ProgramAssembler& jump(uint8_t code, std::string_view label, uint8_t small = 0,
                           std::string_view var = "") {
        Operands o = var.empty() ? Operands() : named(var);
        o.small = small;
        o.label = StrView::of(label);
        return add(code, o);
    }
    // The argument count travels in the small operand, which enterCall() needs to find the call's
    // arguments.
    ProgramAssembler& call(std::string_view label, uint8_t arguments) {
        return jump(opCall, label, arguments);
    }
    ProgramAssembler& storeArgument(uint8_t index) {
        Operands o;
        o.small = index;
        return add(opStoreArgument, o);
    }
    ProgramAssembler& question(std::string_view name, StrView prompt) {
        Operands o = named(name);
        o.text = prompt;
        return add(opQuestion, o);
    }
    // Takes the name bytes directly. A space as second stands for no second array and resolves to
    // noArray.
    ProgramAssembler& array(uint8_t code, uint8_t name, uint8_t second = ' ', uint8_t small = 0) {
        Operands o;
        o.name1 = name;
        o.name2 = second;
        o.small = small;
        return add(code, o);
    }
    // Only the first two characters of the code are kept: "DLLCALL" is stored as 'D' and 'L', so
    // the number has to identify the function.
    ProgramAssembler& function(std::string_view code, uint8_t number) {
        Operands o = named(code);
        o.small = number;
        return add(opFunction, o);
    }
    // The account code travels in the label field, and kind in the small operand.
    ProgramAssembler& loop(std::string_view account, uint8_t kind = 0) {
        Operands o;
        o.label = StrView::of(account);
        o.small = kind;
        return add(opLoop, o);
    }

    Program& finish() {
        program_.link();
        return program_;
    }

  private:
    // Pads to two characters: "B1" gives 'B' and '1', "$" gives '$' and a space, and an empty name
    // gives two spaces. Further characters are ignored.
    static Operands named(std::string_view name) {
        Operands o;
        o.name1 = name.empty() ? ' ' : uint8_t(name[0]);
        o.name2 = name.size() > 1 ? uint8_t(name[1]) : ' ';
        return o;
    }
    ProgramAssembler& add(uint8_t code, const Operands& o) {
        program_.append(code, o, at_);
        return *this;
    }

    Program program_;
    SourcePosition at_{1, 1, sourceForm};
};

}  // namespace kvl::test
