// File variables: open modes and name resolution, records and blocks, sizes, the status and the
// fatal paths.
#include "runtime/file_var.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tests/support/file_test_dir.h"

namespace kvl {
namespace {

using test::FileTest;

// Runs file variables against real files named relative to the working directory: put and get
// write and read a file outside the layer, present and listing show what exists, and capture holds
// terminal text and messages. The usual path is assignFile, openFile, the operation under test,
// closeFile. Outcomes travel through the shared io status, which ioResult takes and clears, so a
// check of one step also clears the way for the next. Written bytes are compared after the stream
// is closed, since buffered data need not be on disk earlier.
class FileVarTest : public FileTest {};

TEST_F(FileVarTest, FailedOpenLeavesItsErrorForOneIoResult) {
    FileVar f;
    assignFile(f, cp866("ACNT.KCH"));
    openFile(f, "rb+", 1565, 1);
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(ioResult(), ENOENT);
    EXPECT_EQ(ioResult(), 0);
}

TEST_F(FileVarTest, ClosingANeverOpenedVariableIsSuccess) {
    FileVar f;
    assignFile(f, cp866("X.DAT"));
    // A stale status is planted so that the 0 below proves closeFile sets the status even when
    // there is nothing to close.
    io.status = 28;
    closeFile(f, 2);
    EXPECT_EQ(ioResult(), 0);
}

TEST_F(FileVarTest, OpeningAnOpenVariableStopsWithTheSiteNumber) {
    put("A.DAT", "x");
    FileVar f;
    assignFile(f, cp866("A.DAT"));
    openFile(f, "rb+", 1, 1);
    ASSERT_EQ(ioResult(), 0);
    // The text must carry 17, the site of the second open, not 1 from the open that succeeded.
    KVL_EXPECT_STOP(openFile(f, "rb", 1, 17), stop);
    EXPECT_EQ(stop.status, exitFatal);
    EXPECT_EQ(capture.terminal, "\n * * * Повтоpное open 17\n");
}

TEST_F(FileVarTest, OpenModes) {
    // A null after means that no file may exist afterwards: a read mode must not create the one it
    // failed to find. The EINVAL rows expect "old", so a mode is refused before the file is
    // emptied.
    struct Case {
        const char* mode;
        bool fileThere;
        int status;
        const char* after;  // the file's bytes once opened and closed
    } cases[] = {
        {"rb+", false, ENOENT, nullptr},
        {"rb", false, ENOENT, nullptr},
        {"r", false, ENOENT, nullptr},
        {"rb+", true, 0, "old"},
        {"rb", true, 0, "old"},
        {"r", true, 0, "old"},
        {"wb+", true, 0, ""},
        {"w", true, 0, ""},
        {"a+", true, 0, "old"},
        {"wb+", false, 0, ""},
        {"a+", false, 0, ""},
        {"x", true, EINVAL, "old"},
        {"rb+ ", true, EINVAL, "old"},
        {"", true, EINVAL, "old"},
    };
    for (const auto& c : cases) {
        ::unlink("F.DAT");
        if (c.fileThere) put("F.DAT", "old");
        FileVar f;
        assignFile(f, cp866("F.DAT"));
        openFile(f, c.mode, 1, 3);
        EXPECT_EQ(ioResult(), c.status) << c.mode << " " << c.fileThere;
        EXPECT_EQ(f.isOpen(), c.status == 0) << c.mode;
        // Also runs for rows whose open failed; closing a closed variable is allowed, so no branch
        // is needed.
        closeFile(f, 3);
        EXPECT_EQ(present("F.DAT"), c.after != nullptr) << c.mode << " " << c.fileThere;
        if (c.after != nullptr) {
            EXPECT_EQ(get("F.DAT"), c.after) << c.mode << " " << c.fileThere;
        }
    }
}

TEST_F(FileVarTest, AFolderNeverOpensAsAFile) {
    ASSERT_EQ(::mkdir("SUB.KOM", 0777), 0);
    for (const char* mode : {"rb+", "rb", "r", "wb+", "w", "a+"}) {
        FileVar f;
        assignFile(f, cp866("SUB.KOM"));
        openFile(f, mode, 1, 4);
        EXPECT_NE(ioResult(), 0) << mode;
        EXPECT_FALSE(f.isOpen()) << mode;
    }
}

// A FIFO named as a book would make a plain open wait for a writer for ever; a device is no book
// either. Every mode refuses them at once and leaves them as they were.
TEST_F(FileVarTest, OnlyRegularFilesOpenAndNoneWaits) {
    ASSERT_EQ(::mkfifo("ACNT.KCH", 0666), 0);
    // The entry is a link, so the open has to judge what the path leads to, not the directory
    // entry itself.
    ASSERT_EQ(::symlink("/dev/null", "200601.KOM"), 0);
    for (const char* name : {"acnt.kch", "200601.KOM"})  // the FIFO found ignoring case
        for (const char* mode : {"rb+", "rb", "r", "wb+", "w", "a+"}) {
            FileVar f;
            assignFile(f, fromUtf8(name));
            openFile(f, mode, 1, 4);
            EXPECT_EQ(ioResult(), ENXIO) << name << " " << mode;
            EXPECT_FALSE(f.isOpen()) << name << " " << mode;
        }
    struct stat st;
    // lstat looks at the entry itself, so this shows that "w" and "wb+" did not put a regular file
    // in the FIFO's place.
    ASSERT_EQ(::lstat("ACNT.KCH", &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // An exact listing also catches a stray "acnt.kch" created beside the FIFO when the name
    // differs in case.
    EXPECT_EQ(listing(), (std::vector<std::string>{"200601.KOM", "ACNT.KCH"}));
}

TEST_F(FileVarTest, ExistingNamesAreFoundIgnoringCaseAndNewOnesKeepTheirName) {
    put("acnt.kch", "lower");
    put("счёт.txt", "cyrillic");
    struct Case {
        const char* name;  // as the program names it
        const char* mode;
        int status;
        const char* opened;  // the file on disk that was read or written
    } cases[] = {
        {"ACNT.KCH", "rb+", 0, "acnt.kch"},  {"Acnt.Kch", "rb", 0, "acnt.kch"},
        {"СЧЁТ.TXT", "r", 0, "счёт.txt"},    {"Счёт.Txt", "rb+", 0, "счёт.txt"},
        {"АCNT.KCH", "rb", ENOENT, nullptr},  // a Cyrillic А is not a Latin A
        {"ACNT.KC", "rb", ENOENT, nullptr},  {"ACNT.KCH ", "rb", ENOENT, nullptr},
    };
    for (const auto& c : cases) {
        FileVar f;
        assignFile(f, fromUtf8(c.name));
        openFile(f, c.mode, 1, 5);
        EXPECT_EQ(ioResult(), c.status) << c.name;
        if (c.opened == nullptr) continue;
        // osPath holds the name found on disk, while f.name keeps the spelling the program gave.
        EXPECT_EQ(f.osPath, c.opened) << c.name;
        uint8_t first = 0;
        readRecord(f, &first);
        // With a record size of 1 the first byte is enough to tell the files apart: 'l' for
        // "lower", 'c' for "cyrillic".
        EXPECT_EQ(char(first), get(c.opened)[0]) << c.name;
        closeFile(f, 5);
    }

    // Writing a name that exists under another case writes that file; a new name is created as given.
    FileVar f;
    assignFile(f, cp866("ACNT.KCH"));
    openFile(f, "wb+", 1, 6);
    writeRecord(f, "N");
    closeFile(f, 6);
    assignFile(f, cp866("NEW.KOM"));
    openFile(f, "w", 1, 7);
    closeFile(f, 7);
    // closeFile sets the status afresh, so this covers the last close only; the listing and
    // contents below vouch for the earlier steps.
    EXPECT_EQ(ioResult(), 0);
    EXPECT_EQ(listing(), (std::vector<std::string>{"NEW.KOM", "acnt.kch", "счёт.txt"}));
    EXPECT_EQ(get("acnt.kch"), "N");
}

TEST_F(FileVarTest, AnExactNameWinsOverOtherCases) {
    // The three names differ only in case, so the test needs a case-sensitive file system to hold
    // them side by side.
    put("acnt.kch", "lower");
    put("ACNT.KCH", "upper");
    put("Acnt.kch", "mixed");
    FileVar f;
    assignFile(f, cp866("ACNT.KCH"));
    openFile(f, "rb", 1, 8);
    ASSERT_EQ(ioResult(), 0);
    EXPECT_EQ(f.osPath, "ACNT.KCH");
}

TEST_F(FileVarTest, FileSizeCountsWholeRecordsOfTheFileOnDisk) {
    // Sizes sit on a record boundary and one byte to either side: 3131 / 1565 gives 2 with 1 byte
    // over, 3129 / 1565 gives 1 with 1564 over. A partial record is not counted.
    struct Case {
        int bytes, recordSize;
        int64_t records;
    } cases[] = {{3130, 1565, 2}, {3131, 1565, 2}, {3129, 1565, 1}, {0, 380, 0}, {379, 380, 0}, {42, 1, 42}};
    for (const auto& c : cases) {
        put("ACNT.KCH", std::string(std::size_t(c.bytes), 'z'));
        FileVar f;
        assignFile(f, cp866("acnt.kch"));
        openFile(f, "rb", c.recordSize, 9);
        ASSERT_EQ(ioResult(), 0);
        EXPECT_EQ(fileSize(f), c.records) << c.bytes << "/" << c.recordSize;
        EXPECT_EQ(ioResult(), 0);
        closeFile(f, 9);
    }
    // A size of 0 from an empty or too short file must not print the text that marks a failed
    // measurement.
    EXPECT_EQ(capture.terminal, "");
}

TEST_F(FileVarTest, FileSizeOfAVanishedFileSaysSoAndGivesZero) {
    put("A.KOM", std::string(760, 'a'));
    FileVar f;
    assignFile(f, cp866("A.KOM"));
    openFile(f, "rb+", 380, 10);
    // The open stream still reaches the 760 bytes, which would be 2 records, but the size is taken
    // by name and the name is gone.
    ASSERT_EQ(::unlink("A.KOM"), 0);
    EXPECT_EQ(fileSize(f), 0);
    EXPECT_EQ(ioResult(), 1);
    EXPECT_EQ(capture.terminal, "\nfilesize error!\n");
}

// Matches the record size of 4 passed to openFile; readRecord fills that many bytes, so a smaller
// buffer would be overrun. Three letters and their terminator make one record.
struct Rec {
    char tag[4];
};

TEST_F(FileVarTest, RecordsReadAndWriteInPlaceAcrossDirectionChanges) {
    FileVar f;
    assignFile(f, cp866("R.DAT"));
    openFile(f, "wb+", 4, 11);
    for (const char* t : {"aaa", "bbb", "ccc"})
        writeRecord(f, t);
    ASSERT_EQ(ioResult(), 0);
    // Read one, then write the next in place: a C stream needs a seek between the two.
    seekRecord(f, 0);
    Rec r{};
    readRecord(f, &r);
    EXPECT_STREQ(r.tag, "aaa");
    // Reading record 0 left the position at byte 4, so this replaces "bbb", and the read after it
    // continues at byte 8 with "ccc".
    writeRecord(f, "BBB");
    readRecord(f, &r);
    EXPECT_STREQ(r.tag, "ccc");
    seekRecord(f, 1);
    readRecord(f, &r);
    EXPECT_STREQ(r.tag, "BBB");
    EXPECT_EQ(ioResult(), 0);
    closeFile(f, 11);
    // The length is given because the data holds zero bytes, at which a plain literal would be
    // cut.
    EXPECT_EQ(get("R.DAT"), std::string("aaa\0BBB\0ccc\0", 12));
}

TEST_F(FileVarTest, AShortReadIsAnErrorAndLeavesNoStaleBytes) {
    put("R.DAT", std::string("abcdEF", 6));
    FileVar f;
    assignFile(f, cp866("R.DAT"));
    openFile(f, "rb", 4, 12);
    char buf[4];
    readRecord(f, buf);
    EXPECT_EQ(ioResult(), 0);
    readRecord(f, buf);
    EXPECT_NE(ioResult(), 0);
    // buf still held "abcd" from the first read, so without the zeroing this would be "EFcd".
    EXPECT_EQ(std::string(buf, 4), std::string("EF\0\0", 4));
    readRecord(f, buf);
    EXPECT_NE(ioResult(), 0);
}

TEST_F(FileVarTest, BlocksCountWholeRecords) {
    FileVar f;
    assignFile(f, cp866("B.DAT"));
    openFile(f, "wb+", 3, 13);
    int n = -1;
    blockWrite(f, "abcdefghijkl", 4, &n);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(ioResult(), 0);
    // A count of 0 writes nothing but still sets n, which held 4 from the call before.
    blockWrite(f, "mn", 0, &n);
    EXPECT_EQ(n, 0);
    // Record 1 starts at byte 3, leaving 9 of the 12 bytes: four records are asked for and three
    // arrive.
    seekRecord(f, 1);
    char buf[12] = {};
    io.status = 7;  // a block read leaves the status alone
    blockRead(f, buf, 4, &n);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(std::string(buf, 9), "defghijkl");
    EXPECT_EQ(ioResult(), 7);
    closeFile(f, 13);

    put("B.DAT", "abcdefgh");  // two records and a piece
    openFile(f, "rb", 3, 14);
    blockRead(f, buf, 4, &n);
    EXPECT_EQ(n, 2);
    closeFile(f, 14);
    // On a closed variable n must still be set, here from 2 to 0, so a caller never acts on an old
    // count.
    blockRead(f, buf, 4, &n);
    EXPECT_EQ(n, 0);
}

TEST_F(FileVarTest, SeekingAndTruncating) {
    FileVar f;
    assignFile(f, cp866("T.DAT"));
    openFile(f, "wb+", 2, 15);
    for (int i = 0; i < 5; ++i)
        writeRecord(f, "xy");
    // Record 2 of 2 bytes starts at byte 4, so the cut keeps "xyxy" out of the 10 bytes written.
    seekRecord(f, 2);
    truncateFile(f);
    EXPECT_EQ(ioResult(), 0);
    seekRecord(f, -1);
    EXPECT_EQ(ioResult(), EINVAL);
    // This is 2^62, the smallest n whose product with the record size 2 overflows int64_t; it must
    // be refused, not wrapped to a negative offset.
    seekRecord(f, INT64_MAX / 2 + 1);
    EXPECT_EQ(ioResult(), EINVAL);
    closeFile(f, 15);
    // Works on a closed variable because the name and the record size outlive the close: 4 bytes /
    // 2 is 2.
    EXPECT_EQ(fileSize(f), 2);
    EXPECT_EQ(get("T.DAT"), "xyxy");
}

TEST_F(FileVarTest, AtEofLooksAheadWithoutConsuming) {
    put("E.DAT", "Q");
    FileVar f;
    assignFile(f, cp866("E.DAT"));
    openFile(f, "rb", 1, 16);
    EXPECT_FALSE(atEof(f));
    EXPECT_FALSE(atEof(f));
    char c = 0;
    readRecord(f, &c);
    EXPECT_EQ(c, 'Q');
    EXPECT_TRUE(atEof(f));
    closeFile(f, 16);
    // A closed variable counts as being at its end, so a loop that reads until atEof terminates.
    EXPECT_TRUE(atEof(f));
}

TEST_F(FileVarTest, OperationsOnAClosedVariableFail) {
    FileVar f;
    assignFile(f, cp866("NONE.DAT"));
    char buf[1];
    readRecord(f, buf);
    EXPECT_EQ(ioResult(), EBADF);
    writeRecord(f, "a");
    // writeRecord reports its own 1 where the others give EBADF, so only a nonzero status is asked
    // for.
    EXPECT_NE(ioResult(), 0);
    seekRecord(f, 0);
    EXPECT_EQ(ioResult(), EBADF);
    truncateFile(f);
    EXPECT_EQ(ioResult(), EBADF);
    EXPECT_FALSE(present("NONE.DAT"));
}

TEST_F(FileVarTest, AnInjectedWriteFailureIsAStatusOfOne) {
    FileVar f;
    assignFile(f, cp866("W.DAT"));
    openFile(f, "wb+", 2, 17);
    // The countdown lets "ab" through, fails "cd" and is then spent, so "ef" succeeds.
    io.faults.failWrite = 2;
    writeRecord(f, "ab");
    EXPECT_EQ(ioResult(), 0);
    writeRecord(f, "cd");
    EXPECT_EQ(ioResult(), 1);
    writeRecord(f, "ef");
    EXPECT_EQ(ioResult(), 0);
    io.faults.failClose = 1;
    closeFile(f, 17);
    EXPECT_EQ(ioResult(), EIO);
    EXPECT_FALSE(f.isOpen());
    // The refused write neither left bytes nor moved the position, and the failed close still
    // delivered the buffered data.
    EXPECT_EQ(get("W.DAT"), "abef");
}

TEST_F(FileVarTest, CheckIoPassesZeroAndStopsOnAnError) {
    EXPECT_EQ(checkIo(5), 0);
    EXPECT_TRUE(capture.messages.empty());

    io.status = ENOSPC;
    KVL_EXPECT_STOP(checkIo(42), stop);
    const std::string text = "DISK I/O ERROR 42 (" + std::to_string(ENOSPC) + ") ";
    ASSERT_EQ(capture.messages.size(), 1u);
    EXPECT_EQ(capture.messages[0], text);
    EXPECT_EQ(stop.text, text);
    EXPECT_NE(stop.status, 0);
    // The status is taken before the stop, so it does not linger for later code when a test hook
    // intercepts the stop.
    EXPECT_EQ(io.status, 0);

    // A negative status must stop too; a test for values above 0 would miss failed deletes and
    // renames.
    io.status = -1;
    KVL_EXPECT_STOP(checkIo(7), stop2);
    EXPECT_EQ(stop2.text, "DISK I/O ERROR 7 (-1) ");
}

TEST_F(FileVarTest, AVariableThatGoesAwayOpenIsClosed) {
    {
        // No closeFile here: the destructor at the end of the block has to flush the buffered "g".
        FileVar f;
        assignFile(f, cp866("G.DAT"));
        openFile(f, "wb+", 1, 18);
        writeRecord(f, "g");
    }
    EXPECT_EQ(get("G.DAT"), "g");
    FileVar f;
    assignFile(f, cp866("G.DAT"));
    openFile(f, "rb", 1, 19);
    assignFile(f, cp866("H.DAT"));  // reassigning drops the old stream, so no double open
    EXPECT_FALSE(f.isOpen());
    openFile(f, "wb+", 1, 20);
    EXPECT_EQ(ioResult(), 0);
}

}  // namespace
}  // namespace kvl
