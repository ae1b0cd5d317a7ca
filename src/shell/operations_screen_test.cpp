// The operations screen and entry on the scripted console: entry through each kind of branch
// (plain, question, period, cycle, @-choice through a fake list), edits and their save, the
// filter as a view, delete and exchange with their dirty ranges, a failed save, and the keys.
#include "shell/operations_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "accounts/chart.h"
#include "journal/loaded_month.h"
#include "journal/month_file.h"
#include "journal/operation_codes.h"
#include "journal/test_operations.h"
#include "rules/rules_edit.h"
#include "rules/rules_state.h"
#include "runtime/file_var.h"
#include "session/options.h"
#include "session/period.h"
#include "shell/main_loop.h"
#include "shell/operation_entry.h"
#include "shell/operations_hooks.h"
#include "shell/operations_wiring.h"
#include "rules/posting_generation.h"
#include "tests/support/save_faults.h"
#include "tests/support/toolkit_fixture.h"
#include "tests/support/work_dir.h"

namespace kvl {
namespace {

namespace fs = std::filesystem;

// What the balance was told, with the dirty range at that moment.
struct Invalidation {
    int month, firstDirty, lastDirty;
};
// Global, like the two below, because the hooks that fill them are lambdas without captures and
// cannot reach the fixture.
std::vector<Invalidation> invalidations;
// The fake subaccount list: the answer it gives and what it was asked.
std::string fakeChoice;
std::vector<std::string> listsAsked;

// Sets up March 2006 in a working directory of its own, with a small chart and tree of kinds. A
// test writes the month's file if it needs one, scripts all its keys in advance, runs the screen
// to its end, and then judges by the file read back, the screen's cells or the recorded messages.
// The script must answer exactly the steps that entry asks: one key too many or too few and the
// following ones land in the wrong step.
class OperationsScreenTest : public test::ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        capture.install();  // messages are recorded instead of waiting for Esc
        io.reset();
        workDir_.enter("kvl-operations");
        resetMainLoop();
        mainLoop.firstPass = false;  // the start's work is done: no mode replayed
        resetChart();
        resetRules();
        resetJournal();
        resetOperationCodes();
        resetOperationsScreen();
        // With no hooks set, the screen takes its own default ways; a test adds the ones it needs.
        operationsHooks = OperationsHooks();
        period.workingYear = 2006;
        period.currentMonth = 3;
        // Fixes the geometry the tests count on: operation 1 starts on row 3, operation 2 on row
        // 7.
        options.linesPerOperation = 4;
        // Answers yes to every question of the journal, so no key for it appears in the scripts.
        journal.confirm = [](StrView) { return true; };
        invalidations.clear();
        listsAsked.clear();
        fakeChoice = "6202";
        operationsHooks.invalidateFrom = [](int month) {
            invalidations.push_back({month, journal.firstDirty, journal.lastDirty});
        };
        operationsHooks.chooseSubaccount = [](StrView account, StrView, int, int, Str* designation,
                                              Str* name) {
            listsAsked.push_back(toUtf8(account));
            // An empty choice stands for Esc in the list: false, with nothing filled in.
            if (fakeChoice.empty()) return false;
            *designation = fromUtf8(fakeChoice);
            *name = fromUtf8("Магазин");
            return true;
        };
        // Comes after the resets, which would otherwise wipe the chart and the tree.
        buildChartAndTree();
    }
    void TearDown() override {
        resetJournal();
        resetRules();
        resetChart();
        // The hooks and the other state are global, so whatever a test installed has to go before
        // the next one starts.
        operationsHooks = OperationsHooks();
        workDir_.leave();
        io.reset();
        ToolkitTest::TearDown();
    }

    static RuleNode& branch(RuleNode& parent, const std::string& name) {
        Str refusal;
        RuleNode* n = addBranch(parent, fromUtf8(name), &refusal);
        EXPECT_NE(n, nullptr) << toUtf8(refusal);
        // The expectation does not stop the test, so a refused branch falls back to the parent to
        // keep the reference valid.
        return n ? *n : parent;
    }
    static void posting(RuleNode& parent, const std::string& text) {
        Str refusal;
        EXPECT_NE(addPosting(parent, fromUtf8(text), &refusal), nullptr) << toUtf8(refusal);
    }

