// The forms screen on the scripted console: the list by kind, the quick marks and KVL.AFM, the
// search, new, rename and delete with their refusals, runs into report.txt and the viewer, errors
// that open the editor at the failing line, and the editor's colours from the real compiler.
#include "shell/forms_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "balance/balance_engine.h"
#include "facts/fact_store.h"
#include "forms/form_arrays.h"
#include "forms/form_error.h"
#include "forms/form_files.h"
#include "forms/interpreter.h"
#include "forms/statement_hooks.h"
#include "forms/variables.h"
#include "rules/rules_state.h"
#include "runtime/file_ops.h"
#include "runtime/number_format.h"
#include "session/run_error.h"
#include "shell/form_run.h"
#include "shell/forms_list.h"
#include "shell/name_dictionary.h"
#include "shell/text_buffer.h"
#include "shell/text_view.h"
#include "tests/support/save_faults.h"
#include "tests/support/toolkit_fixture.h"
#include "tests/support/work_dir.h"
#include "ui/palette.h"

namespace kvl {
namespace {

// What the screen showed each time F1 asked for help: the topic and the rows as UTF-8, with the
// attribute of every cell.
struct Shot {
    // Filled by shotOnHelp with one entry per screen row in rows, attrs and raw. The vectors count
    // from 0 while screen coordinates count from 1, so screen row 3 is rows[2].
    std::string topic;
    std::vector<std::string> rows;
    std::vector<std::vector<uint8_t>> attrs;
    std::vector<std::string> raw;  // CP866 bytes per row
    // Takes screen coordinates from 1. It cuts raw, where one cell is one byte; in the UTF-8 rows
    // a Cyrillic letter takes two bytes, so a cell column would not be a string offset there.
    std::string cut(int y, int x, int n) const {
        return raw[std::size_t(y - 1)].substr(std::size_t(x - 1), std::size_t(n));
    }
};
// Grows with each F1 that reaches shotOnHelp and is cleared only in SetUp, so a test that expects
// one shot also proves that help was asked for once.
std::vector<Shot> shots;

// Runs inside the screen under test, while that screen is still drawn. This is how a test sees a
// viewer or an editor that has closed again by the time run() returns.
void shotOnHelp(StrView topic) {
    Shot s;
    s.topic = toUtf8(topic);
    for (int y = 1; y <= screenRowCount(); ++y) {
        Str row;
        std::vector<uint8_t> attrs;
        for (int x = 1; x <= 80; ++x) {
            row.push(cellChar(screenCellAt(x, y)));
            attrs.push_back(cellAttr(screenCellAt(x, y)));
        }
        s.rows.push_back(toUtf8(row));
        s.raw.push_back(std::string(row.text()));
        s.attrs.push_back(attrs);
    }
    shots.push_back(s);
}

// The text of cells x..x+n-1 of row y of a shot, as UTF-8.
std::string at(const Shot& s, int x, int y, int n) {
    // The cut is made in CP866 and converted afterwards, so n counts cells and not bytes of the
    // result.
    return cp866ToUtf8(s.cut(y, x, n), false);
}

// Scripts the keys first, then runs the screen, which consumes them in one call. What happened in
// between is known only from shots, captured messages, files and the state left behind.
class FormsScreenTest : public test::ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        capture.install();
        io.reset();
        workDir_.enter("kvl-forms");
        // The modules keep their state in globals, so it is reset both before and after each test;
        // otherwise marks, the cursor or an error text would carry over into the next one.
        resetState();
        toolkit.help = shotOnHelp;
        shots.clear();
    }
    void TearDown() override {
        resetState();
        io.reset();
        workDir_.leave();
        ToolkitTest::TearDown();
    }
    // Also called in the middle of a test to make a second run start from nothing. It leaves the
    // captured messages, the shots and the files in the work folder alone.
    static void resetState() {
        resetEditor();
        resetEditorHooks();
        resetNameDictionary();
        resetFormsList();
        resetFormsScreen();
        resetFormVariables();
        resetFormArrays();
        resetInterpreter();
        resetFormError();
        resetStatementHooks();
        resetRunError();
        resetNumberFormat();
        resetFacts();
        formKindHooks = FormKindHooks();
        balanceHooks = BalanceHooks();
    }

