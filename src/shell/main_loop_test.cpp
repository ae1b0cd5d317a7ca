// The main loop on the scripted console: the start, the bar and status lines, titles and
// hotkeys, the period list, the replay of the saved mode, unwinding, and the exit questions.
#include "shell/main_loop.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <vector>

#include "accounts/chart.h"
#include "journal/loaded_month.h"
#include "rules/rules_state.h"
#include "session/run_error.h"
#include "runtime/code_page.h"
#include "runtime/file_var.h"
#include "shell/named_values.h"
#include "ui/calculator.h"
#include "shell/state_file.h"
#include "tests/support/toolkit_fixture.h"
#include "tests/support/work_dir.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;

struct Visit {
    ScreenId screen;
    std::string bar, status, desktop;
    int currentMenu, currentMonth, depth;
};
std::vector<Visit> visits;
int entryDepth = 0;
void (*insideScreen)() = nullptr;

class MainLoop : public test::ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        workDir_.enter("kvl-main");
        resetMainLoop();
        resetChart();
        resetRules();
        resetJournal();
        resetNamedValues();
        visits.clear();
        entryDepth = 0;
        insideScreen = nullptr;
        self = this;
        for (int i = 0; i < int(ScreenId::count); ++i)
            screenEntries[i] = nullptr;
        screenEntries[int(ScreenId::operations)] = [] { record(ScreenId::operations); };
        screenEntries[int(ScreenId::accounts)] = [] { record(ScreenId::accounts); };
        screenEntries[int(ScreenId::balance)] = [] { record(ScreenId::balance); };
        screenEntries[int(ScreenId::options)] = [] { record(ScreenId::options); };
    }
    void TearDown() override {
        workDir_.leave();
        ToolkitTest::TearDown();
    }
    static void record(ScreenId id) {
        ++entryDepth;
        self->refresh();
        visits.push_back({id, self->console.row(1), self->console.row(50), self->console.row(2),
                          mainLoop.currentMenu, period.currentMonth, entryDepth});
        if (insideScreen) insideScreen();
        --entryDepth;
    }
    // Runs the program until it stops; returns the stop's status.
    int run() {
        KVL_EXPECT_STOP(startProgram(), stop);
        return stop.status;
    }
    // Runs the program until its script is used up; returns the screen it then waits on.
    std::string screenWhenTheScriptEnds() {
        try {
            startProgram();
        } catch (const test::ScriptExhausted& e) {
            return e.screen;
        } catch (const test::StopCalled&) {
        }
        return "";
    }
    static void put(const std::string& name, const std::string& bytes) {
        std::ofstream(name, std::ios::binary) << bytes;
    }
    static MainLoop* self;
    test::WorkDir workDir_;

  public:
    static test::ScriptedConsole& scripted() { return self->console; }
};
MainLoop* MainLoop::self = nullptr;

TEST_F(MainLoop, StartsShowsTheBarAndLeavesOnAltXWithoutQuestions) {
    console.key(VirtualKey::f2, modAlt);
    console.bytes("\x1bx");
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].screen, ScreenId::operations);
    EXPECT_EQ(visits[0].bar.rfind(" ■  Документы  Пpавила  Опции  Выход       Квелано /vexlor-x64 beta", 0),
              0u);
    EXPECT_EQ(visits[0].status.rfind(" F1-помощь     F3-калькулятоp", 0), 0u);
    EXPECT_NE(visits[0].desktop.find("░"), std::string::npos) << "the desktop was drawn";
    EXPECT_TRUE(fs::exists("extrd.dat"));
    EXPECT_FALSE(fs::exists("CAS.RUL")) << "nothing changed, nothing written";
}

TEST_F(MainLoop, AltWithCyrillicLettersIsNoHotkeyAndAltChQuits) {
    // Alt-н (173), Alt-ы (235), Alt-ш (232), Alt-я and Alt-ё (239, 241): plain letters, no screen.
    console.bytes("\x1bн");
    console.bytes("\x1bы");
    console.bytes("\x1bш");
    console.bytes("\x1bя");
    console.bytes("\x1bё");
    console.key(VirtualKey::f2, modAlt);  // still running: Alt-F2 opens the operations
    console.bytes("\x1bч");               // the Russian layout's Alt-X
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].screen, ScreenId::operations);
}