    // Касса: Приход (50 60), Расход (a question with limits 1..10, its posting over the answer
    // only); Продажа (@62 90); Налог (two period branches); Цикл (#62).
    static void buildChartAndTree() {
        for (const char* d : {"50", "60", "90"})
            addChild(*chart.planRoot, fromUtf8(d), fromUtf8("счет"));
        Account* buyers = addChild(*chart.planRoot, fromUtf8("62"), fromUtf8("Покупатели"));
        addChild(*buyers, fromUtf8("6201"), fromUtf8("Хлеб"));
        addChild(*buyers, fromUtf8("6202"), fromUtf8("Магазин"));
        RuleNode& root = *rules.rulesRoot;
        // The order of the root's branches matters to the scripts: from Касса, one Down reaches
        // Продажа, two Налог and three the cycle branch.
        RuleNode& cash = branch(root, "Касса");
        posting(branch(cash, "Приход"), "50 60");
        RuleNode& question = branch(branch(cash, "Расход"), "?a Сколько штук");
        // The last two fields of the note are the limits 1 and 10 that the question test runs
        // into.
        question.note = std::make_unique<Str>(fromUtf8("Число штук ·N·5·1·10"));
        posting(question, "60 50 (a*2)");
        posting(branch(root, "Продажа"), "@62 90");
        RuleNode& tax = branch(root, "Налог");
        // In March 2006 only the second of the two period branches holds, so the choice between
        // them has one answer.
        posting(branch(tax, "<01.06 старый"), "90 60");
        posting(branch(tax, ">01.06 новый"), "90 50");
        posting(branch(root, "#62 Цикл"), "# 90");
        // Building the tree counted as editing it; the tests start from rules with no changes
        // pending.
        rules.rulesModified = false;
    }

    // Reads the records straight into Operation, past the journal, so a test sees what really
    // reached the disk. A missing file gives an empty list.
    static std::vector<Operation> fileOperations(int month = 3) {
        std::vector<Operation> ops;
        std::ifstream in(toUtf8(monthFileName(month)), std::ios::binary);
        Operation op;
        while (in.read(reinterpret_cast<char*>(&op), sizeof op))
            ops.push_back(op);
        return ops;
    }
    // Replaces the whole file without touching the loaded month, so it belongs before the screen's
    // run.
    static void writeMonth(const std::vector<Operation>& ops, int month = 3) {
        std::ofstream(toUtf8(monthFileName(month)), std::ios::binary) << test::monthFileBytes(ops);
    }
    static std::string path(const Operation& op, int k) { return toUtf8(op.path[k - 1]); }
    // Reads back what the last drawing left in the cells, which stays after the screen has closed.
    // The result is UTF-8, so columns equal string offsets only as long as the text is ASCII.
    static std::string row(int y) {
        Str s;
        for (int x = 1; x <= 80; ++x)
            s.push(cellChar(screenCellAt(x, y)));
        return toUtf8(s);
    }
    // Looks for a part of a message, so the tests need not repeat its leading blanks.
    bool messageShown(const std::string& text) const {
        for (const std::string& m : capture.messages)
            if (m.find(text) != std::string::npos) return true;
        return false;
    }
    // Runs the screen over the keys scripted so far, then Esc leaves it.
    void run() {
        // Leaves the list only if all steps of entry have ended by then; otherwise a test scripts
        // an Esc of its own before this one.
        console.key(VirtualKey::esc);
        operationsScreen();
    }
    void enter() { console.key(VirtualKey::enter); }
    void down(int n) {
        for (int i = 0; i < n; ++i)
            console.key(VirtualKey::down);
    }
    // F7, the day and the position in ordinary order.
    void newOperationOn(const char* day) {
        // Ends with the first level of kinds open, standing on Касса unless an earlier entry left
        // another kind behind.
        console.key(VirtualKey::f7);
        console.text(day);
        enter();
        enter();
    }

    test::WorkDir workDir_;
};

TEST_F(OperationsScreenTest, APlainKindIsEnteredAndSavedWithItsAmountAndComment) {
    newOperationOn("15");
    enter();  // Касса
    enter();  // Приход
    console.text("100.5");
    enter();
    console.text("приход денег");
    enter();
    run();
    const auto ops = fileOperations();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(ops[0].day, 15);
    EXPECT_EQ(ops[0].dayPosition, 0);
    EXPECT_DOUBLE_EQ(double(ops[0].amount), 100.5);
    EXPECT_EQ(toUtf8(ops[0].comment), "приход денег");
    EXPECT_EQ(path(ops[0], 1), "Касса");
    EXPECT_EQ(path(ops[0], 2), "Приход");
    EXPECT_TRUE(ops[0].path[2].empty());
    ASSERT_FALSE(invalidations.empty());
    // Entry saves between its stages, so the hook may be told more than once; each time it has to
    // be the loaded month.
    for (const Invalidation& i : invalidations)
        EXPECT_EQ(i.month, 3);
    EXPECT_EQ(entryState.lastDay, 15);
    EXPECT_FALSE(monthUnsaved());
}

