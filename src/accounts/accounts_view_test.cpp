// The command-line view of the chart on a small chart written by the program.
#include "accounts/accounts_view.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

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

// C's own "%.2f": the oracle for amounts of any size (a double has at most 309 digits).
std::string cFixed(double x) {
    char text[400];
    std::snprintf(text, sizeof text, "%.2f", x);
    return text;
}

// One flipped bit of a stored balance makes it 2.4e160: every digit comes out, and nothing else.
TEST_F(AccountsView, HugeAmountsArePrintedWhole) {
    buildSmallChart();
    const double huge[] = {2.4e160, -1.7976931348623157e308, 1e300};
    at("51").openingBalance = huge[0];
    at("6001").openingBalance = huge[1];  // 60 takes it from its subaccount
    at("0102").parameters[1].openingValue = huge[2];
    ASSERT_TRUE(saveAccounts(true));
    resetChart();

    int status = -1;
    const std::string text = run(&status);
    EXPECT_EQ(status, 0);
    std::vector<std::vector<std::string>> rows;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        ASSERT_NE(end, std::string::npos);
        std::vector<std::string> fields;
        for (std::size_t f = at;;) {
            const std::size_t tab = text.find('\t', f);
            if (tab == std::string::npos || tab > end) {
                fields.push_back(text.substr(f, end - f));
                break;
            }
            fields.push_back(text.substr(f, tab - f));
            f = tab + 1;
        }
        rows.push_back(fields);
        at = end + 1;
    }
    ASSERT_EQ(rows.size(), 8u);
    for (const auto& row : rows)
        ASSERT_EQ(row.size(), 15u) << row[0];
    EXPECT_EQ(rows[5][1], "51");
    EXPECT_EQ(rows[5][3], cFixed(huge[0]));
    EXPECT_EQ(rows[6][3], cFixed(huge[1]));
    EXPECT_EQ(rows[7][3], cFixed(huge[1]));
    EXPECT_EQ(rows[7][3].size(), 313u);  // 309 digits, the sign, the point and two decimals
    EXPECT_EQ(rows[4][7], cFixed(huge[2]));
}

TEST_F(AccountsView, NoFileIsThePlanRootAlone) {
    int status = -1;
    const std::string text = run(&status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text.substr(text.find('\n') + 1), "0\tПлан\t\t0.00\t0\tсчетов\t\t\t\t\t\t\t\t\t\n");
}

}  // namespace
}  // namespace kvl
