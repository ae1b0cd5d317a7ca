// Atomic saves: a failure at any step leaves the old file and its backup byte for byte; a success
// puts the new file in place and the old one in the backup.
#include "runtime/atomic_file.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "tests/support/file_test_dir.h"
#include "runtime/file_text.h"

namespace kvl {
namespace {

using test::FileTest;

// Runs replacements against real files in a test folder and compares contents, directory listing
// and status with what a save promises. Many cases go through the fixture's save and build the
// expected bytes with saved, which formats records the same way. Failures are provoked by arming
// counters in io.faults before the step they should hit. Later cases cover refused opens, FIFOs,
// leftover temporaries and text mode.
constexpr int recordSize = 4;

class AtomicFileTest : public FileTest {
  protected:
    // Writes records "r000", "r001", ... through a replacement of ACNT.KCH and commits it.
    bool save(int records, bool keepBackup = true) {
        FileVar f;
        openReplacement(f, cp866("ACNT.KCH"), recordSize, 1);
        // A refused open leaves nothing to commit, and its status stays for the test to read.
        if (io.status != 0) return false;
        for (int i = 0; i < records; ++i) {
            char rec[16];
            // Up to index 999 this gives exactly recordSize characters (7 becomes r007), so the
            // terminating zero stays out of the file.
            std::snprintf(rec, sizeof rec, "r%03d", i);
            writeRecord(f, rec);
        }
        return keepBackup ? commitReplacement(f, cp866("ACNT.BAK")) : commitReplacement(f);
    }
    // The bytes save(records) must leave in the file: saved(2) is r000r001.
    static std::string saved(int records) {
        std::string s;
        for (int i = 0; i < records; ++i) {
            char rec[16];
            std::snprintf(rec, sizeof rec, "r%03d", i);
            s += rec;
        }
        return s;
    }
};

TEST_F(AtomicFileTest, ASaveReplacesTheFileAndRefreshesTheBackup) {
    put("ACNT.KCH", "old file");
    put("ACNT.BAK", "older backup");
    ASSERT_TRUE(save(3));
    EXPECT_EQ(ioResult(), 0);
    EXPECT_EQ(get("ACNT.KCH"), saved(3));
    EXPECT_EQ(get("ACNT.BAK"), "old file");
    EXPECT_EQ(listing(), (std::vector<std::string>{"ACNT.BAK", "ACNT.KCH"}));  // no temporaries left

    ASSERT_TRUE(save(1));  // twice: exactly one backup, of the previous save
    EXPECT_EQ(get("ACNT.KCH"), saved(1));
    EXPECT_EQ(get("ACNT.BAK"), saved(3));
}

// With no target yet, the backup step returns before it creates anything.
TEST_F(AtomicFileTest, TheFirstSaveCreatesTheFileAndNoBackup) {
    ASSERT_TRUE(save(2));
    EXPECT_EQ(listing(), std::vector<std::string>{"ACNT.KCH"});
    EXPECT_EQ(get("ACNT.KCH"), saved(2));
}

// The default backup name has length 0, which makes the commit skip the backup step.
TEST_F(AtomicFileTest, WithoutABackupNameTheBackupIsLeftAlone) {
    put("ACNT.KCH", "old file");
    put("ACNT.BAK", "older backup");
    ASSERT_TRUE(save(2, false));
    EXPECT_EQ(get("ACNT.KCH"), saved(2));
    EXPECT_EQ(get("ACNT.BAK"), "older backup");
}

TEST_F(AtomicFileTest, EveryFailureLeavesTheOldFileAndBackupByteForByte) {
    struct Case {
        const char* what;
        // Each number picks the call that fails. With an old file present, the first rename of a
        // commit refreshes the backup and the second puts the new file in place, so failRename = 2
        // fails after the backup has already changed and must be undone.
        IoFaults faults;
        bool oldBackup;
    } cases[] = {
        {"first write", {.failWrite = 1}, true},
        {"third write", {.failWrite = 3}, true},
        {"last write", {.failWrite = 5}, true},
        {"close", {.failClose = 1}, true},
        {"fsync", {.failSync = 1}, true},
        {"backup rename", {.failRename = 1}, true},
        {"final rename", {.failRename = 2}, true},
        {"final rename, no old backup", {.failRename = 2}, false},
        {"final rename after copying", {.failRename = 2, .failLink = 1}, true},
    };
    for (const auto& c : cases) {
        // The previous case leaves its files behind, and the listing checks below need an empty
        // folder.
        for (const auto& name : listing())
            ::unlink(name.c_str());
        // The explicit length 8 keeps the zero byte and what follows it; the literal alone would
        // end at "old".
        const std::string oldFile = std::string("old\0file", 8) + std::string(3000, '\x80');
        put("ACNT.KCH", oldFile);
        if (c.oldBackup) put("ACNT.BAK", "older backup");
        // io is shared by all the cases, so it is reset before this case's faults are armed.
        io.reset();
        io.faults = c.faults;
        // Five records make failWrite = 5 the last write.
        EXPECT_FALSE(save(5)) << c.what;
        EXPECT_NE(ioResult(), 0) << c.what;
        EXPECT_EQ(get("ACNT.KCH"), oldFile) << c.what;
        if (c.oldBackup) {
            EXPECT_EQ(get("ACNT.BAK"), "older backup") << c.what;
            EXPECT_EQ(listing(), (std::vector<std::string>{"ACNT.BAK", "ACNT.KCH"})) << c.what;
        } else {
            // No backup existed before, so undoing has to delete the one the refresh had just
            // created.
            EXPECT_EQ(listing(), std::vector<std::string>{"ACNT.KCH"}) << c.what;
        }
    }
}

TEST_F(AtomicFileTest, AFailedWriteIsStickyEvenWhenLaterWritesWork) {
    put("ACNT.KCH", "old file");
    FileVar f;
    openReplacement(f, cp866("ACNT.KCH"), recordSize, 2);
    // Armed after the open, so it hits the second record, "bbbb".
    io.faults.failWrite = 2;
    for (const char* rec : {"aaaa", "bbbb", "cccc"})
        writeRecord(f, rec);
    EXPECT_EQ(ioResult(), 0);  // the last write went through
    // The status was overwritten by the third write, but the replacement keeps its own record of
    // the failure. The commit starts from that error and skips both the backup and the rename,
    // which is why no ACNT.BAK appears below.
    EXPECT_FALSE(commitReplacement(f, cp866("ACNT.BAK")));
    EXPECT_EQ(ioResult(), ENOSPC);
    EXPECT_FALSE(f.isOpen());
    EXPECT_EQ(listing(), std::vector<std::string>{"ACNT.KCH"});
    EXPECT_EQ(get("ACNT.KCH"), "old file");
}

TEST_F(AtomicFileTest, WithoutHardLinksTheBackupIsACopy) {
    put("ACNT.KCH", "old file");
    put("ACNT.BAK", "older backup");
    // The first link a commit tries is the one that sets the old backup aside. The injected EPERM
    // ends the retry loop there, and the bytes are copied instead.
    io.faults.failLink = 1;
    ASSERT_TRUE(save(2));
    EXPECT_EQ(get("ACNT.BAK"), "old file");
    EXPECT_EQ(get("ACNT.KCH"), saved(2));
    EXPECT_EQ(listing(), (std::vector<std::string>{"ACNT.BAK", "ACNT.KCH"}));
}

TEST_F(AtomicFileTest, NamesAreResolvedIgnoringCaseAndPermissionsKept) {
    put("acnt.kch", "old file");
    put("acnt.bak", "older backup");
    // A new file opened with 0666 under the common umask 022 would get 0644, so 0640 can only
    // survive if the old mode is carried over.
    ASSERT_EQ(::chmod("acnt.kch", 0640), 0);
    ASSERT_TRUE(save(1));
    EXPECT_EQ(listing(), (std::vector<std::string>{"acnt.bak", "acnt.kch"}));
    EXPECT_EQ(get("acnt.kch"), saved(1));
    EXPECT_EQ(get("acnt.bak"), "old file");
    struct stat st;
    ASSERT_EQ(::stat("acnt.kch", &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST_F(AtomicFileTest, AbandoningOrClosingLeavesTheOldFile) {
    put("ACNT.KCH", "old file");
    FileVar f;
    openReplacement(f, cp866("ACNT.KCH"), recordSize, 3);
    writeRecord(f, "nnnn");
    // A marker value, to show that abandoning leaves the status as it was.
    io.status = 28;
    abandonReplacement(f);
    EXPECT_EQ(ioResult(), 28);
    EXPECT_FALSE(f.isOpen());

    openReplacement(f, cp866("ACNT.KCH"), recordSize, 4);
    writeRecord(f, "nnnn");
    closeFile(f, 4);  // only a commit puts a save in place
    EXPECT_EQ(ioResult(), EINVAL);
    // The close has already discarded the replacement, so the commit refuses before it touches a
    // file.
    EXPECT_FALSE(commitReplacement(f, cp866("ACNT.BAK")));
    EXPECT_EQ(ioResult(), EBADF);

    {
        // Neither committed nor closed: leaving the scope must remove the temporary too.
        FileVar gone;
        openReplacement(gone, cp866("ACNT.KCH"), recordSize, 5);
        writeRecord(gone, "nnnn");
    }
    EXPECT_EQ(listing(), std::vector<std::string>{"ACNT.KCH"});
    EXPECT_EQ(get("ACNT.KCH"), "old file");
}

TEST_F(AtomicFileTest, OpeningTwiceStopsAndBadRequestsFail) {
    FileVar f;
    openReplacement(f, cp866("ACNT.KCH"), recordSize, 6);
    // Site 66 differs from the first open's 6, so the message proves which call is reported.
    KVL_EXPECT_STOP(openReplacement(f, cp866("ACNT.KCH"), recordSize, 66), stop);
    EXPECT_EQ(stop.status, exitFatal);
    EXPECT_EQ(capture.terminal, "\n * * * Повтоpное open 66\n");
    // f still holds its first temporary, which would otherwise show up in the final listing.
    abandonReplacement(f);

    FileVar g;
    // Only "wb+" and "w" are accepted; the mode and the record size are checked before the name is
    // resolved.
    openReplacement(g, cp866("ACNT.KCH"), recordSize, 7, "rb+");
    EXPECT_EQ(ioResult(), EINVAL);
    openReplacement(g, cp866("ACNT.KCH"), 0, 7);
    EXPECT_EQ(ioResult(), EINVAL);
    ASSERT_EQ(::mkdir("DIR.KCH", 0777), 0);
    openReplacement(g, cp866("DIR.KCH"), recordSize, 7);
    EXPECT_EQ(ioResult(), EISDIR);
    openReplacement(g, cp866("NO/SUCH/ACNT.KCH"), recordSize, 7);
    EXPECT_EQ(ioResult(), ENOENT);
    EXPECT_FALSE(g.isOpen());
    EXPECT_EQ(listing(), std::vector<std::string>{"DIR.KCH"});
}

// Neither the file nor its old backup is ever opened when it is not a regular file: a FIFO would
// make the save wait for ever.
TEST_F(AtomicFileTest, AFifoIsNeverOpenedBySave) {
    ASSERT_EQ(::mkfifo("ACNT.KCH", 0666), 0);
    // The type is checked with stat, which does not open the FIFO and so cannot block.
    EXPECT_FALSE(save(1));
    EXPECT_EQ(ioResult(), ENXIO);
    ASSERT_EQ(::unlink("ACNT.KCH"), 0);

    put("ACNT.KCH", "old file");
    ASSERT_EQ(::mkfifo("ACNT.BAK", 0666), 0);
    io.faults.failLink = 1;  // the old backup is then copied aside, not linked
    // The copy refuses to open the FIFO, so the commit fails before either rename and the FIFO
    // stays in place as ACNT.BAK.
    EXPECT_FALSE(save(1));
    EXPECT_EQ(ioResult(), ENXIO);
    EXPECT_EQ(get("ACNT.KCH"), "old file");
    EXPECT_EQ(listing(), (std::vector<std::string>{"ACNT.BAK", "ACNT.KCH"}));
}

// Temporaries of a process that is gone go; a live process's and everything that is not ours stay.
TEST_F(AtomicFileTest, StaleTemporariesAreRemovedAndOnlyThose) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Leaves at once, so the child does not run on through the tests.
    if (child == 0) ::_exit(0);
    // Until it is reaped, an exited child still answers kill(pid, 0) and would count as alive.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    const std::string dead = std::to_string(child), live = std::to_string(::getpid());

    const std::vector<std::string> stale = {".kvl" + dead + "-0.tmp", ".kvl" + dead + "-17.tmp"};
    // Near misses of the name pattern: a serial that is not a number or is empty, nothing before
    // the first dash, a missing dot, a further suffix, upper case, and a process id above INT_MAX.
    // Signalling init never reports ESRCH, so its entry stays as well.
    std::vector<std::string> kept = {
        ".kvl" + live + "-0.tmp",  // this process's own save in progress
        ".kvl1-0.tmp",             // init is always there
        ".kvl" + dead + "-x.tmp", ".kvl" + dead + "-.tmp", ".kvl-" + dead + "-1.tmp",
        "kvl" + dead + "-1.tmp", ".kvl" + dead + "-1.tmp.bak", ".KVL" + dead + "-1.TMP",
        ".kvl99999999999-1.tmp", "ACNT.KCH",
    };
    for (const std::string& name : stale)
        put(name, "torn save");
    for (const std::string& name : kept)
        put(name, "keep");
    // A folder put in place whole goes with its files; one holding a folder is not ours.
    const std::string flat = ".kvl" + dead + "-3.tmp", deep = ".kvl" + dead + "-4.tmp";
    ASSERT_EQ(::mkdir(flat.c_str(), 0777), 0);
    put(flat + "/ACNT.KCH", "part");
    // Inside a flat folder the file names do not matter; regular files all go.
    put(flat + "/.kvl" + dead + "-9.tmp", "part");
    ASSERT_EQ(::mkdir(deep.c_str(), 0777), 0);
    ASSERT_EQ(::mkdir((deep + "/inner").c_str(), 0777), 0);
    const std::string link = ".kvl" + dead + "-5.tmp";
    // lstat sees the link itself, neither a file nor a folder, so it stays and its target is not
    // touched.
    ASSERT_EQ(::symlink("ACNT.KCH", link.c_str()), 0);
    kept.push_back(deep);
    kept.push_back(link);

    // Two files and the flat folder; the files inside the folder are not counted.
    EXPECT_EQ(removeStaleTemporaries(), 3);
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(listing(), kept);
    EXPECT_EQ(get("ACNT.KCH"), "keep");
    EXPECT_EQ(removeStaleTemporaries("."), 0);
}

TEST_F(AtomicFileTest, AReadOnlyFileIsNotSavedOver) {
    if (runningAsRoot()) GTEST_SKIP() << "root may write read-only files";
    put("ACNT.KCH", "old file");
    // A rename needs write permission on the folder, not on the file, so without the explicit
    // check this save would succeed.
    ASSERT_EQ(::chmod("ACNT.KCH", 0444), 0);
    EXPECT_FALSE(save(1));
    EXPECT_EQ(ioResult(), EACCES);
    EXPECT_EQ(get("ACNT.KCH"), "old file");
}

TEST_F(AtomicFileTest, TextSavesHaveCrLfLineEnds) {
    put("NOTE.TXT", "old\r\n");
    FileVar f;
    openReplacement(f, cp866("note.txt"), 1, 8, "w");
    writeText(f, cp866("one\n"));
    // Width 3 pads on the left, giving two spaces and the 7.
    writeText(f, cp866("7"), 3);
    writeText(f, cp866("\n"));
    ASSERT_TRUE(commitReplacement(f));
    EXPECT_EQ(get("NOTE.TXT"), "one\r\n  7\r\n");
    EXPECT_EQ(listing(), std::vector<std::string>{"NOTE.TXT"});
}

}  // namespace
}  // namespace kvl
