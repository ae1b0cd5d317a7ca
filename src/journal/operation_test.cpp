// The operation record and its compact form: every significant byte comes back, question answers
// whole, damaged length bytes clamped, and bytes that are not a compact record refused.
#include "journal/operation.h"

#include <gtest/gtest.h>

#include <random>

#include "journal/test_operations.h"

namespace kvl {
namespace {

using test::branch;
using test::operation;
using test::question;
using test::recordBytes;
using test::subaccount;

Operation roundTrip(const Operation& op, int* size = nullptr) {
    uint8_t compact[maxCompactSize];
    const int n = pack(op, compact);
    if (size) *size = n;
    Operation back;
    EXPECT_TRUE(unpack(compact, n, back));
    return back;
}

TEST(OperationRecord, CompactFormGivesBackEverySignificantByte) {
    const Operation cases[] = {
        Operation(),
        operation(15, -1, 1234.56, "оплата по счёту 17",
                  {branch("Касса"), question("?Количеств", 'K', '?', "12.5"), subaccount("01", "Иванов И.И."),
                   branch("<01.06.0")}),
        operation(31, 1, -0.01, "", {branch(""), branch("Банк")}),  // an empty element in the middle
        operation(1, 0, 1e300, "1234567890123456789012345678901234567890123456789012345",
                  std::vector<PathElement>(12, question("?Сумма", 'S', '1', "12345678901"))),
    };
    for (const Operation& op : cases) {
        int size = 0;
        const Operation back = roundTrip(op, &size);
        EXPECT_EQ(recordBytes(back), recordBytes(op));
        EXPECT_EQ(size, packedSize(op));
    }
    // A question answer keeps all 26 bytes, also those after the texts (0x55 in the fixture).
    const Operation q = roundTrip(cases[1]);
    EXPECT_EQ(elementKind(q.path[1]), ElementKind::question);
    EXPECT_EQ(elementBytes(q.path[1])[25], 0x55);
    EXPECT_EQ(toUtf8(questionKey(q.path[1])), "?Количеств");
    EXPECT_EQ(toUtf8(questionAnswer(q.path[1])), "12.5");
    EXPECT_EQ(toUtf8(subaccountDesignation(q.path[2])), "01");
}

TEST(OperationRecord, CompactFormIsSmallForATypicalOperation) {
    int size = 0;
    roundTrip(operation(3, 0, 100, "аванс", {branch("Касса"), branch("Выдача")}), &size);
    EXPECT_EQ(size, 13 + 1 + 5 + 6 + 7 + 10);  // header, comment, two branches, ten empty elements
}

TEST(OperationRecord, LengthBytesBeyondTheirFieldsAreClamped) {
    Operation op = operation(5, 0, 1, "x", {branch("Касса"), question("?Вопрос", 'A', 'B', "ответ")});
    op.comment.len = 200;
    op.path[0].len = 99;
    uint8_t* q = reinterpret_cast<uint8_t*>(&op.path[1]);
    q[0] = 50;                  // the key's length
    q[questionAnswerAt] = 250;  // the answer's length
    const Operation back = roundTrip(op);
    EXPECT_EQ(back.comment.len, 56);
    EXPECT_EQ(back.path[0].len, 25);
    EXPECT_EQ(elementBytes(back.path[1])[0], questionKeyLength);
    EXPECT_EQ(elementBytes(back.path[1])[questionAnswerAt], questionAnswerLength);
    EXPECT_EQ(questionAnswer(back.path[1]).length(), questionAnswerLength);
}

TEST(OperationRecord, BytesThatAreNoCompactRecordAreRefused) {
    uint8_t compact[maxCompactSize];
    const int n =
        pack(operation(9, 0, 5, "комментарий", {branch("Касса"), question("?В", 'A', '?', "1")}), compact);
    Operation op;
    EXPECT_FALSE(unpack(compact, n - 1, op));  // cut short
    EXPECT_EQ(recordBytes(op), recordBytes(Operation()));
    // Random bytes never read outside the buffer (the sanitizer build checks) and never pass
    // for a record unless their size field and their elements agree.
    std::mt19937 random(7);
    for (int round = 0; round < 20000; ++round) {
        uint8_t bytes[64];
        for (uint8_t& b : bytes)
            b = uint8_t(random());
        const int available = int(random() % sizeof bytes);
        if (unpack(bytes, available, op)) {
            EXPECT_LE(compactSize(bytes), available);
        }
    }
}

}  // namespace
}  // namespace kvl
