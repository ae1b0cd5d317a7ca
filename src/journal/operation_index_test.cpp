// The start-up pass: the day index of every month of the working year, damaged records and
// files that are not months of it left out, and the month counts.
#include "journal/operation_index.h"

#include "journal/test_operations.h"

namespace kvl {
namespace {

using test::JournalTest;
using test::monthFileBytes;
using test::operation;

class OperationIndex : public JournalTest {
  protected:
    void SetUp() override {
        JournalTest::SetUp();
        options.userName = cp866("Петров");
    }
};

TEST_F(OperationIndex, EveryRecordBeforeADaysEntryHasAnEarlierDay) {
    // Days 0 and 40 are damage and left out; the out-of-order day 3 after day 5 must not hide
    // the day-5 record from a query of day 4.
    put("200602.KOM",
        monthFileBytes({operation(0, 0, 1, ""), operation(2, 0, 1, ""), operation(5, 0, 1, ""),
                        operation(3, 0, 1, ""), operation(40, 0, 1, ""), operation(9, 0, 1, "")}));
    put("200613.KOM", "a file that is no month of the year; reading it would stop the program");
    Operation twice = operation(1, 0, 1, "");
    twice.comment = stampComment(StrView(), 1, 1);
    resetOperationCodes();
    put("200513.KOM", monthFileBytes({twice, twice}));
    indexOperationFiles();
    const int expected[32] = {-1, 1, 1, 2, 2, 2, 5, 5, 5, 5, 6, 6, 6, 6, 6, 6,
                              6,  6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6};
    for (int d = 1; d <= 31; ++d)
        EXPECT_EQ(journal.dayIndex[2][d], expected[d]) << "day " << d;
    EXPECT_EQ(journal.dayIndex[1][1], -1);  // no file
    EXPECT_EQ(journal.dayIndex[3][31], -1);
}

TEST_F(OperationIndex, MonthCountsAreWholeRecords) {
    put("200601.KOM", monthFileBytes({operation(1, 0, 1, ""), operation(2, 0, 1, "")}));
    put("200612.KOM", monthFileBytes({operation(1, 0, 1, "")}) + "torn");
    countAllMonths();
    EXPECT_EQ(journal.monthCounts[1], 2);
    EXPECT_EQ(journal.monthCounts[2], 0);
    EXPECT_EQ(journal.monthCounts[12], 1);
    EXPECT_EQ(countOperations(12), 1);
}

}  // namespace
}  // namespace kvl