    static void put(const std::string& name, const std::string& utf8) {
        // Binary mode keeps the CR LF pairs as given. The temporary stream is closed at the end of
        // the statement, so the whole file is on disk before the screen reads it.
        std::ofstream(name, std::ios::binary) << utf8ToCp866(utf8);
    }
    // A file that is missing reads as an empty string, so a test that expects an empty file must
    // check exists as well.
    static std::string get(const std::string& name) {
        std::ifstream in(name, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return cp866ToUtf8(s.str(), false);
    }
    static bool exists(const std::string& name) { return std::ifstream(name).good(); }
    void type(const std::string& utf8) { console.text(utf8); }
    void key(VirtualKey vk, uint8_t mods = 0) { console.key(vk, mods); }
    // Backspace arrives as character 8 with no virtual key, unlike the keys sent through key().
    void backspace() { console.event(ConsoleEvent::key(VirtualKey::none, 8, 0)); }
    // The screen on what was scripted; the script must leave it.
    void run() {
        // Every key must be queued before this call. The check after it fails when the screen
        // closes early and leaves keys unread, so the number of Esc keys in a script is itself
        // part of what is tested.
        formsScreen();
        EXPECT_TRUE(console.scriptEmpty());
    }
    // The list as "group name title" lines.
    static std::vector<std::string> listed() {
        std::vector<std::string> out;
        for (const FormListEntry& e : formsList.entries)
            out.push_back(std::to_string(int(e.group)) + "|" + toUtf8(e.name) + "|" + toUtf8(e.title));
        return out;
    }
    // Needs a built list and a cursor within it; the index is not checked.
    static std::string cursorName() {
        return toUtf8(formsList.entries[std::size_t(formsScreenState.cursor)].name);
    }
    // The stored key is the file name with its extension followed by what, blanks included, as in
    // "DIV.RPT curline ".
    static int remembered(const std::string& name, const char* what) {
        return int(getNamedNumber(fromUtf8(name + what)));
    }

    test::WorkDir workDir_;
};

TEST_F(FormsScreenTest, AnEmptyFolderListsTheFiveHeadersAsAbsent) {
    // Even groups are headers and odd groups hold the forms below them. Each header but the first
    // has a blank line of the same group before it, which gives nine entries with no form present.
    buildFormsList();
    EXPECT_EQ(listed(), (std::vector<std::string>{
                            "0| |Отчетные фоpмы отсутствуют",
                            "2||",
                            "2| |Файлы-коэффициенты отсутствуют",
                            "4||",
                            "4| |Фоpмы пеpвичных документов отсутствуют",
                            "6||",
                            "6| |Истоpии отсутствуют",
                            "8||",
                            "8| |Общие опpеделения отсутствуют",
                        }));
}

TEST_F(FormsScreenTest, FormsGoUnderTheirKindsHeadersInNameOrder) {
    // The lower-case name checks that the list shows and sorts names in upper case: SALES comes
    // after SALDO although its file is sales.rpt.
    put("sales.rpt", "Продажи\r\n");
    put("SALDO.RPT", "Сальдо по счетам\r\nS=1\r\n");
    put("H-CASH.RPT", "Касса\r\n");
    put("FIRST.RPT", "* общее\r\n");
    put("NONAME.RPT", "Новая\r\n");
    put("H-COEF.RPT", "");
    put("INVOICE.RPT", "Счет\r\n");
    put("NOTES.TXT", "not a form\r\n");
    // The postings of the tree name two files: a coefficient file and a document form.
    formKindHooks.postingFormKind = [](StrView name) {
        // H-COEF begins like the history H-CASH, but the kind given here wins and puts it in group
        // 3 instead of 7. A result of 0 leaves the form to be sorted without the postings.
        if (name == cp866("H-COEF.RPT")) return int(formKindCoefficients);
        if (name == cp866("INVOICE.RPT")) return int(formKindDocument);
        return 0;
    };
    buildFormsList();
    EXPECT_EQ(listed(), (std::vector<std::string>{
                            "-1|NONAME|Новая",
                            "0| |Отчетные фоpмы:",
                            "1|SALDO|Сальдо по счетам",
                            "1|SALES|Продажи",
                            "2||",
                            "2| |Файлы-коэффициенты:",
                            "3|H-COEF|",
                            "4||",
                            "4| |Фоpмы пеpвичных документов:",
                            "5|INVOICE|Счет",
                            "6||",
                            "6| |Истоpии:",
                            "7|H-CASH|Касса",
                            "8||",
                            "8| |Общие опpеделения:",
                            "9|FIRST|* общее",
                        }));
    // The file keeps its own name for every operation on it.
    EXPECT_EQ(toUtf8(formsList.entries[3].fileName), "sales.rpt");
}

TEST_F(FormsScreenTest, TypedLettersFindTheFirstNameThatBeginsWithThem) {
    put("SALES.RPT", "x\r\n");
    put("SALDO.RPT", "x\r\n");
    put("MAIN.RPT", "x\r\n");
    // Both SALDO and SALES begin with SA; the one first in list order is taken.
    type("sa");
    key(VirtualKey::esc);
    run();
    EXPECT_EQ(cursorName(), "SALDO");
    // Two backspaces cut SAL to S, and M makes it SM. MAIN.RPT is there to show that the search
    // does not start over with M: the cursor would then stand on MAIN and not on entry 0.
    type("sal");
    backspace();
    backspace();
    type("m");
    key(VirtualKey::esc);
    run();
    EXPECT_EQ(formsScreenState.cursor, 0) << "S, then M: no name begins with SM, the cursor goes to the top";
}

TEST_F(FormsScreenTest, SpaceMarksAFormForTheQuickListAndWritesKvlAfm) {
    // The quick list drops the leading blanks and asterisks of a title, leaving only the word; a
    // form whose first line is empty gets a question mark instead.
    put("SALDO.RPT", "  ** Сальдо\r\n");
    put("EMPTY.RPT", "\r\n");
    type("sa");
    key(VirtualKey::space);
    // Space has ended the search for SA, so E begins a new one and finds EMPTY; continued, the
    // text would be SAE and match nothing.
    type("e");
    key(VirtualKey::space);
    key(VirtualKey::up);  // the header: no form
    key(VirtualKey::space);
    key(VirtualKey::esc);
    run();
    EXPECT_EQ(get("KVL.AFM"), "EMPTY\r\nSALDO\r\n") << "in list order";
    ASSERT_EQ(formsList.quickForms.size(), 2u);
    EXPECT_EQ(toUtf8(formsList.quickForms[0].title), "  ?  ");
    EXPECT_EQ(toUtf8(formsList.quickForms[1].title), "Сальдо");
    // The marks are read back, and a second Space takes one off.
    type("sa");
    key(VirtualKey::space);
    key(VirtualKey::esc);
    run();
    EXPECT_EQ(get("KVL.AFM"), "EMPTY\r\n");
}

TEST_F(FormsScreenTest, AThirteenthMarkStaysInTheListButTheQuickListHoldsTwelve) {
    std::string afm;
    // B to M gives twelve names, which fill the quick list exactly before FA is marked.
    for (char c = 'B'; c <= 'M'; ++c) {
        put(std::string("F") + c + ".RPT", std::string("Форма ") + c + "\r\n");
        afm += std::string("F") + c + "\r\n";
    }
    put("KVL.AFM", afm);
    put("FA.RPT", "Форма A\r\n");
    type("fa");
    key(VirtualKey::space);
    key(VirtualKey::esc);
    run();
    int marked = 0;
    for (const FormListEntry& e : formsList.entries)
        marked += e.quick;
    EXPECT_EQ(marked, 13);
    // FA sorts first and pushes the last form, FM, out of the twelve, although FM keeps its mark
    // in the forms list.
    ASSERT_EQ(formsList.quickForms.size(), 12u);
    EXPECT_EQ(toUtf8(formsList.quickForms.front().name), "FA");
    EXPECT_EQ(toUtf8(formsList.quickForms.back().name), "FL");
    // The desktop shows them one a row, and a click finds the row's form.
    drawQuickForms();
    // Form i stands on row i + 3: row 4 gives 1, row 15 gives 12, and row 16 is already below the
    // list.
    EXPECT_EQ(quickFormAt(5, 4), 1);
    EXPECT_EQ(quickFormAt(5, 15), 12);
    EXPECT_EQ(quickFormAt(5, 16), 0);
    EXPECT_EQ(cellChar(screenCellAt(4, 4)), 'F');
}

TEST_F(FormsScreenTest, KvlAfmThatCannotBeWrittenBeepsAndStaysAsItWas) {
    put("SALDO.RPT", "x\r\n");
    put("KVL.AFM", "OLD\r\n");
    for (const test::SaveFault& fault : test::everySaveStep) {
        SCOPED_TRACE(fault.what);
        resetFormsList();
        buildFormsList();
        // KVL.AFM names only OLD, which is no form here, so the mark is set by hand to give the
        // write something new to save.
        formsList.entries[std::size_t(findFormEntry(cp866("SALDO.RPT")))].quick = true;
        buildQuickForms();
        // Armed only after the lists are built, so the fault meets the write of KVL.AFM and not
        // the reading before it.
        test::injectFault(fault);
        EXPECT_FALSE(writeQuickForms());
        // Without this a fault that no step ever met would go unnoticed, and the round would prove
        // nothing about that step.
        EXPECT_TRUE(test::faultReached(fault));
        io.faults = IoFaults();
        EXPECT_EQ(get("KVL.AFM"), "OLD\r\n");
    }
}

TEST_F(FormsScreenTest, NewFormIsCreatedAndRenamedAndASecondOneIsRefused) {
    // F7 creates NONAME.RPT and then asks for a name. Enter renames it to REPORT.RPT, which frees
    // NONAME for the second F7. Esc there keeps NONAME, so the third F7 is refused without a
    // prompt and the last Esc leaves the screen.
    key(VirtualKey::f7);
    type("report");
    key(VirtualKey::enter);
    key(VirtualKey::f7);
    key(VirtualKey::esc);  // NONAME stays
    key(VirtualKey::f7);
    key(VirtualKey::esc);
    run();
    EXPECT_EQ(get("REPORT.RPT"), "Новая фоpма, pедактиpуйте ее\r\n");
    EXPECT_TRUE(exists("NONAME.RPT"));
    EXPECT_EQ(capture.messages,
              std::vector<std::string>{
                  " Нельзя создать новый файл пока существует файл NONAME. Используйте F6 или F8"});
    EXPECT_EQ(cursorName(), "NONAME");
}

TEST_F(FormsScreenTest, ANewFormThatCannotBeWrittenLeavesNoFile) {
    for (const test::SaveFault& fault : test::everySaveStep) {
        SCOPED_TRACE(fault.what);
        capture.messages.clear();
        // The help key is the way to act from within the running screen: the list is read with
        // working files, and the fault is in place just before F7 creates the form.
        key(VirtualKey::f1);  // arms the fault
        key(VirtualKey::f7);
        key(VirtualKey::esc);
        // Static, so that the lambda below can use it without a capture. It is initialised once
        // for all rounds, hence the separate assignment that follows.
        static const test::SaveFault* armed;
        armed = &fault;
        toolkit.help = [](StrView) { test::injectFault(*armed); };
        run();
        EXPECT_TRUE(test::faultReached(fault));
        // Cleared before the next round, whose list must again be built without a fault.
        io.faults = IoFaults();
        EXPECT_EQ(capture.messages, std::vector<std::string>{" Не могу создать файл NONAME.RPT"});
        EXPECT_FALSE(exists("NONAME.RPT"));
    }
}

TEST_F(FormsScreenTest, RenameRefusesTakenNamesSeparatorsAndDevices) {
    // The first name collides with other.rpt only when case is ignored. A separator would lead out
    // of the folder, and CON and LPT1 are device names on Windows whatever their case.
    const struct {
        const char* typed;
        const char* message;
    } cases[] = {
        {"other", " Такое имя файла уже имеется"},  // other.rpt, in another case
        {"a/b", " Недопустимое имя файла"},
        {"con", " Недопустимое имя файла"},
        {"lpt1", " Недопустимое имя файла"},
    };
    put("SALDO.RPT", "Сальдо\r\n");
    put("other.rpt", "Другая\r\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        capture.messages.clear();
        type("sa");
        key(VirtualKey::f6);
        type(c.typed);
        key(VirtualKey::enter);
        // One Esc is enough after a refusal: the prompt has closed with the message and the screen
        // itself is left.
        key(VirtualKey::esc);
        run();
        EXPECT_EQ(capture.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(get("SALDO.RPT"), "Сальдо\r\n");
        EXPECT_EQ(get("other.rpt"), "Другая\r\n");
    }
    // A good name renames, the cursor follows it, and its quick mark goes with it.
    put("KVL.AFM", "SALDO\r\n");
    // KVL.AFM is not marked again by a key here; the rename alone has to turn its SALDO line into
    // BALANS.
    type("sa");
    key(VirtualKey::f6);
    type("balans");
    key(VirtualKey::enter);
    key(VirtualKey::esc);
    run();
    EXPECT_FALSE(exists("SALDO.RPT"));
    EXPECT_EQ(get("BALANS.RPT"), "Сальдо\r\n");
    EXPECT_EQ(cursorName(), "BALANS");
    EXPECT_EQ(get("KVL.AFM"), "BALANS\r\n");
}

TEST_F(FormsScreenTest, DeleteAsksFirst) {
    put("SALDO.RPT", "x\r\n");
    type("sa");
    key(VirtualKey::f8);
    type("n");
    key(VirtualKey::esc);
    run();
    EXPECT_TRUE(exists("SALDO.RPT"));
    type("sa");
    key(VirtualKey::f8);
    type("y");
    key(VirtualKey::up);
    key(VirtualKey::f8);  // a header: nothing to delete
    key(VirtualKey::esc);
    run();
    EXPECT_FALSE(exists("SALDO.RPT"));
    // The five headers and four blank lines of an empty folder; the form's own line is gone.
    EXPECT_EQ(formsList.entries.size(), 9u);
}

TEST_F(FormsScreenTest, EnterRunsTheFormIntoReportTxtAndShowsIt) {
    // The field ^^^^S^^^ is eight cells wide with three decimals, so 5 prints as three blanks and
    // 5.000. With the blank after the word that makes four blanks in the report.
    put("SUM.RPT", "* Сумма\r\nS=2+3\r\nИтого ^^^^S^^^\r\n");
    type("su");
    key(VirtualKey::enter);
    key(VirtualKey::f1);  // in the viewer
    key(VirtualKey::esc);
    key(VirtualKey::esc);
    run();
    const std::string fromScreen = get("report.txt");
    EXPECT_EQ(fromScreen, "Итого    5.000\r\n");
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].topic, "TEXT");
    // Text in the viewer starts at column 2 of screen row 3, so line n of a file is on row n + 2.
    EXPECT_EQ(at(shots[0], 2, 3, 14), "Итого    5.000");
    // The batch command runs the same routine; its report.txt is the same, byte for byte.
    std::remove("report.txt");
    // The old report is removed and all state reset, so the text compared below can come only from
    // the second run.
    resetState();
    Form form;
    ASSERT_EQ(runFormToReport(cp866("SUM"), &form), FormRun::done);
    EXPECT_EQ(get("report.txt"), fromScreen);
    // The profile of the lines: the total, then lines 2 and 3 (the comment has no instructions).
    std::istringstream profile(get("SUM.PRF"));
    std::vector<int> lines;
    std::string line;
    // Skips the total. Each further line starts with the number of a form line, and stoi stops at
    // the blank after it.
    std::getline(profile, line);
    while (std::getline(profile, line))
        lines.push_back(std::stoi(line));
    EXPECT_EQ(lines, (std::vector<int>{2, 3}));
}

