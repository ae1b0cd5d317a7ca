// The command-line view of the chart on a small chart written by the program.
#include "accounts/accounts_view.h"

#include <gtest/gtest.h>

#include "accounts/accounts_file.h"
#include "accounts/chart_fixture.h"
#include "tests/support/captured_output.h"

namespace kvl {
namespace {

class AccountsView : public test::ChartTest {
  protected:
    // Reads the chart as the opening of the books does, runs the view and returns what it printed.
    std::string run(int* status) {
        EXPECT_NE(readAccountsFile(), ChartLoad::failed);
        return test::capturedOutput(printAccountsView, status);
    }
};

TEST_F(AccountsView, PrintsEveryRecordInFileOrder) {
    buildSmallChart();
    setAccountName(at("6001"), fromUtf8("ООО Лес   "));
    setAccountName(at("51"), fromUtf8("Касса\tглавная"));  // a control byte stays inside its column
    Account& machine = at("0102");
    machine.parameters[0].openingValue = 0.0004;  // below a tenth of a kopeck: blank
    machine.parameters[2].openingValue = -2.5;
    at("01").parameters[8].parameterName = fromUtf8("Износ  ");
    ASSERT_TRUE(saveAccounts(true));
    resetChart();

    int status = -1;
    const std::string text = run(&status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text,
              "level\tdesignation\ttype\topening\tbookmark\tname\tp1\tp2\tp3\tp4\tp5\tp6\tp7\tp8\tp9\n"
              "0\tПлан\t\t1000.00\t0\tсчетов\t\t\t\t\t\t\t\t\t\n"
              "1\t01\tА\t1250.50\t0\tОсновные средства\tКол-во\tЦена\t\t\t\t\t\t\tИзнос\n"
              "2\t0101\t\t1000.00\t0\tЗдание\t1.00\t1000.00\t\t\t\t\t\t\t\n"
              "2\t0102\t\t250.50\t0\tСтанок @ в цехе 2\t\t\t-2.50\t\t\t\t\t\t\n"
              "1\t51\tД\t75.25\t1\tКасса○главная\t\t\t\t\t\t\t\t\t\n"
              "1\t60\tП\t-325.75\t0\tПоставщики\t\t\t\t\t\t\t\t\t\n"
              "2\t6001\t\t-325.75\t0\tООО Лес\t\t\t\t\t\t\t\t\t\n");
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(AccountsView, NoFileIsThePlanRootAlone) {
    int status = -1;
    const std::string text = run(&status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text.substr(text.find('\n') + 1), "0\tПлан\t\t0.00\t0\tсчетов\t\t\t\t\t\t\t\t\t\n");
}

}  // namespace
}  // namespace kvl
