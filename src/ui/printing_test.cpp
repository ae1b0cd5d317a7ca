// Printouts: the spooler behind the printer (a stand-in script on PATH), the messages when it is
// missing or fails, and the choice dialog with its replacement file.
#include "ui/printing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/file_var.h"
#include "terminal/screen.h"
#include "tests/support/toolkit_fixture.h"
#include "tests/support/work_dir.h"
#include "ui/box.h"
#include "ui/input_routine.h"
#include "ui/line_input.h"
#include "ui/menu.h"
#include "ui/messages.h"
#include "ui/palette.h"
#include "ui/toolkit_hooks.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;

class Printing : public test::ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        io.reset();
        resetPrinting();

        workDir_.enter("kvl-print");
        dir = workDir_.path();
        fs::create_directory(dir + "/bin");
        const char* path = std::getenv("PATH");
        oldPath_ = path ? path : "";
        usePath(dir + "/bin");
    }
    void TearDown() override {
        closeFile(printing.printOut, 0);
        io.reset();
        ::setenv("PATH", oldPath_.c_str(), 1);
        workDir_.leave();
        ToolkitTest::TearDown();
    }

    static void usePath(const std::string& path) { ::setenv("PATH", path.c_str(), 1); }
    // A stand-in spooler: a shell script named name in the test's bin folder.
    void spooler(const std::string& name, const std::string& body) {
        const std::string path = dir + "/bin/" + name;
        put(path, "#!/bin/sh\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
    }
    // The usual one: copies what it is given to "spooled" and notes where its output goes.
    void copyingSpooler(const std::string& name = "lp") {
        spooler(name, "o=$(/bin/readlink /proc/$$/fd/1 /proc/$$/fd/2)\necho \"$o\" > '" + dir +
                          "/outputs'\nexec /bin/cat > '" + dir + "/spooled'");
    }
    static void put(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Queues the Esc that closes a message, with a pause so the terminal shows it first.
    void dismissMessage() {
        console.pause(30);
        console.key(VirtualKey::esc);
    }
    // The message row as the terminal showed it last, without trailing blanks.
    std::string messageRow() {
        std::string row = console.row(48);
        while (!row.empty() && row.back() == ' ')
            row.pop_back();
        return row;
    }
    std::string statusRow() {
        std::string s;
        for (int x = 1; x <= 80; ++x)
            s += toUtf8(charToString(screenCharAt(x, 50)));
        while (!s.empty() && s.back() == ' ')
            s.pop_back();
        return s;
    }
    // Keys that pick item n of the output menu.
    void pickItem(int n) {
        for (int i = 1; i < n; ++i)
            console.key(VirtualKey::down);
        console.key(VirtualKey::enter);
    }
    void clearField() { console.bytes("\x19"); }  // Ctrl-Y

    std::string dir;

  private:
    test::WorkDir workDir_;
    std::string oldPath_;
};

TEST_F(Printing, ThePrinterIsTheSpooler) {
    copyingSpooler();
    pickItem(1);
    ASSERT_TRUE(beginPrintout());
    EXPECT_EQ(statusRow(), " Печать...");
    EXPECT_TRUE(printLine(cp866("Итого: 100")));
    EXPECT_TRUE(printLine(fromUtf8("│ 5 │")));
    EXPECT_TRUE(printLine(repeatChar('=', 255)));
    endPrintout();
    EXPECT_FALSE(printing.printOut.isOpen());
    EXPECT_EQ(statusRow(), "");
    // UTF-8 with LF line ends; its remarks do not reach the terminal.
    EXPECT_EQ(get(dir + "/spooled"), "Итого: 100\n│ 5 │\n" + std::string(255, '=') + "\n");
    EXPECT_EQ(get(dir + "/outputs"), "/dev/null\n/dev/null\n");
    EXPECT_FALSE(fs::exists("PRN"));
    EXPECT_TRUE(console.scriptEmpty());
}

TEST_F(Printing, LprServesWhenThereIsNoLp) {
    copyingSpooler("lpr");
    ASSERT_TRUE(openPrinter());
    EXPECT_TRUE(printLine(cp866("лист 1")));
    endPrintout();
    EXPECT_EQ(get(dir + "/spooled"), "лист 1\n");
}

TEST_F(Printing, NoSpoolerMeansNoConnectionToThePrinter) {
    // A program named lp in the working folder is never started, whatever PATH says.
    put("lp", "#!/bin/sh\ntouch '" + dir + "/started'\n");
    ::chmod("lp", 0755);
    for (const std::string& path : {dir + "/bin", std::string("."), ":" + dir + "/bin", std::string("")}) {
        usePath(path);
        dismissMessage();
        EXPECT_FALSE(openPrinter()) << path;
        EXPECT_EQ(messageRow(), " Нет связи с пpинтеpом PRN") << path;
        EXPECT_FALSE(printing.printOut.isOpen());
        EXPECT_EQ(ioResult(), 0);
    }
    EXPECT_FALSE(fs::exists(dir + "/started"));
    EXPECT_FALSE(fs::exists("PRN"));

    // Through the dialog the same, and no output.
    pickItem(1);
    dismissMessage();
    EXPECT_FALSE(chooseOutput());
    EXPECT_EQ(messageRow(), " Нет связи с пpинтеpом PRN");
}

TEST_F(Printing, TheSpoolerMustHaveADestinationBeforeAnythingIsPrinted) {
    // The stand-in lpstat answers in English only in the C locale, as the real one would not
    // elsewhere; what it says to -d and -a comes from the case.
    struct Case {
        const char* name;
        const char* byDefault;  // the lines for -d
        const char* accepting;  // the lines for -a
        int status;             // its exit status
        bool opens;
    } const cases[] = {
        {"a default that accepts", "system default destination: office",
         "hall accepting requests since Mon 01 Jan 2024\noffice accepting requests since Mon 01 Jan 2024", 0,
         true},
        {"an instance of it", "system default destination: office/duplex",
         "office accepting requests since Mon 01 Jan 2024", 0, true},
        {"no default", "no system default destination", "office accepting requests since Mon 01 Jan 2024", 0,
         false},
        {"no destinations at all", "no system default destination", "", 1, false},
        {"a default that refuses jobs", "system default destination: office",
         "office not accepting requests since Mon 01 Jan 2024 -\n\tRejecting Jobs", 0, false},
        {"a default named in another line only", "system default destination: office",
         "officejet accepting requests since Mon 01 Jan 2024", 0, false},
        {"the scheduler is not running", "", "", 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(dir + "/outputs");
        fs::remove(dir + "/spooled");
        copyingSpooler();
        spooler("lpstat", std::string("[ \"$LC_ALL\" = C ] || exit 9\n") +
                              "[ \"$1\" = -d ] && printf '%s\\n' '" + c.byDefault +
                              "'\n[ \"$1\" = -a ] && printf '%s\\n' '" + c.accepting + "'\nexit " +
                              std::to_string(c.status));
        pickItem(1);
        if (!c.opens) dismissMessage();
        EXPECT_EQ(beginPrintout(), c.opens);
        if (c.opens) {
            EXPECT_TRUE(printLine(cp866("лист")));
            endPrintout();
            EXPECT_EQ(get(dir + "/spooled"), "лист\n");
        } else {
            // Refused at the open: the spooler never started, nothing was printed.
            EXPECT_EQ(messageRow(), " Нет связи с пpинтеpом PRN");
            EXPECT_FALSE(printing.printOut.isOpen());
            EXPECT_FALSE(fs::exists(dir + "/outputs"));
            EXPECT_NE(statusRow(), " Печать...");
        }
        EXPECT_EQ(ioResult(), 0);
        EXPECT_TRUE(console.scriptEmpty());
    }
}

TEST_F(Printing, ASpoolerThatDoesNotAnswerCountsAsNoPrinter) {
    copyingSpooler();
    spooler("lpstat", "exec /bin/sleep 30");
    printing.spoolerAnswerMs = 100;
    dismissMessage();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(openPrinter());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_EQ(messageRow(), " Нет связи с пpинтеpом PRN");
    EXPECT_FALSE(fs::exists(dir + "/outputs"));
}

TEST_F(Printing, APrinterThatFailsIsReported) {
    // The spooler reads everything and then reports a failure.
    spooler("lp", "/bin/cat > /dev/null\nexit 3");
    ASSERT_TRUE(openPrinter());
    EXPECT_TRUE(printLine(cp866("строка")));
    dismissMessage();
    endPrintout();
    EXPECT_EQ(messageRow(), " Пpинтеp не отвечает");
    EXPECT_FALSE(printing.printOut.isOpen());
    EXPECT_TRUE(console.scriptEmpty());
}

TEST_F(Printing, ASpoolerThatQuitsEarlyStopsThePrintout) {
    // It reads nothing: once the pipe is full the writes fail, and the program lives on.
    spooler("lp", "exit 1");
    ASSERT_TRUE(openPrinter());
    dismissMessage();
    int lines = 0;
    while (lines < 5000 && printLine(repeatChar('x', 200)))
        ++lines;
    EXPECT_LT(lines, 5000);
    EXPECT_EQ(messageRow(), " Пpинтеp не отвечает");
    EXPECT_FALSE(printing.printOut.isOpen());
    EXPECT_EQ(statusRow(), "");
    EXPECT_TRUE(console.scriptEmpty());
}

TEST_F(Printing, PrinterFailedTakesTheStatus) {
    EXPECT_FALSE(printerFailed());
    io.status = 5;
    dismissMessage();
    EXPECT_TRUE(printerFailed());
    EXPECT_EQ(io.status, 0);
    EXPECT_EQ(messageRow(), " Пpинтеp не отвечает");
}

TEST_F(Printing, NothingChosenMeansNoOutput) {
    copyingSpooler();
    console.key(VirtualKey::esc);
    EXPECT_FALSE(chooseOutput());
    pickItem(3);
    EXPECT_FALSE(chooseOutput());
    // Choosing the file and then refusing the name.
    pickItem(2);
    console.key(VirtualKey::esc);
    EXPECT_FALSE(chooseOutput());
    // A cleared or blank name: no output and no message (one would wait for a key).
    pickItem(2);
    clearField();
    console.key(VirtualKey::enter);
    EXPECT_FALSE(chooseOutput());
    pickItem(2);
    clearField();
    console.text("   ");
    console.key(VirtualKey::enter);
    EXPECT_FALSE(chooseOutput());
    EXPECT_FALSE(printing.printOut.isOpen());
    EXPECT_TRUE(console.scriptEmpty());
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator("."))
        entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"bin"});
    EXPECT_FALSE(fs::exists(dir + "/spooled"));
}

