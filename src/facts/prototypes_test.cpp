// Fact prototypes: the built-in "ta", PROTO.RPT with its limits and messages, the look-ups the
// compiler uses, and the reload only when one is pending.
#include "facts/prototypes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "facts/fact_store.h"
#include "tests/support/file_test_dir.h"

namespace kvl {
namespace {

// Runs the loader on a PROTO.RPT written by the test itself and checks the table, the look-ups and
// the captured messages. The table is global, so resetFacts runs before and after each test to
// keep entries from passing between them. The first load of a test needs no mark, but a later one
// must call markPrototypesForReload to read the file again. Texts go to the file in CP866 and come
// back as UTF-8, so expected values can be plain literals.
class Prototypes : public test::FileTest {
  protected:
    void SetUp() override {
        FileTest::SetUp();
        resetFacts();
    }
    void TearDown() override {
        resetFacts();
        FileTest::TearDown();
    }
    // The file is written in CP866 from UTF-8.
    static void putProto(const std::string& utf8) { put("PROTO.RPT", utf8ToCp866(utf8)); }
    static std::string name(int n) { return toUtf8(prototypeName(n)); }
    static std::string text(int n) { return toUtf8(prototypeText(n)); }
    // Indexes the list directly, unlike name and text, so n must be the number of an existing
    // prototype.
    static std::vector<std::string> words(int n) {
        std::vector<std::string> out;
        for (const Str& w : facts.prototypes.list[std::size_t(n - 1)].words)
            out.push_back(toUtf8(w));
        return out;
    }
};

TEST_F(Prototypes, TheBuiltInPrototypeAloneWithoutAFile) {
    ASSERT_TRUE(loadPrototypes());
    EXPECT_EQ(prototypeCount(), 1);
    EXPECT_EQ(name(1), "ta");
    EXPECT_EQ(text(1), "ta %, %, %, %, %, %");
    // Six "%" give six words, the name and five commas; the blank before each "%" is trimmed away.
    EXPECT_EQ(words(1), (std::vector<std::string>{"ta", ",", ",", ",", ",", ","}));
    EXPECT_EQ(name(2), "???");
    EXPECT_EQ(text(0), "???");
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(Prototypes, LinesBecomePrototypesWithTrimmedWords) {
    // The comment, the empty line and the blank one add nothing, so the file's entries are 2, 3
    // and 4. "руб." follows the last "%": it stays in the text but is no word.
    putProto("* комментарий\r\n\r\n   \r\nоплата %  от % сумма %руб.\r\nопл %\r\nx%y%\n");
    ASSERT_TRUE(loadPrototypes());
    ASSERT_EQ(prototypeCount(), 4);
    EXPECT_EQ(text(2), "оплата %  от % сумма %руб.");
    EXPECT_EQ(words(2), (std::vector<std::string>{"оплата", "от", "сумма"}));
    EXPECT_EQ(prototypeWordCount(2), 3);
    EXPECT_EQ(words(4), (std::vector<std::string>{"x", "y"}));

    // The first prototype whose name begins the text.
    int length = -1;
    // Lengths are in CP866 bytes, one per letter, so "оплата" gives 6.
    EXPECT_EQ(findPrototype(fromUtf8("оплата 5 от 6 сумма 7"), &length), 2);
    EXPECT_EQ(length, 6);
    // "оплата" does not begin this text, so the search goes past prototype 2 to the shorter name
    // in 3.
    EXPECT_EQ(findPrototype(fromUtf8("опл 5"), &length), 3);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(findPrototype(fromUtf8("ta 1, 2"), &length), 1);
    EXPECT_EQ(findPrototype(fromUtf8("оп"), &length), 0);
    EXPECT_EQ(length, 0);

    EXPECT_TRUE(matchSeparator(fromUtf8("от 6"), 2, 2, &length));
    EXPECT_EQ(length, 2);
    EXPECT_FALSE(matchSeparator(fromUtf8("о 6"), 2, 2, &length));
    // Prototype 2 has three words, so there is no word 4, and the table has no prototype 9.
    EXPECT_FALSE(matchSeparator(fromUtf8("от"), 2, 4, &length));
    EXPECT_FALSE(matchSeparator(fromUtf8("от"), 9, 2, &length));
}

TEST_F(Prototypes, TheFileIsReadAgainOnlyWhenAReloadIsPending) {
    putProto("one %\n");
    ASSERT_TRUE(loadPrototypes());
    EXPECT_EQ(prototypeCount(), 2);
    putProto("one %\ntwo %\n");
    // True without reading: the file now has two lines, which would make 3 prototypes, but the
    // count stays 2.
    ASSERT_TRUE(loadPrototypes());
    EXPECT_EQ(prototypeCount(), 2);
    markPrototypesForReload();
    ASSERT_TRUE(loadPrototypes());
    EXPECT_EQ(prototypeCount(), 3);
    EXPECT_EQ(name(3), "two");
}

TEST_F(Prototypes, ABadLineGivesItsMessageAndLeavesNoPrototypes) {
    // With "ta", 58 more make 59 prototypes.
    std::string many;
    // Names such as "p1" and "p10" share a beginning but are not equal, so none is refused as a
    // duplicate.
    for (int i = 1; i <= 58; ++i)
        many += "p" + std::to_string(i) + " %\n";
    struct Case {
        std::string file;
        const char* message;
    } cases[] = {
        {"ta %\n", " Стpока 1 в PROTO.RPT начинается так же как и 1 :пpототипы фактов игноpиpуются"},
        {"* c\n\nдва %\nдва % %\n",
         " Стpока 4 в PROTO.RPT начинается так же как и 2 :пpототипы фактов игноpиpуются"},
        {"a %\r\n\r\nбез процента\r\n", " Стpока 3 в PROTO.RPT не содеpжит % :пpототипы фактов игноpиpуются"},
        {"w" + std::string(33, '%') + "\n",
         " Стpока 1 в PROTO.RPT содеpжит много % :пpототипы фактов игноpиpуются"},
        {many + "p59 %\nlast %\n", "слишком много пpототипов фактов в PROTO.RPT"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        capture.messages.clear();
        putProto(c.file);
        // Each round needs its own mark, since the load before it cleared the flag and
        // loadPrototypes would return true without reading.
        markPrototypesForReload();
        EXPECT_FALSE(loadPrototypes());
        EXPECT_EQ(capture.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(prototypeCount(), 0);
        int length = 0;
        EXPECT_EQ(findPrototype(fromUtf8("ta 1"), &length), 0);
        EXPECT_EQ(text(1), "???");
    }
    // 32 fields and 60 prototypes are still within the limits.
    capture.messages.clear();
    // "ta", this line and the 58 others make 60. The 32 "%" give the name "w" and 31 empty words.
    putProto("w" + std::string(32, '%') + "\n" + many);
    markPrototypesForReload();
    EXPECT_TRUE(loadPrototypes());
    EXPECT_EQ(prototypeCount(), 60);
    EXPECT_EQ(prototypeWordCount(2), 32);
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(Prototypes, AnUnreadableFileIsAMessage) {
    // A directory of that name exists but cannot be read as a file, so the result is the read
    // error and not the quiet missing-file case.
    ASSERT_EQ(::mkdir("PROTO.RPT", 0755), 0);
    EXPECT_FALSE(loadPrototypes());
    EXPECT_EQ(capture.messages, std::vector<std::string>{"Ошибка чтения файла PROTO.RPT"});
    EXPECT_EQ(prototypeCount(), 0);
}

}  // namespace
}  // namespace kvl