TEST_F(FormsScreenTest, AfterARunF5ShowsTheShareOfEachLine) {
    put("LOOP.RPT", "S=0\r\nFOR I=1 TO 200\r\nS=S+I\r\nENDFOR\r\n= ^^^^^S^\r\n");
    type("lo");
    key(VirtualKey::enter);
    key(VirtualKey::esc);  // the viewer
    // No profile was put in the folder by the test, so F5 can show only what the run before it
    // wrote.
    key(VirtualKey::f5);
    key(VirtualKey::f1);
    key(VirtualKey::esc);
    key(VirtualKey::esc);
    run();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_TRUE(capture.messages.empty()) << capture.messages[0];
    // The loop's body takes the most of the run: its share is shown on line 3.
    EXPECT_EQ(at(shots[0], 7, 5, 1), "%") << shots[0].rows[4];
    EXPECT_NE(shots[0].rows[4].find("S=S+I"), std::string::npos);
}

TEST_F(FormsScreenTest, ARunErrorOpensTheFormInTheEditorAtTheFailingLine) {
    put("DIV.RPT", "S=1\r\nS=S/0\r\n");
    // A profile left from an earlier run: a failed run must remove it, or F5 would show shares
    // that do not belong to the form as it now stands.
    put("DIV.PRF", "100\r\n1 50\r\n");
    type("di");
    key(VirtualKey::enter);
    // Unlike a failing history section, this error returns to the forms screen after the editor,
    // so a second Esc is needed to leave it.
    key(VirtualKey::esc);  // the editor
    key(VirtualKey::esc);
    run();
    EXPECT_EQ(remembered("DIV.RPT", " curline "), 2);
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_NE(capture.messages[0].find("Деление на 0"), std::string::npos) << capture.messages[0];
    EXPECT_FALSE(exists("DIV.PRF"));
    EXPECT_TRUE(formError.errorText.empty()) << "shown once, not carried into the next editor";
}