TEST_F(OperationsScreenTest, AQuestionRefusesAnswersOutsideItsLimitsAndSkipsTheAmount) {
    newOperationOn("3");
    enter();  // Касса
    down(1);
    enter();  // Расход, then the question without a list
    // Both sides outside the limits, then something that is no number, then the upper limit
    // itself, which is accepted.
    for (const char* answer : {"0", "11", "x", "10"}) {
        console.text(answer);
        enter();
    }
    // Goes to the comment directly after the answer. Had the amount been asked, this text would
    // have landed there.
    console.text("штуки");
    enter();
    run();
    EXPECT_TRUE(messageShown("Введенное число лежит вне диапазона 1..10"));
    EXPECT_TRUE(messageShown("Здесь тpебуется ввести число"));
    const auto ops = fileOperations();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(path(ops[0], 2), "Расход");
    EXPECT_EQ(elementKind(ops[0].path[2]), ElementKind::question);
    // The key is cut to 10 characters, the question mark included.
    EXPECT_EQ(toUtf8(questionKey(ops[0].path[2])), "?Сколько ш");
    EXPECT_EQ(toUtf8(questionAnswer(ops[0].path[2])), "10");
    EXPECT_EQ(elementBytes(ops[0].path[2])[questionLetterAt], 'a');
    // A variable of one letter has '?' in the place of its second character.
    EXPECT_EQ(elementBytes(ops[0].path[2])[questionSecondAt], '?');
    EXPECT_EQ(double(ops[0].amount), 0) << "the postings take their amounts from the answer";
    EXPECT_EQ(toUtf8(ops[0].comment), "штуки");
}

TEST_F(OperationsScreenTest, AnAtReferenceTakesItsSubaccountFromTheListAndAsksTheAmount) {
    newOperationOn("4");
    down(1);
    enter();  // Продажа
    console.text("250");
    enter();
    enter();  // the comment as it is
    run();
    // The posting "@62 90" names account 62, so one list is asked for, and for that account.
    ASSERT_EQ(listsAsked, std::vector<std::string>{"62"});
    const auto ops = fileOperations();
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(elementKind(ops[0].path[1]), ElementKind::subaccount);
    EXPECT_EQ(toUtf8(subaccountDesignation(ops[0].path[1])), "6202");
    EXPECT_DOUBLE_EQ(double(ops[0].amount), 250);
}

TEST_F(OperationsScreenTest, EscInTheSubaccountListEndsTheStageAndKeepsTheKind) {
    // Makes the fake list return false, as if Esc had been pressed in it.
    fakeChoice.clear();
    newOperationOn("4");
    down(1);
    enter();  // Продажа, then Esc in the list
    run();
    const auto ops = fileOperations();
    // The operation exists although its entry was broken off: the day stage had stored it already,
    // and the kind chosen before the list is kept too.
    ASSERT_EQ(ops.size(), 1u);
    EXPECT_EQ(path(ops[0], 1), "Продажа");
    EXPECT_TRUE(ops[0].path[1].empty());
}

TEST_F(OperationsScreenTest, PeriodBranchesAreChosenWithoutAListAndCycleBranchesAsNamed) {
    newOperationOn("5");
    down(2);
    // No key for the second level: the branch that holds is taken without a list, and the next
    // step is the amount.
    enter();  // Налог: March 2006 takes ">01.06"
    enter();  // the amount
    enter();  // the comment
    newOperationOn("6");
    down(1);  // from Налог, the level's last choice
    enter();  // #62 Цикл
    console.text("7");
    enter();
    enter();
    run();
    const auto ops = fileOperations();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(path(ops[0], 1), "Налог");
    EXPECT_EQ(path(ops[0], 2), ">01.06 ") << "a period element keeps 7 characters";
    EXPECT_EQ(path(ops[1], 1), "#62 Цикл");
    EXPECT_DOUBLE_EQ(double(ops[1].amount), 7);
    // The period element is not shown in the list.
    EXPECT_EQ(row(3).substr(0, 9), "    1  5 ");
    EXPECT_NE(row(3).find("Налог "), std::string::npos);
    EXPECT_EQ(row(3).find("01.06"), std::string::npos);
}

