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

// The length clamp as first written, element by element: what the quick one must match.
void plainClamp(Operation& op) {
    op.comment.clampLength();
    for (PathElement& e : op.path) {
        e.clampLength();
        if (elementKind(e) != ElementKind::question) continue;
        uint8_t* b = reinterpret_cast<uint8_t*>(&e);
        if (b[0] > questionKeyLength) b[0] = questionKeyLength;
        if (b[questionAnswerAt] > questionAnswerLength) b[questionAnswerAt] = questionAnswerLength;
    }
}

TEST(OperationRecord, LengthClampMatchesTheElementByElementOne) {
    // Bytes at and around each limit, in the comment, a branch, a question and an empty element
    // that starts with '?' (no question: its answer byte stays).
    struct Case {
        int comment, element, first, answer;
    };
    const Case cases[] = {
        {56, 25, 'A', 200}, {57, 0, 0, 0},    {0, 26, 'A', 0},   {255, 255, '?', 255},
        {0, 10, '?', 11},   {0, 11, '?', 11}, {0, 10, '?', 12},  {0, 0, '?', 200},
        {0, 1, '?', 0},     {0, 25, '?', 12}, {0, 26, '?', 100}, {0, 255, 0, 255},
    };
    for (const Case& c : cases) {
        for (int at = 0; at < pathLength; at += pathLength - 1) {
            Operation op = operation(1, 0, 1, "x", {branch("Касса")});
            op.comment.len = uint8_t(c.comment);
            uint8_t* e = reinterpret_cast<uint8_t*>(&op.path[at]);
            e[0] = uint8_t(c.element);
            e[1] = uint8_t(c.first);
            e[questionAnswerAt] = uint8_t(c.answer);
            Operation want = op;
            plainClamp(want);
            clampLengths(op);
            EXPECT_EQ(recordBytes(op), recordBytes(want))
                << c.comment << " " << c.element << " " << c.first << " " << c.answer << " at " << at;
        }
    }
    // Random records: every byte random, the lengths mostly near their limits, many questions.
    std::mt19937 random(13);
    for (int round = 0; round < 20000; ++round) {
        Operation op;
        auto* bytes = reinterpret_cast<uint8_t*>(&op);
        for (std::size_t k = 0; k < sizeof op; ++k)
            bytes[k] = uint8_t(random());
        const int spread = round % 2 == 0 ? 4 : 256;
        op.comment.len = uint8_t(random() % 3 == 0 ? random() % 256 : 56 - spread / 2 + random() % spread);
        for (PathElement& el : op.path) {
            uint8_t* e = reinterpret_cast<uint8_t*>(&el);
            if (random() % 2 == 0) e[1] = '?';
            if (random() % 4 != 0) e[0] = uint8_t((random() % 2 ? 10 : 25) - 2 + random() % 4);
            if (random() % 4 != 0) e[questionAnswerAt] = uint8_t(10 + random() % 3);
            if (random() % 8 == 0) e[0] = 0;
        }
        Operation want = op;
        plainClamp(want);
        clampLengths(op);
        ASSERT_EQ(recordBytes(op), recordBytes(want)) << "round " << round;
    }
}

}  // namespace
}  // namespace kvl
