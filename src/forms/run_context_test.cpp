// The value rules, the limits of the value, local and call stacks with their messages,
// arguments bound per call, and contexts of runs nested inside runs.
#include "forms/run_context.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace kvl {
namespace {

// Checks how form values move between the value stack, variables, arguments and returned results,
// and which fault stops each store when it is full or empty. Most tests drive one context through
// the same calls compiled code would make: push, storeArgument, enterCall, bindArgument,
// leaveCall. Texts are shared by id, so the fixture counts live texts before and after each of its
// tests, and one that is not let go of fails the test. Fault messages are compared as UTF-8,
// converted from the program's own character set.
std::string u(StrView s) {
    return toUtf8(s);
}

TEST(FormValues, TheMarkerBandAndTruth) {
    const struct {
        double x;
        bool text;
    } markers[] = {{stringMarker, true}, {3.145e27, true},
                   {3.1400001e27, true}, {3.14e27, false},
                   {3.15e27, false},     {-stringMarker, false},
                   {0, false},           {std::numeric_limits<double>::quiet_NaN(), false}};
    for (const auto& c : markers)
        EXPECT_EQ(isStringMarker(c.x), c.text) << c.x;
    EXPECT_EQ(stringMarker, 3.14159265358e27);

    // Truth ignores the sign and starts at a magnitude of 1e-6, so 9.99e-7 counts as zero. NaN is
    // false as well.
    EXPECT_TRUE(isTrue(1e-6));
    EXPECT_TRUE(isTrue(-1e-6));
    EXPECT_FALSE(isTrue(9.99e-7));
    EXPECT_FALSE(isTrue(std::numeric_limits<double>::quiet_NaN()));
}

// Compares the number of live texts around a test. The context and the global variables outlive
// the test body, so TearDown must empty them before it counts; otherwise their texts would look
// like leaks.
class RunContexts : public ::testing::Test {
  protected:
    void SetUp() override { baseline = formTexts.liveTexts(); }
    void TearDown() override {
        c.reset();
        formVariables.reportVariables.clear();
        clearVariable(formVariables.dollarVariable);
        EXPECT_EQ(formTexts.liveTexts(), baseline);
    }
    // Makes a text whose one hold passes to the call that receives it, such as pushText or
    // assignVariable. The tests do not release it themselves.
    TextId text(const char* s) { return formTexts.make(StrView::of(s)); }
    // Finds a slot by its two-character name; '?' stands for a missing second character.
    VariableSlot& var(char a, char b = '?') { return c.variable(variableSlot(uint8_t(a), uint8_t(b))); }
    std::string textOf(const VariableSlot& v) { return std::string(formTexts.view(v.text).text()); }