// A history section that fails during the balance pass: the form's text is shown in the viewer,
// the build stops with the file's name, and the editor opens at the failing line.
TEST_F(FormsScreenTest, AFailingHistorySectionShowsTheFormInTheViewer) {
    put("H.RPT", "PROLOG\r\nS=1\r\nEVERYDAY\r\nS=S/0\r\n");
    // The stub reports success and adds no postings, so the only failure in the balance pass is
    // the division in the form's EVERYDAY section.
    balanceHooks.generate = [](Operation&, int, int, PostingSink&, Str*) { return true; };
    type("h");
    key(VirtualKey::enter);
    key(VirtualKey::f1);  // in the viewer
    key(VirtualKey::esc);
    key(VirtualKey::esc);  // the editor at the error; the stop then leaves the screen
    run();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(shots[0].topic, "TEXT");
    EXPECT_EQ(at(shots[0], 2, 3, 6), "PROLOG") << shots[0].rows[2];
    EXPECT_EQ(at(shots[0], 2, 6, 5), "S=S/0") << shots[0].rows[5];
    EXPECT_EQ(remembered("H.RPT", " curline "), 4);
    ASSERT_FALSE(capture.messages.empty());
    EXPECT_EQ(capture.messages.back(), " Была найдена ошибка в файле H.RPT");
}