TEST_F(MainLoop, AClickOnAQuickFormOfTheDesktopRunsIt) {
    put("SUM.RPT", "S=4\r\n= ^^S^\r\n");
    put("KVL.AFM", "SUM\r\n");
    console.click(6, 4);           // the quick list's first row
    console.key(VirtualKey::esc);  // the viewer
    console.bytes("\x1bx");
    EXPECT_EQ(run(), 0);
    std::ifstream report("report.txt", std::ios::binary);
    std::string line;
    std::getline(report, line);
    EXPECT_EQ(line, "=  4.0\r");
}

TEST_F(MainLoop, AQuickClickOnATitleIsNotLost) {
    // Press and release of a click in one read (a fast click, tmux), at the desktop and after Esc.
    console.bytes("\x1b[<0;18;1M\x1b[<0;18;1m");  // Пpавила
    console.key(VirtualKey::enter);                 // its first item: the accounts
    console.key(VirtualKey::esc);
    console.bytes("\x1b[<0;7;1M\x1b[<0;7;1m");  // Документы
    console.key(VirtualKey::enter);             // the operations
    console.bytes("\x1bx");
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_EQ(visits[0].screen, ScreenId::accounts);
    EXPECT_EQ(visits[1].screen, ScreenId::operations);
}

TEST_F(MainLoop, EscAndAKeyInOneBurstBothArriveInAPullDown) {
    console.pause(2000);  // past the start-up About box, so each key comes when the menus wait
    console.key(VirtualKey::f10);
    console.pause(50);
    console.bytes("\x1b\x1b[B");  // Esc closes the pull-down; Down then goes to the desktop
    console.pause(200);
    console.key(VirtualKey::f10);
    console.key(VirtualKey::enter);  // still on the first item: the operations
    console.bytes("\x1bx");
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].screen, ScreenId::operations);
}

TEST_F(MainLoop, F1SaysItIsNotReadyYetAndF3OpensTheCalculator) {
    // Each way in: the key, or its word on the status line.
    struct Case {
        const char* what;
        void (*script)(test::ScriptedConsole&);
        const char* expected;
    } cases[] = {
        {"F1", [](test::ScriptedConsole& c) { c.key(VirtualKey::f1); }, "49| Эта функция еще не готова"},
        {"F1-помощь", [](test::ScriptedConsole& c) { c.click(5, 50); }, "49| Эта функция еще не готова"},
        {"F3", [](test::ScriptedConsole& c) { c.key(VirtualKey::f3); }, "Калькулятоp"},
        {"F3-калькулятоp", [](test::ScriptedConsole& c) { c.click(20, 50); }, "Калькулятоp"},
    };
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        c.script(console);
        const std::string shown = screenWhenTheScriptEnds();
        EXPECT_NE(shown.find(c.expected), std::string::npos) << c.what << shown;
    }
}

TEST_F(MainLoop, TheCalculatorComputesWithTheFormLanguage) {
    console.key(VirtualKey::f3);
    console.text("(2+3)*4");
    console.key(VirtualKey::enter);
    console.key(VirtualKey::esc);
    console.bytes("\x1bx");
    EXPECT_EQ(run(), 0);
    // Width 33 with 22 decimals, the zeros after the point blanked.
    EXPECT_EQ(calculatorState.calculatorText.text(), std::string(8, ' ') + "20.");
}

TEST_F(MainLoop, AnUnusableExtrdDatStopsWithItsMessageShownUntilAKey) {
    fs::create_directory("extrd.dat");  // can be neither opened nor created as a file
    const std::string shown = screenWhenTheScriptEnds();
    EXPECT_NE(shown.find("\n 1|I/O error: EXTRD.DAT "), std::string::npos) << shown;
    EXPECT_FALSE(console.closed) << "still shown, waiting";

    TearDown();
    SetUp();
    fs::create_directory("extrd.dat");
    console.pause(100);
    console.text("q");
    EXPECT_EQ(run(), 1);
    EXPECT_TRUE(console.closed);
    EXPECT_EQ(capture.terminal, "I/O error: EXTRD.DAT\n") << "written again after the screen is gone";
}

TEST_F(MainLoop, TitleHotkeysArrowsAndF10) {
    // ц selects Опции without opening it; F10 then runs the options screen.
    console.text("ц");
    console.key(VirtualKey::f10);
    // Right from Опции to Выход wraps on to ■; Left twice back to Выход; F10 opens it; Enter ends.
    console.key(VirtualKey::right);
    console.key(VirtualKey::right);
    console.key(VirtualKey::left);
    console.key(VirtualKey::f10);
    console.key(VirtualKey::enter);
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].screen, ScreenId::options);
    EXPECT_EQ(visits[0].currentMenu, 4);
}

