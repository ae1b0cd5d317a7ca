// Directory searches: masks over the working directory, cut names, the packed times and sizes.
#include "runtime/dir_search.h"

#include <sys/stat.h>
#include <utime.h>

#include <ctime>

#include "tests/support/file_test_dir.h"
#include "runtime/file_var.h"

namespace kvl {
namespace {

using test::FileTest;

// Runs directory searches against real files that each test creates through FileTest's put. The
// found helper drives the findFirst, done, findNext loop to its end and returns the full names, so
// the mask test can compare whole lists. The other tests hold a SearchRec themselves to look at
// the cut name, the size, the packed date and time, the attributes and the handle. They also reuse
// one record for several searches, which relies on findFirst closing whatever is still open.
class DirSearchTest : public FileTest {
  protected:
    // Full names (UTF-8) of every match, sorted.
    static std::vector<std::string> found(const char* mask) {
        std::vector<std::string> names;
        SearchRec rec;
        // The mask passed in is a temporary; later findNext calls work from the mask kept in rec.
        for (findFirst(fromUtf8(mask), 0, rec); !rec.done; findNext(rec)) {
            names.push_back(toUtf8(rec.fullName));
            // Keeps a search that fails to end from hanging the test.
            if (names.size() > 100) break;
        }
        // readdir promises no order, so the names are sorted before they are compared.
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(DirSearchTest, MasksOverTheWorkingDirectory) {
    for (const char* name : {"200601.KOM", "200612.kom", "200501.KOM", "2006.KOM", "BALANCE.RPT", "отчёт.rpt",
                             "README", ".hidden.KOM", "ABCDEFGHIJKLMNOP.KOM"})
        put(name, name);
    ASSERT_EQ(::mkdir("200602.KOM", 0777), 0);  // folders are never found
    // One link leads to a regular file and is expected among the matches; the next leads nowhere
    // and must be left out.
    ASSERT_EQ(::symlink("200601.KOM", "LINK.KOM"), 0);
    ASSERT_EQ(::symlink("nowhere", "DEAD.KOM"), 0);
    put("日本.KOM", "cannot be named in code page 866");
    using V = std::vector<std::string>;
    // Expected names stand in byte order, as found sorts them: digits before capitals, and
    // Cyrillic last because its UTF-8 bytes are above 0x7F.
    struct Case {
        const char* mask;
        V names;
    } cases[] = {
        {".\\*.KOM",
         {"200501.KOM", "2006.KOM", "200601.KOM", "200612.kom", "ABCDEFGHIJKLMNOP.KOM", "LINK.KOM"}},
        {"./2006??.kom", {"200601.KOM", "200612.kom"}},
        {"/some/where/else/2005??.KOM", {"200501.KOM"}},
        {"*.RPT", {"BALANCE.RPT", "отчёт.rpt"}},
        {"ОТЧЁТ.*", {"отчёт.rpt"}},
        {"README", {"README"}},
        {"readme.*", {"README"}},
        {".*", {".hidden.KOM"}},
        {"*.XYZ", {}},
        {"", {}},
        {".\\", {}},
        {"?", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(found(c.mask), c.names) << c.mask;
    EXPECT_EQ(found("*").size(), 9u);  // the eight plain names and the link; no dot file, no folder
}

TEST_F(DirSearchTest, ALongNameComesBackCutAndFlagged) {
    // Sixteen letters and the four characters of the extension, five more than the short name
    // holds. The 380 bytes show that the size belongs to this file and not to the empty one.
    put("ABCDEFGHIJKLMNOP.KOM", std::string(380, 'x'));  // 20 characters
    put("200601.KOM", "");
    SearchRec rec;
    int seen = 0;
    for (findFirst(cp866(".\\*.KOM"), 0, rec); !rec.done; findNext(rec)) {
        ++seen;
        // Matches come in directory order, so the length tells which file this is.
        if (rec.fullName.length() == 20) {
            EXPECT_EQ(rec.name.text(), "ABCDEFGHIJKLMNO");
            EXPECT_TRUE(rec.nameCut);
            EXPECT_EQ(rec.fullName.text(), "ABCDEFGHIJKLMNOP.KOM");
            EXPECT_EQ(rec.size, 380);
        } else {
            EXPECT_EQ(rec.name.text(), "200601.KOM");
            EXPECT_FALSE(rec.nameCut);
            EXPECT_EQ(rec.size, 0);
        }
    }
    EXPECT_EQ(seen, 2);
    // The loop ran to the end, which must have closed the directory without a call to closeSearch.
    EXPECT_EQ(rec.handle, nullptr);
    findNext(rec);  // after the end it stays done
    EXPECT_TRUE(rec.done);
}

TEST_F(DirSearchTest, TimesDatesAndAttributesArePackedTheDosWay) {
    put("200603.KOM", "abc");
    tm when{};
    when.tm_year = 2006 - 1900;
    when.tm_mon = 2;
    when.tm_mday = 15;
    when.tm_hour = 10;
    when.tm_min = 20;
    // An odd second shows the halving: 31 / 2 is stored as 15, which reads back as 30.
    when.tm_sec = 31;
    // Lets mktime decide about daylight saving, so that localtime_r gives the same hour back in
    // whatever time zone the test runs.
    when.tm_isdst = -1;
    const utimbuf times{mktime(&when), mktime(&when)};
    ASSERT_EQ(::utime("200603.KOM", &times), 0);
    put("OLD.KOM", "");
    // 315532800 is the start of 1980 in UTC. Going back 400 days keeps the date before 1980 in
    // every time zone.
    const utimbuf early{315532800 - 86400 * 400, 315532800 - 86400 * 400};  // 1978
    ASSERT_EQ(::utime("OLD.KOM", &early), 0);
    // Removes all three write bits, as a single one left would keep the read-only attribute off.
    ASSERT_EQ(::chmod("OLD.KOM", 0444), 0);

    SearchRec rec;
    findFirst(cp866("200603.KOM"), 0, rec);
    ASSERT_FALSE(rec.done);
    EXPECT_EQ(rec.date, (2006 - 1980) * 512 + 3 * 32 + 15);
    EXPECT_EQ(rec.time, 10 * 2048 + 20 * 32 + 15);
    EXPECT_EQ(rec.size, 3);
    EXPECT_EQ(rec.attributes, attrArchive);
    findNext(rec);
    EXPECT_TRUE(rec.done);

    // The same record serves again, and the small letters of the mask must find the file named in
    // capitals.
    findFirst(cp866("old.kom"), 0, rec);
    ASSERT_FALSE(rec.done);
    EXPECT_EQ(rec.date, 0 * 512 + 1 * 32 + 1);  // before 1980: the first day the form holds
    EXPECT_EQ(rec.time, 0);
    EXPECT_EQ(rec.attributes, attrArchive | attrReadOnly);
}

TEST_F(DirSearchTest, ASearchCanBeRestartedAndClosedEarly) {
    put("A.KOM", "");
    put("B.KOM", "");
    SearchRec rec;
    findFirst(cp866("*.KOM"), 0, rec);
    ASSERT_FALSE(rec.done);
    // Here the first search is still open with a match pending, unlike a restart after the end.
    findFirst(cp866("*.KOM"), 0, rec);  // restarting closes the open search
    ASSERT_FALSE(rec.done);
    closeSearch(rec);
    EXPECT_TRUE(rec.done);
    EXPECT_EQ(rec.handle, nullptr);
    // Neither restarting nor closing early may count as an input or output error.
    EXPECT_EQ(io.status, 0);
}

}  // namespace
}  // namespace kvl