TEST_F(Printing, TheReplacementFile) {
    // The box: the prompt, then the 12-character field with the name.
    pickItem(2);
    console.pause(30);
    console.key(VirtualKey::enter);
    ASSERT_TRUE(beginPrintout());
    const std::string prompt = "  Имя файла для замены пpинтеpа: ";
    std::string row22 = console.row(22);
    EXPECT_NE(row22.find("│" + prompt + "FILE.PRN    │"), std::string::npos) << row22;
    EXPECT_EQ(console.row(21).find("┌"), 24u);  // column 25
    EXPECT_TRUE(printLine(cp866("Баланс")));
    endPrintout();
    // Text lines of the file layer: CP866 with CR LF.
    EXPECT_EQ(get("FILE.PRN"), "\x81\xa0\xab\xa0\xad\xe1\r\n");
}

TEST_F(Printing, AnExistingFileIsOverwrittenOnlyOnYes) {
    put("FILE.PRN", "old");
    pickItem(2);
    console.key(VirtualKey::enter);
    console.pause(30);
    console.text("n");
    EXPECT_FALSE(chooseOutput());
    EXPECT_EQ(get("FILE.PRN"), "old");
    EXPECT_NE(console.row(12).find(" Файл FILE.PRN уже существует. Писать повеpх него?"), std::string::npos)
        << console.row(12);

    // Found ignoring case, and replaced on yes.
    fs::rename("FILE.PRN", "file.prn");
    pickItem(2);
    console.key(VirtualKey::enter);
    console.text("y");
    ASSERT_TRUE(chooseOutput());
    EXPECT_TRUE(printLine(cp866("new")));
    endPrintout();
    EXPECT_EQ(get("file.prn"), "new\r\n");
}

