// The options screen on the scripted console: the items as shown, each switch saved to KVL.OPT,
// the lines-per-operation cycle, the palette sub-menu, the balance marks, the month reload, the
// user-name dialog and the two restarts.
#include "shell/options_screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "accounts/chart.h"
#include "session/rebuild_marks.h"
#include "journal/loaded_month.h"
#include "journal/month_file.h"
#include "journal/test_operations.h"
#include "rules/rules_state.h"
#include "runtime/file_var.h"
#include "shell/balance_to_current.h"
#include "shell/main_loop.h"
#include "session/options.h"
#include "session/period.h"
#include "shell/state_file.h"
#include "tests/support/toolkit_fixture.h"
#include "tests/support/work_dir.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;

// What the screen showed when F1 came: the help key, the topic and the rows.
struct HelpCall {
    // The key is the text of the item the menu stood on, without the blanks that pad it on the
    // screen.
    std::string key, topic;
    std::vector<Str> rows;  // rows 1..22 as the grid holds them
    // n characters from column x of row y, as UTF-8.
    std::string text(int x, int y, int n) const { return toUtf8(copySub(rows[std::size_t(y - 1)], x, n)); }
};
// Filled by recordHelp and emptied by SetUp and shownItems. Tests check its size before they index
// it.
std::vector<HelpCall> helpCalls;

// Stands in for the help window. optionsScreen returns only after its menu has closed, so a test
// cannot look at the open menu from outside; F1 calls this hook while the menu is still drawn, and
// the copy taken here is what the tests compare later.
void recordHelp(StrView key) {
    HelpCall call{toUtf8(key), toUtf8(toolkit.helpTopic), {}};
    // Row 22 is far enough: the pull-down starts at row 2, its 19 items fill rows 3 to 21, and the
    // lower frame follows.
    for (int y = 1; y <= 22; ++y) {
        Str row;
        for (int x = 1; x <= 80; ++x)
            row.push(cellChar(screenCellAt(x, y)));
        call.rows.push_back(row);
    }
    helpCalls.push_back(call);
}

// Drives the real screen with scripted keys. Keys are queued first, then optionsScreen or
// editUserName runs and consumes them, and the test looks at the globals, the recorded messages
// and the files in a working directory of its own. The screen reaches into the journal, the rules,
// the chart and the period, so all of these are reset as well.
class OptionsScreenTest : public test::ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        // Messages are recorded instead of waiting for Esc.
        capture.install();
        io.reset();
        // KVL.OPT, KVL.KSV and the month files are opened by bare name, so the directory must be
        // entered before anything is loaded or saved.
        workDir_.enter("kvl-options");
        resetMainLoop();
        resetChart();
        resetRules();
        resetJournal();
        resetOptionsScreen();
        resetToCurrentBuild();
        period.workingYear = 2006;
        period.periodEndMonth = 12;
        savedState = SavedState();
        // From here on F1 records the screen instead of showing help.
        toolkit.help = recordHelp;
        helpCalls.clear();
    }
    void TearDown() override {
        resetJournal();
        workDir_.leave();
        io.reset();
        ToolkitTest::TearDown();
    }

    // Line n (1-based) of KVL.OPT, without its line end; "<none>" when the file has fewer.
    static std::string optionLine(int n) {
        // Binary mode keeps the CR, which is then taken off by hand. The file holds code page 866
        // bytes, hence the conversion to UTF-8 for comparing.
        std::ifstream in("KVL.OPT", std::ios::binary);
        std::string line;
        for (int i = 1; i <= n; ++i)
            if (!std::getline(in, line)) return "<none>";
        if (!line.empty() && line.back() == '\r') line.pop_back();
        return toUtf8(Str::fromBytes(line));
    }
    // Scripts the choice of item with Enter; keys scripted next answer what the item asks.
    void pick(int item) {
        // The menu opens on the kept choice, so setting it directly saves scripting the arrow keys
        // past the separators.
        optionsScreenState.choice = item;
        console.key(VirtualKey::enter);
    }
    void choose(int item) {
        pick(item);
        optionsScreen();
    }
    // The 19 items as the open screen shows them (columns 25..47 of rows 3..21), read through F1.
    std::vector<std::string> shownItems() {
        // Earlier calls are dropped so that exactly one is expected. The new one stays in
        // helpCalls afterwards, where callers may look at its topic or key.
        helpCalls.clear();
        console.key(VirtualKey::f1);
        console.key(VirtualKey::esc);
        optionsScreen();
        std::vector<std::string> items;
        // An empty list tells the caller that the menu was not seen once; callers that index the
        // result check for 19 items first.
        if (helpCalls.size() != 1) return items;
        // Item n stands in row n + 2, and 23 characters from column 25 are the inside of the
        // frame.
        for (int y = 3; y <= 21; ++y)
            items.push_back(helpCalls[0].text(25, y, 23));
        return items;
    }

    test::WorkDir workDir_;
};

