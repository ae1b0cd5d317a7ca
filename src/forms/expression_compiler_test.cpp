// The expression compiler: the exact instructions of each construct, and its messages.
#include "forms/expression_compiler.h"

#include <gtest/gtest.h>

#include <string>

#include "accounts/chart_fixture.h"
#include "forms/form_error.h"
#include "forms/program_dump.h"
#include "runtime/code_page.h"

namespace kvl {
namespace {

// Compiles short expressions over a small chart of accounts and compares the instruction dump, or
// the message with its column, as plain text. All the tests go through compile(), which folds
// success and failure into one string so that a table row needs just an input and an expected
// output. The tables cover the grammar and the bracket calls, the messages, the limit on arguments
// and the constant flag.
class ExpressionTest : public test::ChartTest {
  protected:
    void SetUp() override {
        ChartTest::SetUp();
        buildSmallChart();  // 01 (0101, 0102), 51, 60 (6001)
    }
    // The instructions of a stand-alone expression, or "error: message @column".
    static std::string compile(const std::string& utf8, bool* constant = nullptr) {
        // The end position is not asked for, so unread text goes unnoticed: "1<2<3" and "'It''s'"
        // are listed below with the instructions of their first part only. Rejecting such
        // leftovers is tested with evaluateExpression().
        Program p;
        if (!compileExpression(fromUtf8(utf8), &p, constant))
            return "error: " + toUtf8(formError.errorText) + " @" + std::to_string(formError.errorColumn);
        return compactDump(p);
    }
};

TEST_F(ExpressionTest, GoldenInstructions) {
    // The dumps fix the order of the instructions as well as their operands. "(found)" follows an
    // account that carries its chart record, so @01 and *X1 appear without it, as does the unknown
    // ZZZ. The number behind a function's letters is its function number, and changing the
    // numbering breaks these rows.
    struct Case {
        const char* text;
        const char* dump;
    } cases[] = {
        {"2-3-4", "push double 2 | push double 3 | - | push double 4 | -"},
        {"-2*3", "push double 2 | push double 3 | * | unar minus"},
        {"a - -b", "push var A? | push var B? | unar minus | -"},
        {"1+2*3", "push double 1 | push double 2 | push double 3 | * | +"},
        {"A1|b&C", "push var A1 | push var B? | push var C? | & | |"},
        {"x%2=1", "push var X? | push double 2 | % | push double 1 | ="},
        {"a<>b", "push var A? | push var B? | = | ~"},
        {"a<=b", "push var A? | push var B? | > | ~"},
        {"a>=b", "push var A? | push var B? | < | ~"},
        {"1<2<3", "push double 1 | push double 2 | <"},
        {"x IN 1..5", "push var X? | push double 1 | push double 5 | in"},
        {"x in 1...5", "push var X? | push double 1 | push double 5 | in"},
        {"x IN a ..b", "push var X? | push var A? | push var B? | in"},
        {"1.25+.5+7.", "push double 1.25 | push double 0.5 | + | push double 7 | +"},
        {"'It''s'", "push string 'It'"},
        {"''", "push string ' '"},
        {"~(a)", "push var A? | ~"},
        {"$*2", "push var $  | push double 2 | *"},
        {"[EK51]", "push account 51 (found) | function EK 1"},
        {"[EK 51, 3]", "push account 51 (found) | push double 3 | function EK 1"},
        {"[OP 51, 60, 1, 3]",
         "push account 51 (found) | push account 60 (found) | push double 1 | push double 3 | function OP 9"},
        {"[BP @01, 2]", "push account @01 | push double 2 | function BP 21"},
        {"[NA *X1]", "push account *X1 | function NA 16"},
        {"[EX ZZZ]", "push account ZZZ | function EX 47"},
        {"[WN 5]", "push double 5 | push account | function WN 24"},
        {"[E 5]", "push double 5 | get array E"},
        {"[a 1, 2, 'x']", "push double 1 | push double 2 | set array A | push string 'x' | set array A"},
        {"[:SUM 1, a]",
         "push double 1 | code 109 1 | push var A? | code 109 2 | call SUM 2 | code 68"},
        {"[:ROUTINE_NAME_LONG]", "call ROUTINE_NA 0 | code 68"},
        {"[IM 'a', 'b', 'c']",
         "push string 'a' | push string 'b' | push string 'c' | push double 2 | function IM 35"},
        {"[DA]", "push double 0 | function DA 42"},
        {"[DW 1, 2, 2030]", "push double 1 | push double 2 | push double 2030 | push double 3 | function DW 43"},
        {"[SET 51, 7, 1]", "push account 51 (found) | push double 7 | function IN 86 | push double 1 | function SE 61"},
        {"[GET 51, 7]", "push account 51 (found) | push double 7 | function IN 86 | function GE 62"},
        {"[GED 'k']", "push string 'k' | function IN 86 | function GE 88"},
        {"[SED 'k', 1]", "push string 'k' | function IN 86 | push double 1 | function SE 87"},
        {"[DET a, 2]", "push string 'A' | push double 2 | function DE 104"},
        {"[LENGTH 'ab']", "push string 'ab' | function LE 84"},
        {"[FACT_Y]", "function FA 66"},
        {"[SETX 51, 1, 2]", "function SE 0"},
        {"[CO]+[TM]", "function CO 29 | function TM 40 | +"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compile(c.text), c.dump) << c.text;
}

TEST_F(ExpressionTest, Messages) {
    // Columns count from 1 and show where reading stopped, or where an account code began. In
    // "2*-3" the minus is at 3; in "(1+2" the missing parenthesis is reported at 5, one past the
    // last character.
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"2*-3", "error: Неожиданный символ @3"},
        {"(1+2", "error: Должна идти \")\" @5"},
        {"'abc", "error:  Должна идти ' @5"},
        {"x IN 1.5", "error:  Должно идти \"..\" @9"},
        {"[EK 51 3]", "error: Должна идти \"]\" @8"},
        {"[OK 51, 3]", "error: Должна идти \",\" @10"},
        {"[IM 1, 2 3]", "error: Должна идти \",\" или \"]\" @10"},
        {"[QQ 1]", "error:  Неизвестная функция @2"},
        {"[EK 52]", "error:  Счет 52 отсутствует @5"},
        {"[EK @51]", "error:  Счет @51 отсутствует @5"},
        {"[EK *1X]", "error:  Счет *1X отсутствует @5"},
        {"[DET 1, 2]", "error:  Должна идти латинская буква (имя массива) или % @6"},
        {"[:F", "error: Должна идти \"]\" @4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compile(c.text), c.error) << c.text;
}

TEST_F(ExpressionTest, MoreThanThirtyArgumentsAreRefused) {
    // The bracket is left open so that the same 30 arguments can be either closed or extended by
    // one more.
    std::string call = "[:F 1";
    for (int i = 2; i <= 30; ++i)
        call += "," + std::to_string(i);
    // The prefix is enough to tell a dump from a message, which would begin with "error".
    EXPECT_EQ(compile(call + "]").substr(0, 5), "push ");
    // The message comes after the 31st argument has been read: ",31" fills the three columns
    // behind the string, and the "]" stands at its size plus 4.
    EXPECT_EQ(compile(call + ",31]"), "error:  Слишком много паpаметpов @" + std::to_string(call.size() + 4));
}

TEST_F(ExpressionTest, ConstantOnlyWithoutVariablesCallsParenthesesOrNot) {
    struct Case {
        const char* text;
        bool constant;
    } cases[] = {{"1+2*3", true}, {"'a'+'b'", true}, {"-4", true},      {"(1)", false},
                 {"a+1", false},  {"~0", false},     {"[CO]", false},   {"[E 1]", false}};
    for (const Case& c : cases) {
        // Preset to the wrong answer, so a flag that compileExpression() failed to write would be
        // caught.
        bool constant = !c.constant;
        // Only the flag matters here, so the dump is dropped. "(1)" and "~0" count as not constant
        // though no variable occurs in them: the flag follows the syntax, not the value.
        compile(c.text, &constant);
        EXPECT_EQ(constant, c.constant) << c.text;
    }
}

}  // namespace
}  // namespace kvl
