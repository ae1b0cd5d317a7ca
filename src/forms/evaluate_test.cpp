// Single expressions: values, texts and errors, over the variables as they are, and without
// disturbing a run in progress.
#include "forms/evaluate.h"

#include <gtest/gtest.h>

#include "forms/form_error.h"
#include "forms/interpreter_fixture.h"
#include "runtime/code_page.h"

namespace kvl {
namespace {

// Runs single expressions through compile and run inside the interpreter fixture and compares the
// outcome in UTF-8. The table test covers numbers, a text, syntax errors and a run error. The
// second test sets a variable and an outer error by hand, evaluates over them, and then looks at
// both the result and the error record left behind.
class Evaluate : public test::InterpreterTest {};

TEST_F(Evaluate, ValuesTextsAndErrors) {
    const struct {
        const char* text;
        bool ok;
        double number;
        const char* result;  // the text's value, or the error text
    } cases[] = {
        {"(2+3)*4", true, 20, ""},
        {" 2 + 3  ", true, 5, ""},
        {"-7+2*3", true, -1, ""},
        {"'abc'", true, 0, "abc"},
        {"2+", false, 0, "Неожиданный символ"},
        {"2+3 x", false, 0, "Неожиданный символ"},  // the whole text is the expression
        {"1e19", false, 0, "Неожиданный символ"},
        {"7/0", false, 0, "  Деление на 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const Evaluated e = evaluateExpression(fromUtf8(c.text));
        EXPECT_EQ(e.ok, c.ok) << toUtf8(e.errorText);
        if (c.ok && !e.isText) {
            EXPECT_EQ(e.number, c.number);
        }
        // One column serves both outcomes, so a numeric result must also come back with an empty
        // text.
        EXPECT_EQ(toUtf8(e.ok ? e.text : e.errorText), c.result);
    }
}

TEST_F(Evaluate, TheVariablesStayAndTheOuterErrorComesBack) {
    ASSERT_TRUE(evaluateExpression(fromUtf8("2")).ok);
    assignVariable(formVariables.reportVariables.slots[variableSlot('X', '?')], 21, emptyText);
    formError.errorText = fromUtf8("внешняя");
    formError.errorLine = 4;
    const Evaluated e = evaluateExpression(fromUtf8("X*2"));
    EXPECT_TRUE(e.ok) << toUtf8(e.errorText);
    EXPECT_EQ(e.number, 42);
    // With X at 21 this compiles and fails only when run, so the outer error must survive a failed
    // run as well as a successful one.
    EXPECT_FALSE(evaluateExpression(fromUtf8("X/0")).ok);
    EXPECT_EQ(toUtf8(formError.errorText), "внешняя");
    EXPECT_EQ(formError.errorLine, 4);

    double value = 0;
    Str shown;
    EXPECT_FALSE(evaluateForCalculator(fromUtf8("'мука'"), &value, &shown)) << "a text is not taken over";
    EXPECT_EQ(toUtf8(shown), "'мука'");
}

}  // namespace
}  // namespace kvl
