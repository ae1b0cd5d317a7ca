// "#" loops over the subaccounts of an account, plain and in the order a sort left, with the
// loop's errors.
#include <gtest/gtest.h>

#include <string>

#include "accounts/account_record.h"
#include "accounts/chart.h"
#include "forms/interpreter_fixture.h"

namespace kvl::test {
namespace {

// Runs assembled programs with "#" loops over a small chart and reads the visiting order from the
// report. SetUp gives account 01 two subaccounts and 51 none, and installs a function hook that
// pushes the designation of the loop's current subaccount. loopOver adds the same loop body and
// tail to a program, so the tests differ in the head's code and kind and in what runs before it.
class SubaccountLoopTest : public InterpreterTest {
  protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        resetChart();
        Account* fixed = addChild(*chart.planRoot, fromUtf8("01"), fromUtf8("Основные"));
        addChild(*fixed, fromUtf8("0101"), fromUtf8("Здание"));
        addChild(*fixed, fromUtf8("0102"), fromUtf8("Станок"));
        addChild(*chart.planRoot, fromUtf8("51"), fromUtf8("Касса"));
        sortChildren();
        // The body writes the loop's current subaccount, as a function reading "#" would.
        statementHooks.function = [](RunContext& c, const Instruction&, Str*) {
            // The hook is a plain function pointer and its lambda can capture nothing, so the loop
            // is reached through the global interpreter.
            const Account* a = interpreter.loop.current;
            return c.values.pushText(formTexts.make(a ? a->designation.view() : StrView::of("-"))) ==
                   RunFault::none;
        };
    }
    void TearDown() override {
        resetChart();
        InterpreterTest::TearDown();
    }
    // # code / [current] PRINTSTR / # ; then a line after the loop.
    static void loopOver(ProgramAssembler& p, const char* code, uint8_t kind = 0) {
        // The closing loop has an empty code: it steps an active loop on, and once the loop has
        // ended it falls through to the line after it.
        p.at(4).loop(code, kind).function("N1", fnN1).op(opPrintString).string(";").op(opPrintString);
        p.loop("").print("|end");
    }
};

TEST_F(SubaccountLoopTest, TheBodyRunsOncePerSubaccount) {
    ProgramAssembler p;
    loopOver(p, "01");
    ASSERT_TRUE(run(p).ok) << errorText();
    EXPECT_EQ(reportText(), "0101;0102;|end\r\n");
    // A loop left active would make the next head act as a step of this one.
    EXPECT_FALSE(interpreter.loop.active);
}

TEST_F(SubaccountLoopTest, ASortedLoopVisitsTheLinkedOrder) {
    ProgramAssembler p;
    // ?[1..3] = codes, @[1..3] = the order that sorts them: 3, 1 (0102 is named twice, 99 is none)
    p.number(1).string("0102").array(opSetArray, '?').string("0101").array(opSetArray, '?');
    p.string("99").array(opSetArray, '?').op(opPopStack);
    // The index 1 is pushed once and moves on with each value set, so @ holds 2, 3, 1: first 0101,
    // then 99, which has no account and is passed over, then 0102.
    p.number(1)
        .number(2)
        .array(opSetArray, '@')
        .number(3)
        .array(opSetArray, '@')
        .number(1)
        .array(opSetArray, '@');
    p.op(opPopStack).array(opProcArray, '?', '@', 2);
    loopOver(p, "01", 1);
    ASSERT_TRUE(run(p).ok) << errorText();
    EXPECT_EQ(reportText(), "0101;0102;|end\r\n");
}

// No order was linked, so the head finds no current subaccount and skipLoopBody moves on to the
// closing loop.
TEST_F(SubaccountLoopTest, ASortedLoopWithNothingToVisitSkipsItsBody) {
    ProgramAssembler p;
    loopOver(p, "01", 1);
    ASSERT_TRUE(run(p).ok) << errorText();
    EXPECT_EQ(reportText(), "|end\r\n");
}

TEST_F(SubaccountLoopTest, LoopErrors) {
    const struct {
        const char* code;
        const char* text;
    } cases[] = {
        {"99", " Отсутствует упомянутый в цикле счет 99"},
        {"0101", " В цикле упомянут не счет, а субсчет 0101"},
        {"51", " Упомянутый в цикле счет 51 не имеет субсчетов"},
    };
    for (const auto& c : cases) {
        ProgramAssembler p;
        loopOver(p, c.code);
        EXPECT_FALSE(run(p).ok) << c.code;
        EXPECT_EQ(errorText(), c.text);
        // The line that loopOver sets with at(4) before the head.
        EXPECT_EQ(formError.errorLine, 4);
    }
}

TEST_F(SubaccountLoopTest, AStarCodeNamesTheAccountByAVariable) {
    ProgramAssembler p;
    p.string("01").set("K");
    loopOver(p, "*K");
    ASSERT_TRUE(run(p).ok) << errorText();
    EXPECT_EQ(reportText(), "0101;0102;|end\r\n");
}

}  // namespace
}  // namespace kvl::test
