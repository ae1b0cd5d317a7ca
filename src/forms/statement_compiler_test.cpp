// The statement compiler: golden instructions of statements and structures, and one case per
// message.
#include "forms/statement_compiler.h"

#include <gtest/gtest.h>

#include <string>

#include "accounts/chart_fixture.h"
#include "facts/fact_store.h"
#include "facts/prototypes.h"
#include "forms/opcodes.h"
#include "forms/program_dump.h"
#include "runtime/code_page.h"

namespace kvl {
namespace {

// Compiles form lines and compares the result, as text, with exact instruction dumps or exact
// error messages. Lines go through body(), which sets up the global formCompiler and formError,
// feeds the lines in order with the nesting kept, and returns a compact dump or the message with
// its line and column. SetUp supplies the accounts and the fact prototype that statements look up
// while compiling. compileLine has its own tests, because it must leave those same globals alone.
class StatementTest : public test::ChartTest {
  protected:
    // The account messages depend on this chart: 52 is missing from it, 51 has no subaccounts, 01
    // and 60 have some. Giving 51 a child, for instance, changes what its cases get.
    void SetUp() override {
        ChartTest::SetUp();
        buildSmallChart();  // 01 (0101, 0102), 51, 60 (6001)
        resetFacts();
        // With this prototype FACT sale 5 pcs at P*2 gives three operands, 'sale', 5 and P*2, then
        // the count 3; the words pcs and at leave none.
        readPrototypesText(toCp866("sale % pcs at %\n"));
    }
    void TearDown() override {
        resetFacts();
        ChartTest::TearDown();
    }
    static std::string toCp866(const std::string& utf8) { return utf8ToCp866(utf8); }

