// The opening of the books: a damaged chart or rules file gives the same message to a batch view
// and to the interactive start, which stops instead of working on; the files stay as they were.
#include "shell/books_opening.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "accounts/accounts_view.h"
#include "accounts/chart.h"
#include "balance/extra_parameters.h"
#include "facts/fact_store.h"
#include "forms/variables.h"
#include "journal/loaded_month.h"
#include "rules/rules_state.h"
#include "rules/rules_test_fixture.h"
#include "runtime/code_page.h"
#include "session/options.h"
#include "session/period.h"
#include "shell/main_loop.h"
#include "shell/named_values.h"
#include "shell/options_file.h"
#include "shell/state_file.h"
#include "tests/support/captured_output.h"
#include "tests/support/toolkit_fixture.h"
#include "tests/support/work_dir.h"

namespace kvl {
namespace {

void put(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
}
std::string get(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void resetBooks() {
    resetExtraParameters();
    resetFacts();
    resetOptions();
    resetPeriod();
    resetChart();
    resetChartHooks();
    resetRules();
    resetJournal();
    resetNamedValues();
    resetMainLoop();
}

struct Damage {
    const char* file;
    std::string bytes;
};
// Each file exists but cannot be read as books: a chart record cut short, a rules root that
// announces a child that is not there.
const Damage damages[] = {
    {"ACNT.KCH", std::string(100, 'x')},
    {"CAS.RUL", test::record(0, "корень", {1})},
};

class BatchOpening : public test::HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        workDir_.enter("kvl-open");
        resetBooks();
    }
    void TearDown() override {
        workDir_.leave();
        resetBooks();
        HostTest::TearDown();
    }
    test::WorkDir workDir_;
};

class InteractiveOpening : public test::ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        workDir_.enter("kvl-open");
        resetBooks();
    }
    void TearDown() override {
        workDir_.leave();
        resetBooks();
        ToolkitTest::TearDown();
    }
    test::WorkDir workDir_;
};

// What the batch view says about the damaged file; empty when it says nothing.
std::string batchMessage(test::HostCapture& capture, int* status) {
    capture.messages.clear();
    const std::string out =
        test::capturedOutput([](std::FILE* f) { return printFromBooks(printAccountsView, f); }, status);
    EXPECT_EQ(out, "") << "nothing is printed from damaged books";
    return capture.messages.size() == 1 ? capture.messages[0] : "";
}

TEST_F(BatchOpening, ADamagedBookIsItsMessageAndStatusOneAndNothingIsWritten) {
    for (const Damage& d : damages) {
        resetBooks();
        put(d.file, d.bytes);
        int status = -1;
        EXPECT_NE(batchMessage(capture, &status), "") << d.file;
        EXPECT_EQ(status, 1) << d.file;
        EXPECT_EQ(get(d.file), d.bytes) << d.file;
        EXPECT_FALSE(std::filesystem::exists("extrd.dat")) << "a batch command creates nothing";
        std::filesystem::remove(d.file);
    }
}

TEST_F(BatchOpening, MissingBooksAreThePlanRootAlone) {
    int status = -1;
    const std::string out =
        test::capturedOutput([](std::FILE* f) { return printFromBooks(printAccountsView, f); }, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out.substr(out.find('\n') + 1), "0\tПлан\t\t0.00\t0\tсчетов\t\t\t\t\t\t\t\t\t\n");
    EXPECT_TRUE(capture.messages.empty());
}

// Where the user was: the current month, the period, the accounts list line.
struct Place {
    int currentMonth, startMonth, startDay, endMonth, endDay, listLine;
};
constexpr Place defaults{1, 1, 1, 12, 31, 1};
constexpr Place saved{3, 2, 10, 4, 20, 7};

// KVL.KSV holding place, then KVL.OPT switching keeping the state on or off.
void writeStateThenOptions(const Place& place, bool keepMode) {
    resetOptions();
    period.currentMonth = place.currentMonth;
    period.periodStartMonth = place.startMonth;
    period.periodStartDay = place.startDay;
    period.periodEndMonth = place.endMonth;
    period.periodEndDay = place.endDay;
    savedState.accountsPosition = place.listLine;
    saveState();
    options.keepMode = keepMode;
    ASSERT_TRUE(saveOptions());
    resetOptions();
    resetPeriod();
    savedState = SavedState();
}

