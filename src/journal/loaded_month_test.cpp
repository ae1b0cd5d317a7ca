// Loading and saving the month: round trips byte for byte, saves that fail at every step leave
// the old file and the unsaved mark, damaged files give their messages, and months are never
// dropped with changes pending.
#include "journal/loaded_month.h"

#include <sys/stat.h>
#include <unistd.h>

#include "session/rebuild_marks.h"
#include "journal/month_editing.h"
#include "journal/test_operations.h"

namespace kvl {
namespace {

using test::branch;
using test::JournalTest;
using test::monthFileBytes;
using test::operation;
using test::question;
using test::StopCalled;
using test::subaccount;

class LoadedMonth : public JournalTest {
  protected:
    static ino_t inode(const char* path) {
        struct stat st {};
        ::stat(path, &st);
        return st.st_ino;
    }
};

std::vector<Operation> someOperations(int n) {
    std::vector<Operation> ops;
    for (int i = 0; i < n; ++i)
        ops.push_back(operation(1 + i % 28, 0, i * 1.5, "операция",
                                {branch("Касса"), question("?Кол", 'K', '?', std::to_string(i).c_str()),
                                 subaccount("01", "Петров")}));
    return ops;
}

TEST_F(LoadedMonth, AFileSurvivesLoadAndSaveByteForByte) {
    const std::string file = monthFileBytes(someOperations(3));
    put("200603.KOM", file);
    ASSERT_TRUE(loadMonth(3));
    EXPECT_EQ(operationCount(), 3);
    EXPECT_EQ(journal.currentIndex, 1);
    markDirty(1, dirtyNone);
    ASSERT_TRUE(saveMonth());
    EXPECT_EQ(get("200603.KOM"), file);
    EXPECT_EQ(listing(), std::vector<std::string>{"200603.KOM"});  // no backup, no temporary
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(LoadedMonth, SavesWriteTheWholeMonthAndOnlyWhenSomethingChanged) {
    saveMonthOf(3, someOperations(5));
    EXPECT_EQ(get("200603.KOM"), monthFileBytes(someOperations(5)));
    EXPECT_EQ(journal.monthCounts[3], 5);
    const ino_t savedInode = inode("200603.KOM");

    // Nothing pending: the file is not touched, and a month never saved is not created.
    EXPECT_TRUE(saveMonth());
    EXPECT_EQ(inode("200603.KOM"), savedInode);  // a save puts a new file in place
    ASSERT_TRUE(loadMonth(4));
    EXPECT_TRUE(saveMonth());
    EXPECT_FALSE(present("200604.KOM"));

    // Deleting the only operation of a month leaves an empty file.
    saveMonthOf(5, someOperations(1));
    ASSERT_TRUE(deleteCurrent());
    ASSERT_TRUE(saveMonth());
    EXPECT_EQ(get("200605.KOM"), "");
    EXPECT_EQ(operationCount(), 0);
}

TEST_F(LoadedMonth, AFailedSaveLeavesTheOldFileAndTheMonthUnsaved) {
    struct Case {
        const char* what;
        IoFaults faults;
        const char* message;
    } cases[] = {
        {"a write in the second block", {.failWrite = 2}, " Ошибка записи файла 200603.KOM"},
        {"the close", {.failClose = 1}, " Ошибка: не могу закpыть файл 200603.KOM"},
        {"the flush to disk", {.failSync = 1}, " Ошибка: не могу закpыть файл 200603.KOM"},
        {"the rename into place", {.failRename = 1}, " Ошибка: не могу закpыть файл 200603.KOM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string old = monthFileBytes(someOperations(300));
        put("200603.KOM", old);
        restart();
        ASSERT_TRUE(loadMonth(3));
        Operation op = operationAt(1);
        op.amount = 99;
        ASSERT_TRUE(storeOperation(1, op));
        ASSERT_TRUE(newOperation());
        capture.messages.clear();
        io.faults = c.faults;
        EXPECT_FALSE(saveMonth());
        io.faults = IoFaults();
        EXPECT_EQ(get("200603.KOM"), old);
        EXPECT_EQ(listing(), std::vector<std::string>{"200603.KOM"});
        EXPECT_EQ(capture.messages, std::vector<std::string>{c.message});
        EXPECT_TRUE(monthUnsaved());
        EXPECT_EQ(journal.firstDirty, 1);
        // The next save writes what the failed one could not.
        ASSERT_TRUE(saveMonth());
        EXPECT_FALSE(monthUnsaved());
        restart();
        ASSERT_TRUE(loadMonth(3));
        EXPECT_EQ(operationCount(), 301);
        EXPECT_EQ(double(operationAt(1).amount), 99);
    }
}

TEST_F(LoadedMonth, AFileThatCannotBeReplacedIsAMessage) {
    saveMonthOf(3, someOperations(2));
    ASSERT_TRUE(newOperation());
    // Something that is no file has taken the month file's place since it was loaded.
    ASSERT_EQ(std::remove("200603.KOM"), 0);
    ASSERT_EQ(::mkdir("200603.KOM", 0755), 0);
    EXPECT_FALSE(saveMonth());
    EXPECT_EQ(capture.messages, std::vector<std::string>{" Не могу создать файл 200603.KOM"});
    EXPECT_TRUE(monthUnsaved());
    EXPECT_EQ(journal.firstDirty, 3);
    EXPECT_EQ(listing(), std::vector<std::string>{"200603.KOM"});
}

TEST_F(LoadedMonth, PendingChangesAreSavedBeforeTheMonthIsDropped) {
    saveMonthOf(3, someOperations(2));
    ASSERT_TRUE(newOperation());
    EXPECT_TRUE(loadMonth(3));  // the same month: nothing is dropped, the change stays pending
    EXPECT_EQ(operationCount(), 3);
    EXPECT_TRUE(monthUnsaved());

    ASSERT_TRUE(loadMonth(4));
    EXPECT_EQ(get("200603.KOM").size(), 3u * 380);

    // When that save fails, the month with its changes stays loaded.
    ASSERT_TRUE(newOperation());
    io.faults.failRename = 1;
    EXPECT_FALSE(loadMonth(5));
    EXPECT_EQ(journal.loadedMonth, 4);
    EXPECT_EQ(operationCount(), 1);
    EXPECT_TRUE(monthUnsaved());
    EXPECT_FALSE(present("200604.KOM"));
    EXPECT_TRUE(loadMonth(0));  // the save goes through now
    EXPECT_EQ(get("200604.KOM").size(), 380u);
}

TEST_F(LoadedMonth, ChangesMarkTheBalanceOfTheMonthAndLaterForRebuilding) {
    resetRebuildMarks();
    saveMonthOf(7, someOperations(1));
    EXPECT_EQ(rebuildMarks.outdatedFromMonth, 7);
}

TEST_F(LoadedMonth, DamagedFilesLoadWithTheirMessages) {
    Operation longLengths = operation(5, 0, 1, "текст", {branch("Касса")});
    longLengths.comment.len = 255;
    longLengths.path[0].len = 200;
    longLengths.path[1].len = 26;
    struct Case {
        const char* what;
        std::string file;
        int loaded;
        std::vector<std::string> messages;
    } cases[] = {
        {"a torn last record",
         monthFileBytes(someOperations(2)) + std::string(100, 'x'),
         2,
         {"Ошибка чтения файла 200603.KOM"}},
        {"days 0 and 40",
         monthFileBytes({operation(0, 0, 1, "a"), operation(40, 0, 1, "b"), operation(3, 0, 1, "c")}),
         3,
         {" Дата опеpации выходит за диапазон 1..31"}},
        {"length bytes beyond their fields", monthFileBytes({longLengths}), 1, {}},
        {"an empty file", "", 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("200603.KOM", c.file);
        restart();
        capture.messages.clear();
        ASSERT_TRUE(loadMonth(3));
        EXPECT_EQ(operationCount(), c.loaded);
        EXPECT_EQ(capture.messages, c.messages);
    }
    put("200603.KOM", monthFileBytes({longLengths}));
    restart();
    ASSERT_TRUE(loadMonth(3));
    const Operation clamped = operationAt(1);
    EXPECT_EQ(clamped.comment.len, 56);
    EXPECT_EQ(clamped.path[0].len, 25);
    EXPECT_EQ(clamped.path[1].len, 25);
}

TEST_F(LoadedMonth, UnreadableOrOversizedFilesStopTheProgram) {
    ASSERT_EQ(::mkdir("200603.KOM", 0755), 0);
    KVL_EXPECT_STOP(loadMonth(3), readStop);
    EXPECT_EQ(readStop.text.rfind("DISK I/O ERROR", 0), 0u) << readStop.text;

    put("200604.KOM", "");
    ASSERT_EQ(::truncate("200604.KOM", off_t(operationLimit + 1) * 380), 0);  // sparse
    KVL_EXPECT_STOP(loadMonth(4), sizeStop);
    EXPECT_EQ(sizeStop.text, " Не могу загpузить слишком большой файл");
    EXPECT_NE(sizeStop.status, 0);
}

TEST_F(LoadedMonth, UsedDocumentNumbersAndTheDayIndexFollowTheFile) {
    Operation withDocument = operation(15, 0, 1, "счёт");
    withDocument.documentNumber = 3;
    saveMonthOf(3,
                {operation(2, 0, 1, "a"), operation(2, 0, 1, "b"), withDocument, operation(20, 0, 1, "c")});
    restart();
    ASSERT_TRUE(loadMonth(3));
    EXPECT_TRUE(documentUsed(15, 3));
    EXPECT_FALSE(documentUsed(15, 2));
    EXPECT_FALSE(documentUsed(40, 3));
    const int* days = journal.dayIndex[3];
    EXPECT_EQ(days[1], 0);
    EXPECT_EQ(days[2], 0);
    EXPECT_EQ(days[3], 2);  // no day 3: the first record of a later day
    EXPECT_EQ(days[15], 2);
    EXPECT_EQ(days[16], 3);
    EXPECT_EQ(days[21], 4);  // after the last day: nothing to read
    // Recomputed after each save.
    ASSERT_TRUE(deleteCurrent());  // the first operation
    ASSERT_TRUE(saveMonth());
    EXPECT_EQ(days[2], 0);
    EXPECT_EQ(days[15], 1);
    EXPECT_EQ(days[31], 3);
}

}  // namespace
}  // namespace kvl
