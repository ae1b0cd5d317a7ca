// Editing the loaded month: sorting by day and position with the current operation kept, the
// dirty range of each change, exchanges and their refusals, deletion with its document.
#include "journal/month_editing.h"

#include "journal/test_operations.h"

namespace kvl {
namespace {

using test::JournalTest;
using test::operation;

// Exercises the month edits on a real month file, with month() building the starting state and
// saving it so that the dirty range begins empty. Comments serve as identities: an operation keeps
// its comment wherever it moves, so order() shows the permutation that an edit produced. The tests
// set journal.currentIndex by hand before an edit, then check the order, the current number, the
// dirty range or the messages. The month is not sorted by the helper, so a list may deliberately
// be out of order.
class MonthEditing : public JournalTest {
  protected:
    // Month 3 anew, holding operations of these days and positions; each comment is its number
    // in this list, from "1".
    void month(const std::vector<std::pair<int, int>>& dayPositions) {
        restart();
        std::remove("200603.KOM");
        ASSERT_TRUE(loadMonth(3));
        for (std::size_t i = 0; i < dayPositions.size(); ++i) {
            ASSERT_TRUE(newOperation());
            const auto [day, position] = dayPositions[i];
            // The operation just added is number i + 1 because newOperation appends; storing
            // replaces its default contents with the listed day and position.
            ASSERT_TRUE(
                storeOperation(int(i + 1), operation(day, position, 0, std::to_string(i + 1).c_str())));
        }
        ASSERT_TRUE(saveMonth());
    }
    // The comments in the order of the month.
    static std::string order() {
        std::string s;
        for (int i = 1; i <= operationCount(); ++i)
            s += toUtf8(operationAt(i).comment) + " ";
        return s;
    }
    static std::pair<int, int> dirty() { return {journal.firstDirty, journal.lastDirty}; }
};

// In the first case the positions -1 belong to 3 and 5, the zeros to 1 and 4, and the ones to 2
// and 6, which gives 3 5 1 4 2 6. In the second, day 9 ends with 3 before 1, as position -1
// precedes 0.
TEST_F(MonthEditing, SortingOrdersByDayThenPositionKeepingTheOrderOfEntry) {
    struct Case {
        std::vector<std::pair<int, int>> ops;
        int current;
        const char* sorted;
        int currentAfter;
    } cases[] = {
        // One day: start of day first, end of day last, the rest in order of entry.
        {{{5, 0}, {5, 1}, {5, -1}, {5, 0}, {5, -1}, {5, 1}}, 4, "3 5 1 4 2 6 ", 4},
        {{{9, 0}, {2, 0}, {9, -1}, {1, 1}, {2, 0}}, 1, "4 2 5 3 1 ", 5},
        {{{1, 0}, {2, 0}, {3, 0}}, 2, "1 2 3 ", 2},
        {{{30, 0}, {29, 0}, {28, 0}, {27, 0}}, 4, "4 3 2 1 ", 1},
    };
    for (const Case& c : cases) {
        month(c.ops);
        journal.currentIndex = c.current;
        // Taken before the sort, so the last check proves that the same operation is current,
        // whatever its number became.
        const std::string currentComment = toUtf8(operationAt(c.current).comment);
        sortMonth(false);
        EXPECT_EQ(order(), c.sorted);
        EXPECT_EQ(journal.currentIndex, c.currentAfter);
        EXPECT_EQ(toUtf8(operationAt(journal.currentIndex).comment), currentComment);
    }
}

TEST_F(MonthEditing, AMovedOperationGoesAfterTheOnesItNowTiesWith) {
    month({{3, 0}, {5, 0}, {5, 0}, {7, 0}});
    Operation op = operationAt(1);
    op.day = 5;
    ASSERT_TRUE(storeOperation(1, op));
    journal.currentIndex = 1;
    // The order goes from 1 2 3 4 to 2 3 4 1 by the rotation, then to 2 3 1 4 by the sort. Without
    // the flag, 1 would tie with 2 and 3 and stay in front. Number 4 holds the same operation as
    // before, so the range ends at 3.
    sortMonth(true);
    EXPECT_EQ(order(), "2 3 1 4 ");
    EXPECT_EQ(journal.currentIndex, 3);
    EXPECT_EQ(dirty(), std::make_pair(1, 3));
}

TEST_F(MonthEditing, EachChangeWidensTheDirtyRange) {
    month({{1, 0}, {2, 0}, {2, 0}, {4, 0}, {5, 0}});
    EXPECT_EQ(dirty(), std::make_pair(dirtyNone, dirtyNone));

    Operation op = operationAt(4);
    op.amount = 7;
    ASSERT_TRUE(storeOperation(4, op));
    EXPECT_EQ(dirty(), std::make_pair(4, 4));
    ASSERT_TRUE(storeOperation(4, op));  // the same bytes again: no change
    EXPECT_EQ(dirty(), std::make_pair(4, 4));

    journal.currentIndex = 2;
    // The exchange touches 2 and 3, which joins the earlier 4 to make the range 2 to 4.
    ASSERT_TRUE(swapWithNext());
    EXPECT_EQ(order(), "1 3 2 4 5 ");
    EXPECT_EQ(journal.currentIndex, 3);
    EXPECT_EQ(dirty(), std::make_pair(2, 4));  // an earlier change is not forgotten

    ASSERT_TRUE(saveMonth());
    sortMonth(false);  // in order already
    EXPECT_FALSE(monthUnsaved());

    journal.currentIndex = 4;
    // Deleting shifts the later numbers down, so the range runs from 4 with no last number.
    ASSERT_TRUE(deleteCurrent());
    EXPECT_EQ(order(), "1 3 2 5 ");
    EXPECT_EQ(journal.currentIndex, 3);
    EXPECT_EQ(dirty(), std::make_pair(4, dirtyNone));

    // Number 5 already lies in the open range from 4, which therefore stays as it is.
    ASSERT_TRUE(newOperation());
    EXPECT_EQ(journal.currentIndex, 5);
    EXPECT_EQ(dirty(), std::make_pair(4, dirtyNone));
    EXPECT_EQ(operationAt(5).day, 15);  // today on the test clock
    sortMonth(false);                   // day 15 goes after day 5: nothing moves
    EXPECT_EQ(dirty(), std::make_pair(4, dirtyNone));
}

// Operations 1 and 2 share a day but not a position. Operations 2 and 3 differ in both, and the
// message about the date shows that the day is compared first.
TEST_F(MonthEditing, ExchangesAreRefusedAcrossDaysAndPositions) {
    month({{1, 0}, {1, -1}, {2, 0}, {2, 0}});
    struct Case {
        int current;
        const char* message;
    } cases[] = {
        {1, " Нельзя пеpеставить опеpации, так как для них заданы pазные положения (\x1e\x1f)"},
        {2, " Нельзя пеpеставить опеpации, так как следующая опеpация имеет дpугую дату"},
        {4, " Нельзя пеpеставить опеpации, так как нет следующей опеpации"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the comparison also proves that exactly one message was shown.
        capture.messages.clear();
        journal.currentIndex = c.current;
        EXPECT_FALSE(swapWithNext());
        EXPECT_EQ(capture.messages, std::vector<std::string>{c.message});
    }
    answerYes = false;
    // Operations 3 and 4 share day and position, so the exchange gets as far as the question and
    // is refused by the answer alone.
    journal.currentIndex = 3;
    EXPECT_FALSE(swapWithNext());
    EXPECT_FALSE(deleteCurrent());
    EXPECT_EQ(order(), "1 2 3 4 ");
    EXPECT_FALSE(monthUnsaved());
}

TEST_F(MonthEditing, DeletingRemovesTheDocumentFile) {
    Operation withDocument = operation(15, 0, 1, "счёт");
    withDocument.documentNumber = 2;
    saveMonthOf(3, {withDocument, operation(16, 0, 1, "б")});
    put("0315002.txa", "документ");
    put("0315003.txa", "другой");
    journal.currentIndex = 1;
    // The second operation moves up to number 1, so the current number stays 1 although the
    // operation is another one.
    ASSERT_TRUE(deleteCurrent());
    EXPECT_EQ(journal.currentIndex, 1);
    EXPECT_FALSE(present("0315002.txa"));
    EXPECT_TRUE(present("0315003.txa"));
    ASSERT_TRUE(deleteCurrent());
    EXPECT_EQ(journal.currentIndex, 0);
    EXPECT_FALSE(deleteCurrent());  // nothing left
}

// With days 2, 4, 4 and 9, day 3 finds number 2, the first of the two on day 4. Day 31 and the
// numbers 0 and 9 fall back to the last.
TEST_F(MonthEditing, MovesOfTheCurrentOperation) {
    month({{2, 0}, {4, 0}, {4, 0}, {9, 0}});
    struct Case {
        bool byDay;
        int value, current;
    } cases[] = {{false, 3, 3}, {false, 9, 4}, {false, 0, 4}, {true, 3, 2},
                 {true, 4, 2},  {true, 5, 4},  {true, 31, 4}, {true, 1, 1}};
    for (const Case& c : cases) {
        if (c.byDay) {
            gotoDay(c.value);
        } else {
            gotoNumber(c.value);
        }
        EXPECT_EQ(journal.currentIndex, c.current) << (c.byDay ? "day " : "number ") << c.value;
    }
}

TEST_F(MonthEditing, TheOperationLimitIsAMessage) {
    month({{1, 0}});
    journal.start.assign(operationLimit, journal.start[0]);
    // The limit is checked before anything is appended, so the count is unchanged afterwards.
    EXPECT_FALSE(newOperation());
    EXPECT_EQ(capture.messages, std::vector<std::string>{"Слишком много опеpаций в одном месяце"});
    EXPECT_EQ(operationCount(), operationLimit);
}

TEST_F(MonthEditing, ARecordThatChangesSizeMovesAndTheArenaStaysBounded) {
    month({{1, 0}, {2, 0}});
    for (int round = 0; round < 5000; ++round) {
        Operation op = operationAt(1 + round % 2);
        // Rounds alternate between the two operations, so the first gets the even lengths and the
        // second the odd ones, each falling back after 25 stores.
        op.comment = fromUtf8(std::string(std::size_t(round % 50), 'x').c_str());
        ASSERT_TRUE(storeOperation(1 + round % 2, op));
        ASSERT_EQ(operationAt(1 + round % 2).comment.length(), round % 50);
    }
    // The comments stored add up to 122500 characters (0 to 49 is 1225, a hundred times over),
    // besides the other fields, so old copies cannot pile up unnoticed for long.
    EXPECT_LT(journal.bytes.size(), 200000u);
}

}  // namespace
}  // namespace kvl
