// Test fixtures for the journal: operations with each kind of path element, raw month files, and
// a working directory with the journal state reset. Only tests include this.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "journal/loaded_month.h"
#include "journal/month_editing.h"
#include "journal/operation.h"
#include "journal/operation_codes.h"
#include "session/options.h"
#include "session/period.h"
#include "tests/support/file_test_dir.h"

namespace kvl::test {

inline PathElement branch(const char* utf8) {
    return PathElement(fromUtf8(utf8));
}

// A question answer with every raw byte set, also those after the key's and the answer's text.
inline PathElement question(const char* keyUtf8, char letter, char second, const char* answerUtf8) {
    PathElement e;
    uint8_t* b = reinterpret_cast<uint8_t*>(&e);
    std::memset(b, 0x55, sizeof e);
    const ShortString<questionKeyLength> key(fromUtf8(keyUtf8));
    const ShortString<questionAnswerLength> answer(fromUtf8(answerUtf8));
    b[0] = key.len;
    std::memcpy(b + 1, key.chars, std::size_t(key.len));
    b[questionLetterAt] = uint8_t(letter);
    b[questionSecondAt] = uint8_t(second);
    b[questionAnswerAt] = answer.len;
    std::memcpy(b + questionAnswerAt + 1, answer.chars, std::size_t(answer.len));
    return e;
}

inline PathElement subaccount(const char* designation, const char* name) {
    Str s;
    s.push(0);
    s.append(fromUtf8(designation));
    s.push(' ');
    s.append(fromUtf8(name));
    return PathElement(s);
}

inline Operation operation(int day, int position, double amount, const char* comment,
                           std::vector<PathElement> path = {}) {
    Operation op;
    op.day = uint8_t(day);
    op.dayPosition = int8_t(position);
    op.amount = amount;
    op.comment = fromUtf8(comment);
    for (std::size_t i = 0; i < path.size() && i < pathLength; ++i)
        op.path[i] = path[i];
    return op;
}

inline std::string recordBytes(const Operation& op) {
    return std::string(reinterpret_cast<const char*>(&op), sizeof op);
}

// The bytes of a month file holding ops.
inline std::string monthFileBytes(const std::vector<Operation>& ops) {
    std::string bytes;
    for (const Operation& op : ops)
        bytes += recordBytes(op);
    return bytes;
}

// A fresh directory with the journal, codes, options and period as at start (year 2006).
class JournalTest : public FileTest {
  protected:
    void SetUp() override {
        FileTest::SetUp();
        resetOptions();
        resetPeriod();
        period.workingYear = 2006;
        restart();
        answerYes = true;
    }
    // The journal as after a restart of the program; questions are answered by answerYes.
    static void restart() {
        resetJournal();
        resetOperationCodes();
        journal.confirm = [](StrView) { return answerYes; };
    }
    void TearDown() override {
        resetJournal();
        resetOperationCodes();
        FileTest::TearDown();
    }
    // Loads month, stores ops into it through newOperation and storeOperation, and saves it.
    static void saveMonthOf(int month, const std::vector<Operation>& ops) {
        ASSERT_TRUE(loadMonth(month));
        for (const Operation& op : ops) {
            ASSERT_TRUE(newOperation());
            ASSERT_TRUE(storeOperation(journal.currentIndex, op));
        }
        ASSERT_TRUE(saveMonth());
    }
    static inline bool answerYes = true;
};

}  // namespace kvl::test
