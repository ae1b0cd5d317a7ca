// The command-line views of the balance on the small chart: the table per record, the postings as
// a table and as a ledger journal, and the check of the whole year.
#include "balance/balance_view.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "balance/balance_fixture.h"

namespace kvl {
namespace {

using namespace kvl::test;

// Gives the views two temporary files as out and err, which vanish when closed, and a year with
// operations in January and March only.
class BalanceViewTest : public BalanceTest {
  protected:
    void SetUp() override {
        BalanceTest::SetUp();
        out_ = std::tmpfile();
        err_ = std::tmpfile();
        writeMonth(1, {{3, 10, {"51 6001"}}});
        // One operation with two postings: 4.50 from 51 to 0101, and 4.50 times the factor 2 =
        // 9.00 from 6001 to 51.
        writeMonth(3, {{20, 4.5, {"0101 51", "51 6001 2"}}});
    }
    void TearDown() override {
        std::fclose(out_);
        std::fclose(err_);
        BalanceTest::TearDown();
    }
    static std::string text(std::FILE* f) {
        std::string s;
        // Switching a stream from writing to reading needs a repositioning. Reading on to the end
        // of file then allows the test to write to it again.
        std::rewind(f);
        for (int c; (c = std::fgetc(f)) != EOF;)
            s += char(c);
        return s;
    }
    std::FILE* out_ = nullptr;
    std::FILE* err_ = nullptr;
};

TEST_F(BalanceViewTest, BalanceOfThePeriodPerRecord) {
    setPeriod(1, 2, 31, 3);
    ASSERT_EQ(printBalanceView(out_, err_), 0) << text(err_);
    const std::string t = text(out_);
    EXPECT_EQ(t.substr(0, t.find('\n')), "level\tdesignation\tstart\tdebit\tcredit\tend\tname");
    // 51 opens at 75.25 and January adds 10, so February starts at 85.25; March brings 9.00 in and
    // 4.50 out, which leaves 89.75.
    EXPECT_NE(t.find("\n1\t51\t85.25\t9.00\t4.50\t89.75\tКасса\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\n2\t0102\t250.50\t0.00\t0.00\t250.50\tСтанок\n"), std::string::npos) << t;
    EXPECT_NE(t.find("\n2\t6001\t-335.75\t0.00\t9.00\t-344.75\tООО Лес\n"), std::string::npos) << t;
}

TEST_F(BalanceViewTest, PostingsAsATableAndAsALedgerJournal) {
    ASSERT_EQ(printPostingsView(out_, err_, PostingsFormat::tsv), 0) << text(err_);
    // Both March rows have n 1 and the same kind, because they come from one operation and kind
    // shows its whole path.
    EXPECT_EQ(text(out_),
              "month\tday\tn\tdebit\tcredit\tamount\tkind\n"
              "1\t3\t1\t51\t6001\t10.00\t51 6001\n"
              "3\t20\t1\t0101\t51\t4.50\t0101 51 51 6001 2\n"
              "3\t20\t1\t51\t6001\t9.00\t0101 51 51 6001 2\n");
    std::FILE* ledger = std::tmpfile();
    ASSERT_EQ(printPostingsView(ledger, err_, PostingsFormat::ledger), 0);
    const std::string j = text(ledger);
    std::fclose(ledger);
    // Compares only the first transaction, up to its empty line. The parents 01 and 60 appear only
    // inside the names of their children.
    EXPECT_EQ(j.substr(0, j.find("\n\n") + 2),
              "2005-12-31 Opening balances\n"
              "    Plan:01:0101  1000.00\n"
              "    Plan:01:0102  250.50\n"
              "    Plan:51  75.25\n"
              "    Plan:60:6001  -325.75\n"
              "    Equity:Opening\n\n");
    EXPECT_NE(j.find("2006-03-20 (3.1) 0101 51 51 6001 2\n    Plan:51  9.00\n    Plan:60:6001  -9.00\n"),
              std::string::npos)
        << j;
}

TEST_F(BalanceViewTest, CheckNamesTheMonthAndOperationOfAStop) {
    EXPECT_EQ(checkBooks(err_), 0);
    EXPECT_EQ(text(err_), "");
    // The first operation of March succeeds, so the message must name operation 2.
    writeMonth(3, {{20, 4.5, {"51 6001"}}, {21, 1, {"FAIL"}}});
    EXPECT_EQ(checkBooks(err_), 1);
    EXPECT_EQ(text(err_), "month 3, operation 2: сбой\n");
    // Fails as well because checkBooks has restored the fixture's period, January to December,
    // which includes March.
    EXPECT_EQ(printBalanceView(out_, err_), 1);
}

}  // namespace
}  // namespace kvl