    std::size_t baseline = 0;
    RunContext c;
};

TEST_F(RunContexts, ValuesCarryANumberAndATextShared) {
    ASSERT_EQ(c.values.pushText(text("abc")), RunFault::none);
    EXPECT_EQ(c.values.at(0).number, 3.14159265358e27);
    EXPECT_TRUE(c.values.at(0).isText());
    ASSERT_EQ(c.values.popInto(var('X')), RunFault::none);
    EXPECT_TRUE(var('X').assigned);
    // Lower case and a blank second character lead to the same slot as 'X' with '?'.
    EXPECT_EQ(textOf(var('x', ' ')), "abc");

    // Pushing a variable and storing it elsewhere shares the text; nothing is copied.
    ASSERT_EQ(c.values.pushVariable(var('X'), variableSlot('X', '?')), RunFault::none);
    EXPECT_EQ(c.values.at(0).varName[0], 'X');
    EXPECT_EQ(c.values.at(0).varName[1], '?');
    ASSERT_EQ(c.values.popInto(var('Y')), RunFault::none);
    EXPECT_EQ(var('Y').text, var('X').text);
    // X and Y both hold the text, yet it counts once.
    EXPECT_EQ(formTexts.liveTexts(), baseline + 1);

    // A number replaces the text; the old text goes when its last holder lets go.
    ASSERT_EQ(c.values.pushNumber(2), RunFault::none);
    ASSERT_EQ(c.values.popInto(var('X')), RunFault::none);
    ASSERT_EQ(c.values.pushNumber(3), RunFault::none);
    ASSERT_EQ(c.values.popInto(var('Y')), RunFault::none);
    EXPECT_EQ(var('Y').text, emptyText);
    EXPECT_EQ(formTexts.liveTexts(), baseline);

    // An empty stack's result is the empty bottom entry.
    EXPECT_EQ(c.values.depth(), 0);
    // Reading the result of an empty stack is no fault, unlike popping from it.
    EXPECT_EQ(c.values.result().number, 0);
    EXPECT_EQ(c.values.result().text, emptyText);
}

TEST_F(RunContexts, TheValueStackChecksOverflowAndUnderflow) {
    // Pushes 1 to 72, so the top entry equals the depth and the 73rd push is the first refused.
    for (int i = 1; i <= ValueStack::capacity; ++i)
        ASSERT_EQ(c.values.pushNumber(i), RunFault::none) << i;
    EXPECT_EQ(c.values.result().number, 72);
    EXPECT_EQ(u(runFaultText(c.values.pushNumber(73))), " Пеpеполнение стека значений");
    // A refused push still takes over its text; the count in TearDown would show one left behind.
    EXPECT_EQ(c.values.pushText(text("lost")), RunFault::valueStackOverflow);  // and let go of
    EXPECT_EQ(c.values.pushShared(0, emptyText), RunFault::valueStackOverflow);
    EXPECT_EQ(c.values.pushAccount(0), RunFault::valueStackOverflow);
    EXPECT_EQ(c.values.depth(), 72);
    c.values.clear();

    EXPECT_EQ(u(runFaultText(c.values.drop())), " Стек значений пуст");
    EXPECT_EQ(c.values.popInto(var('A')), RunFault::valueStackUnderflow);
    // A failed pop must leave its target untouched, not assigned as zero.
    EXPECT_FALSE(var('A').assigned);
    EXPECT_EQ(popReturned(c), RunFault::valueStackUnderflow);
    EXPECT_EQ(storeArgument(c), RunFault::valueStackUnderflow);
    EXPECT_EQ(c.values.depth(), 0);
}

TEST_F(RunContexts, AccountReferencesNameTheirOperand) {
    ASSERT_EQ(c.values.pushAccount(17), RunFault::none);
    EXPECT_EQ(c.values.at(0).kind, accountKind);
    EXPECT_EQ(c.values.at(0).accountOperand(), 17u);
    EXPECT_FALSE(c.values.at(0).isText());
}

// CALL F(1, [:G 5]) as compiled: 1, store 1, 5, store 1, call G, push returned, store 2,
// call F. G's argument must not land in F's first one.
TEST_F(RunContexts, ACallInsideAnArgumentListLeavesTheOuterArgumentsAlone) {
    // Arguments wait on one stack shared by nested calls. It holds 1, then 1 and "five"; entering
    // G with a count of 1 claims just the last. Leaving G drops that one, 55 is stored after the
    // 1, and F with a count of 2 gets both in order.
    const uint32_t x = variableSlot('X', '?'), y = variableSlot('Y', '?');
    ASSERT_EQ(c.values.pushNumber(1), RunFault::none);
    ASSERT_EQ(storeArgument(c), RunFault::none);
    ASSERT_EQ(c.values.pushText(text("five")), RunFault::none);
    ASSERT_EQ(storeArgument(c), RunFault::none);
    ASSERT_EQ(enterCall(c, 10, 1), RunFault::none);  // G(X)
    ASSERT_EQ(bindArgument(c, x, 1), RunFault::none);
    EXPECT_EQ(textOf(var('X')), "five");
    // These two calls are what RETURN (55) does inside G.
    ASSERT_EQ(c.values.pushNumber(55), RunFault::none);
    ASSERT_EQ(popReturned(c), RunFault::none);
    uint32_t back = 0;
    ASSERT_EQ(leaveCall(c, &back), RunFault::none);
    EXPECT_EQ(back, 10u);
    EXPECT_FALSE(var('X').assigned);  // restored as it was before the call
    ASSERT_EQ(pushReturned(c), RunFault::none);
    ASSERT_EQ(storeArgument(c), RunFault::none);
    ASSERT_EQ(enterCall(c, 20, 2), RunFault::none);  // F(X, Y)
    ASSERT_EQ(bindArgument(c, x, 1), RunFault::none);
    ASSERT_EQ(bindArgument(c, y, 2), RunFault::none);
    EXPECT_EQ(var('X').value, 1);
    EXPECT_EQ(var('Y').value, 55);
    // F was entered with two arguments, so a third parameter has nothing to bind to.
    EXPECT_EQ(u(runFaultText(bindArgument(c, variableSlot('Z', '?'), 3))),
              " Пеpедано паpаметpов меньше, чем описано");
    ASSERT_EQ(leaveCall(c, &back), RunFault::none);
    EXPECT_EQ(back, 20u);
    EXPECT_TRUE(c.arguments.empty());

    // A call without arguments has none, whatever earlier calls stored.
    ASSERT_EQ(enterCall(c, 30, 0), RunFault::none);
    EXPECT_EQ(bindArgument(c, x, 1), RunFault::tooFewArguments);
    // Outside any call there are none either.
    ASSERT_EQ(leaveCall(c, &back), RunFault::none);
    EXPECT_EQ(bindArgument(c, x, 1), RunFault::tooFewArguments);
}

TEST_F(RunContexts, ReturnRestoresTheLocalsSavedSinceTheCall) {
    assignVariable(var('A'), stringMarker, text("outer A"));
    assignVariable(var('B'), 2, emptyText);
    // This entry lies below the marker that enterCall sets, so leaveCall does not reach it and B
    // keeps 3 instead of going back to 2.
    ASSERT_EQ(saveLocal(c, variableSlot('B', '?')), RunFault::none);  // before any call: kept
    assignVariable(var('B'), 3, emptyText);
    ASSERT_EQ(enterCall(c, 5, 0), RunFault::none);
    ASSERT_EQ(saveLocal(c, variableSlot('A', '?')), RunFault::none);
    // Saving a local also empties the variable, so the routine starts with it unassigned and zero.
    EXPECT_FALSE(var('A').assigned);
    EXPECT_EQ(var('A').value, 0);
    assignVariable(var('A'), stringMarker, text("inner A"));
    uint32_t back = 0;
    ASSERT_EQ(leaveCall(c, &back), RunFault::none);
    EXPECT_EQ(textOf(var('A')), "outer A");
    EXPECT_EQ(var('B').value, 3);
    EXPECT_EQ(u(runFaultText(leaveCall(c, &back))), " Уже или еще некуда возвpащаться по RETURN");
}

TEST_F(RunContexts, CallAndLocalStackLimits) {
    uint32_t back = 0;
    for (int i = 0; i < RunContext::callCapacity; ++i)
        ASSERT_EQ(enterCall(c, uint32_t(i), 0), RunFault::none) << i;
    EXPECT_EQ(u(runFaultText(enterCall(c, 100, 0))), " Пеpеполнение стека для CALL - RETURN");
    // 100 call markers; one more entry fits, then both kinds of save are refused.
    ASSERT_EQ(saveLocal(c, variableSlot('A', '?')), RunFault::none);
    EXPECT_EQ(u(runFaultText(saveLocal(c, variableSlot('B', '?')))), "varstack overflow");
    // The refused call left nothing behind: the address that comes back is 99, from the last call
    // accepted, not 100.
    ASSERT_EQ(leaveCall(c, &back), RunFault::none);
    EXPECT_EQ(back, 99u);

    c.reset();
    // Saving the same variable again takes a new entry each time, so one name is enough to fill
    // the stack.
    for (int i = 0; i < RunContext::localCapacity; ++i)
        ASSERT_EQ(saveLocal(c, variableSlot('C', '?')), RunFault::none) << i;
    EXPECT_EQ(u(runFaultText(enterCall(c, 1, 0))), " Пеpеполнение стека пеpеменных");
    // No argument was passed here either, but the full stack is reported first, not
    // tooFewArguments.
    EXPECT_EQ(u(runFaultText(bindArgument(c, variableSlot('C', '?'), 1))), " Пеpеполнение стека пеpеменных");
    EXPECT_EQ(saveLocal(c, variableSlot('C', '?')), RunFault::localStackOverflow);
}

TEST_F(RunContexts, ResetLetsGoOfEveryText) {
    ASSERT_EQ(c.values.pushText(text("on the stack")), RunFault::none);
    ASSERT_EQ(c.values.pushText(text("returned")), RunFault::none);
    ASSERT_EQ(popReturned(c), RunFault::none);
    ASSERT_EQ(c.values.pushText(text("argument")), RunFault::none);
    ASSERT_EQ(storeArgument(c), RunFault::none);
    assignVariable(var('L'), stringMarker, text("saved"));
    ASSERT_EQ(enterCall(c, 1, 1), RunFault::none);
    ASSERT_EQ(saveLocal(c, variableSlot('L', '?')), RunFault::none);
    // One text each for the value stack, the returned value, the stored argument and the saved
    // local.
    EXPECT_EQ(formTexts.liveTexts(), baseline + 4);
    c.reset();
    EXPECT_EQ(formTexts.liveTexts(), baseline);
    EXPECT_FALSE(var('L').assigned);  // a run stopped in a routine leaves its locals as they are
}

TEST_F(RunContexts, ARunInsideARunHasAContextOfItsOwn) {
    RunContext* outerAddress = nullptr;
    {
        RunContextLease outer;
        outerAddress = &*outer;
        ASSERT_EQ(outer->values.pushNumber(1), RunFault::none);
        ASSERT_EQ(enterCall(*outer, 7, 0), RunFault::none);
        // Changes the outer run's variable set to show that the inner context does not inherit it.
        outer->variables = &formVariables.rulesVariables;
        {
            RunContextLease inner;
            EXPECT_NE(&*inner, &*outer);
            EXPECT_EQ(inner->values.depth(), 0);
            EXPECT_EQ(inner->variables, &formVariables.reportVariables);
            // Left on the inner stack on purpose: ending the lease has to let go of it, or the
            // count in TearDown is off by one.
            ASSERT_EQ(inner->values.pushText(text("inner")), RunFault::none);
            uint32_t back = 0;
            // The outer run has a call open, but the inner one must not be able to return through
            // it.
            EXPECT_EQ(leaveCall(*inner, &back), RunFault::nothingToReturnTo);
            EXPECT_EQ(runContexts.active(), 2);
        }
        EXPECT_EQ(outer->values.depth(), 1);
        EXPECT_EQ(outer->callDepth, 1);
    }
    EXPECT_EQ(runContexts.active(), 0);
    RunContextLease again;  // the same context comes back, reset
    EXPECT_EQ(&*again, outerAddress);
    EXPECT_EQ(again->values.depth(), 0);
    EXPECT_EQ(again->callDepth, 0);
    EXPECT_EQ(again->variables, &formVariables.reportVariables);
}

}  // namespace
}  // namespace kvl