TEST_F(Printing, ATypedNameIsOfferedAgainAndAClickActsAsEnter) {
    pickItem(2);
    clearField();
    console.text("out.txt");
    console.key(VirtualKey::enter);
    ASSERT_TRUE(chooseOutput());
    endPrintout();
    EXPECT_TRUE(fs::exists("out.txt"));
    EXPECT_EQ(toUtf8(printing.replacementFileName), "out.txt");

    // The name comes back; the field is left by a click elsewhere, which counts as Enter.
    put("out.txt", "x");
    pickItem(2);
    console.pause(30);
    console.click(5, 5);
    console.pause(200);
    console.text("y");
    ASSERT_TRUE(chooseOutput());
    EXPECT_TRUE(printLine(cp866("2")));
    endPrintout();
    EXPECT_EQ(get("out.txt"), "2\r\n");
}

TEST_F(Printing, ReplacementNamesThatCannotBeUsed) {
    // A file that cannot be created.
    pickItem(2);
    clearField();
    console.text("nodir/a.txt");
    console.key(VirtualKey::enter);
    dismissMessage();
    EXPECT_FALSE(chooseOutput());
    EXPECT_EQ(messageRow(), " Не могу создать файл nodir/a.txt");
    EXPECT_FALSE(printing.printOut.isOpen());

    // The printer's own name goes to the printer, never into a file of that name.
    copyingSpooler();
    for (const char* name : {"prn", "LPT1"}) {
        pickItem(2);
        clearField();
        console.text(name);
        console.key(VirtualKey::enter);
        ASSERT_TRUE(chooseOutput()) << name;
        EXPECT_TRUE(printLine(Str(fromUtf8(name))));
        endPrintout();
        EXPECT_EQ(get(dir + "/spooled"), std::string(name) + "\n");
        EXPECT_FALSE(fs::exists(name));
    }
}

TEST_F(Printing, EscStopsALongPrintout) {
    EXPECT_FALSE(printoutInterrupted());  // nothing typed
    console.text("a");
    console.key(VirtualKey::down);
    console.key(VirtualKey::esc);
    int polls = 0;
    while (!printoutInterrupted() && polls < 20)
        ++polls;
    EXPECT_TRUE(console.scriptEmpty());
    EXPECT_LT(polls, 20);
}

TEST(PrinterNames, DevicesOnly) {
    struct Case {
        const char* name;
        bool printer;
    } cases[] = {{"PRN", true},  {"prn", true},    {"Lpt3", true},     {"LPT9", true},  {"LPT0", false},
                 {"LPT", false}, {"LPT10", false}, {"PRN.TXT", false}, {"PRNX", false}, {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(isPrinterName(fromUtf8(c.name)), c.printer) << c.name;
}

}  // namespace
}  // namespace kvl
