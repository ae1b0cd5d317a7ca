// Questions on the screen and the Esc check of long runs, driven by scripted keys.
#include <gtest/gtest.h>

#include <string>

#include "forms/form_arrays.h"
#include "forms/form_error.h"
#include "forms/interpreter.h"
#include "forms/program_assembler.h"
#include "forms/statement_hooks.h"
#include "forms/text_store.h"
#include "tests/support/toolkit_fixture.h"

namespace kvl::test {
namespace {

// Scripts keys into a test console, assembles small programs, runs them with runProgram and checks
// the variables, the error text and the screen. SetUp clears the interpreter's lasting state, the
// jump count among it, so a test can work out at which jump Esc is looked for. Variables are read
// straight from the report table after the run, since they outlive it.
class FormScreenTest : public ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        resetFormVariables();
        resetFormArrays();
        resetInterpreter();
        resetFormError();
        resetStatementHooks();
    }
    void TearDown() override {
        resetFormVariables();
        resetFormError();
        ToolkitTest::TearDown();
    }

  public:
    std::string screenText() {
        refresh();
        std::string all;
        for (int r = 1; r <= 50; ++r)
            all += console.row(r) + "\n";
        return all;
    }
    static const VariableSlot& variable(char name) {
        return formVariables.reportVariables.slots[variableSlot(uint8_t(name), ' ')];
    }
};

TEST_F(FormScreenTest, QuestionsAreAskedInTheirWindowUntilEsc) {
    console.pause(30);
    console.text("42");
    console.key(VirtualKey::enter);
    console.text("да");
    console.key(VirtualKey::enter);
    console.pause(30);
    console.key(VirtualKey::esc);
    ProgramAssembler p;
    p.question("A", fromUtf8("Сумма")).question("B", fromUtf8("Ответ")).at(3).question("C", fromUtf8("Ещё"));
    const RunResult r = runProgram(p.finish());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(toUtf8(formError.errorText), " Выполнение фоpмы остановлено по ESC");
    EXPECT_EQ(formError.errorLine, 3);
    EXPECT_EQ(variable('A').value, 42);
    EXPECT_TRUE(variable('B').isText());
    EXPECT_EQ(toUtf8(formTexts.view(variable('B').text)), "да");
    // The window is closed when the run ends.
    EXPECT_EQ(screenText().find("Вопpосы фоpмы"), std::string::npos);
}

// The hook's lambda captures nothing, so it reaches the fixture and hands the screen out through
// these two.
FormScreenTest* current = nullptr;
std::string seen;

TEST_F(FormScreenTest, TheWindowShowsTheQuestions) {
    console.pause(30);
    console.text("7");
    console.key(VirtualKey::enter);
    ProgramAssembler p;
    p.question("A", fromUtf8("Сумма"));
    // A function after the question looks at the screen while the window is still open.
    current = this;
    statementHooks.function = [](RunContext& c, const Instruction&, Str*) {
        seen = current->screenText();
        return c.values.pushNumber(0) == RunFault::none;
    };
    p.function("XX", fnWin);
    const RunResult r = runProgram(p.finish());
    ASSERT_TRUE(r.ok) << toUtf8(formError.errorText);
    EXPECT_EQ(variable('A').value, 7);
    EXPECT_NE(seen.find("Вопpосы фоpмы"), std::string::npos) << seen;
    EXPECT_NE(seen.find("Сумма? 7"), std::string::npos) << seen;
}

TEST_F(FormScreenTest, EscStopsALoopWithinItsNext32000Jumps) {
    console.key(VirtualKey::esc);
    ProgramAssembler p;
    // The loop has no exit of its own. The step comes before the jump is counted, so N may reach
    // 32000 itself.
    p.number(0).set("N").label("L").jump(opIncrementGoto, "L", 1, "N");
    const RunResult r = runProgram(p.finish());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(toUtf8(formError.errorText), " Выполнение фоpмы остановлено по ESC");
    EXPECT_LE(variable('N').value, 32000);
}

TEST_F(FormScreenTest, TheJumpCountRunsOnFromRunToRun) {
    ProgramAssembler q;
    // The jump is taken for N from 1 to 19999 and not at 20000, so this run leaves the count at
    // 19999.
    q.number(0).set("N").label("L").number(1).push("N").op(opAdd).set("N").push("N").number(20000).op(opLess);
    q.jump(opCompareGoto, "L", 3);
    ASSERT_TRUE(runProgram(q.finish()).ok);
    const uint64_t before = interpreter.jumpCount;
    ASSERT_GT(before, 19000u);
    ASSERT_LT(before, 32000u);
    // Esc is looked for at the 32000th jump, counted over both runs.
    console.key(VirtualKey::esc);
    ProgramAssembler p;
    p.number(0).set("N").label("L").jump(opIncrementGoto, "L", 1, "N");
    EXPECT_FALSE(runProgram(p.finish()).ok);
    EXPECT_EQ(toUtf8(formError.errorText), " Выполнение фоpмы остановлено по ESC");
    // With 19999 jumps already counted, the check falls on jump 12001 of this run, and N was
    // stepped once for each.
    EXPECT_EQ(variable('N').value, double(32000 - before));
    EXPECT_EQ(interpreter.jumpCount, 32000u);
}

TEST_F(FormScreenTest, LoopsRunOnWithoutAKey) {
    ProgramAssembler q;
    q.number(0).set("N").label("L").number(1).push("N").op(opAdd).set("N").push("N").number(64000).op(opLess);
    // These 63999 jumps pass the check once, at 32000, and find no key. The last push leaves N on
    // the stack as the run's result.
    q.jump(opCompareGoto, "L", 3).push("N");
    const RunResult r = runProgram(q.finish());
    ASSERT_TRUE(r.ok) << toUtf8(formError.errorText);
    EXPECT_EQ(r.number, 64000);
}

}  // namespace
}  // namespace kvl::test
