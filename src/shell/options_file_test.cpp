// KVL.OPT and KVL.KSV: round trips, short and damaged files, failed writes.
#include "shell/options_file.h"

#include <gtest/gtest.h>

#include "session/rebuild_marks.h"
#include "runtime/file_var.h"
#include "session/options.h"
#include "session/period.h"
#include "shell/state_file.h"
#include "terminal/screen.h"
#include "tests/support/file_test_dir.h"
#include "tests/support/save_faults.h"

namespace kvl {
namespace {

// Options, period and rebuild marks are globals that the load and save routines read and write, so
// each test starts from their defaults instead of what the test before left. The tests then place
// a file, call a routine, and compare both the globals and the bytes on disk.
class OptionsFile : public test::FileTest {
  protected:
    void SetUp() override {
        FileTest::SetUp();
        resetOptions();
        resetPeriod();
        resetRebuildMarks();
    }
};

// The settings are given values that differ from their defaults, for example palette 2 against 3
// and 7 lines against 4. A line lost or misread on the way would therefore leave a default behind
// and show.
TEST_F(OptionsFile, RoundTripKeepsEverySetting) {
    options.paletteNumber = 2;
    options.postingsDynamic = true;
    options.rulesProtected = true;
    options.balanceToCurrent = true;
    options.keepMode = false;
    options.thousandsSeparators = false;
    options.showKopecks = true;
    options.linesPerOperation = 7;
    options.checkEachPosting = true;
    options.syntaxHighlight = false;
    options.keepPrimaryDocuments = true;
    options.fastFacts = false;
    options.monthFacts[3] = options.monthFacts[12] = true;
    options.userName = cp866("ИВАНОВ");
    ASSERT_TRUE(saveOptions());
    const std::string text = get("KVL.OPT");
    // Four lines of one character and CR LF each make the 12 bytes: palette, D for dynamic
    // postings, P for protected rules, 1 for the balance to the current operation.
    EXPECT_EQ(text.substr(0, 12), "2\r\nD\r\nP\r\n1\r\n");
    // The month facts are one line of twelve digits, January first, so months 3 and 12 give
    // 001000000001. The 0 after it is the fast-facts line.
    EXPECT_NE(text.find("\r\n001000000001\r\n0\r\n"), std::string::npos);

    // The copy is needed because the reset below wipes the global the months are later compared
    // with.
    const Options saved = options;
    resetOptions();
    loadOptions();
    EXPECT_EQ(options.paletteNumber, 2);
    EXPECT_TRUE(options.postingsDynamic);
    EXPECT_TRUE(options.rulesProtected);
    EXPECT_TRUE(options.balanceToCurrent);
    EXPECT_FALSE(options.keepMode);
    EXPECT_FALSE(options.thousandsSeparators);
    EXPECT_TRUE(options.showKopecks);
    EXPECT_EQ(options.linesPerOperation, 7);
    EXPECT_TRUE(options.checkEachPosting);
    EXPECT_FALSE(options.syntaxHighlight);
    EXPECT_TRUE(options.keepPrimaryDocuments);
    EXPECT_FALSE(options.fastFacts);
    for (int m = 1; m <= 12; ++m)
        EXPECT_EQ(options.monthFacts[m], saved.monthFacts[m]) << m;
    EXPECT_EQ(toUtf8(options.userName), "ИВАНОВ");
}

TEST_F(OptionsFile, ShortAndOddFiles) {
    struct Case {
        const char* file;
        int palette, lines;
        bool dynamic, protectedRules, keepMode, fastFacts;
        const char* user;
    } cases[] = {
        // Three lines: palette, dynamic postings, protection; everything else stays at its default.
        {"1\r\nD\r\nP\r\n", 1, 4, true, true, true, true, "NOSTAMP"},
        {"9\r\nX\r\nQ\r\n", 3, 4, false, false, true, true, "NOSTAMP"},  // bad values: defaults
        {"4\r\nS\r\nF\r\n0\r\n1\r\n\r\n0\r\n1\r\n0\r\n6\r\n", 4, 3, false, false, false, true, "NOSTAMP"},
        {"2\nS\nF\n0\n1\n\n1\n1\n0\nxyz\n0\n0\n0\n1\n0\n0\n0\n0\n0\n111\n0\n   \n", 2, 3, false, false, true,
         false, "NOSTAMP"},
        {"", 3, 4, false, false, true, true, "NOSTAMP"},
    };
    for (const auto& c : cases) {
        // Without the reset, a short file would keep what the previous case had loaded.
        resetOptions();
        put("KVL.OPT", c.file);
        loadOptions();
        EXPECT_EQ(options.paletteNumber, c.palette) << c.file;
        EXPECT_EQ(options.linesPerOperation, c.lines) << c.file;
        EXPECT_EQ(options.postingsDynamic, c.dynamic) << c.file;
        EXPECT_EQ(options.rulesProtected, c.protectedRules) << c.file;
        EXPECT_EQ(options.keepMode, c.keepMode) << c.file;
        EXPECT_EQ(options.fastFacts, c.fastFacts) << c.file;
        EXPECT_EQ(toUtf8(options.userName), c.user) << c.file;
    }
    // Line 20 sets exactly the months it marks.
    put("KVL.OPT", "3\nS\nF\n0\n1\n\n1\n1\n0\n4\n0\n0\n0\n1\n0\n0\n0\n0\n0\n110\n1\nPETROV\n");
    loadOptions();
    // The text "110" marks months 1 and 2 and clears 3; month 12 lies past its end and counts as
    // unmarked.
    EXPECT_TRUE(options.monthFacts[1] && options.monthFacts[2]);
    EXPECT_FALSE(options.monthFacts[3] || options.monthFacts[12]);
    EXPECT_EQ(toUtf8(options.userName), "PETROV");
    // No file at all: defaults in silence.
    resetOptions();
    std::remove("KVL.OPT");
    loadOptions();
    EXPECT_EQ(options.paletteNumber, 3);
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(OptionsFile, AFailedWriteIsAMessageAndKeepsTheOldFile) {
    put("KVL.OPT", "1\r\nS\r\nF\r\n");
    options.paletteNumber = 4;
    io.faults.failWrite = 2;
    EXPECT_FALSE(saveOptions());
    // The old file is compared byte for byte, so a save that wrote straight over it would be
    // caught here.
    EXPECT_EQ(get("KVL.OPT"), "1\r\nS\r\nF\r\n");
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0], " Не могу записать опции в файл KVL.OPT");
    // A failed save does not roll the setting back: memory has 4 while the file still has 1.
    EXPECT_EQ(options.paletteNumber, 4);
}

// Each step of the save: the old file stays byte for byte, no temporary is left, the message shows.
TEST_F(OptionsFile, AFailureAtAnyStepOfTheSaveKeepsTheOldFile) {
    const std::string old = "1\r\nS\r\nF\r\n";
    for (const test::SaveFault& c : test::everySaveStep) {
        SCOPED_TRACE(c.what);
        // The file and the message list are put back for each step, so that one case cannot pass
        // or fail on what another left.
        put("KVL.OPT", old);
        capture.messages.clear();
        test::injectFault(c);
        options.paletteNumber = 2;
        EXPECT_FALSE(saveOptions());
        // This proves that the save failed at the injected step and not earlier for some other
        // reason.
        EXPECT_TRUE(test::faultReached(c));
        EXPECT_EQ(get("KVL.OPT"), old);
        EXPECT_EQ(listing(), std::vector<std::string>{"KVL.OPT"});
        EXPECT_EQ(capture.messages, std::vector<std::string>{" Не могу записать опции в файл KVL.OPT"});
        EXPECT_EQ(options.paletteNumber, 2);
    }
}

// An empty file is enough to switch the flag on, as its contents play no part.
TEST_F(OptionsFile, FreeAccessMarker) {
    checkFreeAccessMarker();
    EXPECT_FALSE(options.freeAccess);
    put("free-at", "");
    checkFreeAccessMarker();
    EXPECT_TRUE(options.freeAccess);
}

TEST_F(OptionsFile, OperationsPerScreen) {
    resetScreen(50);
    options.linesPerOperation = 4;
    // With 50 rows, (50 - 4) div 4 is 11, less 1 gives 10. With 7 lines, 46 div 7 is 6, less 1
    // gives 5. The division drops the remainder.
    EXPECT_EQ(operationsPerScreen(), 10);
    options.linesPerOperation = 7;
    EXPECT_EQ(operationsPerScreen(), 5);
}

TEST_F(OptionsFile, StateRoundTripAndDefaults) {
    // saveState writes nothing when keepMode is off, so the round trip depends on this.
    options.keepMode = true;
    setStateDefaults();
    savedState.savedMode = 6;
    savedState.operationsPosition = 1234;
    savedState.accountsPosition = 17;
    savedState.bookmarkedOnly = true;
    period.workingYear = 2007;
    period.currentMonth = 5;
    period.periodStartMonth = 2;
    period.periodStartDay = 10;
    period.periodEndMonth = 5;
    period.periodEndDay = 20;
    saveState();
    // The file is one record of fixed size, 42 bytes; a shorter file is taken as no state at all.
    EXPECT_EQ(get("KVL.KSV").size(), 42u);

    resetPeriod();
    loadState();
    EXPECT_EQ(savedState.savedMode, 6);
    EXPECT_EQ(savedState.operationsPosition, 1234);
    EXPECT_EQ(savedState.accountsPosition, 17);
    EXPECT_TRUE(savedState.bookmarkedOnly);
    EXPECT_EQ(period.workingYear, 2007);
    EXPECT_EQ(period.currentMonth, 5);
    EXPECT_EQ(period.periodStartMonth, 2);
    EXPECT_EQ(period.periodStartDay, 10);
    EXPECT_EQ(period.periodEndMonth, 5);
    EXPECT_EQ(period.periodEndDay, 20);

    // Missing or short file: the defaults, with this year and the whole year as the period.
    std::remove("KVL.KSV");
    loadState();
    EXPECT_EQ(period.currentMonth, 1);
    EXPECT_EQ(period.periodEndMonth, 12);
    EXPECT_EQ(period.periodEndDay, 31);
    // The year comes from the test's clock, so the expectation does not depend on the day the test
    // runs.
    EXPECT_EQ(period.workingYear, capture.clock.civil.year);
    // With no saved state the balance counts as outdated from January, so the whole year is to be
    // built again.
    EXPECT_EQ(rebuildMarks.outdatedFromMonth, 1);
    // Twenty bytes are less than a record. Had the loader used them, fives would turn up in the
    // fields instead of month 1 and mode 0.
    put("KVL.KSV", std::string(20, '\x05'));
    loadState();
    EXPECT_EQ(period.currentMonth, 1);
    EXPECT_EQ(savedState.savedMode, 0);
}

// Each field is judged by itself, so one bad value does not decide the others. The period months
// are the exception: 9 and 3 are both valid months, but the end comes before the start, so the
// pair goes back to 1 and 12.
TEST_F(OptionsFile, DamagedStateFieldsFallBackToTheirDefaults) {
    StateRecord r{};
    r.mode = 77;
    r.operationsPosition = -5;
    r.currentMonth = 13;
    r.periodStartMonth = 9;
    r.periodEndMonth = 3;  // before the start
    r.workingYear = -1;
    r.bookmarkedOnly = 9;
    r.periodStartDay = 40;
    r.periodEndDay = 0;
    // The bytes of the record are the file. Its full size gets it past the length check, so that
    // the checks of the single fields are what is tested.
    put("KVL.KSV", std::string(reinterpret_cast<const char*>(&r), sizeof r));
    loadState();
    EXPECT_EQ(savedState.savedMode, 0);
    EXPECT_EQ(savedState.operationsPosition, 1);
    EXPECT_EQ(period.currentMonth, 1);
    EXPECT_EQ(period.periodStartMonth, 1);
    EXPECT_EQ(period.periodEndMonth, 12);
    EXPECT_EQ(period.periodStartDay, 1);
    EXPECT_EQ(period.periodEndDay, 31);
    EXPECT_EQ(period.workingYear, capture.clock.civil.year);
    EXPECT_FALSE(savedState.bookmarkedOnly);
}

TEST_F(OptionsFile, StateIsWrittenOnlyWithKeepModeAndAFailureStops) {
    options.keepMode = false;
    saveState();
    EXPECT_FALSE(present("KVL.KSV"));
    options.keepMode = true;
    io.faults.failWrite = 1;
    KVL_EXPECT_STOP(saveState(), stop);
    // A non-zero status tells this stop from an orderly end of the program, which has status 0.
    EXPECT_NE(stop.status, 0);
    // Finding the text at position 0 means that the message begins with it; what follows is left
    // open.
    EXPECT_EQ(stop.text.rfind("DISK I/O ERROR ", 0), 0u);
    EXPECT_FALSE(present("KVL.KSV"));
}

// The state file's save stops the program at a failure of any step, and the old file stays.
TEST_F(OptionsFile, AFailedStateSaveStopsAndKeepsTheOldFile) {
    options.keepMode = true;
    period.currentMonth = 3;
    saveState();
    const std::string old = get("KVL.KSV");
    ASSERT_EQ(old.size(), 42u);
    for (const test::SaveFault& c : test::everySaveStep) {
        SCOPED_TRACE(c.what);
        test::injectFault(c);
        // Memory now differs from the file, which has month 3, so a save that got through in spite
        // of the fault would change the bytes compared below.
        period.currentMonth = 7;
        KVL_EXPECT_STOP(saveState(), stop);
        EXPECT_NE(stop.status, 0);
        EXPECT_EQ(stop.text.rfind("DISK I/O ERROR ", 0), 0u) << stop.text;
        EXPECT_EQ(get("KVL.KSV"), old);
        EXPECT_EQ(listing(), std::vector<std::string>{"KVL.KSV"});
    }
}

}  // namespace
}  // namespace kvl
