// Text lines in report.txt: number and text fields, texts carried into the next line, the open
// line of a backslash, lines of carets only, redirection, PRINTSTR and SHOWIMG.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "forms/interpreter_fixture.h"

namespace kvl::test {
namespace {

using Build = void (*)(ProgramAssembler&);

// The tests assemble a small form program, run it through the fixture and compare the exact bytes
// written, line ends included. In this table a field is as wide as its carets plus the variable's
// name, and the carets after the name set the decimals: "^^^^^^S^^" is 9 wide, so 1234.5 becomes "
// 1234.50". With separators the number needs 8 columns, one too many for the 7 of "^^^^S^^", hence
// seven stars.
TEST_F(InterpreterTest, TextLinesFillTheirFields) {
    const struct {
        const char* what;
        bool separators;
        std::vector<std::string> lines;
        const char* report;
    } cases[] = {
        {"number field", false, {"[^^^^^^S^^]"}, "[  1234.50]\r\n"},
        {"with separators", true, {"[^^^^^^S^^]"}, "[ 1,234.50]\r\n"},
        {"too narrow", true, {"[^^^^S^^]"}, "[*******]\r\n"},
        {"no decimals", false, {"^^^^T2"}, "    -2\r\n"},
        {"two-letter name", false, {"^^^T2|"}, "   -2|\r\n"},
        {"carets naming nothing", false, {"a^^ b"}, "a   b\r\n"},
        {"text wraps at a blank", false, {"^^^^T |", "<^^^^^^^>"}, "один  |\r\n<два три>\r\n"},
        {"carried text runs out", false, {"^^^^T", "^^^^^^^^^^.^^^T2"}, "один \r\nдва три   .   -2\r\n"},
        {"no blank within the width", false, {"^U", "^^^^"}, "  \r\nабв \r\n"},
        {"backslash keeps the line open", false, {"a\\", "b"}, "ab\r\n"},
        {"carets only write nothing", false, {"  ^^^  ", "x"}, "x\r\n"},
        {"empty line", false, {""}, "\r\n"},
    };
    // gtest has already called SetUp before the body, so a case first tears that state down and
    // then starts with an empty report. The ASSERT ends the whole table at the first program that
    // fails to run.
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        numberFormat.thousandsSeparators = c.separators;
        ProgramAssembler p;
        p.number(1234.5).set("S").number(-2).set("T2").string(fromUtf8("один два три")).set("T");
        p.string(fromUtf8("абв")).set("U");
        for (const std::string& line : c.lines)
            p.print(fromUtf8(line));
        ASSERT_TRUE(run(p).ok) << c.what << ": " << errorText();
        EXPECT_EQ(reportText(), std::string(fromUtf8(c.report).text())) << c.what;
    }
}

TEST_F(InterpreterTest, AFieldOfAnUnassignedVariableStops) {
    ProgramAssembler p;
    p.at(5).print("^^X");
    EXPECT_FALSE(run(p).ok);
    EXPECT_EQ(errorText(), " Пеpеменная X  еще не имеет значения");
    EXPECT_EQ(formError.errorLine, 5);
}

// The old content is gone after ">", while ">>" adds to what the first line wrote. A redirection
// covers its own line, so the third one lands in the report again.
TEST_F(InterpreterTest, RedirectedLinesGoToTheFileNamedByTheVariable) {
    put("OUT.TXT", "old\r\n");
    ProgramAssembler p;
    p.string("OUT.TXT").set("F");
    p.print("first > FILE F").print("second >> FILE F").print("report line");
    ASSERT_TRUE(run(p).ok) << errorText();
    EXPECT_EQ(get("OUT.TXT"), "first \r\nsecond \r\n");
    EXPECT_EQ(reportText(), "report line\r\n");
}

TEST_F(InterpreterTest, RedirectionFaults) {
    const struct {
        const char* what;
        Build setUp;
        const char* text;
    } cases[] = {
        {"unassigned", [](ProgramAssembler&) {}, " Пеpеменная не имеет значения"},
        {"a number", [](ProgramAssembler& p) { p.number(1).set("F"); },
         " Пеpеменная должна иметь не числовое, а стpоковое значениe"},
        {"a path", [](ProgramAssembler& p) { p.string("/tmp/x").set("F"); },
         " Не могу откpыть файл \"/tmp/x\""},
        {"the report itself", [](ProgramAssembler& p) { p.string("REPORT.TXT").set("F"); },
         " Не могу откpыть файл \"REPORT.TXT\""},
    };
    for (const auto& c : cases) {
        ProgramAssembler p;
        c.setUp(p);
        p.print("x > FILE F");
        EXPECT_FALSE(run(p).ok) << c.what;
        EXPECT_EQ(errorText(), c.text) << c.what;
    }
}

// The backslash leaves "open" unfinished, so "+s" joins it on one line. The image line shows the
// name and the four numbers in the order they were pushed, with 2.5 written as 3.
TEST_F(InterpreterTest, PrintStringAndShowImageWriteIntoTheReport) {
    ProgramAssembler p;
    p.print("open\\").string("+s").op(opPrintString);
    p.string("P").number(1).number(2.5).number(30).number(40).op(opShowImage).print("after");
    ASSERT_TRUE(run(p).ok) << errorText();
    EXPECT_EQ(reportText(), "open+s\r\n---showimg P 1 3 30 40\r\nafter\r\n");
}

// The trailing 7 is the run's result and shows that the program went on past both dropped outputs.
TEST_F(InterpreterTest, OutputWithoutAReportIsDropped) {
    closeFile(report, 1);
    formOutput.report = nullptr;
    ProgramAssembler p;
    p.print("nowhere").string("x").op(opPrintString).number(7);
    const RunResult r = run(p);
    ASSERT_TRUE(r.ok) << errorText();
    EXPECT_EQ(r.number, 7);
}

// The last directive leaves the separators on when the program ends, so the false checked below
// can come only from the run restoring the format.
TEST_F(InterpreterTest, NumberFormatDirectivesLastForTheRun) {
    numberFormat.thousandsSeparators = false;
    ProgramAssembler p;
    p.number(1234).set("S").op(opCommaOn).print("^^^^^S").op(opRestoreFormat).print("^^^^^S").op(opCommaOn);
    ASSERT_TRUE(run(p).ok) << errorText();
    EXPECT_EQ(reportText(), " 1,234\r\n  1234\r\n");
    EXPECT_FALSE(numberFormat.thousandsSeparators);  // put back after the run
}

}  // namespace
}  // namespace kvl::test