TEST_F(FormsScreenTest, AReportThatCannotBeCreatedIsShownAndLeavesTheScreen) {
    put("SUM.RPT", "Итого\r\n");
    // A folder of that name makes creating the file fail without any injected fault.
    std::filesystem::create_directory("report.txt");
    type("su");
    key(VirtualKey::enter);  // no Esc: the screen is left after the message
    run();
    EXPECT_EQ(capture.messages, std::vector<std::string>{"Не могу создать файл report.txt"});
    // The text is cleared once shown, so it cannot be taken for the error of a later run.
    EXPECT_TRUE(isBlank(runError.runErrorText));
}

TEST_F(FormsScreenTest, AQuickFormRunsFromTheDesktopAndAHeaderRunsNothing) {
    put("SUM.RPT", "S=7\r\nИтого ^^S^\r\n");
    put("KVL.AFM", "SUM\r\n");
    key(VirtualKey::home);
    key(VirtualKey::enter);  // the header
    key(VirtualKey::esc);
    run();
    EXPECT_FALSE(exists("report.txt"));
    // Queued before the call because runQuickForm returns only after the viewer has been closed.
    key(VirtualKey::esc);  // the viewer
    runQuickForm(1);
    EXPECT_TRUE(console.scriptEmpty());
    EXPECT_EQ(get("report.txt"), "Итого  7.0\r\n");
}

