// FACTS.B and FACTS.E: the file as written, reading it back byte for byte, hand-written and
// damaged files, and saves that fail at each step.
#include "facts/facts_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "facts/fact_store.h"
#include "facts/fact_test_support.h"
#include "tests/support/file_test_dir.h"

namespace kvl {
namespace {

using namespace kvl::test;

// Each test starts with an empty store, fills it through storeValues or from a FACTS.B, and checks
// it as dump lines or as the bytes of a saved FACTS.E. The round trip is save, rename FACTS.E to
// FACTS.B, then load. The store is one global shared by the tests, so the fixture empties it
// before and after each. Messages collect in capture, which a test clears itself when it checks
// several loads or saves in a row.
class FactsFile : public FileTest {
  protected:
    void SetUp() override {
        FileTest::SetUp();
        resetFacts();
        facts.workingYear = 2006;
    }
    void TearDown() override {
        resetFacts();
        FileTest::TearDown();
    }
    // Every fact as a line of its date and values, closed facts marked.
    static std::vector<std::string> dump() {
        // Numbers pass through %g, so equal dumps agree to six digits only: 123456789.125 shows as
        // 1.23457e+08. Exactness needs a comparison of the file's bytes.
        std::vector<std::string> out;
        for (uint32_t j = 0; j < facts.list.size(); ++j) {
            const Fact& f = facts.list[j];
            std::string line = std::to_string(dateKey(f.date)) + (f.open ? "" : " closed");
            for (int k = 1; k <= f.count; ++k)
                line += " " + shown(factValue(j, k));
            out.push_back(line);
        }
        return out;
    }
};

TEST_F(FactsFile, FactsEHoldsTheOpenFactsInItsOwnNotation) {
    storeValues(2006, 3, 7, {S("pay"), N(1000), N(-0.5), S("  два  ")});
    storeValues(2006, 3, 8, {S("gone"), N(1)});
    storeValues(2006, 12, 31, {S(""), N(0), N(123456789.125)});
    MapVariables vars;
    runQuery(QueryKind::erase, {eq(S("gone"))}, vars);
    ASSERT_TRUE(saveFinalFacts());
    // The empty text still writes "S=", so its line is not blank and does not end the fact on
    // reading. Blanks around a text are part of it and stay.
    EXPECT_EQ(get("FACTS.E"), "7.3.2006\nS=pay\nN=1.00000000000000E+003\nN=-5.00000000000000E-001\nS=" +
                                  utf8ToCp866("  два  ") +
                                  "\n\n"
                                  "31.12.2006\nS=\nN=0.00000000000000E+000\nN=1.23456789125000E+008\n\n");
    // Read back as FACTS.B it gives the open facts, never cut.
    ASSERT_EQ(std::rename("FACTS.E", "FACTS.B"), 0);
    EXPECT_EQ(loadFacts(), FactsLoad::loaded);
    EXPECT_EQ(dump(),
              (std::vector<std::string>{"20060307 'pay' 1000 -0.5 '  два  '", "20061231 '' 0 1.23457e+08"}));
    EXPECT_EQ(facts.loadedCount, 2u);
    // Loaded facts survive a cut even when their dates fall after it; both remain.
    cutFrom(2006, 1, 1);
    EXPECT_EQ(factCount(), 2);
}

TEST_F(FactsFile, WhatFactsEHoldsReadsBackByteForByte) {
    const std::string longText(255, 'z');
    // With 15 digits DBL_MAX is written as 1.79769313486232E+308, just above the largest double.
    // The reader must still give a finite number, or the dump would show inf.
    storeValues(2006, 1, 1,
                {S("n"), N(DBL_MAX), N(-DBL_MAX), N(DBL_MIN), N(4.9406564584124654e-324), N(-0.0)});
    // 1.0 / 3 is written as 3.33333333333333E-001 and reads back as a slightly different double.
    // What stays the same is the text, since the new double prints the same 15 digits.
    storeValues(2006, 1, 2, {S("n"), N(INFINITY), N(-INFINITY), N(NAN), N(0.1), N(1.0 / 3), N(-2e-300)});
    // Only the first tag on a line counts, so the text "N=1" is written as "S=N=1" and comes back
    // as a text.
    storeValues(2006, 2, 28, {FactValue::ofText(Str::fromBytes(longText)), S("N=1"), S("S="), S(""), S(" ")});
    storeValues(12, 1, 31, {N(5)});
    ASSERT_TRUE(saveFinalFacts());
    const std::string first = get("FACTS.E");
    EXPECT_NE(first.find("S=" + longText + "\n"), std::string::npos);
    ASSERT_EQ(std::rename("FACTS.E", "FACTS.B"), 0);
    // Taken before loadFacts empties the store.
    const std::vector<std::string> before = dump();
    EXPECT_EQ(loadFacts(), FactsLoad::loaded);
    EXPECT_EQ(dump(), before);
    ASSERT_TRUE(saveFinalFacts());
    EXPECT_EQ(get("FACTS.E"), first);
    EXPECT_TRUE(capture.messages.empty());
}

TEST_F(FactsFile, LineEndsInsideTextsAreWrittenAsBlanks) {
    // Written raw, the "N=5" would read back as a second value. Each line end character becomes
    // one blank, so the final CR LF leaves two.
    storeValues(2006, 1, 1, {S("t"), FactValue::ofText(Str::fromBytes("a\nN=5\r\n"))});
    ASSERT_TRUE(saveFinalFacts());
    EXPECT_EQ(get("FACTS.E"), "1.1.2006\nS=t\nS=a N=5  \n\n");
}

TEST_F(FactsFile, AHandWrittenFactsBReads) {
    // The last fact has neither an empty line nor a line end after it; the end of the input stores
    // it.
    put("FACTS.B",
        "\r\n\r\n 5 . 3 .2006 \r\nS=pay\r\nN= 12.5 \r\n  N=+7\r\nX=ignored\r\nnote\r\nS= text \r\n\r\n\r\n"
        "1.1.2005\nN=1e3\nN=-.5\nN=inf\n\n\n"
        "31.12.2005\nS=last\nN=2");
    EXPECT_EQ(loadFacts(), FactsLoad::loaded);
    EXPECT_EQ(dump(), (std::vector<std::string>{"20060305 'pay' 12.5 7 ' text '", "20050101 1000 -0.5 inf",
                                                "20051231 'last' 2"}));
    EXPECT_TRUE(capture.messages.empty());
    // Out of date order, a range runs in storage order from the first fact on or after its start
    // to the last on or before its end.
    rewindRange(200501.01, 200501.31);
    MapVariables vars;
    runQuery(QueryKind::select, {any()}, vars);
    // The range begins at the first stored fact, 5 March 2006, because that is already on or after
    // 1 January 2005, and so the count is 2.
    EXPECT_EQ(facts.found, 2);
    rewindRange(200603.06, 200612.31);
    runQuery(QueryKind::select, {any()}, vars);
    EXPECT_EQ(facts.found, 0);
}

TEST_F(FactsFile, EveryBadLineGivesItsMessageAndLosesOnlyItsFact) {
    const std::string good1 = "1.1.2006\nS=a\nN=1\n\n";
    const std::string good2 = "2.1.2006\nS=b\nN=2\n";
    std::string tooLong = "3.1.2006\n";
    for (int i = 0; i < 33; ++i)
        tooLong += "N=" + std::to_string(i) + "\n";
    // A header is checked day, month, year, and the first bad part picks the message. "S=stray"
    // stands where a header belongs and has no dot, so the whole line is tried as the day. "3"
    // fails at the missing month, "3.1" at the missing year, and 99999 exceeds INT16_MAX.
    struct Case {
        std::string bad;
        const char* message;
    } cases[] = {
        {"x.1.2006\nS=c\n\n", "Ошибка в FACTS.B (ddd)"},
        {"32.1.2006\nS=c\n\n", "Ошибка в FACTS.B (ddd)"},
        {"S=stray\nS=c\n\n", "Ошибка в FACTS.B (ddd)"},
        {"3.13.2006\nS=c\n\n", "Ошибка в FACTS.B (mmm)"},
        {"3\nS=c\n\n", "Ошибка в FACTS.B (mmm)"},
        {"3.1\nS=c\n\n", "Ошибка в FACTS.B (yyy)"},
        {"3.1.20o6\nS=c\n\n", "Ошибка в FACTS.B (yyy)"},
        {"3.1.99999\nS=c\n\n", "Ошибка в FACTS.B (yyy)"},
        {"3.1.2006\nS=c\nN=1,5\n\n", "Ошибка в FACTS.B (d)"},
        {"3.1.2006\nN=1e\n\n", "Ошибка в FACTS.B (d)"},
        {"3.1.2006\nN=\n\n", "Ошибка в FACTS.B (d)"},
        {tooLong + "\n", "Слишком длинный факт"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bad);
        capture.messages.clear();
        put("FACTS.B", good1 + c.bad + good2);
        EXPECT_EQ(loadFacts(), FactsLoad::damaged);
        // After its first bad line the rest of a fact is skipped, so it gives one message however
        // many lines follow.
        EXPECT_EQ(capture.messages, std::vector<std::string>{c.message});
        EXPECT_EQ(dump(), (std::vector<std::string>{"20060101 'a' 1", "20060102 'b' 2"}));
    }
    // Two bad facts, two messages.
    capture.messages.clear();
    put("FACTS.B", "0.1.2006\n\n" + good1 + "1.1.2006\nN=z\nN=1\n");
    EXPECT_EQ(loadFacts(), FactsLoad::damaged);
    EXPECT_EQ(capture.messages, (std::vector<std::string>{"Ошибка в FACTS.B (ddd)", "Ошибка в FACTS.B (d)"}));
    EXPECT_EQ(factCount(), 1);
}

TEST_F(FactsFile, MissingOrUnreadableFactsB) {
    // The old fact shows that a missing file still empties the store.
    storeValues(2006, 1, 1, {S("old")});
    EXPECT_EQ(loadFacts(), FactsLoad::loaded);
    EXPECT_EQ(factCount(), 0);
    EXPECT_TRUE(capture.messages.empty());
    // A directory of that name exists but cannot be read as a file; failing at the open or at the
    // read gives the same message.
    ASSERT_EQ(::mkdir("FACTS.B", 0755), 0);
    EXPECT_EQ(loadFacts(), FactsLoad::failed);
    EXPECT_EQ(capture.messages, std::vector<std::string>{"Ошибка чтения файла FACTS.B"});
}

TEST_F(FactsFile, TheInMemoryReaderReadsAsTheFileDoes) {
    EXPECT_EQ(readFactsText("1.2.2006\nS=x\n\n2.2.2006\nN=3"), FactsLoad::loaded);
    EXPECT_EQ(dump(), (std::vector<std::string>{"20060201 'x'", "20060202 3"}));
    EXPECT_EQ(facts.loadedCount, 2u);
}

TEST_F(FactsFile, AFailedSaveLeavesTheOldFactsE) {
    struct Case {
        const char* what;
        IoFaults faults;
    } cases[] = {
        {"a write", {.failWrite = 1}},
        {"a later write", {.failWrite = 2}},
        {"the close", {.failClose = 1}},
        {"the flush to disk", {.failSync = 1}},
        {"the rename into place", {.failRename = 1}},
    };
    // Enough facts for several blocks.
    for (int i = 0; i < 5000; ++i)
        storeValues(2006, 1, 1, {S("many"), N(i), S("some text to fill the blocks")});
    // A fact here takes 72 bytes, so 5000 make 360000. A block is passed on once it reaches 65536
    // bytes, after 911 facts, which gives six blocks and a second write to fail.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put("FACTS.E", "old");
        capture.messages.clear();
        io.faults = c.faults;
        EXPECT_FALSE(saveFinalFacts());
        // Cleared here so that the save after the loop runs without faults.
        io.faults = IoFaults();
        EXPECT_EQ(get("FACTS.E"), "old");
        // No partly written file may stay beside the old one.
        EXPECT_EQ(listing(), std::vector<std::string>{"FACTS.E"});
        EXPECT_EQ(capture.messages, std::vector<std::string>{"Ошибка записи в файл FACTS.E"});
    }
    ASSERT_TRUE(saveFinalFacts());
    EXPECT_GT(get("FACTS.E").size(), 5000u * 40);
}

TEST_F(FactsFile, AFactsEThatCannotBeCreatedIsAMessage) {
    ASSERT_EQ(::mkdir("FACTS.E", 0755), 0);
    EXPECT_FALSE(saveFinalFacts());
    EXPECT_EQ(capture.messages, std::vector<std::string>{"Не могу создать файл FACTS.E"});
}

TEST(FactNumberText, ThreeDigitExponents) {
    EXPECT_EQ(factNumberText(1000).text(), "1.00000000000000E+003");
    EXPECT_EQ(factNumberText(-0.5).text(), "-5.00000000000000E-001");
    EXPECT_EQ(factNumberText(1e-300).text(), "1.00000000000000E-300");
    // Infinity has no exponent to widen; the format's width of 14 puts eleven blanks before it,
    // which the reader accepts.
    EXPECT_EQ(factNumberText(INFINITY).text(), "           INF");
}

}  // namespace
}  // namespace kvl