TEST_F(OptionsScreenTest, ShowsTheItemsUnderTheTitleWithTheHelpTopic) {
    // These are the defaults: a square marks a switch that is on, two blanks one that is off. Each
    // row is padded to the 23 columns of the separators.
    const std::vector<std::string> expected = {
        "  Палитpа: цветная 1   ", "───────────────────────", "  Пpоводки в динамике  ",
        "  Пpавила защищены     ", "  Баланс до текущей    ", "  Пpовеpка на каждой   ",
        "───────────────────────", "■ Быстpые факты        ", "───────────────────────",
        "■ Автозапись pежима    ", "■ Числа с запятыми     ", "  Числа с копейками    ",
        "4 стpоки на опеpацию   ", "  Анализ с опеpациями  ", "  Коpp. с субсчетами   ",
        "■ Синтаксис подсвечен  ", "  Хpанить пеpвичные    ", "───────────────────────",
        "  [user]: NOSTAMP      "};
    EXPECT_EQ(shownItems(), expected);
    ASSERT_EQ(helpCalls.size(), 1u);
    EXPECT_EQ(helpCalls[0].topic, "OPTN");
    EXPECT_EQ(helpCalls[0].key, "  Палитpа: цветная 1");
    EXPECT_EQ(helpCalls[0].text(24, 2, 2), "┌─") << "the frame's corner at column 24, row 2";
    // The topic is OPTN only while the screen runs; it is set back to MAIN at the end, whichever
    // key closed the menu.
    EXPECT_EQ(toUtf8(toolkit.helpTopic), "MAIN");
    EXPECT_EQ(uiInput.lastKey, keyEsc);
    EXPECT_FALSE(fs::exists("KVL.OPT")) << "nothing changed, nothing written";
    // Both flags return to what they were before the menu opened, here false.
    EXPECT_FALSE(input.pulldownOpen);
    EXPECT_FALSE(menu.optionsMode);
}

TEST_F(OptionsScreenTest, TheChoiceIsKeptAndOtherEndingsReachTheBar) {
    console.key(VirtualKey::down);  // over the separator to item 3
    console.key(VirtualKey::left);
    optionsScreen();
    // Only the Enter path replaces the last key with Esc. Any other ending key passes through, and
    // the bar needs it in order to move.
    EXPECT_EQ(uiInput.lastKey, keyLeft) << "the main loop moves to the next title";
    EXPECT_EQ(optionsScreenState.choice, 3);
    // This second opening gets no arrow keys, so the item it stands on can only come from the kept
    // choice.
    shownItems();
    ASSERT_EQ(helpCalls.size(), 1u);
    EXPECT_EQ(helpCalls[0].key, "  Пpоводки в динамике");
    EXPECT_FALSE(fs::exists("KVL.OPT"));
}