TEST_F(MainLoop, AltHotkeysAndTheMonthItems) {
    console.key(VirtualKey::f7, modAlt);  // the balance, like the Баланс item
    console.key(VirtualKey::f10);         // Документы opens on item 1
    for (int i = 0; i < 4; ++i)
        console.key(VirtualKey::down);  // from Баланс past the year line to March
    console.key(VirtualKey::enter);
    console.key(VirtualKey::f1, modAlt);  // Alt-F1: operations too
    console.bytes("\x1bx");
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(visits.size(), 3u);
    EXPECT_EQ(visits[0].screen, ScreenId::balance);
    EXPECT_EQ(visits[1].screen, ScreenId::operations);
    EXPECT_EQ(visits[1].currentMonth, 3);
    EXPECT_EQ(visits[2].screen, ScreenId::operations);
}

TEST_F(MainLoop, ReplaysTheSavedMode) {
    StateRecord r{};
    r.mode = 5;
    r.currentMonth = 4;
    r.periodStartMonth = 1;
    r.periodEndMonth = 12;
    r.workingYear = 2006;
    r.periodStartDay = 1;
    r.periodEndDay = 31;
    put("KVL.KSV", std::string(reinterpret_cast<const char*>(&r), sizeof r));
    console.bytes("\x1bx");
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(visits.size(), 1u);
    EXPECT_EQ(visits[0].screen, ScreenId::accounts);
    EXPECT_EQ(visits[0].currentMonth, 4);
}

TEST_F(MainLoop, AScreenChosenAgainFromInsideItselfStartsAfreshWithoutNesting) {
    static int calls;
    calls = 0;
    insideScreen = [] {
        if (++calls == 1) {
            // The menu from inside the screen, and the same screen chosen again there.
            scripted().key(VirtualKey::f2, modAlt);
            mainMenuLoop(true);
        } else {
            scripted().bytes("\x1bx");
        }
    };
    console.key(VirtualKey::f2, modAlt);
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_EQ(visits[0].depth, 1);
    EXPECT_EQ(int(visits[1].screen), int(ScreenId::operations));
    EXPECT_EQ(visits[1].depth, 1) << "the old instance was unwound, not resumed";
}

TEST_F(MainLoop, AStopInAScreenOpensThePlaceToMendItOnceTheScreenIsLeft) {
    // The accounts screen's build stops on an operation: the operations screen follows.
    static int calls;
    calls = 0;
    insideScreen = [] {
        if (++calls == 1) {
            runError.runErrorText = cp866(" Отpицательный остаток активного счета 50");
            runError.pendingHotkey = keyAltF2;
        } else {
            scripted().bytes("\x1bx");
        }
    };
    console.key(VirtualKey::f5, modAlt);
    EXPECT_EQ(run(), 0);
    ASSERT_EQ(visits.size(), 2u);
    EXPECT_EQ(int(visits[0].screen), int(ScreenId::accounts));
    EXPECT_EQ(int(visits[1].screen), int(ScreenId::operations));
    EXPECT_EQ(runError.pendingHotkey, 0);
}

TEST_F(MainLoop, EscInTheNestedMenuGoesBackToTheScreen) {
    static std::string topicAfter;
    insideScreen = [] {
        scripted().key(VirtualKey::f10);
        scripted().key(VirtualKey::esc);
        scripted().key(VirtualKey::esc);
        mainMenuLoop(true);  // F10 opens the menu, Esc closes it, Esc returns here
        topicAfter = toUtf8(toolkit.helpTopic);
        scripted().bytes("\x1bx");
    };
    console.key(VirtualKey::f2, modAlt);
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(visits.size(), 1u);
    EXPECT_EQ(topicAfter, "UNKN");
}

TEST_F(MainLoop, ExitAsksAboutRulesFirstThenAccounts) {
    insideScreen = [] {
        markRulesChanged();
        chart.changesPending = true;
    };
    console.key(VirtualKey::f2, modAlt);
    console.bytes("\x1bx");
    console.pause(200);
    console.text("y");  // the rules: yes
    console.pause(200);
    console.text("n");  // the accounts: no
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(fs::exists("CAS.RUL"));
    EXPECT_FALSE(fs::exists("ACNT.KCH"));
}

