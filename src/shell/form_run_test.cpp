// A form run with history sections: the PROLOG, then the sections in the order the balance pass
// runs them against the operations and postings of the period, then the EPILOG, all in report.txt.
#include "shell/form_run.h"

#include <gtest/gtest.h>

#include "balance/balance_fixture.h"
#include "forms/interpreter.h"
#include "forms/variables.h"

namespace kvl {
namespace {

using namespace kvl::test;

class FormRunTest : public BalanceTest {
  protected:
    void SetUp() override {
        BalanceTest::SetUp();
        resetInterpreter();
        resetFormVariables();
    }
    static std::string report() {
        std::string text = cp866ToUtf8(get("report.txt"), false);
        std::string out;
        for (char c : text)
            if (c != '\r') out += c;
        return out;
    }
};

TEST_F(FormRunTest, HistorySectionsRunBetweenPrologAndEpilog) {
    writeMonth(1, {{20, 7, {"51 6001"}}});
    writeMonth(2, {{2, 10, {"51 6001", "0101 6001"}}, {4, 5, {"51 6001"}}});
    setPeriod(2, 2, 5, 2);
    put("H.RPT", utf8ToCp866("PROLOG\nпролог\nEVERYOPERATION\nоп ^^DC ^^OC ^^^^^^^^^^^^^^^^^^^OT\n"
                             "EVERYDEBET\nдб ^^^^ND ^^^^NK ^^^SS\nEVERYDAY\nдень ^^DC.^MC\nEPILOG\nэпилог\n"));
    Form form;
    ASSERT_EQ(runFormToReport(fromUtf8("H"), &form), FormRun::done) << toUtf8(formError.errorText);
    EXPECT_EQ(report(),
              "пролог\n"
              "оп    2    1 51 6001 0101 6001    \n"
              "дб 51     6001      10\n"
              "дб 0101   6001      10\n"
              "оп    4    2 51 6001              \n"
              "дб 51     6001       5\n"
              // The days run late: the 2nd and 3rd once the operation of the 4th is in.
              "день    2.  2\n"
              "день    3.  2\n"
              "день    4.  2\n"
              "день    5.  2\n"
              "эпилог\n");
    EXPECT_EQ(balance.history, nullptr);
}

TEST_F(FormRunTest, AFormWithoutSectionsSeesTheBalanceOfThePeriod) {
    writeMonth(3, {{20, 7, {"51 6001"}}});
    setPeriod(1, 1, 31, 3);
    put("B.RPT", "X=1\n^^^^^X\n");
    Form form;
    ASSERT_EQ(runFormToReport(fromUtf8("B"), &form), FormRun::done) << toUtf8(formError.errorText);
    EXPECT_TRUE(balance.months[3].built);
    EXPECT_DOUBLE_EQ(balanceAt(fromUtf8("51"), 3, false), 75.25 + 7);
}

TEST_F(FormRunTest, AStoppedBalanceEndsTheRun) {
    writeMonth(1, {{20, 7, {"FAIL"}}});
    put("B.RPT", "X=1\n");
    Form form;
    EXPECT_EQ(runFormToReport(fromUtf8("B"), &form), FormRun::balanceStopped);
    EXPECT_EQ(toUtf8(runError.runErrorText), "сбой");
}

}  // namespace
}  // namespace kvl
