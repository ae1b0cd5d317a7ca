// File statements: the working folder only, the program's own files out of reach, append that
// never truncates, rename that never overwrites, and the loads into the named values.
#include "forms/file_statements.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "forms/interpreter_fixture.h"

namespace kvl::test {
namespace {

// Runs short assembled programs through the interpreter and checks the files, messages and named
// values they leave. The fixture installs storeNamed as the hook for named values, and storeNamed
// records them in this shared map, which SetUp empties before each test. Programs push operands in
// the order the statements expect, with the last one on top. Failures are checked by both the
// result and the state of the folder.
std::map<std::string, std::string> named;

bool storeNamed(StrView name, StrView text, double number) {
    // Key and text together may take 240 bytes, which lets a test provoke a refusal with a long
    // line.
    if (name.len + text.len > 240) return false;
    // Texts are recorded in quotes, so the text 1 and the number 1 stay distinguishable; numbers
    // lose their fraction.
    named[u(name)] = isStringMarker(number) ? "'" + u(text) + "'" : std::to_string(int64_t(number));
    return true;
}

class FileStatementsTest : public InterpreterTest {
  protected:
    void SetUp() override {
        InterpreterTest::SetUp();
        // The map outlives a single test; without this, a value left by an earlier test could
        // satisfy a check.
        named.clear();
        statementHooks.setNamedValue = storeNamed;
    }
    // PRINTSTR text TO > FILE name (197) or TO >> FILE name (198).
    RunResult printTo(const char* name, const char* text, uint8_t op) {
        ProgramAssembler p;
        // The text is pushed first and the name last, because the statement pops the name first.
        p.string(text).string(fromUtf8(name)).op(op);
        return run(p);
    }
};

TEST_F(FileStatementsTest, NamesOutsideTheWorkingFolderAndDevicesAreRefused) {
    put("extrd.dat", "keep");
    const char* refused[] = {"/tmp/kvl-x", "../x", "sub/x", "a\\b",      "C:X.TXT",   "..",         "NUL",
                             "con.txt",    "COM1", "AUX",   "extrd.dat", "EXTRD.DAT", "report.txt", "  "};
    for (const char* name : refused) {
        // Cleared on each round, so the message checked below belongs to this name and not to the
        // one before.
        formError = FormError();
        EXPECT_FALSE(printTo(name, "x", opPrintStringToFile).ok) << name;
        // The name of two blanks is trimmed to nothing, so its message ends right after the fixed
        // text; the other names appear whole.
        EXPECT_EQ(errorText(),
                  "Не могу создать файл " + std::string(name).substr(0, std::string(name) == "  " ? 0 : 99))
            << name;
        EXPECT_FALSE(printTo(name, "x", opPrintStringAppend).ok) << name;
    }
    // Both spellings of extrd.dat were tried for writing and appending, and the contents must have
    // survived all four attempts.
    EXPECT_EQ(get("extrd.dat"), "keep");
    EXPECT_EQ(listing().size(), 2u);  // extrd.dat and report.txt: nothing else was made
    // The use decides as much as the name: the printer is accepted for writing only, and extrd.dat
    // for reading.
    EXPECT_EQ(classifyFormFile(StrView::of("LPT1"), FormFileUse::write), FormFileKind::printer);
    EXPECT_EQ(classifyFormFile(StrView::of("prn"), FormFileUse::read), FormFileKind::refused);
    EXPECT_EQ(classifyFormFile(StrView::of("extrd.dat"), FormFileUse::read), FormFileKind::file);
}

TEST_F(FileStatementsTest, WritingReplacesAndAppendingNeverTruncates) {
    ASSERT_TRUE(printTo("A.TXT", "one", opPrintStringToFile).ok) << errorText();
    EXPECT_EQ(get("A.TXT"), "one");
    ASSERT_TRUE(printTo("a.txt", "+two", opPrintStringAppend).ok) << errorText();
    EXPECT_EQ(get("A.TXT"), "one+two");  // the existing file, found ignoring case
    ASSERT_TRUE(printTo("B.TXT", "new", opPrintStringAppend).ok) << errorText();
    EXPECT_EQ(get("B.TXT"), "new");
    ASSERT_TRUE(printTo("A.TXT", "three", opPrintStringToFile).ok) << errorText();
    EXPECT_EQ(get("A.TXT"), "three");
    ProgramAssembler number;
    // A number on top, where the name is expected, must fail when it is popped, before any file is
    // made.
    number.string("x").number(1).op(opPrintStringToFile);
    EXPECT_FALSE(run(number).ok);
    EXPECT_EQ(errorText(), " Это выpажение должно выдавать стpоку, а не число");
}

TEST_F(FileStatementsTest, AFailedReplacementLeavesTheOldFile) {
    const struct {
        const char* step;
        // A pointer to member lets the loop arm one chosen fault in each round.
        int IoFaults::*fault;
    } steps[] = {
        {"write", &IoFaults::failWrite},
        {"close", &IoFaults::failClose},
        {"fsync", &IoFaults::failSync},
        {"rename", &IoFaults::failRename},
    };
    for (const auto& c : steps) {
        put("A.TXT", "old");
        // Clears the fault of the previous round, so only the step under test fails.
        io.faults = IoFaults();
        io.faults.*c.fault = 1;
        formError = FormError();
        EXPECT_FALSE(printTo("A.TXT", "new", opPrintStringToFile).ok) << c.step;
        EXPECT_NE(errorText().find("A.TXT"), std::string::npos) << c.step;
        EXPECT_EQ(get("A.TXT"), "old") << c.step;
        // The two files are A.TXT and report.txt.
        EXPECT_EQ(listing().size(), 2u) << c.step;  // no temporary left behind
    }
    io.faults = IoFaults();
    io.faults.failWrite = 1;
    EXPECT_FALSE(printTo("A.TXT", "new", opPrintStringToFile).ok);
    // The loop only looks for the file name in the message; this pins the exact wording for a
    // failed write.
    EXPECT_EQ(errorText(), "Ошибка записи в файл A.TXT");
}

TEST_F(FileStatementsTest, RenameAndDelete) {
    put("A.TXT", "a");
    put("B.TXT", "b");
    const auto rename = [&](const char* from, const char* to) {
        ProgramAssembler p;
        p.string(from).string(to).op(opRenameFile);
        return run(p).ok;
    };
    const auto remove = [&](const char* name) {
        ProgramAssembler p;
        p.string(name).op(opDeleteFile);
        return run(p).ok;
    };
    EXPECT_FALSE(rename("A.TXT", "B.TXT"));  // the target exists
    EXPECT_EQ(errorText(), "Не могу пеpеименовать файл A.TXT в B.TXT");
    EXPECT_EQ(get("B.TXT"), "b");
    // The protected names are tried on both sides: extrd.dat as the target here, and the open
    // report as the source next.
    EXPECT_FALSE(rename("A.TXT", "extrd.dat"));
    EXPECT_FALSE(rename("report.txt", "R.TXT"));
    EXPECT_FALSE(rename("A.TXT", "../A.TXT"));
    EXPECT_TRUE(rename("A.TXT", "C.TXT")) << errorText();
    EXPECT_EQ(get("C.TXT"), "a");
    EXPECT_FALSE(remove("report.txt"));
    EXPECT_EQ(errorText(), "Не могу удалить файл report.txt");
    EXPECT_FALSE(remove("MISSING.TXT"));
    // The lower-case name must find C.TXT, which the rename above created.
    EXPECT_TRUE(remove("c.txt")) << errorText();
    EXPECT_FALSE(present("C.TXT"));
}

TEST_F(FileStatementsTest, LoadsFillTheNamedValues) {
    // Three lines: a short one, an empty one and one of 250 characters. The last makes 254 bytes
    // with its key lt.3, over the limit of 240, so it is refused but still counted.
    put("T.TXT", "first\r\n\r\n" + std::string(250, 'x') + "\r\n");
    put("B.BIN", std::string(200, 'b'));
    ProgramAssembler p;
    // One program runs all three loads in turn; the lower-case mask must find B.BIN.
    p.string("T.TXT").op(opLoadText).string("B.BIN").op(opLoadBinary).string("*.bin").op(opLoadDir);
    ASSERT_TRUE(run(p).ok) << errorText();
    EXPECT_EQ(named["lt.N"], "3");
    EXPECT_EQ(named["lt.1"], "'first'");
    EXPECT_EQ(named["lt.2"], "''");
    // The flag is raised without failing the statement.
    EXPECT_EQ(named["lt.overflow"], "1");  // the long line did not fit with its key
    EXPECT_EQ(named["lb.N"], "2");
    EXPECT_EQ(named["lb.1"], "'" + std::string(192, 'b') + "'");
    EXPECT_EQ(named["lb.2"], "'" + std::string(8, 'b') + "'");
    EXPECT_EQ(named["ld.N"], "1");
    EXPECT_EQ(named["ld.1"], "'B.BIN'");
    EXPECT_EQ(named["lds.1"], "200");

    ProgramAssembler missing;
    missing.string("NONE.TXT").op(opLoadText);
    EXPECT_FALSE(run(missing).ok);
    EXPECT_EQ(errorText(), "Не могу откpыть файл NONE.TXT");
    ::mkdir("DIR.TXT", 0755);
    ProgramAssembler folder;
    // The name itself passes the rules, so the refusal has to come from opening a folder.
    folder.string("DIR.TXT").op(opLoadBinary);
    EXPECT_FALSE(run(folder).ok);  // only regular files are read
}

}  // namespace
}  // namespace kvl::test