TEST_F(FormsScreenTest, ACompileErrorInFirstRptOpensThatFile) {
    put("FIRST.RPT", "A=1\r\nB=(2\r\n");
    put("SUM.RPT", "S=1\r\n");
    type("su");
    key(VirtualKey::enter);
    key(VirtualKey::f1);
    key(VirtualKey::esc);
    key(VirtualKey::esc);
    run();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_NE(shots[0].rows[1].find("FIRST.RPT"), std::string::npos) << shots[0].rows[1];
    EXPECT_EQ(remembered("FIRST.RPT", " curline "), 2);
    EXPECT_FALSE(exists("report.txt"));
}

TEST_F(FormsScreenTest, F4EditsTheFormAndF5ShowsItsProfile) {
    put("SUM.RPT", "S=1\r\nИтого ^^^S^^\r\n");
    // Shares are taken of the total on the first line: 250 of 1000 is 25.0% and 750 of 1000 is
    // 75.0%.
    put("SUM.PRF", "1000\r\n1 250\r\n2 750\r\n");
    type("su");
    key(VirtualKey::f5);
    key(VirtualKey::f1);
    key(VirtualKey::esc);
    key(VirtualKey::f4);
    type("* ");
    key(VirtualKey::f2);
    key(VirtualKey::esc);
    key(VirtualKey::esc);
    run();
    ASSERT_EQ(shots.size(), 1u);
    EXPECT_EQ(at(shots[0], 2, 3, 7), " 25.0% ");
    EXPECT_EQ(at(shots[0], 2, 4, 7), " 75.0% ");
    EXPECT_EQ(get("SUM.RPT"), "* S=1\r\nИтого ^^^S^^\r\n");
    EXPECT_EQ(toUtf8(formsList.entries[std::size_t(findFormEntry(cp866("SUM.RPT")))].title), "* S=1")
        << "the list was built again";
}