TEST_F(MainLoop, ASaveThatFailsAtExitGoesBackToTheMenuWithTheChangeKept) {
    // The fault is armed in the first visit, so that it hits the save at exit and nothing before.
    static IoFaults armed;
    insideScreen = [] {
        markRulesChanged();
        if (visits.size() == 1) io.faults = armed;
    };
    bool first = true;
    for (IoFaults fault : {IoFaults{.failWrite = 1}, IoFaults{.failClose = 1}, IoFaults{.failSync = 1},
                           IoFaults{.failRename = 1}}) {
        if (!first) {  // a stop ends the terminal: every start needs a fresh one
            TearDown();
            SetUp();
            insideScreen = [] {
                markRulesChanged();
                if (visits.size() == 1) io.faults = armed;
            };
        }
        first = false;
        armed = fault;
        console.key(VirtualKey::f2, modAlt);
        console.bytes("\x1bx");
        console.pause(200);
        console.text("y");  // save the rules: the save fails and says so
        console.pause(200);
        console.key(VirtualKey::esc);  // the message read
        console.key(VirtualKey::f2, modAlt);  // the menu is back: a screen can be chosen
        console.bytes("\x1bx");
        console.pause(200);
        console.text("y");  // this time it is written
        EXPECT_EQ(run(), 0);
        EXPECT_EQ(visits.size(), 2u) << "the program went on after the failed save";
        EXPECT_TRUE(fs::exists("CAS.RUL"));
        EXPECT_FALSE(rules.rulesModified);
    }
}

TEST_F(MainLoop, WorkingYearLabelAndProfileFiles) {
    put("200501.KOM", "");
    put("200612.KOM", "");
    put("20x7ab.KOM", "");
    put("OLD.PRF", "x");
    put("KVL.LBL", utf8ToCp866("ООО \"Ромашка\" и компания, склад номер один\r\nвторая\r\n"));
    console.bytes("\x1bx");
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(period.workingYear, 2006);
    EXPECT_FALSE(fs::exists("OLD.PRF"));
    EXPECT_EQ(toUtf8(mainLoop.companyLabel), "ООО \"Ромашка\" и компания, ск ");
}

TEST_F(MainLoop, AboutBoxHoldsAtStartAndWaitsFromTheMenu) {
    const uint64_t before = capture.clock.nowMs;
    showAbout(3);
    EXPECT_GE(capture.clock.nowMs - before, 1900u);
    EXPECT_LT(capture.clock.nowMs - before, 2000u) << "the calibration runs inside the hold";
    EXPECT_EQ(screenCellAt(22, 7), 0) << "closed again, the screen below put back";

    console.key(VirtualKey::f2);
    showAbout(0);
    EXPECT_TRUE(uiInput.redeliverKey);  // F2 goes on to the loop
    EXPECT_EQ(uiInput.lastKey, keyF2);
    uiInput.redeliverKey = false;
    console.text("q");
    showAbout(0);
    EXPECT_EQ(uiInput.lastKey, keyEsc);
    EXPECT_FALSE(uiInput.redeliverKey);
}

TEST(PeriodItems, CountsMarksAndDays) {
    resetPeriod();
    resetOptions();
    resetRebuildMarks();
    resetJournal();
    period.workingYear = 2006;
    period.currentMonth = 2;
    period.periodStartMonth = 2;
    period.periodStartDay = 5;
    period.periodEndMonth = 4;
    period.periodEndDay = 30;
    journal.monthCounts[2] = 123;
    options.monthFacts[3] = true;
    rebuildMarks.outdatedFromMonth = 3;  // January and February built
    MenuItems items;
    buildPeriodItems(items);
    EXPECT_EQ(toUtf8(items[4], true), "──────┬─2006г.─────────");
    EXPECT_EQ(toUtf8(items[5], true), "      ▒ Янваpь         ");
    EXPECT_EQ(toUtf8(items[6], true), "  123 ▒►Февpаль◄────5─┐");
    EXPECT_EQ(toUtf8(items[7], true), "     ■│ Маpт          │");
    EXPECT_EQ(toUtf8(items[8], true), "      │ Апpель◄────30─┘");
    // One month: start day ends at 19, ':' at 20, end day from 21; "?" with balance to current.
    period.periodEndMonth = 2;
    period.periodEndDay = 28;
    options.balanceToCurrent = true;
    buildPeriodItems(items);
    EXPECT_EQ(toUtf8(items[6], true), "  123 ▒►Февpаль◄──5:?─►");
}

}  // namespace
}  // namespace kvl