TEST_F(BatchOpening, TheStateFileIsReadOnlyWhenTheOptionKeepsIt) {
    for (const bool keepMode : {false, true}) {
        resetBooks();
        writeStateThenOptions(saved, keepMode);
        openBooks(OpeningPurpose::batch);
        const Place& p = keepMode ? saved : defaults;
        const Place seen{period.currentMonth,   period.periodStartMonth, period.periodStartDay,
                         period.periodEndMonth, period.periodEndDay,     chart.accountsListLine};
        EXPECT_EQ(std::memcmp(&seen, &p, sizeof p), 0) << "keepMode " << keepMode;
        EXPECT_EQ(workingDate.month, p.currentMonth) << "the forms work in the current month";
        EXPECT_EQ(currentPredefinedValues().workingMonth, p.currentMonth);
    }
}

TEST_F(BatchOpening, FactsOfTheStartAreReadWithTheChart) {
    put("FACTS.B", "15.3.2006\r\nN=5\r\nS=поставка\r\n\r\n\r\n1.4.2006\nN=7\n\n");
    const BooksOpened opened = openBooks(OpeningPurpose::batch);
    EXPECT_FALSE(opened.damaged());
    EXPECT_EQ(factCount(), 2);
    EXPECT_TRUE(facts.fastIndex) << "as the option says";
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(BatchOpening, ExtraParametersOfTheStartAreReadWithTheChartAndWrittenAtTheEnd) {
    put("EXTRA.B", utf8ToCp866("цена 41 N=5\r\nбез_значения\r\nимя 41 S=склад\r\n"));
    const BooksOpened opened = openBooks(OpeningPurpose::batch);
    EXPECT_FALSE(opened.damaged());
    EXPECT_EQ(capture.messages, std::vector<std::string>{" Ошибка в файле EXTRA.B в строке 2"});
    EXPECT_EQ(getExtra(fromUtf8("цена 41"), 12, 31).number, 5);
    setExtra(fromUtf8("цена 41"), StrView(), 7, 3, 1);
    setExtra(fromUtf8("цена 41"), StrView(), 9, 5, 1);
    period.periodEndMonth = 4;
    ASSERT_TRUE(saveAccounts(false));
    EXPECT_EQ(get("EXTRA.E"), utf8ToCp866("цена 41 N= 7.00000000000000E+000\nимя 41 S=склад\n"));
    EXPECT_TRUE(std::filesystem::exists("FACTS.E")) << "after the extra parameters";
}

TEST_F(BatchOpening, TheWorkingDateFollowsTheMonthLoaded) {
    openBooks(OpeningPurpose::batch);
    ASSERT_TRUE(loadMonth(5));
    EXPECT_EQ(workingDate.month, 5);
    EXPECT_EQ(workingDate.year, period.workingYear);
    EXPECT_EQ(currentPredefinedValues().workingMonth, 5);
    ASSERT_TRUE(loadMonth(0));
    EXPECT_EQ(workingDate.month, 5) << "dropping the month keeps the date";
}

TEST_F(InteractiveOpening, ADamagedBookStopsTheStartWithTheBatchMessage) {
    for (const Damage& d : damages) {
        if (&d != damages) {  // a stop ends the terminal: every start needs a fresh one
            TearDown();
            SetUp();
        }
        // The message a batch view gives for this file, taken with the plain host hooks.
        const HostHooks toolkitHooks = host;
        capture.install();
        resetBooks();
        put(d.file, d.bytes);
        int status = -1;
        const std::string expected = batchMessage(capture, &status);
        host = toolkitHooks;
        ASSERT_NE(expected, "") << d.file;
        resetBooks();
        console.pause(3000);             // past the About box: the books are read
        console.key(VirtualKey::enter);  // the stop screen waits for a key
        KVL_EXPECT_STOP(startProgram(), stop);
        EXPECT_EQ(stop.status, 1) << d.file;
        refresh();
        const std::string screen = console.dump();
        EXPECT_NE(screen.find(expected.substr(1)), std::string::npos) << d.file << "\n" << screen;
        EXPECT_EQ(get(d.file), d.bytes) << d.file << " must stay as it was";
    }
}

}  // namespace
}  // namespace kvl