    // Lines compiled as one form body (nesting kept across them, full compilation), or
    // "error: message @line:column".
    static std::string body(std::initializer_list<const char*> lines, bool textAllowed = true) {
        resetFormCompiler();
        resetFormError();
        // The compiler is given the address of this local, so formCompiler is reset on both ways
        // out, before the lists go away.
        SectionLists lists;
        formCompiler.lists = &lists;
        formCompiler.list = &lists.mainList;
        formCompiler.fullCompilation = true;
        for (const char* line : lines) {
            // Counted before compiling, so the first line reports as 1.
            ++formCompiler.lineNumber;
            if (!compileStatementLine(fromUtf8(line), textAllowed)) {
                // A message's own leading blank is kept. Columns count from 1: ELSE alone fails at
                // 1:5, just after its four letters.
                const std::string e = "error: " + toUtf8(formError.errorText) + " @" +
                                      std::to_string(formError.errorLine) + ":" + std::to_string(formError.errorColumn);
                resetFormCompiler();
                return e;
            }
        }
        const std::string dump = compactDump(*formCompiler.list);
        resetFormCompiler();
        return dump;
    }
    static std::string one(const char* line, bool textAllowed = true) { return body({line}, textAllowed); }
};

// In the dumps a one-letter name has ? as its second character (A?), and a user label is cut to 10
// characters: Конец_отчета becomes Конец_отче. STOPWATCH gives stop because the keyword is matched
// by its beginning. A * directive counts only in the first column, so ' *,on' is printed as text.
TEST_F(StatementTest, GoldenStatements) {
    struct Case {
        const char* line;
        const char* dump;
    } cases[] = {
        {"A = 1", "push double 1 | set var A?"},
        {"AB=2; $=AB", "push double 2 | set var AB | push var AB | set var $ "},
        {"?Q Сумма?", "question Q? 'Сумма?'"},
        {"STOP", "stop"},
        {"STOPWATCH", "stop"},
        {"GOTO Конец_отчета", "goto Конец_отче"},
        {":Итог (A, B)", "nop Итог | code 77 A? 1 | code 77 B? 2"},
        {"CALL F (1, X)", "push double 1 | code 109 1 | push var X? | code 109 2 | call F 2"},
        {"CALL F", "call F 0"},
        {"[:F 1]", "push double 1 | code 109 1 | call F 1 | code 68 | pop stack"},
        {"RETURN (A+1)", "push var A? | push double 1 | + | code 100 | return"},
        {"RETURN", "code 122 | return"},
        {"LOCAL A, B1", "code 86 A? | code 86 B1"},
        {"ERROR Нет данных", "error ' Нет данных'"},
        {"Итого: 5", "print 'Итого: 5'"},
        {"*,on", "comma on"},
        {"*.OFF", "cents off"},
        {"*.,df", "internal 2"},
        {"* a comment", ""},
        {" *,on", "print ' *,on'"},
        {"! A>0 B=1", "if | push var A? | push double 0 | > | nextif | push double 1 | set var B? | if"},
        {"! A>0", "if | push var A? | push double 0 | > | nextif"},
        {"!", "if"},
        {"# 01", "loop 01 0 (found)"},
        {"# *X", "loop *X 0"},
        {"#", "loop 0"},
        {"# 01 SORT [EK #]",
         "push double 0 | set var N: | loop 01 0 (found) | push var N: | push double 1 | + | set var N: | "
         "push var N: | push account # | function EK 1 | set array > | pop stack | push var N: | push account # | "
         "function N1 17 | set array ? | pop stack | loop 0 | proc array >@ 1 | proc array ?@ 2 | loop 01 1 (found)"},
        {"ARRAY A, %", "proc array A  0 | proc array %  3"},
        {"SORT ARRAY A, B", "proc array AB 1"},
        {"SORT BUFFER 2", "push double 2 | sort buffer"},
        {"LSOLVE A, B, C, 3", "push string 'A' | push string 'B' | push string 'C' | push double 3 | lsolve"},
        {"INVERTM A, A, 3", "push string 'A' | push string 'A' | push double 3 | invertm"},
        {"MAKEPNG P, 1, 2, 'p.png'", "push string 'P' | push double 1 | push double 2 | push string 'p.png' | makepng"},
        {"DELETEOBSOLETE 'a', 3", "push string 'a' | push double 3 | deleteobsolete"},
        {"PRINTSTR 'a'", "push string 'a' | printstr"},
        {"PRINTSTR 'a' TO FILE F", "push string 'a' | push var F? | printstr"},
        {"RENAMEFILE 'a' TO 'b'", "push string 'a' | push string 'b' | renamef"},
        {"LOADTXT 'x.txt'", "push string 'x.txt' | loadtxt"},
        {"REWIND FACTS", "rewind facts"},
        {"REWIND FACTS RANGE 1, 2", "push double 1 | push double 2 | rewind range"},
        {"REWIND BUFFER", "rewind buffer"},
        {"FACT sale 5 pcs at P*2", "push string 'sale' | push double 5 | push var P? | push double 2 | * | push double 3 | fact"},
        {"SEARCH {1, 5}{2, 'x'}",
         "push double 1 | push double 5 | push double 2 | push string 'x' | push double 2 | push double 333 | search"},
        {"TOTAL sale {2, 3}", "push double 1 | push string 'sale' | push double 2 | push double 3 | push double 2 | "
                              "push double 333 | total"},
        {"SELECT sale ?N pcs at ?" "?", "push string 'sale' | push double 1 | push string 'N?' | push double 0 | "
                                     "push string '?\?' | push double 2 | push double 3 | select"},
        {"ERASE sale `A pcs at 4", "push string 'sale' | push double 1 | push var A? | push double 3 | "
                                   "push double 4 | push double 1 | push double 3 | erase"},
        {"▒ 51 0101 (5)", "push string '51' | push string '0101' | push double 5 | folio-177"},
        {"▒ @01 = (A)", "push string '@01' | push string '=' | push var A? | folio-177"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(one(c.line), c.dump) << c.line;
}

// The dump reads printstr for the plain and the redirected form alike, so the opcode is compared
// instead. TO FILE without a > appends, the same as >>; a single > has its own opcode.
TEST_F(StatementTest, PrintStringRedirections) {
    struct Case {
        const char* line;
        uint8_t opcode;
    } cases[] = {{"PRINTSTR 'a'", opPrintString},
                 {"PRINTSTR 'a' TO FILE F", opPrintStringAppend},
                 {"PRINTSTR 'a' TO > FILE F", opPrintStringToFile},
                 {"PRINTSTR 'a' TO >> FILE F", opPrintStringAppend}};
    for (const Case& c : cases) {
        Program p;
        FormError e;
        ASSERT_TRUE(compileLine(fromUtf8(c.line), true, &p, &e)) << c.line;
        EXPECT_EQ(p[p.size() - 1].opcode, c.opcode) << c.line;
    }
}

TEST_F(StatementTest, TextLinesWithoutTextAllowedNeedARedirection) {
    EXPECT_EQ(one("Итого @@@@@@", false), "");
    // The redirection stays inside the print text; printLine splits it off at run time with
    // findRedirection.
    EXPECT_EQ(one("Итого @@@@@@ > FILE F", false), "print 'Итого @@@@@@ > FILE F'");
    EXPECT_EQ(one("Итого >> file F1  ", false), "print 'Итого >> file F1  '");
    EXPECT_EQ(one("A=1; Итого", true), "push double 1 | set var A?");  // after a semicolon: no text
    // An empty line still needs its instruction, or blank lines would vanish from the report.
    EXPECT_EQ(one("", true), "print ''");
}

// Generated labels read as kind letter, counter in letters, depth and, for IF, branch. A failed
// condition jumps to the e label of its branch, and a finished branch jumps to the d label after
// the chain. In the first case ELSEIF emits goto dB 1 to end branch 1, then places eB 1 1 where
// the failed IF lands; ELSE does the same with eB 1 2.
TEST_F(StatementTest, Structures) {
    EXPECT_EQ(body({"IF A", "ELSEIF B", "ELSE", "ENDIF"}),
              "push var A? | cmp,goto 4 eB 1 1 | goto dB 1 | nop eB 1 1 | push var B? | cmp,goto 4 eB 1 2 | "
              "goto dB 1 | nop eB 1 2 | nop dB 1");
    // The second chain at the same depth moves the counter from B to C, so its labels cannot clash
    // with the first. Without ELSEIF or ELSE nothing jumps to a d label and none is placed.
    EXPECT_EQ(body({"IF A", "ENDIF", "IF B", "ENDIF"}),
              "push var A? | cmp,goto 4 eB 1 1 | nop eB 1 1 | push var B? | cmp,goto 4 eC 1 1 | nop eC 1 1");
    // The condition ends where the expression does; B=2 is already the body and is skipped when
    // A>1 fails.
    EXPECT_EQ(body({"IF A>1 B=2", "ENDIF"}),
              "push var A? | push double 1 | > | cmp,goto 4 eB 1 1 | push double 2 | set var B? | nop eB 1 1");
    // Both chains have counter B here, and the depth, 1 or 2, keeps their labels apart.
    EXPECT_EQ(body({"IF A", "IF B", "ENDIF", "ENDIF"}),
              "push var A? | cmp,goto 4 eB 1 1 | push var B? | cmp,goto 4 eB 2 1 | nop eB 2 1 | nop eB 1 1");
    // The w label stands before the condition so that each pass tests it again; h is the way out.
    EXPECT_EQ(body({"WHILE I<3", "I=I+1", "ENDWHILE"}),
              "nop wB 1 | push var I? | push double 3 | < | cmp,goto 4 hB 1 | push var I? | push double 1 | + | "
              "set var I? | goto wB 1 | nop hB 1");
    // The start value is set once, before the f label, but the limit is pushed after it, so N is
    // read again on every pass. The 1 in cmp,goto and inc,goto goes with TO; the DOWNTO case below
    // has 2.
    EXPECT_EQ(body({"FOR I=1 TO N", "ENDFOR"}),
              "push double 1 | set var I? | nop fB 1 | push var N? | cmp,goto I? 1 rB 1 | inc,goto I? 1 fB 1 | nop rB 1");
    EXPECT_EQ(body({"FOR K=9 DOWNTO 1 S=S+K", "ENDFOR"}),
              "push double 9 | set var K? | nop fB 1 | push double 1 | cmp,goto K? 2 rB 1 | push var S? | push var K? | "
              "+ | set var S? | inc,goto K? 2 fB 1 | nop rB 1");
}

// The counter is written in base 26 with A as zero: 1 is B, 26 is BA, 17575 (25*676 + 25*26 + 25)
// is ZZZ, and 17576 needs a fourth letter, BAAA. A cut label would lose its depth or branch and
// could match another jump target.
TEST_F(StatementTest, GeneratedLabelsAreKeptWhole) {
    EXPECT_EQ(generatedLabelName('e', 1, 1, 1), fromUtf8("eB 1 1"));
    EXPECT_EQ(generatedLabelName('d', 26, 12), fromUtf8("dBA 12"));
    // Longer than the 10 characters of a user label, and still whole in the instruction.
    EXPECT_EQ(generatedLabelName('e', 17575, 30, 12), fromUtf8("eZZZ 30 12"));
    EXPECT_EQ(generatedLabelName('e', 17576, 30, 12), fromUtf8("eBAAA 30 12"));
    std::initializer_list<const char*> deep = {"IF A", "IF A", "IF A", "IF A", "IF A", "IF A", "IF A", "IF A",
                                               "IF A", "IF A", "IF A", "IF A", "ELSE"};
    const std::string dump = body(deep);
    EXPECT_NE(dump.find("goto dB 12 | nop eB 12 1"), std::string::npos) << dump;
}

// The limit is 30 open structures of a kind: the 30th compiles and the 31st is refused.
TEST_F(StatementTest, NestingLimits) {
    // Returns only the message text, empty when all n lines compile. The line number is not
    // advanced, so no position can be checked from here.
    auto nested = [](const char* head, int n) {
        std::string dump;
        resetFormCompiler();
        resetFormError();
        SectionLists lists;
        formCompiler.lists = &lists;
        formCompiler.list = &lists.mainList;
        formCompiler.fullCompilation = true;
        for (int i = 0; i < n; ++i)
            if (!compileStatementLine(fromUtf8(head), true)) break;
        resetFormCompiler();
        return toUtf8(formError.errorText);
    };
    EXPECT_EQ(nested("IF A", 30), "");
    EXPECT_EQ(nested("IF A", 31), " Слишком глубоко вложенный IF");
    EXPECT_EQ(nested("WHILE A", 31), " Слишком глубоко вложенный WHILE");
    EXPECT_EQ(nested("FOR I=1 TO 2", 31), " Слишком глубоко вложенный FOR");
}

// In a case of several lines the earlier ones have to compile, since body() stops at the first
// failure; they build the nesting that the last line breaks. Columns count CP866 characters: ▒
// takes one, so in ▒ 52 51 (1) the account 52 stands at 3. Texts are compared letter by letter and
// mix Latin look-alikes into Cyrillic words, as the p in Пеpекpытие, so retyping one by hand can
// make its case fail.
TEST_F(StatementTest, Messages) {
    struct Case {
        std::initializer_list<const char*> lines;
        const char* error;
    } cases[] = {
        {{"ELSE"}, " Еще не было IF @1:5"},
        {{"IF A", "ELSE", "ELSE"}, " Уже было ELSE для текущего IF @3:5"},
        {{"IF A", "FOR I=1 TO 2", "ENDIF"}, " Пеpекpытие тел IF и FOR @3:6"},
        {{"IF A", "WHILE B", "ELSE"}, " Пеpекpытие тел IF и WHILE @3:5"},
        {{"IF A", "ELSEX"}, "Должно идти ELSEIF или ELSE @2:5"},
        {{"ENDWHILE"}, " Еще не было WHILE @1:9"},
        {{"WHILE A", "IF B", "ENDWHILE"}, " Пеpекpытие тел WHILE и IF @3:9"},
        {{"WHILE A", "FOR I=1 TO 2", "ENDWHILE"}, " Пеpекpытие тел WHILE и FOR @3:9"},
        {{"ENDFOR"}, " Еще не было FOR @1:7"},
        {{"FOR I=1 TO 2", "IF B", "ENDFOR"}, " Пеpекpытие тел FOR и IF @3:7"},
        {{"FOR I=1 TO 2", "WHILE B", "ENDFOR"}, " Пеpекpытие тел FOR и WHILE @3:7"},
        {{"FOR I=1 UPTO 2"}, " Должно идти TO или DOWNTO @1:9"},
        {{"IF A", "! B"}, " Диpектива \"!\" запpещена внутpи IF @2:1"},
        {{"FOR I=1 TO 2", "! B"}, " Диpектива \"!\" запpещена внутpи FOR @2:1"},
        {{"WHILE A", "! B"}, " Диpектива \"!\" запpещена внутpи WHILE @2:1"},
        {{"A=1; ! B"}, " Диpектива \"!\" должна быть пеpвой и единственной в стpоке @1:6"},
        {{"?1"}, " Должно идти имя пеpеменной @1:2"},
        {{"DC=5"}, " Пpедопpеделенной пеpеменной DC нельзя пpисваивать значение @1:3"},
        {{"?yr Год"}, " Пpедопpеделенной пеpеменной YR нельзя пpисваивать значение @1:5"},
        {{"LOCAL 1"}, "Должен идти список пеpеменных @1:7"},
        {{":F (A, 1)"}, " Должно идти имя пеpеменной @1:8"},
        {{":F (A"}, "Должна идти \")\" @1:6"},
        {{"CALL F (1"}, "Должна идти \")\" @1:10"},
        {{"# 52"}, " Упомянутый в цикле счет 52 отсутствует @1:3"},
        {{"# 0101"}, " В цикле упомянут не счет, а субсчет 0101 @1:3"},
        {{"# 51"}, " Упомянутый в цикле счет 51 не имеет субсчетов @1:3"},
        {{"# 01 BY A"}, " Должно идти SORT @1:6"},
        {{"ARRAY 1"}, " Должна идти латинская буква (имя массива) или % @1:7"},
        {{"SORT ARRAY A, A"}, " Имя втоpого массива не должно совпадать с именем пеpвого @1:16"},
        {{"SORT LIST"}, "Должно идти BUFFER или ARRAY @1:6"},
        {{"LSOLVE A, B, A, 1"}, "Имена массивов не должны совпадать @1:15"},
        {{"REWIND ALL"}, "Должно идти FACTS или BUFFER @1:8"},
        {{"REWIND FACTS NOW"}, "Должен идти RANGE или конец стpоки @1:14"},
        {{"REWIND FACTS RANGE 1 2"}, "Должнa идти \",\" @1:22"},
        {{"PRINTSTR 'a' THEN"}, "После PRINTSTR s может следовать только ТО @1:14"},
        {{"PRINTSTR 'a' TO F"}, "После TO или > или >> должно следовать FILE @1:17"},
        {{"RENAMEFILE 'a' AS 'b'"}, "После RENAMEFILE s должно следовать TO @1:16"},
        {{"FACT"}, "Должно идти выpажение @1:5"},
        {{"FACT buy 1"}, " Несоответствие факта пpототипу @1:6"},
        {{"FACT sale 1 at 2"}, " Несоответствие факта пpототипу @1:13"},
        {{"SEARCH"}, "Должно идти описание искомого @1:7"},
        {{"SEARCH {1 2}"}, "Должна идти \",\" @1:11"},
        {{"SEARCH {1, 2"}, "Должна идти \"}\" @1:13"},
        {{"NEWS buy"}, "Несоответствие опеpатоpа пpототипу @1:6"},
        {{"NERASE sale 1 at 2"}, "Несоответствие факта пpототипу @1:15"},
        {{"SEARCH sale ?1 pcs at 2"}, "должно идти имя пеpеменной или \"?\" @1:14"},
        {{"SEARCH sale ?ABC pcs at 2"}, "должно идти имя пеpеменной @1:14"},
        {{"SEARCH sale ?MC pcs at 2"}, " Пpедопpеделенной пеpеменной MC нельзя пpисваивать значение @1:17"},
        {{"▒"}, " Должно идти имя счета @1:2"},
        {{"▒ 52 51 (1)"}, " Отсутствует дебетуемый счет 52 @1:3"},
        {{"▒ 51 52 (1)"}, " Отсутствует кpедитуемый счет 52 @1:6"},
        {{"▒ 01 51 (1)"}, "Дебетуемый счет 01 состоит из субсчетов @1:3"},
        {{"▒ 51 60 (1)"}, "Кpедитуемый счет 60 состоит из субсчетов @1:6"},
        {{"▒ @52 51 (1)"}, " Отсутствует указанный в @-обpащении счет 52 @1:3"},
        {{"▒ @0101 51 (1)"}, " В @-обpащении указан не счет, а субсчет 0101 @1:3"},
        {{"▒ @51 51 (1)"}, " В @-обpащении указан не имеющий субсчетов счет 51 @1:3"},
        {{"▒ 51 51 1"}, " Должна идти ( @1:9"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(body(c.lines), std::string("error: ") + c.error) << *c.lines.begin();
}

TEST_F(StatementTest, SingleLineCheckLeavesTheCompilationAlone) {
    resetFormCompiler();
    // Marks set by hand in the globals that compileLine must not disturb; they are compared again
    // below, after a line that compiles and one that fails.
    formCompiler.ifDepth = 2;
    formCompiler.lineNumber = 17;
    formError.errorText = fromUtf8("outer");
    Program out;
    FormError error;
    // Accepted and compiled to nothing although ifDepth is 2: in this check ENDIF closes no
    // structure.
    EXPECT_TRUE(compileLine(fromUtf8("ENDIF"), true, &out, &error));  // out of context: no nesting
    EXPECT_EQ(out.size(), 0u);
    EXPECT_FALSE(compileLine(fromUtf8("A = (1"), true, &out, &error));
    EXPECT_EQ(toUtf8(error.errorText), "Должна идти \")\"");
    // The line has six characters, so the missing bracket is reported one past its end.
    EXPECT_EQ(error.errorColumn, 7);
    EXPECT_EQ(formCompiler.ifDepth, 2);
    EXPECT_EQ(formCompiler.lineNumber, 17);
    EXPECT_EQ(toUtf8(formError.errorText), "outer");
    EXPECT_TRUE(compileLine(fromUtf8("EVERYDAY"), true, &out, &error));  // no section order out of context
    resetFormCompiler();
    resetFormError();
}

}  // namespace
}  // namespace kvl
