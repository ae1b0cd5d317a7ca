// The state of one compilation of the form language: the reading position in the current line,
// the list being compiled, the section flags and the nesting of IF, FOR and WHILE, with the
// character-level helpers the expression and statement compilers share.
#pragma once

#include <cstdint>
#include <optional>

#include "forms/form_error.h"
#include "forms/program.h"
#include "runtime/short_string.h"

namespace kvl {

inline constexpr int maxNesting = 30;
inline constexpr int maxArguments = 30;
// What cur() gives past the end of the line.
inline constexpr int endOfLine = 256;

struct IfLevel {
    uint16_t counter = 0;
    int16_t branch = 0;  // -1 once ELSE was seen
    int forDepth = 0, whileDepth = 0;
};
struct ForLevel {
    uint16_t counter = 0;
    uint8_t name1 = ' ', name2 = ' ';
    uint8_t direction = 1;  // 1 TO, 2 DOWNTO
    int ifDepth = 0, whileDepth = 0;
};
struct WhileLevel {
    uint16_t counter = 0;
    int ifDepth = 0, forDepth = 0;
};

// The section lists a compilation fills beside the main list.
struct SectionLists {
    Program mainList;
    std::optional<Program> everyDayList, everyDebitList, everyOperationList, epilogList;
};

struct CompilerState {
    // Reading.
    Str line;
    int position = 1;
    int lineNumber = 0;
    SourceKind source = sourceForm;
    bool constant = false;  // no variable, call, parenthesis or "~" seen since it was set

    // Where instructions go.
    SectionLists* lists = nullptr;
    Program* list = nullptr;

    // Whole-form bookkeeping; off in the single-line check and for stand-alone expressions.
    bool fullCompilation = false;
    bool textAllowed = true;
    bool prologDeclared = false;
    bool statementsSeen = false;
    bool prologSeen = false;        // a PROLOG line was compiled in this form
    bool everyDebitOpen = false;    // from EVERYDEBET until EPILOG: arrays are refused
    bool everyDaySeen = false, everyDebitSeen = false, everyOperationSeen = false, epilogSeen = false;
    // The last assignment's variable, for a FOR head.
    uint8_t assigned1 = ' ', assigned2 = ' ';

    IfLevel ifs[maxNesting + 1];
    ForLevel fors[maxNesting + 1];
    WhileLevel whiles[maxNesting + 1];
    int ifDepth = 0, forDepth = 0, whileDepth = 0;
    // The counters of each level live on when the level is popped, so labels stay unique.
    uint16_t ifCounters[maxNesting + 1] = {};
    uint16_t forCounters[maxNesting + 1] = {};
    uint16_t whileCounters[maxNesting + 1] = {};
};

extern CompilerState formCompiler;

// Everything cleared, nothing to compile into.
void resetFormCompiler();

// The helpers below have short names, so they live apart from the rest of kvl.
namespace lex {

// --- Reading the line ------------------------------------------------------------------------

inline int cur() {
    const CompilerState& s = formCompiler;
    return s.position <= s.line.length() ? s.line.at(s.position) : endOfLine;
}
inline int following() {
    const CompilerState& s = formCompiler;
    return s.position + 1 <= s.line.length() ? s.line.at(s.position + 1) : endOfLine;
}
inline int charAt(int pos) {
    return pos >= 1 && pos <= formCompiler.line.length() ? formCompiler.line.at(pos) : endOfLine;
}
inline bool atEnd() {
    return formCompiler.position > formCompiler.line.length();
}
inline void advance() {
    ++formCompiler.position;
}
void skipBlanks();
inline void advanceAndSkip() {
    advance();
    skipBlanks();
}
inline int upperChar(int c) {
    return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c;
}
inline bool isLatinLetter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
inline bool isDigitChar(int c) {
    return c >= '0' && c <= '9';
}
// The keyword (upper-case ASCII) stands at the position, in any case.
bool keywordAt(const char* word);
// Moves over the keyword and the blanks after it.
void takeKeyword(const char* word);
// The rest of the line from the position.
StrView restOfLine();

// --- Errors and instructions -----------------------------------------------------------------

// Sets the error at the current position (or at column) and gives false, so that compilers can
// write `return fail(text);`.
bool fail(StrView text);
bool failAt(StrView text, int column);
inline bool failed() {
    return formError.errorText.len > 0;
}

SourcePosition here();
uint32_t emit(uint8_t opcode, const Operands& operands = {});
uint32_t emitNumber(double x);
uint32_t emitText(uint8_t opcode, StrView text);
uint32_t emitVariable(uint8_t opcode, uint8_t name1, uint8_t name2);
uint32_t emitLabel(uint8_t opcode, StrView label, uint8_t small = 0);
uint32_t emitProcArray(uint8_t name1, uint8_t name2, uint8_t kind);

}  // namespace lex

}  // namespace kvl
