// The line loop, the recognition of statements, the structures with their generated labels,
// labels and calls, assignments and questions, sections, and text lines.
#include "forms/statement_compiler.h"

#include <string>

#include "accounts/account_record.h"
#include "accounts/chart.h"
#include "forms/expression_compiler.h"
#include "forms/opcodes.h"
#include "forms/statement_parts.h"
#include "forms/variables.h"

namespace kvl {

using namespace lex;

namespace {

// Translates form source, one line at a time, into instructions appended to the program that
// s.list points to. compileStatementLine walks the line and hands each statement to statement(),
// which picks a handler by the leading character or keyword; handlers read at s.position and emit
// as they go, and a false result stops the line. IF, WHILE and FOR keep their open levels in s
// between lines, and their jumps meet through label names built from a counter and the depth.
// Section lines switch s.list to another program. Before the first line, s.list, s.lists and
// s.fullCompilation must be set.
CompilerState& s = formCompiler;

// --- Generated labels ------------------------------------------------------------------------

void emitGotoGenerated(uint8_t opcode, char prefix, int counter, int depth, int branch = -1) {
    // The opcode decides whether this places the label or jumps to it. Both ends must pass the
    // same prefix, counter, depth and branch, since the name is what joins them.
    emitLabel(opcode, generatedLabelName(prefix, counter, depth, branch));
}

void emitTest(uint8_t kind, char prefix, int counter, int depth, int branch = -1, uint8_t name1 = ' ',
              uint8_t name2 = ' ') {
    // IF and WHILE use kind 4 with blank names, as their condition is on the stack. FOR passes its
    // direction, 1 or 2, and the loop variable to compare with the limit.
    Operands o;
    o.name1 = name1;
    o.name2 = name2;
    o.small = kind;
    const Str label = generatedLabelName(prefix, counter, depth, branch);
    o.label = label;
    emit(opCompareGoto, o);
}

// --- Names -----------------------------------------------------------------------------------

// A label name: the characters up to one of stops or the end of the line, at most 20 read and
// the first 10 kept.
ShortString<10> readLabelName(const char* stops) {
    // Positions count from 1, hence the -1 when the name is cut out of the line. Standing on a
    // stop character gives an empty name and no fault.
    const int start = s.position;
    while (!atEnd() && s.position - start < 20 && std::string_view(stops).find(char(cur())) == std::string_view::npos)
        advance();
    const ShortString<10> name(StrView(s.line.chars + start - 1, s.position - start));
    skipBlanks();
    return name;
}

// (e1, ..., en) of a CALL: each followed by store-argument; the count in *n.
bool callArguments(int* n) {
    *n = 0;
    // CALL F and CALL F() both compile as a call with no arguments.
    if (cur() != '(') return true;
    advanceAndSkip();
    if (cur() == ')') {
        advanceAndSkip();
        return true;
    }
    if (!compileArguments(n)) return false;
    if (cur() != ')') return fail(closingParenthesisText);
    advanceAndSkip();
    return true;
}

// --- Statements ------------------------------------------------------------------------------

bool label() {
    // A parameter list becomes one bind instruction per name, numbered from 1. So ":F(X,Y)" gives
    // the label F, then bind X to argument 1 and Y to argument 2, which run right after the call
    // arrives.
    advance();  // ":"
    const ShortString<10> name = readLabelName(" ,](;");
    emitLabel(opLabel, name);
    if (cur() != '(') return true;
    advanceAndSkip();
    int n = 0;
    while (cur() != ')') {
        uint8_t n1, n2;
        if (!readVariableName(&n1, &n2, false)) return fail(cp866(" Должно идти имя пеpеменной"));
        if (++n > maxArguments) return fail(tooManyParametersText);
        Operands o;
        o.name1 = n1;
        o.name2 = n2;
        o.small = uint8_t(n);
        emit(opBindArgument, o);
        if (cur() == ',') {
            advanceAndSkip();
            continue;
        }
        if (cur() != ')') return fail(closingParenthesisText);
    }
    advanceAndSkip();
    return true;
}

// The target is read first but its instruction comes after the expression, when the value is on
// the stack. The name also stays in s.assigned1 and s.assigned2, from where forStatement takes its
// loop variable.
bool assignment() {
    uint8_t n1, n2;
    if (!readAssignableName(&n1, &n2, cp866(" Должно идти имя пеpеменной"))) return false;
    if (cur() != '=') return fail(unexpectedCharText);
    advanceAndSkip();
    if (!compileExpressionHere()) return false;
    emitVariable(opSetVariable, n1, n2);
    s.assigned1 = n1;
    s.assigned2 = n2;
    return true;
}

// The question takes the rest of the line as its text, semicolons included, so no other statement
// can follow it.
bool question() {
    advanceAndSkip();  // "?"
    uint8_t n1, n2;
    if (!readAssignableName(&n1, &n2, cp866(" Должно идти имя пеpеменной"))) return false;
    Operands o;
    o.name1 = n1;
    o.name2 = n2;
    o.text = restOfLine();
    emit(opQuestion, o);
    s.position = s.line.length() + 1;
    return true;
}

// Emits one save per name in the order listed; the values come back when the routine returns.
bool local() {
    takeKeyword("LOCAL");
    for (;;) {
        uint8_t n1, n2;
        if (!readVariableName(&n1, &n2, false)) return fail(cp866("Должен идти список пеpеменных"));
        emitVariable(opSaveLocal, n1, n2);
        if (cur() != ',') return true;
        advanceAndSkip();
    }
}

// A returned value must start with a parenthesis. Plain RETURN clears the returned value, so the
// caller does not pick up the result of an earlier call.
bool returnStatement() {
    takeKeyword("RETURN");
    if (cur() == '(') {
        if (!compileExpressionHere()) return false;
        emit(opPopReturned);
    } else {
        emit(opClearReturned);
    }
    emit(opReturn);
    return true;
}

// The arguments are compiled ahead of the call, so a call nested among them finishes first. The
// count goes into the instruction because the run needs it to tell this call's arguments from
// those of an outer one still being gathered.
bool callStatement() {
    takeKeyword("CALL");
    const ShortString<10> name = readLabelName(" ,](;");
    int n = 0;
    if (!callArguments(&n)) return false;
    emitLabel(opCall, name, uint8_t(n));
    return true;
}

// --- Structures ------------------------------------------------------------------------------

bool checkIfOverlap() {
    // The depths noted at IF must hold again at ELSEIF, ELSE and ENDIF. A FOR opened inside the IF
    // and not yet closed leaves forDepth one higher, and the jumps would cross its body.
    const IfLevel& level = s.ifs[s.ifDepth];
    if (level.forDepth != s.forDepth) return fail(cp866(" Пеpекpытие тел IF и FOR"));
    if (level.whileDepth != s.whileDepth) return fail(cp866(" Пеpекpытие тел IF и WHILE"));
    return true;
}

bool ifStatement() {
    takeKeyword("IF");
    if (s.ifDepth >= maxNesting) return fail(cp866(" Слишком глубоко вложенный IF"));
    const int d = ++s.ifDepth;
    // Counters are kept per depth and go up with each IF, so two IFs in a row at one depth get
    // different labels. Branch stays 0 until the condition has compiled.
    s.ifs[d] = IfLevel{++s.ifCounters[d], 0, s.forDepth, s.whileDepth};
    if (!compileExpressionHere()) return false;
    // The jump past the first branch. With counter 1 at depth 1 its target is "eB 1 1", which the
    // next ELSEIF, ELSE or ENDIF places.
    emitTest(4, 'e', s.ifs[d].counter, d, 1);
    s.ifs[d].branch = 1;
    return true;
}

// ELSEIF, ELSE and ENDIF out of context compile nothing when no IF is open.
bool openIfRequired(bool* skip) {
    *skip = false;
    if (s.ifDepth > 0) return checkIfOverlap();
    if (!s.fullCompilation) {
        *skip = true;
        return true;
    }
    return fail(cp866(" Еще не было IF"));
}

bool elseBranch(bool elseIf) {
    takeKeyword(elseIf ? "ELSEIF" : "ELSE");
    bool skip;
    if (!openIfRequired(&skip)) return false;
    // With no IF open the ELSEIF condition is still compiled, so faults in it show and the
    // position moves past it.
    if (skip) return elseIf ? compileExpressionHere() : true;
    IfLevel& level = s.ifs[s.ifDepth];
    if (level.branch == -1) return fail(cp866(" Уже было ELSE для текущего IF"));
    const int d = s.ifDepth;
    // Ends the branch before this one: its body jumps to the common end "d", and then the label
    // its failed test jumps to is placed. The order matters, as a label placed first would send
    // the failed test to the end too.
    emitGotoGenerated(opGoto, 'd', level.counter, d);
    emitGotoGenerated(opLabel, 'e', level.counter, d, level.branch);
    if (!elseIf) {
        // -1 means ELSE was seen. It bars a further ELSE or ELSEIF and tells ENDIF that no test is
        // waiting for its label.
        level.branch = -1;
        return true;
    }
    if (!compileExpressionHere()) return false;
    // The new test aims at the next branch number: after IF (branch 1) the first ELSEIF jumps to
    // branch 2 when it fails.
    emitTest(4, 'e', level.counter, d, level.branch + 1);
    ++level.branch;
    return true;
}

bool endIf() {
    takeKeyword("ENDIF");
    bool skip;
    if (!openIfRequired(&skip)) return false;
    if (skip) return true;
    const IfLevel& level = s.ifs[s.ifDepth];
    // A lone IF (branch 1) needs just its "e" label, since nothing jumped to "d". After ELSEIF
    // both are needed, and after ELSE just "d".
    if (level.branch != -1) emitGotoGenerated(opLabel, 'e', level.counter, s.ifDepth, level.branch);
    if (level.branch != 1) emitGotoGenerated(opLabel, 'd', level.counter, s.ifDepth);
    --s.ifDepth;
    return true;
}

// The label "w" stands before the condition so that each round evaluates it again; a failed test
// leaves through "h", placed by ENDWHILE.
bool whileStatement() {
    takeKeyword("WHILE");
    if (s.whileDepth >= maxNesting) return fail(cp866(" Слишком глубоко вложенный WHILE"));
    const int d = ++s.whileDepth;
    s.whiles[d] = WhileLevel{++s.whileCounters[d], s.ifDepth, s.forDepth};
    emitGotoGenerated(opLabel, 'w', s.whiles[d].counter, d);
    if (!compileExpressionHere()) return false;
    emitTest(4, 'h', s.whiles[d].counter, d);
    return true;
}

bool endWhile() {
    takeKeyword("ENDWHILE");
    // A line compiled on its own may hold an ENDWHILE whose WHILE is elsewhere; it then compiles
    // to nothing. In a full compilation that is a fault.
    if (s.whileDepth == 0) return s.fullCompilation ? fail(cp866(" Еще не было WHILE")) : true;
    const WhileLevel& level = s.whiles[s.whileDepth];
    if (level.ifDepth != s.ifDepth) return fail(cp866(" Пеpекpытие тел WHILE и IF"));
    if (level.forDepth != s.forDepth) return fail(cp866(" Пеpекpытие тел WHILE и FOR"));
    emitGotoGenerated(opGoto, 'w', level.counter, s.whileDepth);
    emitGotoGenerated(opLabel, 'h', level.counter, s.whileDepth);
    --s.whileDepth;
    return true;
}

// Compiles the starting assignment once, then the label "f", then the limit and the test. As the
// limit follows the label, it is evaluated anew on each round, and a body that changes its
// variables changes the limit.
bool forStatement() {
    takeKeyword("FOR");
    if (s.forDepth >= maxNesting) return fail(cp866(" Слишком глубоко вложенный FOR"));
    const int d = ++s.forDepth;
    ForLevel& level = s.fors[d];
    level = ForLevel{++s.forCounters[d], ' ', ' ', 1, s.ifDepth, s.whileDepth};
    if (!assignment()) return false;
    // Copied into the level because the next assignment compiled, in the body or in an inner FOR,
    // overwrites s.assigned1 and s.assigned2.
    level.name1 = s.assigned1;
    level.name2 = s.assigned2;
    if (keywordAt("TO")) {
        takeKeyword("TO");
    } else if (keywordAt("DOWNTO")) {
        takeKeyword("DOWNTO");
        level.direction = 2;
    } else {
        return fail(cp866(" Должно идти TO или DOWNTO"));
    }
    emitGotoGenerated(opLabel, 'f', level.counter, d);
    if (!compileExpressionHere()) return false;
    emitTest(level.direction, 'r', level.counter, d, -1, level.name1, level.name2);
    return true;
}

bool endFor() {
    takeKeyword("ENDFOR");
    if (s.forDepth == 0) return s.fullCompilation ? fail(cp866(" Еще не было FOR")) : true;
    const ForLevel& level = s.fors[s.forDepth];
    if (level.ifDepth != s.ifDepth) return fail(cp866(" Пеpекpытие тел FOR и IF"));
    if (level.whileDepth != s.whileDepth) return fail(cp866(" Пеpекpытие тел FOR и WHILE"));
    // Steps the variable and jumps back to "f" in one instruction. The exit label "r" follows it,
    // so a finished loop does not step again.
    Operands o;
    o.name1 = level.name1;
    o.name2 = level.name2;
    o.small = level.direction;
    const Str head = generatedLabelName('f', level.counter, s.forDepth);
    o.label = head;
    emit(opIncrementGoto, o);
    emitGotoGenerated(opLabel, 'r', level.counter, s.forDepth);
    --s.forDepth;
    return true;
}

// --- "#" loops -------------------------------------------------------------------------------

void emitLoop(StrView code, const Account* account, uint8_t kind) {
    Operands o;
    o.label = code;
    o.account = account;
    o.small = kind;
    emit(opLoop, o);
}

bool loop() {
    advanceAndSkip();  // "#"
    const int start = s.position;
    const ShortString<10> code = readAccountCode(" ;");
    // A bare "#" closes a loop; it is emitted as a loop instruction with an empty code.
    if (code.empty()) {
        emitLoop(StrView(), nullptr, 0);
        return true;
    }
    const Account* record = nullptr;
    // A code starting with "*" names no single account, so it is not looked up and the record
    // stays null. Others must exist, be no subaccount themselves and have subaccounts to go
    // through.
    if (code.at(1) != '*') {
        record = findAccount(code);
        if (record == nullptr)
            return failAt(cp866(" Упомянутый в цикле счет ") + code + cp866(" отсутствует"), start);
        if (isSubaccount(*record)) return failAt(cp866(" В цикле упомянут не счет, а субсчет ") + code, start);
        if (!hasChildren(*record))
            return failAt(cp866(" Упомянутый в цикле счет ") + code + cp866(" не имеет субсчетов"), start);
    }
    if (atEnd() || cur() == ';') {
        emitLoop(code, record, 0);
        return true;
    }
    if (!keywordAt("SORT")) return fail(cp866(" Должно идти SORT"));
    takeKeyword("SORT");
    // The first pass: the key of each subaccount into ">", its code into "?", at N:.
    const uint8_t counter1 = 'N', counter2 = ':';
    // The counter starts at 0 and is raised before use, so the first subaccount's key is stored at
    // index 1.
    emitNumber(0);
    emitVariable(opSetVariable, counter1, counter2);
    emitLoop(code, record, 0);
    emitVariable(opPushVariable, counter1, counter2);
    emitNumber(1);
    emit(opAdd);
    emitVariable(opSetVariable, counter1, counter2);
    // The index goes on the stack before the key expression, and the array store takes both. The
    // pop after it keeps the stack from growing with each subaccount.
    emitVariable(opPushVariable, counter1, counter2);
    if (!compileExpressionHere()) return false;
    Operands keys;
    keys.name1 = '>';
    emit(opSetArray, keys);
    emit(opPopStack);
    // The same index again, so that a key and its code share a position in the two arrays; the
    // reordering of the codes relies on this.
    emitVariable(opPushVariable, counter1, counter2);
    static const uint8_t current = '#';
    Operands here;
    here.label = StrView(&current, 1);
    emit(opPushAccount, here);
    Operands n1;
    n1.name1 = 'N';
    n1.name2 = '1';
    n1.small = fnN1;
    emit(opFunction, n1);
    Operands codes;
    codes.name1 = '?';
    emit(opSetArray, codes);
    emit(opPopStack);
    emitLoop(StrView(), nullptr, 0);  // ends the first pass
    emitProcArray('>', '@', 1);  // sort the keys, the order into "@"
    emitProcArray('?', '@', 2);  // the codes in that order
    // The second pass, kind 1, is the loop the form's own statements run in. It stays open here
    // until the form's closing "#".
    emitLoop(code, record, 1);
    return true;
}

// --- The "!" directive -----------------------------------------------------------------------

bool statement(bool first, bool textAllowed, bool* goesOn, bool* section);

// Compiles a switch for conditional execution. "!" alone turns execution on, "! cond" makes it
// depend on the condition, and "! cond; statement" limits that to the one statement. Open
// structures are refused.
bool directive(bool first, bool textAllowed) {
    if (!first) return fail(cp866(" Диpектива \"!\" должна быть пеpвой и единственной в стpоке"));
    if (s.ifDepth > 0) return fail(cp866(" Диpектива \"!\" запpещена внутpи IF"));
    if (s.forDepth > 0) return fail(cp866(" Диpектива \"!\" запpещена внутpи FOR"));
    if (s.whileDepth > 0) return fail(cp866(" Диpектива \"!\" запpещена внутpи WHILE"));
    advanceAndSkip();
    // Comes before the condition so that a line switched off by an earlier "!" does not keep this
    // condition from being evaluated.
    emit(opExecuteOn);
    if (atEnd() || cur() == ';') return true;
    if (!compileExpressionHere()) return false;
    emit(opExecuteIf);
    if (atEnd() || cur() == ';') return true;
    const uint32_t before = s.list->size();
    // Section words need column 1, which "!" has taken, so s.list still points to the same program
    // when the sizes are compared.
    bool goesOn = false, section = false;
    if (!statement(false, textAllowed, &goesOn, &section)) return false;
    // Turns execution back on after the statement. If the statement emitted nothing, the condition
    // stays in force for the lines that follow.
    if (s.list->size() != before) emit(opExecuteOn);
    return true;
}

// --- Sections --------------------------------------------------------------------------------

void openSection(std::optional<Program>& list) {
    // Must come before s.list changes, because emit writes to the current list. Each section is
    // thus closed by a mark in the old list and opened by one in the new.
    emit(opSectionMark);  // ends the list being compiled
    list.emplace();
    s.list = &*list;
    emit(opSectionMark);
}

// Unlike the other sections, PROLOG opens no list of its own: it puts a mark into the current one.
// The order rules apply to full compilation alone, so a single line can be compiled without its
// surroundings.
bool prolog() {
    if (s.fullCompilation) {
        if (s.everyDaySeen || s.everyDebitSeen || s.everyOperationSeen || s.epilogSeen)
            return fail(cp866(" Раздел PROLOG должен быть самым пеpвым pазделом"));
        if (s.statementsSeen) return fail(cp866(" Пеpед pазделом PROLOG есть опеpатоpы"));
        if (s.prologDeclared) return fail(cp866(" Раздел PROLOG уже был объявлен в этой фоpме"));
    }
    emit(opSectionMark);
    s.prologDeclared = true;
    s.prologSeen = true;
    return true;
}

bool every() {
    takeKeyword("EVERY");
    const int start = s.position;
    while (!atEnd() && cur() != ' ' && cur() != ';')
        advance();
    const StrView word(s.line.chars + start - 1, s.position - start);
    // List, flag and name are chosen together, so the checks and the opening below serve the three
    // kinds alike.
    std::optional<Program>* list;
    bool* seen;
    const char* name;
    if (namesMatch(word, StrView::of("DAY"))) {
        list = &s.lists->everyDayList, seen = &s.everyDaySeen, name = "EVERYDAY";
    } else if (namesMatch(word, StrView::of("DEBET"))) {
        list = &s.lists->everyDebitList, seen = &s.everyDebitSeen, name = "EVERYDEBET";
    } else if (namesMatch(word, StrView::of("OPERATION"))) {
        list = &s.lists->everyOperationList, seen = &s.everyOperationSeen, name = "EVERYOP";
    } else {
        return failAt(cp866("Должно идти DAY или DEBET или OPERATION"), start);
    }
    if (s.fullCompilation) {
        if (*seen)
            return fail(cp866(" Раздел ") + StrView::of(name) + cp866(" уже был объявлен в этой фоpме"));
        // PROLOG or an earlier EVERY section has to come first; among themselves the EVERY
        // sections may stand in any order.
        if (!s.prologSeen && !s.everyDaySeen && !s.everyDebitSeen && !s.everyOperationSeen)
            return fail(cp866(" Еще не был объявлен pаздел PROLOG"));
    }
    openSection(*list);
    *seen = true;
    s.prologDeclared = false;
    if (list == &s.lists->everyDebitList) s.everyDebitOpen = true;
    return true;
}

bool epilog() {
    if (s.fullCompilation) {
        if (s.epilogSeen) return fail(cp866(" Раздел EPILOG уже был объявлен в этой фоpме"));
        // An EVERYOPERATION section alone is not enough for EPILOG.
        if (!s.everyDaySeen && !s.everyDebitSeen)
            return fail(cp866(" Еще не были объявлены pазделы EVERYDAY или EVERYDEBET"));
    }
    openSection(s.lists->epilogList);
    s.epilogSeen = true;
    s.everyDebitOpen = false;
    return true;
}

// --- Lines -----------------------------------------------------------------------------------

// The k-th non-blank character from the position (1-based), or endOfLine.
int nonBlank(int k) {
    // Looks ahead without moving the position; k counts down at each character that is not blank,
    // so k = 1 is the first one at or after the position.
    for (int p = s.position; p <= s.line.length(); ++p) {
        const int c = charAt(p);
        if (c == ' ' || c == '\t') continue;
        if (--k == 0) return c;
    }
    return endOfLine;
}

bool numberFormat() {
    struct Directive {
        const char* text;
        uint8_t opcode;
    };
    static constexpr Directive directives[] = {{"*,ON", opCommaOn},   {"*,OFF", opCommaOff}, {"*.ON", opCentsOn},
                                               {"*.OFF", opCentsOff}, {"*.,DF", opRestoreFormat}};
    for (const Directive& d : directives)
        if (keywordAt(d.text)) {
            emit(d.opcode);
            break;
        }
    s.position = s.line.length() + 1;  // any other line with an asterisk is a comment
    return true;
}

bool textLine(bool textAllowed) {
    // Prints the whole line, not the part from the position; statements already compiled on it
    // have been blanked out by then. Where text is not allowed, a line without a redirection
    // compiles to nothing.
    if (textAllowed || endsWithRedirection(s.line)) emitText(opPrint, s.line);
    s.position = s.line.length() + 1;
    return true;
}

void toEnd() {
    s.position = s.line.length() + 1;
}

// One statement at the position. *goesOn: the statement's head may be followed by the next
// statement without a semicolon (IF, ELSEIF, ELSE, WHILE, FOR). *section: a section line.
bool statement(bool first, bool textAllowed, bool* goesOn, bool* section) {
    *goesOn = false;
    *section = false;
    // The order of the tests is part of the language: assignments come before keywords, and what
    // nothing else claims is a text line.
    const int c = cur();
    const bool column1 = s.position == 1;
    if (c == '!') return directive(first, textAllowed);
    if (c == '?') return question();
    // "X=5" has "=" as its second character that is not blank, "X1 = 5" as its third. "IF A=1" has
    // A in third place, so it goes on to the keywords.
    if ((c == '$' || isLatinLetter(c)) && (nonBlank(2) == '=' || nonBlank(3) == '=')) return assignment();
    if (c == '#') return loop();
    if (c == ':') return label();
    if (c == '[') {
        if (!compileBracket()) return false;
        emit(opPopStack);
        return true;
    }
    if (keywordAt("STOP")) {
        takeKeyword("STOP");
        emit(opStop);
        return true;
    }
    if (keywordAt("LOCAL")) return local();
    if (keywordAt("RETURN")) return returnStatement();
    if (keywordAt("GOTO")) {
        takeKeyword("GOTO");
        emitLabel(opGoto, readLabelName(" ,];"));
        return true;
    }
    if (keywordAt("CALL")) return callStatement();
    if (keywordAt("ERROR")) {
        // Steps over the five letters of ERROR; the rest of the line is the message, semicolons
        // included.
        s.position += 5;
        emitText(opError, restOfLine());
        toEnd();
        return true;
    }
    // Away from column 1 a section word is not taken as a section. Whatever follows it on the line
    // is skipped, also after a failure.
    if (column1 && keywordAt("EVERY")) {
        *section = true;
        const bool ok = every();
        toEnd();
        return ok;
    }
    if (column1 && (keywordAt("PROLOG") || keywordAt("EPILOG"))) {
        *section = true;
        const bool ok = keywordAt("PROLOG") ? prolog() : epilog();
        toEnd();
        return ok;
    }
    // Tried before ELSE, whose letters it begins with.
    if (keywordAt("ELSEIF")) return *goesOn = true, elseBranch(true);
    if (keywordAt("ELSE")) {
        if (!elseBranch(false)) return false;
        // Tells "ELSE X=1" from "ELSEX": in the second the character before the position is the E
        // of ELSE, not a blank, and the line is refused.
        const int before = charAt(s.position - 1);
        if (!atEnd() && cur() != ';' && before != ' ' && before != '\t')
            return fail(cp866("Должно идти ELSEIF или ELSE"));
        *goesOn = true;
        return true;
    }
    if (keywordAt("ENDIF")) return endIf();
    if (keywordAt("IF")) return *goesOn = true, ifStatement();
    if (keywordAt("ENDFOR")) return endFor();
    if (keywordAt("FOR")) return *goesOn = true, forStatement();
    if (keywordAt("ENDWHILE")) return endWhile();
    if (keywordAt("WHILE")) return *goesOn = true, whileStatement();
    const Matched other = compileOtherStatement();
    // The match says just that the statement was recognised; whether it compiled is read from the
    // recorded error.
    if (other == Matched::yes) return !failed();
    if (column1 && c == '*') return numberFormat();
    return textLine(textAllowed);
}

}  // namespace

// Writes the counter in base 26 with A as zero: 1 gives "B", 26 gives "BA". Prefix 'e', counter 1,
// depth 2, branch 1 make "eB 2 1"; a negative branch leaves the last part off. The blank keeps
// these names apart from a form's own labels, since readLabelName stops at a blank.
Str generatedLabelName(char prefix, int counter, int depth, int branch) {
    std::string letters;
    int n = counter;
    do {
        letters.insert(letters.begin(), char('A' + n % 26));
        n /= 26;
    } while (n > 0);
    std::string name = std::string(1, prefix) + letters + " " + std::to_string(depth);
    if (branch >= 0) name += " " + std::to_string(branch);
    return Str(StrView::of(name));
}

// Reads backwards from the end for ">", FILE and a variable name. In "Total > FILE A1" the name is
// at 14 and 15, FILE at 9 to 12 and ">" at 7. A blank is required between FILE and the name, but
// not after ">".
bool endsWithRedirection(StrView line) {
    int p = line.len;
    // Yields 0 outside the line, so the scan can reach position 0 and the comparisons there simply
    // fail.
    auto at = [&](int i) { return i >= 1 && i <= line.len ? int(line.data[i - 1]) : 0; };
    while (p > 0 && (at(p) == ' ' || at(p) == '\t'))
        --p;
    // The variable: one letter, or a letter and a letter or digit.
    int start = p;
    while (start > 0 && (isLatinLetter(at(start)) || isDigitChar(at(start))))
        --start;
    const int nameLength = p - start;
    if (nameLength < 1 || nameLength > 2 || !isLatinLetter(at(start + 1))) return false;
    p = start;
    if (at(p) != ' ' && at(p) != '\t') return false;
    while (p > 0 && (at(p) == ' ' || at(p) == '\t'))
        --p;
    if (p < 4) return false;
    for (int k = 0; k < 4; ++k)
        if (upperChar(at(p - 3 + k)) != "FILE"[k]) return false;
    p -= 4;
    while (p > 0 && (at(p) == ' ' || at(p) == '\t'))
        --p;
    return at(p) == '>';
}

// Runs statements until the line is used up or one ends without a semicolon and without being a
// head such as IF. In the second case the position stays where reading stopped.
bool compileStatementLine(StrView text, bool textAllowed) {
    s.line = text;
    s.position = 1;
    bool first = true;
    for (;;) {
        skipBlanks();
        // On the first round an empty line still goes to statement(), where it can become a blank
        // text line; later rounds end here.
        if (!first && atEnd()) return true;
        // Taken before the statement, because a section line makes s.list point elsewhere.
        Program* const list = s.list;
        const uint32_t before = list->size();
        bool goesOn = false, section = false;
        if (!statement(first, textAllowed, &goesOn, &section)) return false;
        if (!section && list->size() != before) s.statementsSeen = true;
        int blankTo;
        // A semicolon is blanked along with the statement. After a head like IF the next statement
        // starts right at the position, so blanking stops one short of it.
        if (cur() == ';') blankTo = s.position;
        else if (goesOn && !atEnd())
            blankTo = s.position - 1;
        else
            return true;
        // The finished part is overwritten, not cut off, so the rest keeps its columns. In "A=1;
        // B=2" positions 1 to 4 become blank and reading goes on at 5.
        for (int p = 1; p <= blankTo; ++p)
            s.line.set(p, ' ');
        s.position = blankTo + 1;
        if (isBlank(restOfLine())) return true;
        first = false;
        // What follows a statement on its line is not printed as text, unless it ends with a
        // redirection.
        textAllowed = false;
    }
}

// Compiles one line apart from any form. The shared compiler state and error are copied, replaced
// and put back, so this can be called in the middle of another compilation. The program, the error
// and the scan end are handed out on failure too; instructions that went to a section's list are
// dropped with the local lists.
bool compileLine(StrView text, bool textAllowed, Program* out, FormError* error, int* scanEnd) {
    const CompilerState saved = formCompiler;
    const FormError savedError = formError;
    resetFormCompiler();
    resetFormError();
    SectionLists lists;
    s.lists = &lists;
    s.list = &lists.mainList;
    s.fullCompilation = false;
    const bool ok = compileStatementLine(text, textAllowed);
    // Read before the saved state comes back, which overwrites the position.
    if (scanEnd != nullptr) *scanEnd = s.position;
    *out = std::move(lists.mainList);
    *error = formError;
    formCompiler = saved;
    formError = savedError;
    return ok;
}

}  // namespace kvl
