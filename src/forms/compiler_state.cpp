// The compiler's reading state and the constructors that place instructions at its position.
#include "forms/compiler_state.h"

#include "forms/opcodes.h"

namespace kvl {

// Holds the one compilation state that the lex helpers share: they move a position, counted from
// 1, along the current line and append instructions to formCompiler.list. A reset leaves that list
// null, so it must be set before anything is emitted. Errors go to the global formError, where the
// first stands until it is cleared.
CompilerState formCompiler;

void resetFormCompiler() {
    formCompiler = CompilerState();
}

namespace lex {

void skipBlanks() {
    while (cur() == ' ' || cur() == '\t')
        advance();
}

bool keywordAt(const char* word) {
    int p = formCompiler.position;
    // Past the end charAt gives 256, which equals no character, so a keyword cut off by the line's
    // end fails. What follows the keyword is not checked: "FOR" is also found in "FORMAT".
    for (const char* w = word; *w != 0; ++w, ++p)
        if (upperChar(charAt(p)) != static_cast<unsigned char>(*w)) return false;
    return true;
}

// Moves by the keyword's length without comparing, so keywordAt has to succeed first.
void takeKeyword(const char* word) {
    for (const char* w = word; *w != 0; ++w)
        advance();
    skipBlanks();
}

StrView restOfLine() {
    const CompilerState& s = formCompiler;
    if (s.position > s.line.length()) return StrView();
    // The view points into the line itself and lasts only until the line changes. At position 5 of
    // 5 characters it holds one.
    return StrView(s.line.chars + s.position - 1, s.line.length() - s.position + 1);
}

bool failAt(StrView text, int column) {
    if (failed()) return false;  // the first error stands
    formError.errorText = text;
    formError.errorLine = int16_t(formCompiler.lineNumber);
    formError.errorColumn = int16_t(column);
    formError.errorSource = formCompiler.source;
    return false;
}

bool fail(StrView text) {
    return failAt(text, formCompiler.position);
}

SourcePosition here() {
    // This is the position reached when the instruction is emitted, which may lie past the text it
    // was compiled from.
    return SourcePosition{uint16_t(formCompiler.lineNumber), uint8_t(formCompiler.position & 0xFF),
                          formCompiler.source};
}

uint32_t emit(uint8_t opcode, const Operands& operands) {
    return formCompiler.list->append(opcode, operands, here());
}

uint32_t emitNumber(double x) {
    return formCompiler.list->appendNumber(x, here());
}

uint32_t emitText(uint8_t opcode, StrView text) {
    Operands o;
    o.text = text;
    return emit(opcode, o);
}

uint32_t emitVariable(uint8_t opcode, uint8_t name1, uint8_t name2) {
    Operands o;
    o.name1 = name1;
    o.name2 = name2;
    return emit(opcode, o);
}

uint32_t emitLabel(uint8_t opcode, StrView label, uint8_t small) {
    Operands o;
    o.label = label;
    o.small = small;
    return emit(opcode, o);
}

uint32_t emitProcArray(uint8_t name1, uint8_t name2, uint8_t kind) {
    Operands o;
    o.name1 = name1;
    o.name2 = name2;
    o.small = kind;
    return emit(opProcArray, o);
}

}  // namespace lex

}  // namespace kvl
