// Stamps and codes: the stamp's layout and parts, the counter's carries, the start-up checks
// over the month files, and looking a code up after its record moved.
#include "journal/operation_codes.h"

#include "journal/operation_index.h"
#include "journal/test_operations.h"

namespace kvl {
namespace {

using test::JournalTest;
using test::monthFileBytes;
using test::operation;

// Tests the comment stamp and its codes from both ends: stampComment and nextCode produce them,
// registerStamp and indexOperationFiles take them in again from records and month files. The
// fixture sets a user name because the stamp contains it, and its length decides how much room is
// left for free text. The counter and the registry are shared state, so stamped() resets them
// after building a record. Records therefore have to be built before the indexing or registering
// whose result a test checks.
class OperationCodesTest : public JournalTest {
  protected:
    void SetUp() override {
        JournalTest::SetUp();
        options.userName = cp866("Иванова");
    }
    // An operation of day whose comment is stamped for month with code (not registered).
    static Operation stamped(int month, const char* code, int day = 1) {
        Operation op = operation(day, 0, 1, "");
        op.comment = stampComment(fromUtf8("текст"), month, 1);
        // Only the seven code characters are replaced. The month letter before them stays as
        // stamped, so a test can put a record into the file of another month.
        for (int i = 0; i < 7; ++i)
            op.comment.set(stampCodeAt + i, uint8_t(code[i]));
        resetOperationCodes();
        return op;
    }
};

TEST_F(OperationCodesTest, TheCounterCarriesThroughDigitsAndLetters) {
    // Each pair is a counter value and its successor. AAZ-999 overflows the digits to 000, wraps Z
    // to A and raises the letter before it, which gives ABA-000.
    const char* steps[][2] = {{"AAA-000", "AAA-001"}, {"AAA-009", "AAA-010"}, {"AAA-999", "AAB-000"},
                              {"AAZ-999", "ABA-000"}, {"AZZ-999", "BAA-000"}, {"ABC-999", "ABD-000"}};
    for (const auto& step : steps) {
        codes.codeCounter = ShortString<7>(fromUtf8(step[0]));
        EXPECT_EQ(toUtf8(nextCode()), step[1]);
        EXPECT_EQ(toUtf8(codes.codeCounter), step[1]);
    }
    // The last code has no successor, so nextCode has to stop the program rather than wrap round
    // to a code already given out.
    codes.codeCounter = cp866("ZZZ-999");
    KVL_EXPECT_STOP(nextCode(), stop);
    EXPECT_EQ(stop.text, "не могу создать новый уникальный код опеpации");
    EXPECT_NE(stop.status, 0);
}

TEST_F(OperationCodesTest, AStampEndsTheCommentAndCarriesItsParts) {
    const ShortString<56> c = stampComment(fromUtf8("оплата аренды за март"), 3, 7);
    // The text has 21 characters and the stamp 28 (dot, name of 7, dot, time of 10, dot, month
    // letter, code of 7), so 7 blanks fill the comment up to 56.
    EXPECT_EQ(toUtf8(c), "оплата аренды за март" + std::string(7, ' ') + "·Иванова·1503102030·CAAA-001");
    EXPECT_EQ(c.length(), 56);
    EXPECT_TRUE(isStamped(c));
    EXPECT_EQ(toUtf8(codeOf(c)), "AAA-001");
    EXPECT_EQ(toUtf8(userOf(c)), "Иванова");
    EXPECT_EQ(toUtf8(timeOf(c)), "1503102030");
    EXPECT_EQ(toUtf8(monthLetterOf(c)), "C");
    EXPECT_EQ(toUtf8(operationKey(c, 3)), "CAAA-001");
    EXPECT_EQ(freeCommentLength(c), 28);
    int month = 0, record = 0;
    // Stamping alone registers the code, under the month and record number passed to stampComment.
    ASSERT_TRUE(findRegisteredCode(codeOf(c), &month, &record));
    EXPECT_EQ(month, 3);
    EXPECT_EQ(record, 7);

    // A name of 12 leaves 23 characters of free text; a long text is cut to them.
    options.userName = cp866("Константинов");
    const ShortString<56> full = stampComment(fromUtf8(std::string(60, 'x').c_str()), 12, 1);
    EXPECT_EQ(freeCommentLength(full), 23);
    EXPECT_EQ(toUtf8(copySub(full, 1, 24)), std::string(23, 'x') + "·");
    EXPECT_EQ(toUtf8(userOf(full)), "Константинов");
    EXPECT_EQ(toUtf8(monthLetterOf(full)), "L");

    // Not stamped: the parts are empty and the key is the month letter alone.
    for (const char* plain :
         {"", "просто комментарий", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"}) {
        EXPECT_FALSE(isStamped(fromUtf8(plain)));
        EXPECT_TRUE(codeOf(fromUtf8(plain)).empty());
        EXPECT_EQ(toUtf8(operationKey(fromUtf8(plain), 2)), "B");
        EXPECT_EQ(freeCommentLength(fromUtf8(plain)), 56);
    }
}

TEST_F(OperationCodesTest, OnlyCodesOfTheFormLLLDDDCount) {
    Operation bad = stamped(3, "AAA-001");
    // In turn: lower-case letters, no hyphen, a digit among the letters, a blank for the hyphen.
    // ZZZZZZZ sorts above every well-formed code, so accepting it would show in the counter.
    for (const char* code : {"abc-123", "ZZZZZZZ", "AB1-234", "ABC 123"}) {
        for (int i = 0; i < 7; ++i)
            bad.comment.set(stampCodeAt + i, uint8_t(code[i]));
        EXPECT_TRUE(codeOf(bad.comment).empty()) << code;
        EXPECT_EQ(toUtf8(operationKey(bad.comment, 3)), "C") << code;
        registerStamp(bad.comment, 1, 3);  // neither registered nor raising the counter
        EXPECT_EQ(toUtf8(codes.codeCounter), "AAA-000");
    }
}

TEST_F(OperationCodesTest, StartUpFindsTheLargestCodeAndTheNextOperationFollowsIt) {
    // The largest code is in January, while March, read later, holds a smaller one: the counter
    // has to keep the maximum, not the last code read.
    put("200601.KOM", monthFileBytes({stamped(1, "AAB-017"), stamped(1, "ABC-999")}));
    put("200603.KOM", monthFileBytes({stamped(3, "ABA-500"), operation(4, 0, 1, "без штампа")}));
    indexOperationFiles();
    EXPECT_EQ(toUtf8(codes.codeCounter), "ABC-999");
    int month = 0, record = 0;
    ASSERT_TRUE(findRegisteredCode(cp866("ABA-500"), &month, &record));
    EXPECT_EQ(month, 3);
    EXPECT_EQ(record, 1);
    ASSERT_TRUE(loadMonth(3));
    ASSERT_TRUE(newOperation());
    // March holds two records, so the new one is the third. Its code follows January's ABC-999,
    // because one sequence serves all months.
    const Operation op = operationAt(3);
    EXPECT_EQ(toUtf8(codeOf(op.comment)), "ABD-000");
    EXPECT_EQ(toUtf8(userOf(op.comment)), "Иванова");
    EXPECT_EQ(toUtf8(monthLetterOf(op.comment)), "C");
}

TEST_F(OperationCodesTest, MisplacedAndRepeatedCodesStopTheStartUp) {
    Operation lower = stamped(3, "AAA-002");
    lower.comment.set(49, 'c');  // a lower-case month letter passes in March
    // The second case puts a February stamp into the January file. The third repeats a code under
    // a different month letter, so uniqueness concerns the seven characters without the letter.
    struct Case {
        std::string january, march;
        const char* stop;  // nullptr: no stop
    } cases[] = {
        {monthFileBytes({stamped(1, "AAA-001")}), monthFileBytes({lower}), nullptr},
        {monthFileBytes({stamped(2, "AAA-001")}), "", "Опеpация BAAA-001 встpетилась в янваpе"},
        {monthFileBytes({stamped(1, "AAA-001")}), monthFileBytes({stamped(3, "AAA-001")}),
         "Код опеpации CAAA-001 (AAA-001 не является уникальным"},
    };
    for (const Case& c : cases) {
        put("200601.KOM", c.january);
        put("200603.KOM", c.march);
        if (c.stop == nullptr) {
            indexOperationFiles();
            EXPECT_EQ(toUtf8(codes.codeCounter), "AAA-002");
            continue;
        }
        // Cleared so that the last check sees this run alone and proves that the message came
        // exactly once.
        capture.messages.clear();
        KVL_EXPECT_STOP(indexOperationFiles(), stop);
        EXPECT_EQ(stop.text, c.stop);
        EXPECT_NE(stop.status, 0);
        EXPECT_EQ(capture.messages, std::vector<std::string>{c.stop});
    }
}

TEST_F(OperationCodesTest, WithoutStampsNoFileIsReadAndCommentsStayEmpty) {
    options.userName = cp866("NOSTAMP");
    put("200601.KOM", monthFileBytes({stamped(1, "AAA-001"), stamped(1, "AAA-001")}));  // would stop
    indexOperationFiles();
    EXPECT_EQ(toUtf8(codes.codeCounter), "AAA-000");
    // Both records are of day 1, so reading the file would have put 0 here.
    EXPECT_EQ(journal.dayIndex[1][1], -1);
    ASSERT_TRUE(loadMonth(1));
    ASSERT_TRUE(newOperation());
    EXPECT_TRUE(operationAt(3).comment.empty());
}

TEST_F(OperationCodesTest, ACodeIsFoundAfterItsRecordMoved) {
    ASSERT_TRUE(loadMonth(3));
    ASSERT_TRUE(newOperation());  // registered as record 1, day 15
    const ShortString<7> code = codeOf(operationAt(1).comment);
    ASSERT_TRUE(newOperation());
    Operation early = operationAt(2);
    // Day 2 sorts before the first operation's day 15, so the two records change places in the
    // saved file.
    early.day = 2;
    ASSERT_TRUE(storeOperation(2, early));
    journal.currentIndex = 2;
    sortMonth(true);
    ASSERT_TRUE(saveMonth());
    // The code was registered at record 1, but the lookup has to give the record's present place.
    EXPECT_EQ(findOperationByCode(3, code), 2);
    EXPECT_EQ(findOperationByCode(3, codeOf(early.comment)), 1);
    EXPECT_EQ(findOperationByCode(3, cp866("ZZZ-999")), 0);
    EXPECT_EQ(findOperationByCode(4, code), 0);  // no such file
}

}  // namespace
}  // namespace kvl
