// Expressions: tokens, the grammar with its priorities, and the square-bracket calls.
#include "forms/expression_compiler.h"

#include <cstring>

#include "accounts/account_record.h"
#include "accounts/chart.h"
#include "forms/compiler_state.h"
#include "forms/opcodes.h"

namespace kvl {

using namespace lex;

namespace {

// Compiles expressions by recursive descent: expression() calls simple(), term() and factor() in
// rising priority, and factor() hands a "[" to call(), whose arguments come back to expression(),
// hence this declaration ahead of the rest. The routines share formCompiler: they read at its
// position, append postfix instructions to its list and clear its constant flag. They expect to
// start on a non-blank and step over the blanks behind what they read. compileExpression() swaps
// in a state of its own, while the other entry points go on from the current position.
bool expression();

// --- Tokens ----------------------------------------------------------------------------------

void number() {
    double value = 0;
    while (isDigitChar(cur())) {
        value = value * 10 + (cur() - '0');
        advance();
    }
    // Only one point is taken here. In "1..5" the number is 1 with its point and the second point
    // is left for IN; in "1.5" the fraction is read too, so "x IN 1.5" finds no range.
    if (cur() == '.') {
        advance();  // a point not followed by a digit still belongs to the number (1..5)
        double scale = 10;
        while (isDigitChar(cur())) {
            // Each digit is divided by its own power of ten: 1.25 is 1 + 2/10 + 5/100.
            value += (cur() - '0') / scale;
            scale *= 10;
            advance();
        }
    }
    skipBlanks();
    emitNumber(value);
}

// A quote cannot be written inside a text: the next one ends it, so 'It''s' gives the text It and
// leaves the rest of the line unread.
bool text() {
    advance();
    const int start = formCompiler.position;
    while (!atEnd() && cur() != '\'')
        advance();
    if (atEnd()) return fail(cp866(" Должна идти '"));
    // Positions count from 1 and the characters from 0, hence the - 1. For 'abc' at the start of
    // the line, start is 2, the closing quote is at 5 and the length is 3.
    StrView t(formCompiler.line.chars + start - 1, formCompiler.position - start);
    static const uint8_t blank = ' ';
    if (t.len == 0) t = StrView(&blank, 1);  // '' is one blank
    emitText(opPushString, t);
    advanceAndSkip();
    return true;
}

// --- Accounts --------------------------------------------------------------------------------

bool isAccountWithSubaccounts(const Account* a) {
    return a != nullptr && isAccount(*a) && hasChildren(*a);
}

// "#", "$D", "$K", "$P", "@" and an account with subaccounts, "*" and a variable name, or any
// record of the chart.
bool validAccountCode(StrView code, const Account** record) {
    *record = nullptr;
    if (code.len == 0) return false;
    const uint8_t c = code.data[0];
    if (code.len == 1 && c == '#') return true;
    if (code.len == 2 && c == '$') {
        const int k = upperChar(code.data[1]);
        return k == 'D' || k == 'K' || k == 'P';
    }
    // The account must exist and have subaccounts, yet *record stays null: the instruction carries
    // the code with its "@" and no chart record. The same holds for "#", the "$" codes and "*"
    // with a variable name.
    if (c == '@') return isAccountWithSubaccounts(findAccount(StrView(code.data + 1, code.len - 1)));
    if (c == '*')
        return (code.len == 2 || code.len == 3) && isLatinLetter(code.data[1]) &&
               (code.len == 2 || isLatinLetter(code.data[2]) || isDigitChar(code.data[2]));
    *record = findAccount(code);
    return *record != nullptr;
}

// record may be null, for a symbolic code, an unknown one or an empty one; the label is passed on
// in each case.
void emitAccount(StrView code, const Account* record) {
    Operands o;
    o.label = code;
    o.account = record;
    emit(opPushAccount, o);
}

// An account reference that must exist.
bool account() {
    // Reading the code moves the position past it and its blanks, so the start is kept for the
    // message: "[EK 52]" reports column 5, where the 52 begins.
    const int start = formCompiler.position;
    const ShortString<10> code = readAccountCode();
    const Account* record = nullptr;
    if (!validAccountCode(code, &record)) return failAt(cp866(" Счет ") + code + cp866(" отсутствует"), start);
    emitAccount(code, record);
    return true;
}

// The account of SET, PLUS and GET: any account reference, or "%", the report forms' own for
// their temporary values.
bool extraAccount() {
    // A "%" followed by anything else, such as "]", falls through to account() and is judged as an
    // ordinary code.
    if (cur() == '%' && (following() == ',' || following() == ' ')) {
        const uint8_t percent = '%';
        advanceAndSkip();
        emitAccount(StrView(&percent, 1), nullptr);
        return true;
    }
    return account();
}

// An account reference that is not examined.
void word() {
    // An unknown code gives a null record and no error, so "[EX ZZZ]" compiles.
    const ShortString<10> code = readAccountCode();
    emitAccount(code, findAccount(code));
}

// --- Calls -----------------------------------------------------------------------------------

bool closing() {
    if (cur() != ']') return fail(closingBracketText);
    advanceAndSkip();
    return true;
}

void function(uint8_t c1, uint8_t c2, int number) {
    Operands o;
    o.name1 = c1;
    o.name2 = c2;
    o.small = uint8_t(number);
    emit(opFunction, o);
}

// The arguments are evaluated and stored first, then comes the call with their count, then the
// push of the returned value, which makes the call usable as an operand.
bool userCall() {
    advance();  // the colon
    const int start = formCompiler.position;
    while (!atEnd() && cur() != ' ' && cur() != ']')
        advance();
    if (atEnd()) return fail(closingBracketText);
    // A user label keeps its first 10 characters.
    const int length = formCompiler.position - start;
    // Only the label is cut; the position has already passed the whole name, so
    // "ROUTINE_NAME_LONG" calls ROUTINE_NA and nothing of it is left over.
    const StrView name(formCompiler.line.chars + start - 1, length > 10 ? 10 : length);
    const ShortString<10> label(name);
    skipBlanks();
    int count = 0;
    // compileArguments() needs at least one expression, so "[:F]" has to bypass it and keep the
    // count 0.
    if (cur() != ']' && !compileArguments(&count)) return false;
    emitLabel(opCall, label, uint8_t(count));
    emit(opPushReturned);
    return closing();
}

// Without a comma the element is read, with one it is assigned. The index is compiled once,
// however many values follow: "[a 1, 2, 'x']" pushes 1, then 2 and a set, then 'x' and a second
// set.
bool arrayElement(uint8_t name) {
    const CompilerState& s = formCompiler;
    if (s.fullCompilation && (s.prologDeclared || s.everyDebitOpen))
        return fail(cp866(" Огpаничeние: в pазделах PROLOG и EVERY DEBET нельзя использовать массивы"));
    advanceAndSkip();  // the letter and the blank after it
    if (!expression()) return false;
    Operands o;
    o.name1 = name;
    if (cur() != ',') {
        emit(opGetArray, o);
        return closing();
    }
    while (cur() == ',') {
        advanceAndSkip();
        if (!expression()) return false;
        emit(opSetArray, o);
    }
    return closing();
}

// The names recognised by reading on past their first two characters.
constexpr const char* longNames[] = {
    "SET",  "GET",   "PLUS",   "TYPE",     "DIR",   "CRC",    "FSIN",   "FCOS",    "ARCTAN",
    "SQRT", "ABS",   "RAD",    "DGR",      "WIN",   "DOS",    "DET",    "UNICFILE", "STRIP",
    "STAMP", "USER", "VER",    "SUCCESS",  "FACT_Y", "FACT_M", "FACT_D", "FACT_F", "SELECTED",
    "FOUND", "INTSN", "LENGTH", "ANTIDA",  "DLLCALL", "SED",  "GED",
};

// Reads on from the two characters while some long name still matches. Gives the number of the
// name read in full, fnUnknown for a name that begins like one and then differs (or goes on
// past its end), and -1 when no long name begins with the two characters (nothing is moved
// then).
int longFunction(int c1, int c2) {
    // The pair is tested before anything moves, so that call() can report an unknown function at
    // its first letter.
    bool any = false;
    for (const char* name : longNames)
        any = any || (name[0] == c1 && name[1] == c2);
    if (!any) return -1;
    int matched = 2;
    char read[12] = {char(c1), char(c2)};
    for (;;) {
        // Characters are looked at ahead of the position, which moves only once the outcome is
        // known. For "SED", SE still fits SET, SELECTED and SED, and the D leaves one.
        const int next = upperChar(charAt(formCompiler.position + matched));
        const char* full = nullptr;
        bool goesOn = false;
        for (const char* name : longNames) {
            if (std::strncmp(name, read, std::size_t(matched)) != 0) continue;
            if (int(std::strlen(name)) == matched) full = name;
            else if (static_cast<unsigned char>(name[matched]) == next)
                goesOn = true;
        }
        // A complete name ends the search even if a longer one could go on, so no entry of
        // longNames may be the beginning of another: a "SETUP" beside "SET" would come out as
        // fnUnknown.
        if (full != nullptr) {
            formCompiler.position += matched;
            // A name read in full but going on (SETX) is no name of a function.
            if (!isLatinLetter(cur()) && !isDigitChar(cur()) && cur() != '_') return functionNumberOf(StrView::of(full));
            while (isLatinLetter(cur()) || isDigitChar(cur()) || cur() == '_')
                advance();
            return fnUnknown;
        }
        // The limit of 10 keeps the read buffer within bounds; a name added to the list must not
        // be longer than that.
        if (!goesOn || matched >= 10) {
            formCompiler.position += matched;
            return fnUnknown;
        }
        read[matched++] = char(next);
    }
}

// The arguments of a function that stops the run anyway are skipped up to the closing bracket.
bool skipArguments() {
    // A "]" inside quotes does not close the call. An unclosed quote runs on to the end of the
    // line, where closing() reports the missing bracket.
    bool quoted = false;
    while (!atEnd() && (quoted || cur() != ']')) {
        if (cur() == '\'') quoted = !quoted;
        advance();
    }
    return closing();
}

// False means only that no comma stands here; no error is set, unlike expectComma(). Callers
// therefore go on to the instruction when it is false.
bool optionalComma() {
    if (cur() != ',') return false;
    advanceAndSkip();
    return true;
}

// Exactly n expressions are read. One too many is not noticed here but by the closing() that
// follows, which finds a comma instead of "]".
bool expressions(int n) {
    for (int i = 0; i < n; ++i) {
        if (i > 0 && !expectComma()) return false;
        if (!expression()) return false;
    }
    return true;
}

bool isPrologRefused(int number) {
    // The first test is a range, so it depends on the order in which the function numbers are
    // declared: a number placed between fnEK and fnMD is refused in PROLOG too.
    return (number >= fnEK && number <= fnMD) || number == fnBP || number == fnEP;
}

// The arguments of function number (its code letters c1 c2), the instruction and the "]".
bool builtIn(uint8_t c1, uint8_t c2, int number) {
    const CompilerState& s = formCompiler;
    if (s.fullCompilation && s.prologDeclared && isPrologRefused(number)) {
        const uint8_t code[2] = {c1, c2};
        return fail(cp866(" Функцию ") + StrView(code, 2) +
                    cp866(" нельзя использовать в pазделе PROLOG (еще нет данных о счетах)"));
    }
    auto f = [&](int n) { function(c1, c2, n); };
    // Marks the point between the key and what follows it: "[SET 51, 7, 1]" gives the account, 7,
    // IN, 1 and then SE. It carries the letters IN whichever function it stands in.
    auto internal = [] { function('I', 'N', fnInternal); };
    switch (number) {
        case fnEK: case fnED: case fnEA: case fnBK: case fnBD: case fnBA: case fnNP:
            if (!account()) return false;
            // The instruction does not tell whether the optional argument was given: "[EK51]" and
            // "[EK 51, 3]" end in the same one and differ only in what was pushed.
            if (optionalComma() && !expression()) return false;
            break;
        case fnOK: case fnOD:
            if (!account()) return false;
            // The two optional arguments come together or not at all; "[OK 51, 3]" fails at the
            // "]" for want of a comma.
            if (optionalComma() && !expressions(2)) return false;
            break;
        case fnOP:
            if (!account() || !expectComma() || !account()) return false;
            if (optionalComma() && !expressions(2)) return false;
            break;
        case fnMP: case fnAP:
            if (!account() || !expectComma() || !account()) return false;
            break;
        case fnAK: case fnAD: case fnMK: case fnMD: case fnNA: case fnN1: case fnN2: case fnPA:
        case fnAA: case fnAS: case fnIA:
            if (!account()) return false;
            break;
        case fnEX:
            word();
            break;
        case fnBP: case fnEP:
            if (!account()) return false;
            if (optionalComma()) {
                if (!expression()) return false;
                if (optionalComma() && !expression()) return false;
            }
            break;
        case fnWN:
            if (!expression()) return false;
            if (optionalComma()) word();
            else emitAccount(StrView(), nullptr);
            break;
        case fnDT: case fnHZ: case fnPS: case fnTA: case fnSF: case fnPW: case fnHC:
            if (!expressions(2)) return false;
            break;
        case fnCO: case fnRE: case fnTM: case fnF1: case fnF2: case fnHA: case fnUnicFile:
        case fnUser: case fnVer: case fnSuccess: case fnSelected: case fnFound: case fnFactY:
        case fnFactM: case fnFactD:
            break;
        case fnIS: case fnIR: case fnSN: case fnCP: case fnRU: case fnDllCall:
            if (!expressions(3)) return false;
            break;
        case fnIM: {
            if (!expression() || !expectComma() || !expression()) return false;
            // The count pushed last leaves out the first expression: the second is required, hence
            // 1, and "[IM 'a', 'b', 'c']" pushes 2.
            int n = 1;
            for (;;) {
                if (cur() == ']') break;
                if (cur() != ',') return fail(cp866("Должна идти \",\" или \"]\""));
                advanceAndSkip();
                if (!expression()) return false;
                ++n;
            }
            emitNumber(n);
            break;
        }
        case fnSA:
            if (!account() || !expectComma() || !expression()) return false;
            break;
        case fnDA: case fnDW:
            // Either no arguments or all three, with 0 or 3 pushed on top to tell the two forms
            // apart.
            if (cur() == ']') {
                emitNumber(0);
            } else {
                if (!expressions(3)) return false;
                emitNumber(3);
            }
            break;
        case fnSet: case fnPlus:
            if (!extraAccount() || !expectComma() || !expression()) return false;
            internal();
            if (!expectComma() || !expression()) return false;
            break;
        case fnGet:
            if (!extraAccount() || !expectComma() || !expression()) return false;
            internal();
            if (optionalComma()) {
                if (!expression()) return false;
                if (optionalComma() && !expression()) return false;
            }
            break;
        case fnSed:
            if (!expression()) return false;
            internal();
            if (!expectComma() || !expression()) return false;
            break;
        case fnGed:
            if (!expression()) return false;
            internal();
            break;
        case fnDet: {
            if (!isLatinLetter(cur())) return fail(arrayNameText);
            const uint8_t name = uint8_t(upperChar(cur()));
            // The array is passed by name, as a one-letter text in upper case, and not as an
            // element: "[DET a, 2]" pushes 'A' and then 2.
            emitText(opPushString, StrView(&name, 1));
            advanceAndSkip();
            if (!expectComma() || !expression()) return false;
            break;
        }
        // A function number without a case of its own lands here and takes one expression, so a
        // new function with other arguments needs a case above.
        default:  // one expression: CE RO TR VL JF TF UF FE IY CT CH and the long names
            if (!expression()) return false;
            break;
    }
    f(number);
    return closing();
}

bool call() {
    advanceAndSkip();  // "["
    formCompiler.constant = false;
    const int c1 = upperChar(cur());
    const int c2 = upperChar(following());
    if (c1 == ':') return userCall();
    // The blank decides: "[E 5]" is element 5 of array E, while "[EK51]" is a function.
    if (isLatinLetter(c1) && following() == ' ') return arrayElement(uint8_t(c1));
    if (c1 != endOfLine && c2 != endOfLine) {
        const uint8_t two[2] = {uint8_t(c1), uint8_t(c2)};
        // Two-letter codes go first, so a long name beginning with one of them would never reach
        // longFunction(). No blank is needed after the code, as in "[EK51]".
        const int number = functionNumberOf(StrView(two, 2));
        if (number != fnUnknown) {
            advance();
            advanceAndSkip();
            return builtIn(two[0], two[1], number);
        }
        const int longNumber = longFunction(c1, c2);
        if (longNumber > 0) {
            skipBlanks();
            return builtIn(two[0], two[1], longNumber);
        }
        // A name that only begins like a known one still compiles, into a call of fnUnknown with
        // no arguments; "[QQ 1]", which resembles none, is a compile error below.
        if (longNumber == fnUnknown) {
            skipBlanks();
            function(two[0], two[1], fnUnknown);
            return skipArguments();
        }
    }
    return fail(cp866(" Неизвестная функция"));
}

// --- Grammar ---------------------------------------------------------------------------------

bool factor() {
    const int c = cur();
    if (isDigitChar(c) || (c == '.' && isDigitChar(following()))) {
        number();
        return true;
    }
    if (c == '\'') return text();
    if (c == '$' || isLatinLetter(c)) {
        uint8_t n1, n2;
        readVariableName(&n1, &n2);
        formCompiler.constant = false;
        emitVariable(opPushVariable, n1, n2);
        return true;
    }
    if (c == '(') {
        formCompiler.constant = false;
        advanceAndSkip();
        if (!expression()) return false;
        if (cur() != ')') return fail(closingParenthesisText);
        advanceAndSkip();
        return true;
    }
    if (c == '~') {
        formCompiler.constant = false;
        advanceAndSkip();
        // "~" takes a single factor and so binds tighter than any other operator: ~a=b compares
        // (~a) with b.
        if (!factor()) return false;
        emit(opNot);
        return true;
    }
    if (c == '[') return call();
    return fail(unexpectedCharText);
}

// A leading minus covers the whole product and is emitted last: -7%3 is -(7%3). It is accepted
// only at the start of a term, so "a - -b" compiles and "2*-3" does not.
bool term() {
    bool negate = false;
    if (cur() == '-') {
        negate = true;
        advanceAndSkip();
    }
    if (!factor()) return false;
    for (;;) {
        // 0 stands for "no operator here", which relies on none of these opcodes being 0.
        uint8_t op;
        switch (cur()) {
            case '*': op = opMultiply; break;
            case '/': op = opDivide; break;
            case '%': op = opRemainder; break;
            case '&': op = opAnd; break;
            default: op = 0; break;
        }
        if (op == 0) break;
        advanceAndSkip();
        if (!factor()) return false;
        emit(op);
    }
    if (negate) emit(opNegate);
    return true;
}

// Each operator is emitted right after its right operand, which groups from the left: 2-3-4 is
// (2-3)-4, or -5. "|" has the priority of "+" and "&" that of "*".
bool simple() {
    if (!term()) return false;
    for (;;) {
        uint8_t op;
        switch (cur()) {
            case '+': op = opAdd; break;
            case '-': op = opSubtract; break;
            case '|': op = opOr; break;
            default: op = 0; break;
        }
        if (op == 0) return true;
        advanceAndSkip();
        if (!term()) return false;
        emit(op);
    }
}

// At most one comparison or IN is read. "1<2<3" succeeds after "1<2" with the position on the
// second "<", and noticing the rest is up to the caller.
bool expression() {
    if (!simple()) return false;
    const int c = cur();
    if (c == '<' || c == '>' || c == '=') {
        advance();
        uint8_t op = c == '<' ? opLess : c == '>' ? opGreater : opEqual;
        bool negated = false;
        if (c == '<' && cur() == '>') {
            op = opEqual;
            negated = true;
            advance();
        } else if (c == '<' && cur() == '=') {
            // The three two-character signs have no opcode of their own and become the opposite
            // test followed by a not: a<=b is compiled as ~(a>b).
            op = opGreater;
            negated = true;
            advance();
        } else if (c == '>' && cur() == '=') {
            op = opLess;
            negated = true;
            advance();
        }
        skipBlanks();
        if (!simple()) return false;
        emit(op);
        if (negated) emit(opNot);
        return true;
    }
    // A one-letter variable needs a blank before IN, since "xIN" would be read as the variable XI
    // followed by N.
    if (upperChar(c) == 'I' && upperChar(following()) == 'N') {
        advance();
        advanceAndSkip();
        if (!simple()) return false;
        if (cur() != '.') return fail(cp866(" Должно идти \"..\""));
        // One point is enough here because a number before it has taken the other; "a ..b" leaves
        // both and "1...5" leaves two.
        while (cur() == '.')
            advance();
        skipBlanks();
        if (!simple()) return false;
        emit(opIn);
    }
    return true;
}

}  // namespace

bool compileExpressionHere() {
    return expression();
}

bool compileArguments(int* count) {
    *count = 0;
    for (;;) {
        if (!expression()) return false;
        // The limit is checked once the expression has been read, so the message points behind the
        // argument that is too many. The stored index starts at 1.
        if (++*count > maxArguments) return fail(tooManyParametersText);
        Operands o;
        o.small = uint8_t(*count);
        emit(opStoreArgument, o);
        if (cur() != ',') return true;
        advanceAndSkip();
    }
}

// The character at the position is stepped over without a test, so the caller must already stand
// on the "[".
bool compileBracket() {
    return call();
}

bool expectComma() {
    if (cur() != ',') return fail(commaText);
    advanceAndSkip();
    return true;
}

bool readVariableName(uint8_t* name1, uint8_t* name2, bool dollar) {
    const int c = cur();
    if (c == '$' && dollar) {
        *name1 = '$';
        *name2 = ' ';
        advanceAndSkip();
        return true;
    }
    if (!isLatinLetter(c)) return false;
    *name1 = uint8_t(upperChar(c));
    *name2 = '?';
    advance();
    // The second character must follow directly: "a b" gives A?, and of "abc" only AB is taken.
    if (isLatinLetter(cur()) || isDigitChar(cur())) {
        *name2 = uint8_t(upperChar(cur()));
        advance();
    }
    skipBlanks();
    return true;
}

ShortString<10> readAccountCode(const char* stops) {
    const int start = formCompiler.position;
    // A code longer than 10 characters is passed over in full though only its beginning is kept.
    // The result may be empty; account() refuses that and word() lets it through.
    while (!atEnd() && std::strchr(stops, cur()) == nullptr)
        advance();
    const ShortString<10> code(StrView(formCompiler.line.chars + start - 1, formCompiler.position - start));
    skipBlanks();
    return code;
}

bool readArrayName(uint8_t* name, bool percent) {
    const int c = cur();
    if (!isLatinLetter(c) && !(percent && c == '%')) return fail(arrayNameText);
    *name = uint8_t(upperChar(c));
    advanceAndSkip();
    return true;
}

bool compileExpression(StrView text, Program* out, bool* constant, int* end) {
    // The error record is not part of this copy: it is cleared below and keeps whatever this
    // compilation leaves in it.
    CompilerState saved = formCompiler;  // a stand-alone expression may come during a compilation
    resetFormCompiler();
    out->clear();
    formCompiler.line = text;
    formCompiler.list = out;
    // Starts true and is only ever cleared on the way, by variables, brackets, parentheses and
    // "~".
    formCompiler.constant = true;
    resetFormError();
    skipBlanks();
    const bool ok = expression();
    if (constant) *constant = ok && formCompiler.constant;
    // Both results must be read before the saved state returns. True does not mean that the whole
    // text was used: for "2+3 x" the end is 5, at the x, and the caller has to compare it with the
    // length.
    if (end) *end = formCompiler.position;
    formCompiler = saved;
    return ok;
}

}  // namespace kvl