TEST_F(OperationsScreenTest, ReenteringWithTheSameChoicesWritesNothingAndAnotherBranchClearsTheRest) {
    writeMonth({test::operation(2, 0, 10, "к", {test::branch("Касса"), test::branch("Приход")}),
                test::operation(2, 0, 20, "д",
                                {test::branch("Касса"), test::branch("Расход"),
                                 test::question("?Сколько ш", 'a', '?', "4")})});
    // Taken before the first run, to show that going through all the steps unchanged does not
    // rewrite the file.
    const auto before = fs::last_write_time(toUtf8(monthFileName(3)));
    // Operation 1 through every step unchanged.
    for (int i = 0; i < 7; ++i)
        enter();  // edit, day, position, Касса, Приход, amount, comment
    EXPECT_NO_FATAL_FAILURE(run());
    // An unchanged operation is never stored, so the balance is not told either.
    EXPECT_TRUE(invalidations.empty());
    EXPECT_EQ(fs::last_write_time(toUtf8(monthFileName(3))), before);
    // Operation 2: Приход at level 2 clears the question's answer.
    console.key(VirtualKey::down);
    for (int i = 0; i < 4; ++i)
        enter();  // edit, day, position, Касса
    // The list opens on the stored Расход, the second branch of Касса; Up goes to the first.
    console.key(VirtualKey::up);
    enter();  // Приход, not the stored Расход
    enter();
    enter();
    run();
    const auto ops = fileOperations();
    ASSERT_EQ(ops.size(), 2u);
    EXPECT_EQ(path(ops[1], 2), "Приход");
    // The answer belonged to the question under Расход and has no place under Приход.
    EXPECT_TRUE(ops[1].path[2].empty());
}

TEST_F(OperationsScreenTest, ChangingTheDayResortsTheMonth) {
    writeMonth({test::operation(1, 0, 1, "a"), test::operation(5, 0, 2, "b"), test::operation(9, 0, 3, "c")});
    console.text("");
    enter();
    // Moves the first of the days 1, 5 and 9 behind the second, so the expected order is 5, 7, 9.
    console.text("7");
    enter();
    // Breaks off after the day was taken; the new day is stored all the same, since storing comes
    // before the exit is looked at.
    console.key(VirtualKey::esc);  // the position list
    run();
    const auto ops = fileOperations();
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(toUtf8(ops[0].comment), "b");
    EXPECT_EQ(toUtf8(ops[1].comment), "a");
    EXPECT_EQ(ops[1].day, 7);
    EXPECT_EQ(operationsScreenState.rememberedIndex, 2) << "the edited operation stays current";
}

TEST_F(OperationsScreenTest, DeleteAndExchangeSaveWithTheirDirtyRanges) {
    writeMonth({test::operation(1, 0, 1, "a"), test::operation(4, 0, 2, "b"), test::operation(4, 0, 3, "c"),
                test::operation(8, 0, 4, "d")});
    console.key(VirtualKey::down);
    console.key(VirtualKey::f9);  // b with c: the same day
    console.key(VirtualKey::f8);  // c's old place now holds b, which is current: deleted
    run();
    ASSERT_EQ(invalidations.size(), 2u);
    // The exchange touches the two places 2 and 3 and nothing after them.
    EXPECT_EQ(invalidations[0].firstDirty, 2);
    EXPECT_EQ(invalidations[0].lastDirty, 3);
    EXPECT_EQ(invalidations[1].firstDirty, 3);
    // A deletion shifts everything that follows, so its range begins at the deleted place and
    // names no last one.
    EXPECT_EQ(invalidations[1].lastDirty, dirtyNone);
    const auto ops = fileOperations();
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(toUtf8(ops[0].comment), "a");
    EXPECT_EQ(toUtf8(ops[1].comment), "c");
    EXPECT_EQ(toUtf8(ops[2].comment), "d");
}