TEST_F(OptionsScreenTest, EachSwitchTogglesIsShownAndIsSaved) {
    struct Case {
        int item;
        bool* option;
        int line;
        const char *on, *off;
    } const cases[] = {
        {3, &options.postingsDynamic, 2, "D", "S"},
        {4, &options.rulesProtected, 3, "P", "F"},
        {5, &options.balanceToCurrent, 4, "1", "0"},
        {6, &options.checkEachPosting, 11, "1", "0"},
        {10, &options.keepMode, 7, "1", "0"},
        {11, &options.thousandsSeparators, 8, "1", "0"},
        {12, &options.showKopecks, 9, "1", "0"},
        {14, &options.analysisWithOperations, 12, "1", "0"},
        {15, &options.correspondenceWithSubaccounts, 13, "1", "0"},
        {16, &options.syntaxHighlight, 14, "1", "0"},
        {17, &options.keepPrimaryDocuments, 16, "1", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        resetOptions();
        // With the old file gone, the line read below must come from the save under test.
        fs::remove("KVL.OPT");
        const bool before = *c.option;
        // The first round flips the default and the second flips it back, so both texts of the
        // line and both marks are seen whatever the default is.
        for (int round = 1; round <= 2; ++round) {
            choose(c.item);
            const bool now = round == 1 ? !before : before;
            EXPECT_EQ(*c.option, now);
            EXPECT_EQ(uiInput.lastKey, keyEsc);
            EXPECT_EQ(optionLine(c.line), now ? c.on : c.off);
            const std::vector<std::string> shown = shownItems();
            ASSERT_EQ(shown.size(), 19u);
            EXPECT_EQ(shown[std::size_t(c.item - 1)].rfind(now ? "■ " : "  ", 0), 0u);
        }
    }
}

TEST_F(OptionsScreenTest, RulesProtectionSaysWhetherTheRulesCanBeChanged) {
    choose(4);
    choose(4);
    // Switching another option leaves the protection as it was, and the message comes only when
    // the flag has changed. Three choices therefore give two messages.
    choose(3);
    EXPECT_EQ(capture.messages, (std::vector<std::string>{" Пpавила защищены от изменения",
                                                          " Пpавила доступны для изменения"}));
}

// The cycle starts at the default 4 and must run in this order, as each step builds on the one
// before: 4, 5, 7, 3 and 4 again. The six-line layout does not exist. The word after the number
// has one form up to 4 and another above it.
TEST_F(OptionsScreenTest, LinesPerOperationCycleThroughTheFourLayouts) {
    const struct {
        int lines;
        const char* shown;
    } steps[] = {{5, "5 стpок на опеpацию    "},
                 {7, "7 стpок на опеpацию    "},
                 {3, "3 стpоки на опеpацию   "},
                 {4, "4 стpоки на опеpацию   "}};
    for (const auto& s : steps) {
        choose(13);
        EXPECT_EQ(options.linesPerOperation, s.lines);
        EXPECT_EQ(optionLine(10), std::to_string(s.lines));
        const std::vector<std::string> shown = shownItems();
        ASSERT_EQ(shown.size(), 19u);
        EXPECT_EQ(shown[12], s.shown);
    }
}

TEST_F(OptionsScreenTest, ThePaletteIsChosenFromItsSubMenu) {
    pick(1);
    // The Enter from pick has opened the sub-menu by now, so this F1 and the keys after it go
    // there and not to the pull-down.
    console.key(VirtualKey::f1);  // the sub-menu as it opens
    console.key(VirtualKey::down);
    console.key(VirtualKey::enter);
    optionsScreen();
    EXPECT_EQ(options.paletteNumber, 4);
    // The set is applied at once as well as stored in the options.
    EXPECT_EQ(palette.paletteNumber, 4);
    EXPECT_EQ(optionLine(1), "4");
    EXPECT_EQ(uiInput.lastKey, keyEsc);
    ASSERT_EQ(helpCalls.size(), 1u);
    EXPECT_EQ(helpCalls[0].key, "цветная 1") << "it opens on the set in use";
    EXPECT_EQ(helpCalls[0].text(24, 2, 9), "┌─Палитpа");
    // Set n stands in row n + 2, so set 1 is in row 3 and set 4 in row 6.
    EXPECT_EQ(helpCalls[0].text(24, 3, 11), "│монохpом 1");
    EXPECT_EQ(helpCalls[0].text(24, 6, 11), "│цветная 2 ");
    EXPECT_EQ(shownItems().at(0), "  Палитpа: цветная 2   ");

    // Esc in the sub-menu keeps the set and writes nothing.
    fs::remove("KVL.OPT");
    pick(1);
    // The bar moves to set 3, but without Enter the choice is dropped, and with nothing changed
    // there is no save.
    console.key(VirtualKey::up);
    console.key(VirtualKey::esc);
    optionsScreen();
    EXPECT_EQ(options.paletteNumber, 4);
    EXPECT_FALSE(fs::exists("KVL.OPT"));
}

TEST_F(OptionsScreenTest, BalanceToCurrentOffRebuildsTheRecordedMonthAndMovesThePeriod) {
    options.balanceToCurrent = true;
    // A recorded month of 4 stands for a build that stopped inside April and left that month
    // part-built.
    toCurrentBuild.recordedMonth = 4;
    period.currentMonth = 4;
    period.periodStartMonth = 1;
    period.periodEndMonth = 12;
    period.periodEndDay = 31;
    choose(5);
    EXPECT_FALSE(options.balanceToCurrent);
    // April must be built again in full, and the record is cleared so that a later switch does not
    // mark it twice. The period end moves from 31 December to 30 April.
    EXPECT_EQ(rebuildMarks.outdatedFromMonth, 4);
    EXPECT_EQ(toCurrentBuild.recordedMonth, 0);
    EXPECT_EQ(period.periodEndMonth, 4);
    EXPECT_EQ(period.periodEndDay, 30);

    // Switching on, or off with nothing recorded, leaves the period and the marks alone.
    resetRebuildMarks();
    period.periodEndMonth = 12;
    period.periodEndDay = 31;
    // The first choice switches on and the second off; by now the recorded month is 0, so
    // switching off has nothing to mark.
    choose(5);
    choose(5);
    // 13 lies past December and means that no month is outdated.
    EXPECT_EQ(rebuildMarks.outdatedFromMonth, 13);
    EXPECT_EQ(period.periodEndMonth, 12);
}

TEST_F(OptionsScreenTest, CheckingEachPostingRebuildsEveryMonthWhenSwitchedOn) {
    // Set by hand, so that it shows when the action clears it.
    rules.rulesCompiled = true;
    choose(6);
    EXPECT_EQ(rebuildMarks.outdatedFromMonth, 1);
    EXPECT_FALSE(rules.rulesCompiled);
    resetRebuildMarks();
    rules.rulesCompiled = true;
    // Switching the check off needs no new build: the marks and the compiled rules stay.
    choose(6);
    EXPECT_EQ(rebuildMarks.outdatedFromMonth, 13);
    EXPECT_TRUE(rules.rulesCompiled);
}

TEST_F(OptionsScreenTest, KeepingPrimaryDocumentsReloadsTheCurrentMonth) {
    const std::string name = toUtf8(monthFileName(3));
    // The stream is a temporary and closes at the end of the statement, so the bytes are on disk
    // before loadMonth reads them.
    std::ofstream(name, std::ios::binary) << test::monthFileBytes({test::operation(2, 1, 10, "одна")});
    period.currentMonth = 3;
    ASSERT_TRUE(loadMonth(3));
    ASSERT_EQ(operationCount(), 1);
    // The file grows to two operations while memory still holds one. A count of 2 after the switch
    // can only come from reading the month again.
    std::ofstream(name, std::ios::binary)
        << test::monthFileBytes({test::operation(2, 1, 10, "одна"), test::operation(5, 1, 20, "две")});
    choose(17);
    EXPECT_TRUE(options.keepPrimaryDocuments);
    EXPECT_EQ(journal.loadedMonth, 3);
    EXPECT_EQ(operationCount(), 2);
}

// Each edit is one pass of the dialog's loop. Typing replaces the name on offer, so "ivan" over
// OLD gives IVAN. A refused text stays in the field and is replaced in the same way by the next
// one.
TEST_F(OptionsScreenTest, UserNameDialog) {
    struct Case {
        const char* old;
        std::vector<const char*> edits;  // each ended by Enter
        const char* stored;
        std::vector<std::string> messages;
    } const cases[] = {
        {"OLD", {"ivan"}, "IVAN", {}},
        {"OLD", {"Пётр"}, "Пётр", {}},  // only Latin letters are raised
        {"OLD", {" "}, "NOSTAMP", {}},
        {"OLD", {"iv an", "petr"}, "PETR", {"Имя пользователя не должно содеpжать пpобелы"}},
        {"OLD", {"iv·an", "an"}, "AN", {"Имя пользователя не должно содеpжать знак \"·\""}},
        // A name that fills the field is typed over too, also after a refused one of full length.
        {"ABCDEFGHIJKL", {"ivan"}, "IVAN", {}},
        {"OLD", {"abcdef ghijk", "petr"}, "PETR", {"Имя пользователя не должно содеpжать пpобелы"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edits[0]);
        options.userName = fromUtf8(c.old);
        capture.messages.clear();
        for (const char* edit : c.edits) {
            console.text(edit);
            console.key(VirtualKey::enter);
        }
        editUserName();
        EXPECT_EQ(toUtf8(options.userName), c.stored);
        EXPECT_EQ(capture.messages, c.messages);
        // Keys left over would mean that the dialog accepted an answer it should have refused and
        // closed too early.
        EXPECT_TRUE(console.scriptEmpty());
    }
}

TEST_F(OptionsScreenTest, UserNameBoxShowsThePromptAndTheName) {
    options.userName = cp866("IVAN");
    console.key(VirtualKey::f1);
    // F1 does not end the dialog: it goes back to the same field, and this Enter then accepts the
    // name unchanged.
    console.key(VirtualKey::enter);
    editUserName();
    ASSERT_EQ(helpCalls.size(), 1u);
    EXPECT_EQ(helpCalls[0].text(23, 17, 1), "┌");
    // The 55 columns are the two sides of the frame, 40 for the prompt, 12 for the name and one
    // blank.
    EXPECT_EQ(helpCalls[0].text(23, 18, 55), "│Имя пользователя (можно пустую стpоку): IVAN         │");
    EXPECT_EQ(helpCalls[0].text(77, 19, 1), "┘");
    EXPECT_EQ(toUtf8(options.userName), "IVAN") << "Enter alone keeps the name";
}

TEST_F(OptionsScreenTest, ANewNameIsSavedWhenTheFilesWereIndexedAtStart) {
    // This must come before the first opening, which takes the current name as the one the files
    // were indexed under. With IVAN there, stamps already have their index and a new name needs no
    // restart.
    options.userName = cp866("IVAN");
    pick(19);
    console.text("petr");
    console.key(VirtualKey::enter);
    optionsScreen();
    EXPECT_EQ(optionLine(22), "PETR");
    EXPECT_EQ(uiInput.lastKey, keyEsc);
    // Back to no stamps needs no restart either.
    pick(19);
    console.text(" ");
    console.key(VirtualKey::enter);
    optionsScreen();
    EXPECT_EQ(optionLine(22), "NOSTAMP");
    EXPECT_TRUE(capture.messages.empty());
}

// The name at start is NOSTAMP, so there is no index for stamps and the first real name has to
// wait for a new start.
TEST_F(OptionsScreenTest, AFirstNameRestartsWithoutSwitchingFastFacts) {
    pick(19);
    console.text("ivan");
    console.key(VirtualKey::enter);
    KVL_EXPECT_STOP(optionsScreen(), stop);
    EXPECT_EQ(stop.status, 0);
    EXPECT_EQ(capture.messages, std::vector<std::string>{" Запустите пpогpамму снова"});
    EXPECT_EQ(optionLine(22), "IVAN");
    EXPECT_EQ(optionLine(21), "1");
    EXPECT_TRUE(options.fastFacts);
    EXPECT_TRUE(fs::exists("KVL.KSV")) << "the state is kept for the next start";
}

TEST_F(OptionsScreenTest, FastFactsEndTheProgramAfterTheSaveQuestions) {
    // Unsaved rules make the way out ask a question, which the scripted "n" answers.
    rules.rulesModified = true;
    pick(8);
    console.text("n");  // the rules question: not saved
    KVL_EXPECT_STOP(optionsScreen(), stop);
    EXPECT_EQ(stop.status, 0);
    EXPECT_TRUE(console.scriptEmpty()) << "the question was asked";
    EXPECT_FALSE(fs::exists("CAS.RUL"));
    EXPECT_EQ(capture.messages, std::vector<std::string>{" Запустите пpогpамму снова"});
    // The switch goes from 1 to 0 after the questions and the state file are done, just before the
    // options are saved.
    EXPECT_EQ(optionLine(21), "0");
    EXPECT_TRUE(fs::exists("KVL.KSV"));
}

TEST_F(OptionsScreenTest, ARestartWhoseSaveFailsKeepsTheOldSettingAndTheProgramGoesOn) {
    // The rules file on disk was never read, so saving the rules at the restart is refused.
    for (const int item : {8, 19}) {
        SCOPED_TRACE(item);
        capture.messages.clear();
        // Both items need the defaults: fast facts on for item 8, and NOSTAMP for item 19 so that
        // a first name asks for a restart.
        resetOptions();
        rules.rulesModified = true;
        rules.fileUnread = true;
        pick(item);
        if (item == 19) {
            console.text("ivan");
            console.key(VirtualKey::enter);
        }
        console.text("y");  // save the rules: refused
        optionsScreen();     // no stop
        // Item 8 returns before the flag is flipped. Item 19 has already taken the new name by
        // then, so the old one is put back.
        EXPECT_TRUE(options.fastFacts);
        EXPECT_EQ(toUtf8(options.userName), "NOSTAMP");
        // The restart notice comes first and one more message follows it; the text of the second
        // is left open.
        ASSERT_EQ(capture.messages.size(), 2u);
        EXPECT_EQ(capture.messages[0], " Запустите пpогpамму снова");
        EXPECT_TRUE(rules.rulesModified) << "the change is still in memory";
    }
}

TEST_F(OptionsScreenTest, InstallMakesItTheScreenOfTheOptionsTitle) {
    installOptionsScreen();
    // The main loop finds the screen through this table, so the slot must hold the function
    // itself.
    EXPECT_EQ(screenEntries[int(ScreenId::options)], &optionsScreen);
}

}  // namespace
}  // namespace kvl
