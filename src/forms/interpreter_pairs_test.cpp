// The pairs of instructions the interpreter does at once give what the instructions give one by
// one: the same results, the same errors at the same instructions. A timed run goes one
// instruction at a time, so each case is run both ways.
#include <gtest/gtest.h>

#include <functional>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "forms/interpreter_fixture.h"

namespace kvl::test {
namespace {

// Runs a hand-assembled program twice from fresh variables, first with timing off, where the
// dispatch codes may join two instructions, then with timing on, and compares the outcomes. The
// table cases also state the error and its line, which show the half of a pair that failed. The
// random programs have no expected values and rest on the two ways agreeing, with a count showing
// that joined codes were present. The last test runs nothing and reads the dispatch codes
// directly.
struct PairCase {
    const char* name;
    std::function<void(ProgramAssembler&)> build;  // a line of its own for each instruction
    double number;                                 // the result, when no error is expected
    std::string error;                             // the error expected, or ""
    // Stays 0 for a case without an error, which is also what runTimed reports for a good run.
    uint16_t errorLine;
};

// The error text and line are copied here because the next run clears the shared error record.
struct Outcome {
    bool ok;
    double number;
    std::string text, error;
    int line;
};

class PairTest : public InterpreterTest {
  protected:
    // Both ways must start alike, so variables and the error record are reset before each run;
    // otherwise a text left by the first run could pass for the second's.
    Outcome runTimed(const Program& program, bool timed) {
        resetFormVariables();
        resetFormError();
        interpreter.timing = timed;
        const RunResult r = runProgram(program);
        // The flag is shared state: left on, it would make the next untimed run go one instruction
        // at a time too, and the comparison would prove nothing.
        interpreter.timing = false;
        return {r.ok, r.number, u(r.text), errorText(), r.ok ? 0 : formError.errorLine};
    }
};

TEST_F(PairTest, PairsGiveWhatTheInstructionsGiveOneByOne) {
    const std::vector<PairCase> cases = {
        {"a text after push var", [](ProgramAssembler& p) {
             p.at(1).string("x").at(2).set("A").at(3).number(1).at(4).push("A").at(5).op(opAdd);
         }, 0, " Сложение стpоки с числом", 5},
        {"a zero divisor after push var", [](ProgramAssembler& p) {
             p.at(1).number(0).at(2).set("Z").at(3).number(5).at(4).push("Z").at(5).op(opDivide);
         }, 0, "  Деление на 0", 5},
        {"a remainder out of range", [](ProgramAssembler& p) {
             // 3e9 is above 2147483647, so the operand fails the range check before a remainder is
             // taken.
             p.at(1).number(3e9).at(2).number(7).at(3).op(opRemainder);
         }, 0, " Число выходит за гpаницы -2147483648..2147483647", 3},
        {"a remainder of halves", [](ProgramAssembler& p) {
             // 7.5 is rounded to 8 first, and 8 % 2 is 0.
             p.at(1).number(7.5).at(2).number(2).at(3).op(opRemainder);
         }, 0, "", 0},
        {"a negative remainder", [](ProgramAssembler& p) {
             // The remainder takes the sign of the dividend: -7 % 2 is -1, not 1.
             p.at(1).number(-7).at(2).number(2).at(3).op(opRemainder);
         }, -1, "", 0},
        {"two pushes into a stack with room for one", [](ProgramAssembler& p) {
             p.at(1).number(1).at(2).set("A");
             for (int i = 0; i < ValueStack::capacity - 1; ++i)
                 p.at(3).number(i);
             p.at(4).push("A").at(5).push("A");
         }, 0, " Пеpеполнение стека значений", 5},
        {"an unassigned variable in a pair", [](ProgramAssembler& p) {
             p.at(1).number(1).at(2).set("A").at(3).push("A").at(4).push("B");
         }, 0, " Пеpеменная еще не имеет значения", 4},
        {"texts joined and set", [](ProgramAssembler& p) {
             // With a text result the table's number is only the marker; the joined text is
             // compared between the two runs.
             p.at(1).string("ab").at(2).string("cd").at(3).op(opAdd).at(4).set("T").at(5).push("T");
         }, stringMarker, "", 0},
        {"a FOR test on an unassigned variable", [](ProgramAssembler& p) {
             p.at(1).number(10).at(2).jump(opCompareGoto, "E", 1, "U").at(3).label("E");
         }, 0, " Пеpеменная еще не имеет значения", 2},
        {"the dollar variable", [](ProgramAssembler& p) {
             p.at(1).number(4).at(2).set("$").at(3).push("$").at(4).push("$").at(5).op(opMultiply);
         }, 16, "", 0},
        {"a number in the marker band is a text", [](ProgramAssembler& p) {
             // 3.145e27 lies in the band of values that mark a text, so the subtraction refuses it
             // although it was pushed as a number.
             p.at(1).number(3.145e27).at(2).number(1).at(3).op(opSubtract);
         }, 0, " Нечисловое значение в аpифметической опеpации", 3},
        {"a code among the pair codes", [](ProgramAssembler& p) {
             // An instruction carrying one of the internal pair codes must still be reported as an
             // unknown command, not run as a pair.
             p.at(1).number(1).at(2).op(5).at(3).number(2);
         }, 0, "Unknown cmd \x05", 2},
        {"code 0 inside the list", [](ProgramAssembler& p) {
             // Code 0 is also the end mark behind the last instruction; inside the list it has to
             // stop with an error instead of ending the run quietly. The zero byte is appended
             // because a plain literal would be cut at it.
             p.at(1).number(1).at(2).op(0).at(3).number(2);
         }, 0, std::string("Unknown cmd ").append(1, '\0'), 2},
    };
    for (const PairCase& c : cases) {
        ProgramAssembler p;
        c.build(p);
        const Program& program = p.finish();
        const Outcome fused = runTimed(program, false), single = runTimed(program, true);
        EXPECT_EQ(fused.ok, single.ok) << c.name;
        EXPECT_EQ(fused.number, single.number) << c.name;
        EXPECT_EQ(fused.text, single.text) << c.name;
        EXPECT_EQ(fused.error, single.error) << c.name;
        EXPECT_EQ(fused.line, single.line) << c.name;
        EXPECT_EQ(fused.error, c.error) << c.name;
        EXPECT_EQ(fused.line, c.errorLine) << c.name;
        // A text result has no number worth comparing with the table.
        if (fused.ok && !isStringMarker(c.number)) {
            EXPECT_EQ(fused.number, c.number) << c.name;
        }
    }
}

TEST_F(PairTest, RandomProgramsGiveTheSameBothWays) {
    // Straight runs of pushes, operators and stores over a few variables, the dollar among them,
    // with numbers and texts that take the pairs off their common case.
    const double numbers[] = {0, 1, -3, 7, 7.5, 1e-13, 3e9, 3.145e27};
    const char* const texts[] = {"", "ab", "Ab"};
    const char* const names[] = {"A", "B", "$"};
    const uint8_t operators[] = {opAdd,  opSubtract, opMultiply, opDivide, opRemainder,
                                 opLess, opGreater,  opEqual,    opAnd,    opOr};
    // The fixed seed gives the same programs every time, so the round printed by a failure can be
    // repeated.
    std::mt19937 random(15);
    auto pick = [&](int n) { return int(random() % uint32_t(n)); };
    int fused = 0;
    for (int round = 0; round < 3000; ++round) {
        ProgramAssembler p;
        p.at(1).number(2).at(2).set("A");  // B stays unassigned
        uint16_t line = 3;
        const int length = 1 + pick(10);
        for (int k = 0; k < length; ++k) {
            // A line for each instruction lets the comparison of error lines tell neighbours
            // apart.
            p.at(line++);
            switch (pick(6)) {
                case 0:
                    p.number(numbers[pick(8)]);
                    break;
                case 1:
                    p.string(texts[pick(3)]);
                    break;
                case 2:
                case 3:
                    p.push(names[pick(3)]);
                    break;
                case 4:
                    p.op(operators[pick(10)]);
                    break;
                default:
                    p.set(names[pick(3)]);
                    break;
            }
        }
        const Program& program = p.finish();
        for (uint32_t i = 0; i < program.size(); ++i)
            fused += program.dispatchCodes()[i] != program[i].opcode;
        resetFormVariables();
        const Outcome a = runTimed(program, false), b = runTimed(program, true);
        ASSERT_EQ(a.ok, b.ok) << round;
        ASSERT_EQ(a.error, b.error) << round;
        ASSERT_EQ(a.line, b.line) << round;
        ASSERT_EQ(a.text, b.text) << round;
        // NaN is unequal to itself, so two NaN results are accepted as the same.
        if (!(std::isnan(a.number) && std::isnan(b.number))) {
            ASSERT_EQ(a.number, b.number) << round;
        }
    }
    // Without this floor the test would still pass if linking stopped choosing pairs.
    EXPECT_GT(fused, 1000) << "the programs exercise the pairs";
}

TEST_F(PairTest, LinkChoosesPairsAndLeavesTheOpcodes) {
    ProgramAssembler p;
    p.push("S").push("I").push("I").op(opAdd).number(7).op(opRemainder).op(opAdd).set("S");
    p.push("$").push("A");
    const Program& program = p.finish();
    const uint8_t* d = program.dispatchCodes();
    const std::vector<uint8_t> expected = {fusedVariableVariable, opPushVariable, fusedVariableAdd, opAdd,
                                           fusedNumberRemainder, opRemainder, fusedAddSet, opSetVariable,
                                           dispatchOutsideTable, opPushVariable, 0};
    // One more than the size is read so that the closing 0 is checked too.
    EXPECT_EQ(std::vector<uint8_t>(d, d + program.size() + 1), expected);
    EXPECT_EQ(program[0].opcode, opPushVariable);
    EXPECT_EQ(program.code()[program.size()].opcode, 0);  // the end mark
}

}  // namespace
}  // namespace kvl::test
