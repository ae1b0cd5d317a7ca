// Existence, deletion, renaming, folders and the rename-to-backup step.
#include "runtime/file_ops.h"

#include <sys/stat.h>

#include <cerrno>

#include "tests/support/file_test_dir.h"

namespace kvl {
namespace {

using test::FileTest;

// The tests run the file operations on real files with relative names, using the fixture's put,
// get, present and listing to prepare and inspect them. Outcomes are read through ioResult, which
// also clears the shared io.status, so a check does not see the result of an earlier one. Failed
// renames are provoked through io.faults, and the texts shown to the user are compared through
// capture.messages.
class FileOpsTest : public FileTest {};

TEST_F(FileOpsTest, FileExistsIgnoresCaseAndLeavesTheStatus) {
    put("cas.rul", "r");
    put("Отчёт.RPT", "r");
    ASSERT_EQ(::mkdir("DIR.KOM", 0777), 0);
    // The FIFO is opened with O_NONBLOCK, so the question cannot hang on it, and the S_ISREG test
    // then turns it down.
    ASSERT_EQ(::mkfifo("PIPE.KOM", 0666), 0);
    // A nonzero status planted first shows that none of the six questions below writes io.status:
    // ioResult must still give 13 at the end.
    io.status = 13;
    EXPECT_TRUE(fileExists(cp866("CAS.RUL")));
    EXPECT_TRUE(fileExists(fromUtf8("ОТЧЁТ.rpt")));
    EXPECT_FALSE(fileExists(cp866("CAS.BAK")));
    EXPECT_FALSE(fileExists(cp866("DIR.KOM")));
    EXPECT_FALSE(fileExists(cp866("PIPE.KOM")));  // at once: it is no file of the books
    EXPECT_FALSE(fileExists(Str()));
    EXPECT_EQ(ioResult(), 13);
}

TEST_F(FileOpsTest, AReadOnlyFileCountsAsMissing) {
    if (runningAsRoot()) GTEST_SKIP() << "root opens read-only files for update";
    put("RO.DAT", "r");
    ASSERT_EQ(::chmod("RO.DAT", 0444), 0);
    EXPECT_FALSE(fileExists(cp866("RO.DAT")));
}

TEST_F(FileOpsTest, EraseFindsTheNameIgnoringCase) {
    put("200601.kom", "m");
    FileVar f;
    assignFile(f, cp866("200601.KOM"));
    eraseFile(f);
    EXPECT_EQ(ioResult(), 0);
    EXPECT_FALSE(present("200601.kom"));
    // The name no longer resolves, so erasing a missing file is a failure and not a quiet success.
    eraseFile(f);
    EXPECT_EQ(ioResult(), -1);
    ASSERT_EQ(::mkdir("D", 0777), 0);
    assignFile(f, cp866("D"));
    // unlink does not remove a directory, so the status is -1 although the name exists.
    eraseFile(f);
    EXPECT_EQ(ioResult(), -1);
}

TEST_F(FileOpsTest, RenameRefusesAnExistingTargetInAnyCase) {
    struct Case {
        const char* what;
        std::vector<std::string> before;
        const char* from;
        const char* to;
        int status;
        std::vector<std::string> after;
    } cases[] = {
        {"plain", {"A.RPT"}, "A.RPT", "B.RPT", 0, {"B.RPT"}},
        {"source found ignoring case", {"a.rpt"}, "A.RPT", "B.RPT", 0, {"B.RPT"}},
        {"target exists", {"A.RPT", "B.RPT"}, "A.RPT", "B.RPT", -1, {"A.RPT", "B.RPT"}},
        {"target exists in other case", {"A.RPT", "b.rpt"}, "A.RPT", "B.RPT", -1, {"A.RPT", "b.rpt"}},
        {"Cyrillic target in other case",
         {"A.RPT", "счёт.rpt"},
         "A.RPT",
         "СЧЁТ.RPT",
         -1,
         {"A.RPT", "счёт.rpt"}},
        {"a change of case only", {"a.rpt"}, "a.rpt", "A.RPT", 0, {"A.RPT"}},
        {"to itself", {"A.RPT"}, "A.RPT", "A.RPT", 0, {"A.RPT"}},
        {"missing source", {"B.RPT"}, "A.RPT", "C.RPT", -1, {"B.RPT"}},
        {"empty target", {"A.RPT"}, "A.RPT", "", -1, {"A.RPT"}},
    };
    for (const auto& c : cases) {
        // Files left by one case would act as clashes in the next, so the folder is emptied first.
        for (const auto& name : listing())
            ::unlink(name.c_str());
        // Each file holds its own name as its content.
        for (const auto& name : c.before)
            put(name, name);
        FileVar f;
        assignFile(f, fromUtf8(c.from));
        renameFile(f, fromUtf8(c.to));
        EXPECT_EQ(ioResult(), c.status) << c.what;
        EXPECT_EQ(listing(), c.after) << c.what;
        // renameFile stores the new name only after the rename succeeded, so the name is compared
        // for those cases alone.
        if (c.status == 0) {
            EXPECT_EQ(toUtf8(f.name), c.to) << c.what;
        }
    }
    // The moved file keeps its bytes; a refused one is untouched.
    for (const auto& name : listing())
        ::unlink(name.c_str());
    put("A.RPT", "aaa");
    put("B.RPT", "bbb");
    FileVar f;
    assignFile(f, cp866("A.RPT"));
    // b.rpt resolves to the existing B.RPT, whose inode differs from that of A.RPT, so renameFile
    // returns before it tries the system call.
    renameFile(f, cp866("b.rpt"));
    EXPECT_EQ(ioResult(), -1);
    EXPECT_EQ(get("B.RPT"), "bbb");
    // After the refusal f still carries A.RPT, so the same variable can be renamed again without a
    // new assignFile.
    renameFile(f, cp866("C.RPT"));
    EXPECT_EQ(get("C.RPT"), "aaa");
}

TEST_F(FileOpsTest, MakeDir) {
    makeDir(cp866("ARCHIVE"));
    EXPECT_EQ(ioResult(), 0);
    EXPECT_TRUE(std::filesystem::is_directory("ARCHIVE"));
    // The lower-case name resolves to ARCHIVE, so makeDir answers EEXIST without calling mkdir,
    // which on a case-sensitive file system would create a second folder.
    makeDir(cp866("archive"));
    EXPECT_EQ(ioResult(), EEXIST);
    // mkdir creates one level only, so the missing parents give ENOENT and nothing is left behind.
    makeDir(cp866("NO/SUCH/PLACE"));
    EXPECT_EQ(ioResult(), ENOENT);
    EXPECT_EQ(listing(), std::vector<std::string>{"ARCHIVE"});
}

TEST_F(FileOpsTest, ReplaceWithBackupMovesTheCurrentFileToTheBackup) {
    put("ACNT.KCH", "current");
    put("ACNT.BAK", "older");
    replaceWithBackup(cp866("ACNT.KCH"), cp866("ACNT.BAK"));
    // The older backup had to be deleted first, because renameFile refuses a target that exists.
    EXPECT_EQ(listing(), std::vector<std::string>{"ACNT.BAK"});
    EXPECT_EQ(get("ACNT.BAK"), "current");
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_EQ(ioResult(), 0);

    put("CAS.RUL", "rules");  // no old backup
    replaceWithBackup(cp866("CAS.RUL"), cp866("CAS.BAK"));
    EXPECT_EQ(get("CAS.BAK"), "rules");
    EXPECT_FALSE(present("CAS.RUL"));
}

TEST_F(FileOpsTest, ReplaceWithBackupWithoutACurrentFileTouchesNothing) {
    put("ACNT.BAK", "older");
    // The check of the current file comes first and returns at once, before the backup is looked
    // at; otherwise the only good copy would be deleted.
    replaceWithBackup(cp866("ACNT.KCH"), cp866("ACNT.BAK"));
    EXPECT_EQ(listing(), std::vector<std::string>{"ACNT.BAK"});
    EXPECT_EQ(get("ACNT.BAK"), "older");
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(FileOpsTest, AFailedRenameToTheBackupIsAMessageAndNotAStop) {
    put("ACNT.KCH", "current");
    put("ACNT.BAK", "older");
    // A countdown of 1 drops to 0 at the next faultHits call and fires there, so exactly one
    // rename fails.
    io.faults.failRename = 1;
    replaceWithBackup(cp866("ACNT.KCH"), cp866("ACNT.BAK"));
    EXPECT_EQ(capture.messages, std::vector<std::string>{" Не могу пеpеименовать ACNT.KCH в ACNT.BAK"});
    EXPECT_EQ(get("ACNT.KCH"), "current");
    EXPECT_FALSE(present("ACNT.BAK"));  // the old backup was deleted first, as the step says
    EXPECT_EQ(ioResult(), 0);
}

TEST_F(FileOpsTest, ABackupFolderIsNeverReplaced) {
    put("ACNT.KCH", "current");
    ASSERT_EQ(::mkdir("ACNT.BAK", 0777), 0);
    // fileExists says no for a folder, so only the rename is tried, and refused.
    replaceWithBackup(cp866("ACNT.KCH"), cp866("ACNT.BAK"));
    // renameFile finds the folder as a clash with another inode and gives -1, which produces the
    // one message.
    EXPECT_EQ(capture.messages, std::vector<std::string>{" Не могу пеpеименовать ACNT.KCH в ACNT.BAK"});
    EXPECT_EQ(get("ACNT.KCH"), "current");
    EXPECT_TRUE(std::filesystem::is_directory("ACNT.BAK"));
}

TEST_F(FileOpsTest, ABackupThatCannotBeDeletedGivesBothMessages) {
    if (runningAsRoot()) GTEST_SKIP() << "root deletes in a read-only folder";
    ASSERT_EQ(::mkdir("RO", 0777), 0);
    put("RO/ACNT.KCH", "current");
    put("RO/ACNT.BAK", "older");
    // Mode 0555 on the folder forbids removing or renaming its entries, while the files in it
    // still open for update. fileExists is therefore true for both names, and the delete and the
    // rename each fail.
    ASSERT_EQ(::chmod("RO", 0555), 0);
    replaceWithBackup(cp866("RO/ACNT.KCH"), cp866("RO/ACNT.BAK"));
    ::chmod("RO", 0777);
    EXPECT_EQ(capture.messages,
              (std::vector<std::string>{" Не могу удалить RO/ACNT.BAK",
                                        " Не могу пеpеименовать RO/ACNT.KCH в RO/ACNT.BAK"}));
    EXPECT_EQ(get("RO/ACNT.KCH"), "current");
    EXPECT_EQ(get("RO/ACNT.BAK"), "older");
}

}  // namespace
}  // namespace kvl