TEST_F(FormsScreenTest, APostingsFileIsCreatedEmptyAndAChangeMarksTheRules) {
    EXPECT_FALSE(editPostingFile(cp866("  ")));
    EXPECT_EQ(capture.messages,
              std::vector<std::string>{" В описании пpоводки нет ссылки на имя файла-коэффициента"});
    // Set by hand so that the two calls can be told apart: opening and closing the file keeps it,
    // saving a change clears it.
    rules.rulesCompiled = true;
    key(VirtualKey::esc);
    EXPECT_TRUE(editPostingFile(cp866("nds")));
    EXPECT_TRUE(exists("NDS.RPT"));
    EXPECT_EQ(get("NDS.RPT"), "");
    EXPECT_TRUE(rules.rulesCompiled) << "nothing changed";
    type("$=$/6");
    key(VirtualKey::f2);
    key(VirtualKey::esc);
    EXPECT_TRUE(editPostingFile(cp866("NDS")));
    EXPECT_EQ(get("NDS.RPT"), "$=$/6\r\n");
    EXPECT_FALSE(rules.rulesCompiled);
    EXPECT_TRUE(console.scriptEmpty());
    for (const test::SaveFault& fault : test::everySaveStep) {
        // Such a fault would never be reached, and the faultReached check below would fail.
        if (fault.fault == &IoFaults::failWrite) continue;  // an empty file has nothing to write
        SCOPED_TRACE(fault.what);
        capture.messages.clear();
        test::injectFault(fault);
        EXPECT_FALSE(editPostingFile(cp866("KOEF")));
        EXPECT_TRUE(test::faultReached(fault));
        io.faults = IoFaults();
        EXPECT_EQ(capture.messages, std::vector<std::string>{"Не могу создать новый файл фоpмы KOEF.RPT"});
        EXPECT_FALSE(exists("KOEF.RPT"));
    }
}

