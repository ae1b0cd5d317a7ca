// The keyword statements of facts, arrays, pictures, matrices and files, and the posting
// directive of coefficient files.
#include <cstring>

#include "accounts/account_record.h"
#include "accounts/chart.h"
#include "facts/prototypes.h"
#include "forms/compiler_state.h"
#include "forms/expression_compiler.h"
#include "forms/opcodes.h"
#include "forms/statement_parts.h"
#include "forms/variables.h"

namespace kvl {

using namespace lex;

namespace {

// Compiles one keyword statement or posting at the form compiler's current position into stack
// code. compileOtherStatement recognises the statement and calls the routine for its kind, which
// takes the keyword and then reads the operands from left to right. Expressions and names become
// pushes, counts follow where the statement needs them, and the opcode comes last; ARRAY and SORT
// ARRAY hand their names to emitProcArray instead. The position is shared through the compiler
// state, so the helpers must be called in source order. A step that fails returns false and its
// caller stops there.
CompilerState& s = formCompiler;

void pushName(uint8_t name) {
    emitText(opPushString, StrView(&name, 1));
}

// X A, e1, ..., en: the array's name as a text, then the expressions.
bool picture(const char* keyword, int n, uint8_t opcode) {
    // The caller has tested for the keyword with keywordAt, which leaves it in place; taking it
    // here brings the position to the array name.
    takeKeyword(keyword);
    uint8_t name;
    if (!readArrayName(&name, false)) return false;
    // The name goes on the stack below the n expressions, so the interpreter pops the array last.
    pushName(name);
    for (int i = 0; i < n; ++i)
        if (!expectComma() || !compileExpressionHere()) return false;
    emit(opcode);
    return true;
}

// X e1, ..., en.
bool withExpressions(const char* keyword, int n, uint8_t opcode) {
    // Unlike picture, no name comes first, so the first expression has no comma before it.
    // DELETEOBSOLETE, with n = 2, reads e1, a comma and e2.
    takeKeyword(keyword);
    for (int i = 0; i < n; ++i) {
        if (i > 0 && !expectComma()) return false;
        if (!compileExpressionHere()) return false;
    }
    emit(opcode);
    return true;
}

bool arrayStatement() {
    takeKeyword("ARRAY");
    for (;;) {
        uint8_t name;
        if (!readArrayName(&name, true)) return false;
        // Each name gets an instruction of its own, so ARRAY A,B emits two. The kind is 3 for the
        // name % and 0 for the others; SORT uses kind 1 of the same instruction.
        emitProcArray(name, ' ', name == '%' ? 3 : 0);
        if (cur() != ',') return true;
        advanceAndSkip();
    }
}

bool sortStatement() {
    takeKeyword("SORT");
    if (keywordAt("BUFFER")) {
        takeKeyword("BUFFER");
        if (!compileExpressionHere()) return false;
        emit(opSortBuffer);
        return true;
    }
    if (!keywordAt("ARRAY")) return fail(cp866("Должно идти BUFFER или ARRAY"));
    takeKeyword("ARRAY");
    // The blank in b stands for no second array and is what emitProcArray receives when no comma
    // follows the first name.
    uint8_t a, b = ' ';
    if (!readArrayName(&a, false)) return false;
    if (cur() == ',') {
        advanceAndSkip();
        if (!readArrayName(&b, false)) return false;
        // Both names are compared before anything is emitted, so a repeated name leaves no
        // instruction behind.
        if (a == b) return fail(cp866(" Имя втоpого массива не должно совпадать с именем пеpвого"));
    }
    emitProcArray(a, b, 1);
    return true;
}

// Reads the array names first and pushes them only when all have been read and checked, then
// compiles the closing expression. LSOLVE A,B,C,e pushes A, B, C, e, which the interpreter pops as
// e, C, B, A.
bool matrices(const char* keyword, int names, uint8_t opcode) {
    takeKeyword(keyword);
    // Room for the largest count in the keyword table, the three arrays of LSOLVE; a statement
    // with more names needs a longer list.
    uint8_t list[3];
    for (int i = 0; i < names; ++i) {
        if (i > 0 && !expectComma()) return false;
        if (!readArrayName(&list[i], false)) return false;
        for (int j = 0; j < i; ++j)
            if (names == 3 && list[j] == list[i]) return fail(cp866("Имена массивов не должны совпадать"));
    }
    for (int i = 0; i < names; ++i)
        pushName(list[i]);
    if (!expectComma() || !compileExpressionHere()) return false;
    emit(opcode);
    return true;
}

// Chooses among three forms, each with its own opcode: REWIND BUFFER, REWIND FACTS alone, and
// REWIND FACTS RANGE with two expressions.
bool rewind() {
    takeKeyword("REWIND");
    if (keywordAt("BUFFER")) {
        takeKeyword("BUFFER");
        emit(opRewindBuffer);
        return true;
    }
    if (!keywordAt("FACTS")) return fail(cp866("Должно идти FACTS или BUFFER"));
    takeKeyword("FACTS");
    // A semicolon ends the statement just as the end of the text does, so another statement may
    // follow on the line.
    if (atEnd() || cur() == ';') {
        emit(opRewindFacts);
        return true;
    }
    if (!keywordAt("RANGE")) return fail(cp866("Должен идти RANGE или конец стpоки"));
    takeKeyword("RANGE");
    if (!compileExpressionHere()) return false;
    if (cur() != ',') return fail(cp866("Должнa идти \",\""));  // the Latin a is the program's own
    advanceAndSkip();
    if (!compileExpressionHere()) return false;
    emit(opRewindRange);
    return true;
}

// Compiles the text expression first, then looks for a target. With none it emits opPrintString;
// otherwise the file expression is pushed above the text, and the signs before FILE choose the
// opcode.
bool printString() {
    takeKeyword("PRINTSTR");
    if (!compileExpressionHere()) return false;
    // A T in either case after the expression commits the statement to the TO form, so another
    // word with that letter is reported as an error. Other characters are left for the caller.
    if (upperChar(cur()) != 'T') {
        emit(opPrintString);
        return true;
    }
    if (!keywordAt("TO")) return fail(cp866("После PRINTSTR s может следовать только ТО"));
    takeKeyword("TO");
    // Appending is the default: TO FILE and TO >> FILE both give opPrintStringAppend, and a single
    // > gives opPrintStringToFile.
    uint8_t opcode = opPrintStringAppend;
    if (cur() == '>') {
        // advance, not advanceAndSkip, so the two signs of >> must touch. With a blank between
        // them the first counts as a single >, and the second then fails the test for FILE.
        advance();
        if (cur() == '>') advance();
        else opcode = opPrintStringToFile;
        skipBlanks();
    }
    if (!keywordAt("FILE")) return fail(cp866("После TO или > или >> должно следовать FILE"));
    takeKeyword("FILE");
    if (!compileExpressionHere()) return false;
    emit(opcode);
    return true;
}

// The old name is pushed first and the new one above it, in the order written around TO.
bool renameFile() {
    takeKeyword("RENAMEFILE");
    if (!compileExpressionHere()) return false;
    if (!keywordAt("TO")) return fail(cp866("После RENAMEFILE s должно следовать TO"));
    takeKeyword("TO");
    if (!compileExpressionHere()) return false;
    emit(opRenameFile);
    return true;
}

// --- Facts -----------------------------------------------------------------------------------

// The separator word of prototype n before its field at the position; false when it is not
// there.
bool separator(int n, int word) {
    // matchSeparator reports how much of the line the word took, and the position moves by that
    // length only on a match; a failed test leaves it where it was.
    int length = 0;
    if (!matchSeparator(restOfLine(), n, word, &length)) return false;
    s.position += length;
    skipBlanks();
    return true;
}

// The prototype whose name begins the text at the position: its number (0 for none) with the
// name moved over.
int prototypeHere() {
    int length = 0;
    const int n = findPrototype(restOfLine(), &length);
    if (n > 0) {
        s.position += length;
        skipBlanks();
    }
    return n;
}

// Pushes the prototype's name, then one value for each field, then the number of values, and ends
// with opFact. A prototype with 3 fields gives the name, three values and the count 4.
bool fact() {
    takeKeyword("FACT");
    if (atEnd()) return fail(cp866("Должно идти выpажение"));
    // The name is the prototype's first word and is moved over here, so field 1 follows directly
    // and the separators begin with word 2.
    const int n = prototypeHere();
    if (n == 0) return fail(cp866(" Несоответствие факта пpототипу"));
    const int fields = prototypeWordCount(n);  // word j > 1 stands before field j
    // Tested before the first push, so a prototype with too many fields emits nothing.
    if (fields > maxPrototypeFields) return fail(tooManyParametersText);
    emitText(opPushString, prototypeName(n));
    for (int field = 1; field <= fields; ++field) {
        if (field > 1 && !separator(n, field)) return fail(cp866(" Несоответствие факта пpототипу"));
        if (!compileExpressionHere()) return false;
    }
    // The extra one counts the prototype's name, which lies below the fields on the stack.
    emitNumber(fields + 1);
    emit(opFact);
    return true;
}

// {k, v}{k, v}...: the pairs in order; their count in *pairs.
bool pairs(int* count) {
    *count = 0;
    // An empty run of pairs is accepted and leaves the count at 0. The count is of pairs, not
    // values: {1, a}{2, b} pushes four values and returns 2.
    while (cur() == '{') {
        advanceAndSkip();
        if (!compileExpressionHere() || !expectComma() || !compileExpressionHere()) return false;
        if (cur() != '}') return fail(cp866("Должна идти \"}\""));
        advanceAndSkip();
        ++*count;
    }
    return true;
}

bool queryItem() {
    if (cur() == '`') {
        advanceAndSkip();
        if (!compileExpressionHere()) return false;
        emitNumber(3);
        return true;
    }
    if (cur() != '?') {
        if (!compileExpressionHere()) return false;
        emitNumber(1);
        return true;
    }
    // Plain advance keeps blanks, so the second ? or the variable name must follow the first sign
    // at once.
    advance();
    if (cur() == '?') {
        advanceAndSkip();
        emitText(opPushString, StrView::of("??"));
        emitNumber(2);
        return true;
    }
    if (cur() != '$' && !isLatinLetter(cur())) return fail(cp866("должно идти имя пеpеменной или \"?\""));
    const int start = s.position;
    // Looks two characters ahead to refuse names longer than two characters: ?AB passes, ?ABC
    // fails. Without it the first two characters would be read as a name and the rest left over. A
    // name starting with $ is exempt from this test.
    if (cur() != '$' && (isLatinLetter(charAt(start + 1)) || isDigitChar(charAt(start + 1))) &&
        (isLatinLetter(charAt(start + 2)) || isDigitChar(charAt(start + 2))))
        return fail(cp866("должно идти имя пеpеменной"));
    uint8_t n1, n2;
    if (!readAssignableName(&n1, &n2, cp866("должно идти имя пеpеменной"))) return false;
    // The name is taken back from its slot, so the text pushed is the slot's own name rather than
    // the characters typed.
    const ShortString<2> name = variableName(variableSlot(n1, n2));
    emitText(opPushString, name);
    emitNumber(0);
    return true;
}

// Accepts three forms. Bare pairs push the pairs, their count and 333. A prototype followed by
// pairs adds the pair 1, name in front. A prototype written out pushes its name with the number 1,
// then the items, then a count.
bool query(const char* keyword, uint8_t opcode) {
    takeKeyword(keyword);
    if (atEnd()) return fail(cp866("Должно идти описание искомого"));
    int count = 0;
    if (cur() == '{') {
        if (!pairs(&count)) return false;
        emitNumber(count);
        // 333 goes above the count in both brace forms and not in the written-out form, whose
        // topmost number is the field count plus one.
        emitNumber(333);
        emit(opcode);
        return true;
    }
    const int n = prototypeHere();
    if (n == 0) return fail(cp866("Несоответствие опеpатоpа пpототипу"));
    if (cur() == '{') {
        // The prototype's name becomes the value of key 1, which is why the count below is one
        // more than the pairs read: one written pair gives 2.
        emitNumber(1);
        emitText(opPushString, prototypeName(n));
        if (!pairs(&count)) return false;
        emitNumber(count + 1);
        emitNumber(333);
        emit(opcode);
        return true;
    }
    emitText(opPushString, prototypeName(n));
    // The name is followed by 1, the same layout as a plain value from queryItem, so it counts as
    // one more item. Two fields give name, 1, two items of two entries each, then 3.
    emitNumber(1);
    const int fields = prototypeWordCount(n);  // word j > 1 stands before field j
    for (int field = 1; field <= fields; ++field) {
        if (field > 1 && !separator(n, field)) return fail(cp866("Несоответствие факта пpототипу"));
        if (!queryItem()) return false;
    }
    emitNumber(fields + 1);
    emit(opcode);
    return true;
}

// --- The posting directive -------------------------------------------------------------------

bool isCreditMark(StrView code) {
    static const char* marks[] = {"=", "==", "===", "===="};
    for (const char* m : marks)
        if (equals(code, StrView::of(m))) return true;
    return code.len == 2 && code.data[0] == '=' && code.data[1] >= '1' && code.data[1] <= '9';
}

// Checks one side of a posting against the chart. A plain code must name an account without
// subaccounts, while @ must name a main account that has them. The column is that of the code's
// start, because the position has already moved past it when an error is reported.
bool postingAccount(StrView code, bool debit, int column) {
    // Must come first, since the tests below read the code's first character.
    if (code.len == 0) return fail(cp866(" Должно идти имя счета"));
    // A lone # and any code starting with * are accepted without a look in the chart.
    if ((code.len == 1 && code.data[0] == '#') || code.data[0] == '*') return true;
    // Marks made of = are valid on the credit side alone; as a debit they go on to the account
    // search.
    if (!debit && isCreditMark(code)) return true;
    if (code.data[0] == '@') {
        const StrView rest(code.data + 1, code.len - 1);
        const Account* a = findAccount(rest);
        if (a == nullptr) return failAt(cp866(" Отсутствует указанный в @-обpащении счет ") + rest, column);
        if (isSubaccount(*a)) return failAt(cp866(" В @-обpащении указан не счет, а субсчет ") + rest, column);
        if (!hasChildren(*a))
            return failAt(cp866(" В @-обpащении указан не имеющий субсчетов счет ") + rest, column);
        return true;
    }
    const Account* a = findAccount(code);
    if (a == nullptr)
        return failAt((debit ? StrView(cp866(" Отсутствует дебетуемый счет ")) : StrView(cp866(" Отсутствует кpедитуемый счет "))) +
                          code,
                      column);
    if (hasChildren(*a))
        return failAt((debit ? StrView(cp866("Дебетуемый счет ")) : StrView(cp866("Кpедитуемый счет "))) + code +
                          cp866(" состоит из субсчетов"),
                      column);
    return true;
}

// Reads debit, credit and the expression, and pushes them in that order. Both codes are checked
// before the first push, so a wrong account emits nothing.
bool posting() {
    advanceAndSkip();
    const int debitAt = s.position;
    const ShortString<10> debit = readAccountCode(" (");
    if (!postingAccount(debit, true, debitAt)) return false;
    const int creditAt = s.position;
    const ShortString<10> credit = readAccountCode(" (");
    if (!postingAccount(credit, false, creditAt)) return false;
    // The parenthesis is tested but not taken, so it is compiled as the start of the expression.
    if (cur() != '(') return fail(cp866(" Должна идти ("));
    emitText(opPushString, debit);
    emitText(opPushString, credit);
    if (!compileExpressionHere()) return false;
    emit(opPosting);
    return true;
}

}  // namespace

// Reads a variable name for a place that will be assigned to and refuses protected variables.
// missingText is the caller's message for no name at all, so each statement can report it in its
// own words.
bool readAssignableName(uint8_t* name1, uint8_t* name2, StrView missingText) {
    if (!readVariableName(name1, name2, true)) return fail(missingText);
    if (isProtectedVariable(variableSlot(*name1, *name2))) {
        const uint8_t name[2] = {*name1, *name2};
        return fail(cp866(" Пpедопpеделенной пеpеменной ") + StrView(name, 2) +
                    cp866(" нельзя пpисваивать значение"));
    }
    return true;
}

Matched compileOtherStatement() {
    struct Keyword {
        const char* word;
        int kind;  // which statement
        // For kExpr the number of expressions, for kPicture those after the array name, for
        // matrices the number of arrays; the other kinds ignore it.
        int n;
        // Zero where the routine chooses among opcodes itself.
        uint8_t opcode;
    };
    enum { kExpr, kPicture, kArray, kSort, kLsolve, kInvert, kRewind, kPrintStr, kRename, kFact, kQuery };
    static constexpr Keyword keywords[] = {
        {"DELETEOBSOLETE", kExpr, 2, opDeleteObsolete},
        {"MAKEPNG", kPicture, 3, opMakePng},
        {"DRAWBAR", kPicture, 7, opDrawBar},
        {"DRAWLINE", kPicture, 7, opDrawLine},
        {"DRAWTXT", kPicture, 7, opDrawText},
        {"DRAWPIXEL", kPicture, 5, opDrawPixel},
        {"FILLAREA", kPicture, 5, opFillArea},
        {"DRAWARC", kPicture, 10, opDrawArc},
        {"SHOWIMG", kPicture, 4, opShowImage},
        {"FACT", kFact, 0, opFact},
        {"SEARCH", kQuery, 0, opSearch},
        {"SELECT", kQuery, 0, opSelect},
        {"TOTAL", kQuery, 0, opTotal},
        {"NEWS", kQuery, 0, opNews},
        {"ERASE", kQuery, 0, opErase},
        {"NERASE", kQuery, 0, opNerase},
        {"REWIND", kRewind, 0, 0},
        {"SORT", kSort, 0, 0},
        {"LSOLVE", kLsolve, 3, opSolveLinear},
        {"INVERTM", kInvert, 2, opInvertMatrix},
        {"ARRAY", kArray, 0, 0},
        {"PRINTSTR", kPrintStr, 0, 0},
        {"RENAMEFILE", kRename, 0, 0},
        {"DELETEFILE", kExpr, 1, opDeleteFile},
        {"LOADDIR", kExpr, 1, opLoadDir},
        {"LOADTXT", kExpr, 1, opLoadText},
        {"LOADBIN", kExpr, 1, opLoadBinary},
    };
    // Tested before the keywords because a posting starts with this single byte instead of a word.
    if (cur() == 0xB1) {
        posting();
        return Matched::yes;
    }
    for (const Keyword& k : keywords) {
        if (!keywordAt(k.word)) continue;
        switch (k.kind) {
            case kExpr: withExpressions(k.word, k.n, k.opcode); break;
            case kPicture: picture(k.word, k.n, k.opcode); break;
            case kArray: arrayStatement(); break;
            case kSort: sortStatement(); break;
            case kLsolve:
            case kInvert: matrices(k.word, k.n, k.opcode); break;
            case kRewind: rewind(); break;
            case kPrintStr: printString(); break;
            case kRename: renameFile(); break;
            case kFact: fact(); break;
            case kQuery: query(k.word, k.opcode); break;
        }
        // yes means that the statement was recognised, not that it compiled: the routine's own
        // result is not passed on. The caller must not try the text as another kind of statement.
        return Matched::yes;
    }
    return Matched::no;
}

}  // namespace kvl
