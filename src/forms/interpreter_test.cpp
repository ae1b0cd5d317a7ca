// The interpreter on hand-assembled programs: operators and their faults, errors located at the
// failing instruction, loops, calls with arguments bound per call, LOCAL and the stack limits,
// "!" skipping, questions, nested runs, facts and the functions not built yet.
#include "forms/interpreter.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "forms/interpreter_fixture.h"
#include "forms/text_store.h"

namespace kvl::test {
namespace {

using Build = std::function<void(ProgramAssembler&)>;

// a op b with numbers or texts.
Build binary(double a, uint8_t op, double b) {
    // The operands are captured by value because the builder runs after this function has
    // returned. The left one is pushed first, so b is on top when the operator runs.
    return [=](ProgramAssembler& p) { p.number(a).number(b).op(op); };
}
Build texts(const char* a, uint8_t op, const char* b) {
    // Only the pointers are captured, so the texts must outlive the builder, as literals do. They
    // are converted from UTF-8 when the program is built.
    return [=](ProgramAssembler& p) { p.string(fromUtf8(a)).string(fromUtf8(b)).op(op); };
}

TEST_F(InterpreterTest, OperatorsGiveTheirValues) {
    // Equality has a tolerance: 1 equals 1.000001 but not 1.0001. Truth is finer, since 0 | 1e-6
    // gives 1. A remainder rounds its operands first, so 7.5 % 2 becomes 8 % 2, which is 0.
    const struct {
        const char* what;
        Build build;
        double number;
        const char* text;  // a text result, or nullptr for a number
    } cases[] = {
        {"7 % 2", binary(7, opRemainder, 2), 1, nullptr},
        {"-7 % 2", binary(-7, opRemainder, 2), -1, nullptr},
        {"7.5 % 2 (7.5 rounds to 8)", binary(7.5, opRemainder, 2), 0, nullptr},
        {"1 / 4", binary(1, opDivide, 4), 0.25, nullptr},
        {"3 - 5", binary(3, opSubtract, 5), -2, nullptr},
        {"2 & 0", binary(2, opAnd, 0), 0, nullptr},
        {"0 | 1e-6", binary(0, opOr, 1e-6), 1, nullptr},
        {"1 = 1.000001", binary(1, opEqual, 1.000001), 1, nullptr},
        {"1 = 1.0001", binary(1, opEqual, 1.0001), 0, nullptr},
        {"'ab' + 'cd'", texts("ab", opAdd, "cd"), stringMarker, "abcd"},
        {"'abc' < 'abd'", texts("abc", opLess, "abd"), 1, nullptr},
        {"'ab' > 'a' (the longer is greater)", texts("ab", opGreater, "a"), 1, nullptr},
        {"'Счёт' = 'счет ' by the names rule", texts("СЧЕТ", opEqual, "счет "), 1, nullptr},
        {"~0", [](ProgramAssembler& p) { p.number(0).op(opNot); }, 1, nullptr},
        {"-(3)", [](ProgramAssembler& p) { p.number(3).op(opNegate); }, -3, nullptr},
        {"2 in 1..3", [](ProgramAssembler& p) { p.number(2).number(1).number(3).op(opIn); }, 1, nullptr},
        {"4 in 1..3", [](ProgramAssembler& p) { p.number(4).number(1).number(3).op(opIn); }, 0, nullptr},
        {"empty program", [](ProgramAssembler&) {}, 0, nullptr},
        {"an empty text equals any text", texts("", opEqual, "x"), 1, nullptr},
        {"'' + 'x' ('' is one blank)", texts(" ", opAdd, "x"), stringMarker, " x"},
        {"a computed number in the marker band is a text",
         [](ProgramAssembler& p) { p.number(3.145e27).string("x").op(opLess); }, 1, nullptr},
    };
    for (const auto& c : cases) {
        ProgramAssembler p;
        c.build(p);
        const RunResult r = run(p);
        // Stops here on a failed run, since its number and text would say nothing about the
        // operator.
        ASSERT_TRUE(r.ok) << c.what << ": " << errorText();
        if (c.text) {
            EXPECT_TRUE(r.isText()) << c.what;
            EXPECT_EQ(u(r.text), c.text) << c.what;
        } else {
            // Exact comparison works because the expected results, such as 0.25, have exact binary
            // values.
            EXPECT_EQ(r.number, c.number) << c.what;
            EXPECT_TRUE(r.text.empty()) << c.what;  // a numeric result has no text
        }
    }
}

TEST_F(InterpreterTest, RunErrorsCarryTheirTextAndThePlaceOfTheFailingInstruction) {
    // Near-zero divisors count as zero: 1e-13 for a division, and 0.4 for a remainder because it
    // rounds to 0. Each case runs with the default options, so the posting and the section mark
    // are refused by the mode and not by their operands.
    const struct {
        const char* what;
        Build build;
        const char* text;
    } cases[] = {
        {"number + text", [](ProgramAssembler& p) { p.number(1).string("x").op(opAdd); },
         " Сложение стpоки с числом"},
        {"text - text", texts("a", opSubtract, "b"), " Нечисловое значение в аpифметической опеpации"},
        {"1 / 1e-13", binary(1, opDivide, 1e-13), "  Деление на 0"},
        {"5 % 0.4 (the divisor rounds to 0)", binary(5, opRemainder, 0.4), "  Деление на 0"},
        {"3e9 % 2", binary(3e9, opRemainder, 2), " Число выходит за гpаницы -2147483648..2147483647"},
        {"1 < 'a'", [](ProgramAssembler& p) { p.number(1).string("a").op(opLess); },
         " Число сpавнивается со стpокой"},
        {"unassigned", [](ProgramAssembler& p) { p.push("Q"); }, " Пеpеменная еще не имеет значения"},
        {"goto nowhere", [](ProgramAssembler& p) { p.jump(opGoto, "NOWHERE"); }, " Не найдена метка NOWHERE"},
        {"return outside a call", [](ProgramAssembler& p) { p.op(opReturn); },
         " Уже или еще некуда возвpащаться по RETURN"},
        {"ERROR text", [](ProgramAssembler& p) { p.text(opError, fromUtf8(" Нет данных")); }, " Нет данных"},
        {"section mark outside sections", [](ProgramAssembler& p) { p.op(opSectionMark); },
         " Эта констpукция pаботает только в отчетных фоpмах и истоpиях"},
        {"posting in form mode",
         [](ProgramAssembler& p) { p.string("50").string("51").number(1).op(opPosting); },
         " Диpектива ▒ пpименима только в файлах-коэффициентах"},
        {"unknown code", [](ProgramAssembler& p) { p.op('A'); }, "Unknown cmd A"},
        {"pop of an empty stack", [](ProgramAssembler& p) { p.op(opPopStack); }, " Стек значений пуст"},
    };
    for (const auto& c : cases) {
        // Each case leaves its error in the shared record, so it is cleared to keep one case from
        // passing on the text of the last.
        formError = FormError();
        ProgramAssembler p;
        // The store takes the 0 off again, so the case begins with an empty stack, which the pop
        // case depends on.
        p.at(1).number(0).set("A");  // a first line that runs
        p.at(7, 12, sourceFirst);
        c.build(p);
        // Starts with the form's own name so that the change to FIRST.RPT can be seen.
        Str file = StrView::of("FORM.RPT");
        RunOptions options;
        options.errorFileName = &file;
        EXPECT_FALSE(run(p, options).ok) << c.what;
        EXPECT_EQ(errorText(), c.text) << c.what;
        EXPECT_EQ(formError.errorLine, 7) << c.what;
        EXPECT_EQ(formError.errorColumn, 12) << c.what;
        EXPECT_EQ(formError.errorSource, sourceFirst) << c.what;
        EXPECT_EQ(u(file), "FIRST.RPT") << c.what;
    }
}

TEST_F(InterpreterTest, AnErrorInTheFormLeavesTheErrorFileName) {
    ProgramAssembler p;
    // With no source given the instruction counts as the form's own, and the caller's file name
    // must stay untouched.
    p.at(3).push("Q");
    Str file = StrView::of("FORM.RPT");
    RunOptions options;
    options.errorFileName = &file;
    EXPECT_FALSE(run(p, options).ok);
    EXPECT_EQ(u(file), "FORM.RPT");
}

// S=0; FOR I=1 TO N: S=S+I; ENDFOR, as the compiler lays it out; the limit is read at every pass.
void sumLoop(ProgramAssembler& p, bool changeLimit) {
    p.number(0).set("S").number(1).set("I");
    p.label("fB 1");
    p.push("N").jump(opCompareGoto, "rB 1", 1, "I");
    p.push("S").push("I").op(opAdd).set("S");
    // Lowering N inside the body shows whether the loop reads the variable again or keeps the
    // limit it began with.
    if (changeLimit) p.number(3).set("N");
    p.jump(opIncrementGoto, "fB 1", 1, "I");
    p.label("rB 1");
    // Leaves the sum on top of the stack, where the run takes its result from.
    p.push("S");
}

TEST_F(InterpreterTest, ForLoopsEvaluateTheirLimitAtEveryPass) {
    for (const bool change : {false, true}) {
        ProgramAssembler p;
        p.number(10).set("N");
        sumLoop(p, change);
        const RunResult r = run(p);
        ASSERT_TRUE(r.ok) << errorText();
        EXPECT_EQ(r.number, change ? 6 : 55);
    }
}

TEST_F(InterpreterTest, TheForComparisonChecksItsOperandsAsComparisonsDo) {
    ProgramAssembler p;
    p.string("x").set("I").number(1).jump(opCompareGoto, "END", 1, "I").label("END");
    EXPECT_FALSE(run(p).ok);
    EXPECT_EQ(errorText(), " Число сpавнивается со стpокой");
}

TEST_F(InterpreterTest, FreshRunsClearTheVariablesAndSetThePredefinedOnes) {
    {
        ProgramAssembler p;
        p.number(5).set("A");
        ASSERT_TRUE(run(p).ok);
    }
    EXPECT_TRUE(variable("A").assigned);
    // The program never mentions YR, so the start of the run must have set it.
    EXPECT_TRUE(variable("YR").assigned);
    ProgramAssembler keep;
    keep.push("A");
    RunOptions options;
    options.keepVariables = true;
    // The 5 was stored by an earlier run; a run that keeps the variables finds it.
    EXPECT_EQ(run(keep, options).number, 5);
    ProgramAssembler fresh;
    fresh.push("A");
    // Must come after the keeping run, since this fresh start is what clears A and makes its push
    // fail.
    EXPECT_FALSE(run(fresh).ok);
}

// :P(X,Y) RETURN (X*10+Y), called as a routine of the main line.
void routineP(ProgramAssembler& p) {
    // Ends the main line, which would otherwise run on into the routine.
    p.op(opStop);
    p.label("P");
    // Each parameter takes the stored argument of its number, and the caller's X and Y come back
    // at the return.
    p.variable(opBindArgument, "X", 1).variable(opBindArgument, "Y", 2);
    // The value moves from the stack to the returned value before RETURN; the caller fetches it
    // with opPushReturned. For P(2, 3) it is 2 * 10 + 3 = 23.
    p.push("X").number(10).op(opMultiply).push("Y").op(opAdd).op(opPopReturned).op(opReturn);
}

TEST_F(InterpreterTest, CallsBindTheirArgumentsPerCallAndRestoreTheVariables) {
    ProgramAssembler p;
    // X is also a parameter of the routine, so this 7 shows whether calls put the caller's
    // variables back.
    p.number(7).set("X");
    // [:P 1, [:P 2, 3]]: the inner call runs while the outer call's first argument is stored.
    p.number(1).storeArgument(1);
    // Storing 2 as the inner call's first argument must not overwrite the 1 waiting as the outer
    // call's first argument.
    p.number(2).storeArgument(1).number(3).storeArgument(2).call("P", 2).op(opPushReturned);
    // The inner 23 becomes the outer call's second argument, so R is 1 * 10 + 23 = 33.
    p.storeArgument(2).call("P", 2).op(opPushReturned).set("R");
    p.push("R").push("X").op(opAdd);  // X is 7 again after the calls
    routineP(p);
    const RunResult r = run(p);
    ASSERT_TRUE(r.ok) << errorText();
    EXPECT_EQ(r.number, 1 * 10 + 23 + 7);
}

TEST_F(InterpreterTest, ACallWithTooFewArgumentsStops) {
    ProgramAssembler p;
    // One argument is passed where the routine binds two, so binding Y stops the run.
    p.number(1).storeArgument(1).at(4).call("P", 1);
    routineP(p);
    EXPECT_FALSE(run(p).ok);
    EXPECT_EQ(errorText(), " Пеpедано паpаметpов меньше, чем описано");
}

TEST_F(InterpreterTest, RecursionAndLocalsStopAtTheirLimits) {
    {
        ProgramAssembler p;  // :R CALL R
        // The routine calls itself before any return, so the call stack fills up.
        p.label("R").call("R", 0);
        EXPECT_FALSE(run(p).ok);
        EXPECT_EQ(errorText(), " Пеpеполнение стека для CALL - RETURN");
    }
    {
        ProgramAssembler p;  // LOCAL A in a loop: 101 entries, then the message
        p.number(0).set("N").label("L").variable(opSaveLocal, "A").jump(opIncrementGoto, "L", 1, "N");
        EXPECT_FALSE(run(p).ok);
        EXPECT_EQ(errorText(), "varstack overflow");
        // The counter is raised after each successful save, so 101 means that the 102nd save was
        // the one that failed.
        EXPECT_EQ(variable("N").value, 101);
    }
    {
        // Recursion that returns: depth 50, each level with a LOCAL, gives back every value.
        ProgramAssembler p;
        // The stop keeps the main line from entering the routine again and leaves A on the stack
        // as the result.
        p.number(50).set("D").number(1).set("A").call("R", 0).push("A").op(opStop);
        // Each level saves A and lowers D by one, so D runs from 49 in the first level down to 0
        // in the fiftieth.
        p.label("R").variable(opSaveLocal, "A").push("D").number(1).op(opSubtract).set("D");
        // At D = 0 the comparison gives 0 and control goes to BACK instead of calling deeper; the
        // returns then unwind all the levels.
        p.push("D").number(0).op(opGreater).jump(opCompareGoto, "BACK", 4).call("R", 0);
        p.label("BACK").op(opReturn);
        const RunResult r = run(p);
        ASSERT_TRUE(r.ok) << errorText();
        EXPECT_EQ(r.number, 1);
    }
}

TEST_F(InterpreterTest, ValueStackOverflowIsARunError) {
    ProgramAssembler p;
    // Nothing takes these numbers off, so the 73 pushes run past the end of the stack, which must
    // end as a run error.
    for (int i = 0; i < 73; ++i)
        p.number(i);
    EXPECT_FALSE(run(p).ok);
    EXPECT_EQ(errorText(), " Пеpеполнение стека значений");
}

TEST_F(InterpreterTest, ExclamationSkipsUpToTheNextOn) {
    for (const double condition : {0.0, 1.0}) {
        ProgramAssembler p;
        p.number(1).set("A");
        p.op(opExecuteOn).number(condition).op(opExecuteIf);
        // The jump to a missing label is the probe: with condition 0 it is skipped and harmless,
        // with 1 it is executed and stops the run.
        p.number(2).set("A").jump(opGoto, "NOWHERE");  // skipped code is never looked at
        p.op(opExecuteOn).push("A");
        const RunResult r = run(p);
        if (condition == 0) {
            ASSERT_TRUE(r.ok) << errorText();
            // A is still 1 because the store of 2 was skipped with the rest of the block.
            EXPECT_EQ(r.number, 1);
        } else {
            EXPECT_FALSE(r.ok);
        }
    }
}

TEST_F(InterpreterTest, ArraysAreEmptiedAtTheStartUnlessKept) {
    ProgramAssembler store;
    // The index is pushed before the value: element 3 of B becomes 42.
    store.number(3).number(42).array(opSetArray, 'B');
    ASSERT_TRUE(run(store).ok);
    // Arrays outlive the run, so the element can be read directly afterwards.
    EXPECT_EQ(formArrayNamed('B')->number(3), 42);
    ProgramAssembler read;
    read.number(3).array(opGetArray, 'B');
    RunOptions keep;
    keep.keepArrays = true;
    EXPECT_EQ(run(read, keep).number, 42);
    ProgramAssembler again;
    again.number(3).array(opGetArray, 'B');
    // Reading an element of an emptied array gives 0, unlike an unassigned variable, which stops
    // the run.
    EXPECT_EQ(run(again).number, 0);
}

TEST_F(InterpreterTest, QuestionsTakeNumbersAndTexts) {
    // Static so that the hook can reach it without a capture.
    static std::vector<std::string> answers;
    answers = {"  12.5 ", "", "два"};
    statementHooks.answerQuestion = [](StrView, Str* answer) {
        // Returning false means that no answer was given; after three answers the fourth question
        // gets this.
        if (answers.empty()) return false;
        *answer = fromUtf8(answers.front());
        answers.erase(answers.begin());
        return true;
    };
    ProgramAssembler p;
    p.question("A", fromUtf8("Сумма")).question("B", fromUtf8("Пусто")).question("C", fromUtf8("Слово"));
    // Has its own line so that the error's place can be checked as well as its text.
    p.at(9).question("D", fromUtf8("Ещё"));
    EXPECT_FALSE(run(p).ok);
    EXPECT_EQ(errorText(), "Ещё");  // a question without an answer ends the run with its text
    EXPECT_EQ(formError.errorLine, 9);
    // The blanks around the number do not matter for its value, though the variable also keeps the
    // answer as typed, blanks included.
    EXPECT_EQ(variable("A").value, 12.5);
    EXPECT_EQ(u(formTexts.view(variable("A").text)), "  12.5 ");
    EXPECT_TRUE(variable("B").isText());  // an empty answer is one blank
    EXPECT_EQ(u(formTexts.view(variable("B").text)), " ");
    EXPECT_TRUE(variable("C").isText());
    EXPECT_EQ(u(formTexts.view(variable("C").text)), "два");
}

TEST_F(InterpreterTest, OnlyCoefficientFilesPost) {
    static std::string posted;
    // Records what reaches the hook, so an empty record proves that a refused posting never got
    // this far.
    statementHooks.posting = [](StrView debit, StrView credit, double amount, Str*) {
        posted = u(debit) + " " + u(credit) + " " + std::to_string(int(amount));
        return true;
    };
    ProgramAssembler p;
    p.string("50").string("51").number(12).op(opPosting);
    // The same linked program serves both runs, so only the options can make the difference.
    const Program& program = p.finish();
    RunOptions section;  // a section run: coefficient mode on the report's variables
    section.mode = RunMode::coefficient;
    // Coefficient mode alone is not enough: the run must also work on the rules set.
    EXPECT_FALSE(runProgram(program, section).ok);
    EXPECT_EQ(posted, "");
    RunOptions coefficientFile = section;
    coefficientFile.role = VariableRole::rules;
    ASSERT_TRUE(runProgram(program, coefficientFile).ok) << errorText();
    EXPECT_EQ(posted, "50 51 12");
}

TEST_F(InterpreterTest, FunctionsStopTheRunUntilTheyAreBuilt) {
    ProgramAssembler p;
    // No function hook is set after the fixture's reset, so the call ends the run with the
    // function's name in the error.
    p.number(1).function("SQRT", fnSqrt);
    EXPECT_FALSE(run(p).ok);
    EXPECT_EQ(errorText(), "Unknown function SQRT");
}

// A run inside a run, as the calculator in a question or a coefficient file in a report: the
// inner run fails, the outer goes on with its stack, variables, error record and output intact.
TEST_F(InterpreterTest, NestedRunsLeaveTheOuterRunAsItWas) {
    // Static for the same reason as the hooks' other data: the function hook captures nothing.
    static Program* inner;
    ProgramAssembler innerCode;
    // It stores into A, prints, and then fails on the unassigned Q, touching in turn the
    // variables, the output and the error record.
    innerCode.number(5).set("A").print("inner").at(2).push("Q");
    inner = &innerCode.finish();
    statementHooks.function = [](RunContext& c, const Instruction&, Str*) {
        // Must come before the output is switched off: it holds the outer run's state and puts it
        // back on leaving the hook, so the later print still reaches the report.
        NestedRunState keep;
        formOutput.report = nullptr;
        RunOptions options;
        options.mode = RunMode::coefficient;
        // The rules set keeps the inner A = 5 apart from the outer A = 1.
        options.role = VariableRole::rules;
        const RunResult r = runProgram(*inner, options);
        // The inner run fails, so -1 goes onto the outer stack as the function's value, above the
        // waiting 100.
        return c.values.pushNumber(r.ok ? 1 : -1) == RunFault::none;
    };
    ProgramAssembler outer;
    outer.number(1)
        .set("A")
        .number(100)
        .function("XX", fnWin)
        .op(opAdd)
        .set("R")
        .print("outer ^^^^R^^")
        .push("A");
    const RunResult r = run(outer);
    ASSERT_TRUE(r.ok) << errorText();
    EXPECT_EQ(r.number, 1);
    // 100 + (-1): the 100 pushed before the nested run was still in place.
    EXPECT_EQ(variable("R").value, 99);
    EXPECT_TRUE(formError.errorText.empty());
    // The inner store did take place, but in the other variable set.
    EXPECT_EQ(formVariables.rulesVariables.slots[variableSlot('A', ' ')].value, 5);
    // The text "inner" is absent because the inner run had no report open. The seven-character
    // field shows 99 as two blanks and 99.00.
    EXPECT_EQ(reportText(), "outer   99.00\r\n");
}

TEST_F(InterpreterTest, FactsAreStoredByCoefficientFilesAndFoundByForms) {
    // FACT ta 1, 'x': the name, two values, the count; in a coefficient file only.
    ProgramAssembler fact;
    // The count on top includes the name: "ta", 1 and "x" make 3.
    fact.string("ta").number(1).string("x").number(3).op(opFact);
    RunOptions coefficient;
    // The mode is enough here; unlike a posting, a fact is accepted with the report's variable
    // set.
    coefficient.mode = RunMode::coefficient;
    ASSERT_TRUE(run(fact, coefficient).ok) << errorText();
    EXPECT_EQ(factCount(), 1);
    ProgramAssembler refused;
    refused.string("ta").number(3).number(2).op(opFact);
    EXPECT_FALSE(run(refused).ok);
    EXPECT_EQ(errorText(), " Диpектива FACT пpименима только в файлах-коэффициентах");

    // SEARCH ta 1, ?V: items of value and kind, then the count.
    ProgramAssembler search;
    // Three items: "ta" and 1 have kind 1 and must match, while V has kind 0 and receives the
    // value found in its place.
    search.string("ta").number(1).number(1).number(1).string("V").number(0).number(3).op(opSearch);
    search.push("V");
    const RunResult r = run(search);
    ASSERT_TRUE(r.ok) << errorText();
    EXPECT_EQ(u(r.text), "x");

    // The brace form: SEARCH {2, 1}: pairs, their count, 333.
    ProgramAssembler brace;
    // The rewind puts the search back at the start of the facts. The pair asks for field 2 to
    // equal 1, which the stored fact meets with its name as field 1.
    brace.op(opRewindFacts).number(2).number(1).number(1).number(333).op(opSearch);
    ASSERT_TRUE(run(brace).ok) << errorText();
    EXPECT_TRUE(facts.success);
    ProgramAssembler badField;
    // The first number of a pair is the field, and 40 is beyond the 32 allowed.
    badField.number(40).number(1).number(1).number(333).op(opSearch);
    EXPECT_FALSE(run(badField).ok);
    EXPECT_EQ(errorText(), " номеp поля факта вне диапазона 1..32");

    ProgramAssembler erase;
    // The operands have the same shape as the accepted search, so only form mode can be the cause
    // of the refusal.
    erase.number(2).number(1).number(1).number(333).op(opErase);
    EXPECT_FALSE(run(erase).ok);
    EXPECT_EQ(errorText(), " Диpективы ERASE и NERASE пpименимы только в файлах-коэффициентах");

    ProgramAssembler range;
    // The first date is the later of the two, and such a range stops the run instead of finding
    // nothing.
    range.number(3.01).number(2.01).op(opRewindRange);
    EXPECT_FALSE(run(range).ok);
    EXPECT_EQ(errorText(), "Пеpвая дата больше втоpой");
}

TEST_F(InterpreterTest, ProfilesCountEveryInstructionExecuted) {
    resetProfileCounters();
    ProgramAssembler p;
    p.number(10).set("N");
    sumLoop(p, false);
    const Program& program = p.finish();
    ASSERT_TRUE(runProgram(program).ok);
    EXPECT_EQ(profileCounters.count[opAdd], 10u);
    EXPECT_EQ(profileCounters.count[opIncrementGoto], 10u);
    // Ten passes enter the body, and an eleventh comparison ends the loop.
    EXPECT_EQ(profileCounters.count[opCompareGoto], 11u);
    EXPECT_EQ(profileCounters.count[opLabel], 1u);  // a jump goes on after its label
    interpreter.profiling = false;
    ASSERT_TRUE(runProgram(program).ok);
    // With profiling off the same program runs again and the count stays at 10.
    EXPECT_EQ(profileCounters.count[opAdd], 10u);
    interpreter.profiling = true;
    // The counts with the times agree with the counts alone.
    const ProfileCounters counted = profileCounters;
    interpreter.timing = true;
    ASSERT_TRUE(runProgram(program).ok);
    // One more run has been counted since the copy was taken, so each entry must be exactly
    // double.
    for (int e = 0; e < profileEntryCount; ++e)
        EXPECT_EQ(profileCounters.count[e], 2 * counted.count[e]) << e;
}

TEST_F(InterpreterTest, ProfilesTimeWhatRanAndOnlyThat) {
    for (const bool timing : {false, true}) {
        interpreter.timing = timing;
        // The times are kept in the program, so each way gets a new one that starts from zero.
        ProgramAssembler p;
        // A loop of 40000 passes (so an Esc check falls within it) printing a line at every
        // tenth, then a skipped block.
        p.number(40000).set("N");
        p.number(0).set("S").number(1).set("I");
        p.label("fB 1");
        p.push("N").jump(opCompareGoto, "rB 1", 1, "I");
        p.push("S").push("I").op(opAdd).set("S");
        // The remainder is 0 at I = 10, 20 and so on, and there the print is skipped; the other
        // passes write a line.
        p.push("I").number(10).op(opRemainder).op(opExecuteIf).print("x").op(opExecuteOn);
        p.jump(opIncrementGoto, "fB 1", 1, "I");
        p.label("rB 1");
        // Condition 0 skips the two pushes and also the instruction that ends the skipping, so the
        // program's last three instructions get no time.
        p.number(0).op(opExecuteIf).number(1).number(2).op(opExecuteOn);
        const Program& program = p.finish();
        ASSERT_TRUE(runProgram(program).ok) << errorText();
        for (uint32_t i = 0; i < program.size(); ++i) {
            // The exit label (a jump goes on after it) and the skipped block never run.
            const bool skipped = i >= program.size() - 3 ||
                                 (program[i].opcode == opLabel && u(program.label(program[i])) == "rB 1");
            // Checks both directions: time on something that never ran is as wrong as none on
            // something that did.
            if (skipped)
                EXPECT_EQ(program.cycles(i), 0u) << timing << " " << i;
            else
                EXPECT_GT(program.cycles(i), 0u) << timing << " " << i;
        }
    }
    interpreter.timing = false;
}

TEST_F(InterpreterTest, ProfilesCountWhatRanAcrossSkipsCallsStopsAndErrors) {
    for (const bool timing : {false, true}) {
        // Cleared for each way, since the expected counts are for one pass.
        resetProfileCounters();
        interpreter.timing = timing;
        ProgramAssembler p;
        // ! 0: two skipped pushes; a call of a routine with one push; a function counted by number.
        p.op(opExecuteOn).number(0).op(opExecuteIf).number(1).number(2).op(opExecuteOn);
        p.call("R", 0).call("R", 0).number(4).op(opStop);
        // Both calls go on after the label, so it is never counted itself.
        p.label("R").number(3).op(opPopStack).op(opReturn);
        ASSERT_TRUE(run(p).ok) << errorText();
        EXPECT_EQ(profileCounters.count[opPushNumber], 1u + 2u + 1u) << timing;  // 0, 3 twice, 4
        EXPECT_EQ(profileCounters.count[opExecuteOn], 1u) << timing;             // the one that switched on is skipped
        EXPECT_EQ(profileCounters.count[opCall], 2u) << timing;
        EXPECT_EQ(profileCounters.count[opReturn], 2u) << timing;
        EXPECT_EQ(profileCounters.count[opStop], 1u) << timing;
        EXPECT_EQ(profileCounters.count[opLabel], 0u) << timing;
        ProgramAssembler failing;
        failing.number(1).function("SQRT", fnSqrt).number(2);
        EXPECT_FALSE(run(failing).ok);
        // The function is counted under its own entry even though it stopped the run, and the
        // general function code stays at 0.
        EXPECT_EQ(profileCounters.count[functionProfileEntry(fnSqrt)], 1u) << timing;
        EXPECT_EQ(profileCounters.count[opFunction], 0u) << timing;
        // The counters were not cleared between the two programs: 4 from the first and the 1
        // pushed here make 5.
        EXPECT_EQ(profileCounters.count[opPushNumber], 5u) << timing;  // the 2 after the error never ran
    }
    interpreter.timing = false;
}

}  // namespace
}  // namespace kvl::test