TEST_F(FormsScreenTest, TheCompilersVerdictOnSingleLines) {
    // Columns count from 1, and 0 on a print line means no redirection. In the fifth case the
    // word, a blank and the six-cell field end at column 12, a blank follows, and the > is at 14.
    // In the second, three characters and three blanks give 6.
    const struct {
        const char* line;
        FormLineCheck::Kind kind;
        int column;
    } cases[] = {
        {"S=1+2", FormLineCheck::Kind::statement, 5},
        {"S=1   and then words", FormLineCheck::Kind::statement, 6},  // the blanks after it scanned
        {"S=(1", FormLineCheck::Kind::error, 0},
        {"Итого ^^^S^^", FormLineCheck::Kind::printLine, 0},
        {"Итого ^^^S^^ > FILE F", FormLineCheck::Kind::printLine, 14},
        {"Итого ^^^S^^ >> FILE F", FormLineCheck::Kind::printLine, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        FormLineCheck r;
        checkFormLineByCompiler(fromUtf8(c.line), r);
        EXPECT_EQ(r.kind, c.kind);
        // Only the presence of a column is checked for an error; the 0 in the table is not
        // compared.
        if (c.kind == FormLineCheck::Kind::error)
            EXPECT_GE(r.column, 1);
        else
            EXPECT_EQ(r.column, c.column);
    }
}

TEST_F(FormsScreenTest, TheEditorColoursGoodAndBadLinesByTheCompiler) {
    // SetUp has reset the editor's hooks, so the compiler's check is put in by hand.
    editorHooks.checkFormLine = checkFormLineByCompiler;
    put("F.RPT", "S=1+2\r\nS=(1\r\n* note\r\nИтого ^S^\r\n");
    type("f");
    key(VirtualKey::f4);
    key(VirtualKey::f1);
    key(VirtualKey::esc);
    key(VirtualKey::esc);
    run();
    ASSERT_EQ(shots.size(), 1u);
    const Shot& s = shots[0];
    const uint8_t good = paletteAttr(24, 12), rest = paletteAttr(23, 12), bad = paletteAttr(25, 12),
                  plain = paletteAttr(11, 12);
    // Takes a text column and line from 1. Text begins at screen column 2 and row 3, so the
    // indexes from 0 are the column itself and the line plus 1.
    const auto attr = [&](int column, int line) {
        return s.attrs[std::size_t(line + 1)][std::size_t(column)];
    };
    for (int c = 1; c <= 5; ++c)
        EXPECT_EQ(attr(c, 1), good) << "statement column " << c;
    EXPECT_EQ(attr(6, 1), rest);
    EXPECT_EQ(attr(1, 2), good) << "before the error";
    // S=(1 has four characters, so column 5 lies just past its end: the error colour reaches
    // beyond the text.
    EXPECT_EQ(attr(5, 2), bad) << "from the error on";
    EXPECT_EQ(attr(1, 3), rest) << "a comment";
    EXPECT_EQ(attr(1, 4), plain) << "print text";
    EXPECT_EQ(attr(7, 4), good) << "the caret of a field";
    EXPECT_EQ(attr(8, 4), good) << "the field's variable";
}

}  // namespace
}  // namespace kvl