// Runs the screen twice. The first filter lets all three operations through and the editing keys
// are tried on it; the second also sets a kind and leaves out the operation without a path.
TEST_F(OperationsScreenTest, TheFilterIsAViewWhereEditsBeepAndNumbersAreTheMonths) {
    writeMonth({test::operation(1, 0, 1, "a", {test::branch("Касса")}), test::operation(5, 0, 2, "b"),
                test::operation(9, 0, 3, "c", {test::branch("Касса")})});
    console.key(VirtualKey::f2);
    enter();  // first day 1
    console.text("9");
    enter();  // last day 9
    enter();
    enter();                       // the sums as they are
    console.key(VirtualKey::del);  // no template
    enter();                       // no fragment
    // Makes the third operation current, whose path serves as the template in the second run.
    console.key(VirtualKey::end);
    console.key(VirtualKey::f8);
    console.key(VirtualKey::f7);
    enter();
    console.key(VirtualKey::esc);
    operationsScreen();
    EXPECT_TRUE(operationsScreenState.filtered);
    // Both limits belong to the range: the operations of day 1 and day 9 pass.
    EXPECT_EQ(operationsScreenState.view, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(fileOperations().size(), 3u) << "F8 and F7 do nothing in filtered mode";
    EXPECT_TRUE(invalidations.empty());
    // The template is the current operation's path: Касса stays, End at the next level.
    console.key(VirtualKey::f2);
    for (int i = 0; i < 4; ++i)
        enter();
    enter();
    console.key(VirtualKey::end);
    console.key(VirtualKey::esc);
    operationsScreen();
    EXPECT_TRUE(operationsScreenState.filtered);
    EXPECT_EQ(operationsScreenState.view, (std::vector<int>{1, 3}));
    // Second in the view and therefore on row 7, but still shown with its number in the month, 3.
    EXPECT_NE(row(3 + 4).find("    3  9"), std::string::npos) << row(7);
    EXPECT_NE(row(49).find("После фильтpа: 2"), std::string::npos) << row(49);
}

TEST_F(OperationsScreenTest, ASaveThatFailsKeepsTheOldFileAndTheChangeUnsaved) {
    // Repeats the same deletion with the save failing at one step after another; whichever it is,
    // the old file must survive whole.
    for (const test::SaveFault& fault : test::everySaveStep) {
        SCOPED_TRACE(fault.what);
        // Drops the month left by the previous pass, and with it the confirmation, which is set
        // again below.
        resetJournal();
        journal.confirm = [](StrView) { return true; };
        writeMonth({test::operation(1, 0, 1, "a"), test::operation(2, 0, 2, "b")});
        ASSERT_TRUE(loadMonth(3));  // the reading is done before the fault is armed
        capture.messages.clear();
        test::injectFault(fault);
        console.key(VirtualKey::f8);
        run();
        // Shows that the save really got as far as the failing step.
        EXPECT_TRUE(test::faultReached(fault));
        EXPECT_EQ(fileOperations().size(), 2u);
        // The deletion is still in memory, which is what makes the later save worthwhile.
        EXPECT_TRUE(monthUnsaved());
        EXPECT_FALSE(capture.messages.empty());
        // Lifts the fault so that the next save can go through.
        io.faults = IoFaults();
        EXPECT_TRUE(saveMonth());
        EXPECT_EQ(fileOperations().size(), 1u) << "the next save writes the change";
    }
}

TEST_F(OperationsScreenTest, DigitsJumpToDaysAndPagesStopAtTheYearsEnds) {
    writeMonth(
        {test::operation(3, 0, 1, "a"), test::operation(5, 0, 2, "b"), test::operation(15, 0, 3, "c")});
    // 3 goes to the operation of day 3; 35 is no day, so 5 counts as a new first digit and goes to
    // day 5, the second operation.
    console.text("35");
    run();
    EXPECT_EQ(operationsScreenState.rememberedIndex, 2);
    // 1 goes to the first operation, then 1 and 5 join to 15 and find the third.
    console.text("15");
    run();
    EXPECT_EQ(operationsScreenState.rememberedIndex, 3);
    // December: PgDn on the last operation stays.
    writeMonth({test::operation(31, 0, 1, "z")}, 12);
    period.currentMonth = 12;
    console.key(VirtualKey::pgDn);
    run();
    EXPECT_EQ(journal.loadedMonth, 12);
    // An empty month: the keys that address an operation do nothing.
    period.currentMonth = 6;
    // One key of each kind that needs an operation: entry, deletion, exchange, postings and
    // moving.
    for (VirtualKey k : {VirtualKey::enter, VirtualKey::f8, VirtualKey::f9, VirtualKey::f6, VirtualKey::down})
        console.key(k);
    run();
    EXPECT_EQ(operationCount(), 0);
    // No file appears, so none of the keys led to a save.
    EXPECT_FALSE(fs::exists(toUtf8(monthFileName(6))));
}

TEST_F(OperationsScreenTest, AnAmountTooWideForItsColumnShowsInABoxOf22) {
    writeMonth({test::operation(1, 0, 12345678901.0, "a")});
    run();
    // 14 characters do not fit the column of 13; in the box they are right-aligned in 22, which
    // puts 8 blanks before them, more than the 6 looked for.
    EXPECT_NE(row(3).find("      12345678901.00"), std::string::npos) << row(3);
}

TEST_F(OperationsScreenTest, F10InAStepEndsItAndTheMenuOpensAfterEntry) {
    writeMonth({test::operation(1, 0, 1, "a")});
    enter();
    // Ends the step with the menu only requested; the screen's loop opens it after entry has
    // returned.
    console.key(VirtualKey::f10);  // in the day step
    console.key(VirtualKey::esc);  // closes the menu, back in the screen
    run();
    EXPECT_EQ(toUtf8(fileOperations()[0].comment), "a");
    // Each entry to the screen counts the depth up and must count it down again, also after a
    // visit to the menu.
    EXPECT_EQ(mainLoop.screenDepth, 0);
    EXPECT_FALSE(entryState.menuKeyPending);
}

TEST_F(OperationsScreenTest, PostingsComeThroughTheHookAndItsErrorsAreShown) {
    writeMonth({test::operation(1, 0, 1, "a")});
    // Delivers one line and then fails, as a generation that breaks off halfway would.
    operationsHooks.postingLines = [](const Operation&, int number, bool, std::vector<Str>* lines,
                                      bool* formulas, Str* error) {
        lines->push_back(fromUtf8("50        60        1.00 #" + std::to_string(number)));
        *formulas = false;
        *error = fromUtf8("ошибка генерации");
        return false;
    };
    console.key(VirtualKey::f6);
    // Closes the postings view; the Esc added by run then leaves the screen.
    console.key(VirtualKey::esc);
    run();
    EXPECT_TRUE(messageShown("ошибка генерации"));
}

TEST_F(OperationsScreenTest, TheListPrintsToAFileWithItsPathsAndComments) {
    writeMonth({test::operation(2, 0, 10, "первый", {test::branch("Касса"), test::branch("Приход")}),
                test::operation(7, 0, 0, "второй")});
    console.key(VirtualKey::f5);
    console.key(VirtualKey::down);
    enter();  // to a file
    enter();  // FILE.PRN
    console.pause(100);
    console.text("n");   // without postings
    console.pause(200);  // the printout looks for an Esc between operations
    run();
    std::ifstream in("FILE.PRN", std::ios::binary);
    std::string text, line;
    while (std::getline(in, line)) {
        // The text is compared with bare line ends, whatever the printout writes.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        text += toUtf8(Str::fromBytes(line)) + "\n";
    }
    // Everything before the first operation's number is the heading, compared as a whole with its
    // rule of 78 dashes.
    EXPECT_EQ(text.substr(0, text.find("   1 ")),
              " Опеpации в маpте 2006\n Всего опеpаций: 2\n   N Дата      Сумма  Вид опеpации, комментаpии, "
              "пpоводки\n" +
                  std::string(78, '-') + "\n");
    EXPECT_NE(text.find("   1  2        10.00  Касса Приход \n                      первый\n\n"),
              std::string::npos)
        << text;
    // The printout writes a zero amount as 0.00, where the list on the screen leaves the column
    // blank.
    EXPECT_NE(text.find("   2  7         0.00  \n                      второй\n\n"), std::string::npos)
        << text;
}

TEST_F(OperationsScreenTest, WithStampsOnlyTheFreePartOfTheCommentIsEditedAndTheMarkIsRefused) {
    // With a user name set, the comment carries a stamp in its last part, and entry offers only
    // what is left before it.
    options.userName = fromUtf8("IVAN");
    newOperationOn("9");
    enter();  // Касса
    enter();  // Приход
    enter();  // the amount
    // The mark in the middle is refused while the characters around it are taken, which leaves
    // "касса1".
    console.text("касса·1");
    enter();
    run();
    const auto ops = fileOperations();
    ASSERT_EQ(ops.size(), 1u);
    const Str comment = ops[0].comment;
    // A stamped comment fills the whole field however short its free part is.
    ASSERT_EQ(comment.length(), commentLength);
    EXPECT_TRUE(isStamped(comment));
    EXPECT_EQ(toUtf8(userOf(comment)), "IVAN");
    // The first code to be given out, since SetUp has reset the codes.
    EXPECT_EQ(toUtf8(codeOf(comment)), "AAA-001");
    EXPECT_EQ(toUtf8(trimRight(copySub(comment, 1, freeCommentLength(comment)))), "касса1");
}

TEST_F(OperationsScreenTest, AClickMakesAnOperationCurrentAndASecondEditsFromThePlaceClicked) {
    writeMonth({test::operation(1, 0, 5, "a", {test::branch("Касса"), test::branch("Приход")}),
                test::operation(2, 0, 6, "b", {test::branch("Касса"), test::branch("Приход")})});
    // Row 7 belongs to the second operation, as (7 - 3) / 4 = 1 below the top one. It was not
    // current, so this click only selects it.
    console.click(30, 7);  // the second operation
    console.pause(50);
    // Now the operation is current, and column 15 lies between 9 and 22, where a click starts at
    // the amount.
    console.click(15, 7);  // its amount: the amount step
    console.text("66");
    enter();
    enter();  // the comment
    run();
    const auto ops = fileOperations();
    ASSERT_EQ(ops.size(), 2u);
    // The first operation was current before the clicks and must not receive the new amount.
    EXPECT_DOUBLE_EQ(double(ops[0].amount), 5);
    EXPECT_DOUBLE_EQ(double(ops[1].amount), 66);
    EXPECT_EQ(path(ops[1], 2), "Приход") << "the kind was not asked";
}

TEST_F(OperationsScreenTest, AChoiceQuestionOffersItsItemsAndHomeInTheAmountGoesBackToTheDay) {
    RuleNode& colour = branch(branch(*rules.rulesRoot, "Краска"), "?c Какой цвет");
    // The items after the heading are the choices, so one Down from the first reaches the second.
    colour.note = std::make_unique<Str>(fromUtf8("цвет ·C·Цвета·красный  ·синий·"));
    posting(colour, "90 60");
    newOperationOn("10");
    // The branch was added last, as the fifth of the root, hence four steps from the first.
    down(4);
    enter();  // Краска
    down(1);
    enter();                        // синий
    // The kind stage returns toDay, and editCurrent starts over with the day; the kind and the
    // answer chosen so far are already stored.
    console.key(VirtualKey::home);  // in the amount: the day again
    console.text("12");
    enter();
    enter();  // the position
    enter();  // Краска again
    enter();  // синий, the stored answer
    console.text("3");
    enter();
    enter();
    run();
    const auto ops = fileOperations();
    ASSERT_EQ(ops.size(), 1u);
    // The second pass changed the day of the same operation and did not create another.
    EXPECT_EQ(ops[0].day, 12);
    EXPECT_EQ(toUtf8(questionAnswer(ops[0].path[1])), "синий");
    EXPECT_DOUBLE_EQ(double(ops[0].amount), 3);
}

TEST_F(OperationsScreenTest, F4InThePostingsOpensTheChosenPostingsCoefficientFile) {
    writeMonth({test::operation(1, 0, 1, "a")});
    options.postingsDynamic = true;  // no balance is built first
    operationsHooks.postingLines = [](const Operation&, int, bool, std::vector<Str>* lines, bool* formulas,
                                      Str*) {
        lines->push_back(fromUtf8("50        60        (2*$)"));
        lines->push_back(fromUtf8("51        60        KOEF"));
        *formulas = true;
        return true;
    };
    console.key(VirtualKey::f6);
    // The first posting's amount is an expression in brackets, so the key has nothing to open.
    console.key(VirtualKey::f4);  // an expression names no file
    console.key(VirtualKey::down);
    console.key(VirtualKey::f4);
    console.key(VirtualKey::esc);  // the editor
    console.key(VirtualKey::esc);  // the postings
    run();
    // The name in the second posting, with the extension added, is the file; opening it in the
    // editor created it empty.
    EXPECT_TRUE(fs::exists("KOEF.RPT"));
    EXPECT_EQ(fs::file_size("KOEF.RPT"), 0u);
}

TEST_F(OperationsScreenTest, GenerationsChoosePassFillsTheChoicesAndSaysWhetherTheAmountIsAsked) {
    // Static, so that the lambda can write them without a capture.
    static int listRow, column, from;
    operationsHooks.choosePass = [](Operation& op, int, int r, int c, int* next, bool* usesAmount, Str*) {
        listRow = r;
        column = c;
        from = *next;
        // Does what a generation pass would: fills the next free element, moves next past it and
        // says that the amount is not needed.
        op.path[*next - 1] = test::subaccount("6201", "Хлеб");
        redrawEntryLine(op);
        ++*next;
        *usesAmount = false;
        return true;
    };
    // The second element is a leftover that does not belong under Продажа; the pass has to replace
    // it.
    writeMonth({test::operation(1, 0, 9, "a", {test::branch("Продажа"), test::branch("лишний")})});
    for (int i = 0; i < 4; ++i)
        enter();  // edit, day, position, Продажа
    enter();      // the comment: no amount step
    run();
    // Numbered from 1: element 1 was chosen as a branch, so the pass begins with element 2.
    EXPECT_EQ(from, 2);
    EXPECT_EQ(listRow, 4) << "the lists open below the operation's first row";
    // The path starts in column 24, and "Продажа" with its blank takes 8 more.
    EXPECT_EQ(column, 24 + 8);
    const auto ops = fileOperations();
    EXPECT_EQ(toUtf8(subaccountDesignation(ops[0].path[1])), "6201");
    // The stored 9 is cleared, since the pass reported the amount as unused.
    EXPECT_EQ(double(ops[0].amount), 0);
    EXPECT_NE(row(3).find("Продажа 6201 Хлеб"), std::string::npos) << row(3);
}

TEST_F(OperationsScreenTest, AFullMonthRefusesANewOperationWithAMessageAndGoesOn) {
    writeMonth({test::operation(1, 0, 1, "a")});
    ASSERT_TRUE(loadMonth(3));
    // The month's limit, every entry the one record: a full month without a large file.
    journal.start.resize(std::size_t(operationLimit), journal.start[0]);
    console.key(VirtualKey::f7);
    // Goes to the last operation after the refusal, which shows that the screen still takes keys.
    console.key(VirtualKey::end);
    run();
    EXPECT_TRUE(messageShown("Слишком много опеpаций в одном месяце"));
    // The refused operation left no entry behind.
    EXPECT_EQ(operationCount(), operationLimit);
    EXPECT_EQ(operationsScreenState.rememberedIndex, operationLimit)
        << "the screen went on after the message";
    resetJournal();
}

// --- Pieces -----------------------------------------------------------------------------------

TEST(OperationEntryPieces, PeriodConditionsReadMonthAndTwoDigitYear) {
    // The condition is read as month and year. The later sign includes the named month, as April
    // 1906 shows for 04.06, and the century does not count. The last two names are malformed: well
    // formed, they would hold in January 1900, but they yield false.
    struct Case {
        const char* name;
        int year, month;
        bool holds;
    } const cases[] = {
        {"<01.06", 2006, 3, false}, {">01.06", 2006, 3, true}, {"> 04.06", 1906, 3, false},
        {"> 04.06", 1906, 4, true}, {"<1.06", 1900, 1, false}, {"<01-06", 1900, 1, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(periodBranchHolds(fromUtf8(c.name), c.year, c.month), c.holds) << c.name;
}

TEST(OperationEntryPieces, NegativeLimitsAreWidenedAndTheMessagesNameThem) {
    // Both limits are part of the range although they are negative: -10 and -5 pass, -4 does not.
    const NumberLimits l = numberLimits(fromUtf8("-10"), fromUtf8("-5"));
    bool accept = false;
    EXPECT_TRUE(checkNumber(-10, l, &accept).empty());
    EXPECT_TRUE(accept);
    EXPECT_TRUE(checkNumber(-5, l, &accept).empty());
    EXPECT_EQ(toUtf8(checkNumber(-4, l, &accept)), " Введенное число лежит вне диапазона -10..-5");
    EXPECT_FALSE(accept);
    // An empty text means no limit on that side, and the message then names just the one there is.
    const NumberLimits onlyMin = numberLimits(fromUtf8("1"), StrView());
    EXPECT_EQ(toUtf8(checkNumber(0, onlyMin, &accept)), " Введенное число меньше, чем 1");
    EXPECT_EQ(toUtf8(checkNumber(2e307, onlyMin, &accept)), " Невеpоятное число");
    // An improbable number brings a message but is still accepted, unlike one outside the limits.
    EXPECT_TRUE(accept);
}

TEST(OperationEntryPieces, QuestionNamesParseOrSayWhatIsWrong) {
    QuestionName q;
    Str error;
    // A blank after the question mark is allowed, and the variable's name does not enter the key.
    ASSERT_TRUE(parseQuestionName(fromUtf8("? b2 Количество товара"), &q, &error));
    EXPECT_EQ(toUtf8(q.key), "?Количеств");
    EXPECT_EQ(q.letter, 'b');
    EXPECT_EQ(q.second, '2');
    EXPECT_FALSE(parseQuestionName(fromUtf8("?"), &q, &error));
    EXPECT_EQ(toUtf8(error), " Пустая стpока вопpоса");
    // A digit may be the variable's second character, as in b2, but not its first.
    EXPECT_FALSE(parseQuestionName(fromUtf8("?1 x"), &q, &error));
    EXPECT_FALSE(parseQuestionName(fromUtf8("?a- x"), &q, &error));
    EXPECT_EQ(toUtf8(error), " Втоpой символ пеpеменной должен быть латинской буквой или цифpой");
    // A name has at most two characters, so the third must be the blank before the question's
    // text.
    EXPECT_FALSE(parseQuestionName(fromUtf8("?abc x"), &q, &error));
    EXPECT_EQ(toUtf8(error), " После имени пеpеменной должен идти пpобел");
}

// A listed posting: the designations padded to 10, then the amount with two decimals (never in
// exponent form), or the formula text when the posting has one.
TEST(PostingViewLine, AmountsWithTwoDecimalsAndFormulaTexts) {
    // In the last two cases the posting has an amount as well, and the text is shown in its place.
    struct Case {
        const char* debit;
        const char* credit;
        double amount;
        const char* text;
        const char* line;
    } const cases[] = {
        {"6201", "90", 120000, "", "6201      90        120000.00"},
        {"44", "7001", -0.5, "", "44        7001      -0.50"},
        {"90", "4102", 50000, "(C)", "90        4102      (C)"},
        {"44", "02", 15800, "AMORT", "44        02        AMORT"},
    };
    for (const Case& c : cases) {
        Posting p;
        p.debit = fromUtf8(c.debit);
        p.credit = fromUtf8(c.credit);
        p.amount = c.amount;
        p.text = fromUtf8(c.text);
        EXPECT_EQ(toUtf8(postingViewLine(p)), c.line);
    }
}

}  // namespace
}  // namespace kvl
