// The extra parameters: values by month and day, PLUS, a rebuilt month recomputing its values,
// EXTRA.E as of the period end, the round trip through EXTRA.B, damaged lines and failed saves.
#include "balance/extra_parameters.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "forms/form_value.h"
#include "runtime/code_page.h"
#include "session/period.h"
#include "tests/support/file_test_dir.h"
#include "tests/support/save_faults.h"

namespace kvl {
namespace {

using namespace kvl::test;

// The value as the test reads it: a number, or a text in quotes.
std::string shown(const ExtraValue& v) {
    // The quotes keep a text apart from a number: the text 5 shows as '5', the number as 5, and an
    // empty text as ''.
    if (v.isText()) return "'" + cp866ToUtf8(v.text.text()) + "'";
    char buf[64];
    // 17 digits show a double in full, so the expected strings hold only for sums exact in binary,
    // such as 7.5; 0.1 would show as 0.10000000000000001.
    std::snprintf(buf, sizeof buf, "%.17g", v.number);
    return buf;
}
// The key is taken ready made, name, blank and designation, and does not pass through extraKey.
std::string at(const std::string& key, int month, int day) {
    return shown(getExtra(fromUtf8(key), month, day));
}
void setNumber(const std::string& key, double x, int month, int day) {
    setExtra(fromUtf8(key), StrView(), x, month, day);
}
// The marker passed as the number is what makes the value a text, so an empty text stays a text
// and does not become the number 0.
void setText(const std::string& key, const std::string& text, int month, int day) {
    setExtra(fromUtf8(key), fromUtf8(text), stringMarker, month, day);
}

// The store and the period are globals, so both are reset before and after each test; a value left
// behind would show up in the next test's lookups and key counts.
class ExtraParameters : public FileTest {
  protected:
    void SetUp() override {
        FileTest::SetUp();
        resetExtraParameters();
        resetPeriod();
        // Set after resetPeriod, so that the reset cannot undo it. With December as the end month,
        // saveFinalExtra sees values stored in any month; a test that needs an earlier end sets
        // its own.
        period.periodEndMonth = 12;
    }
    void TearDown() override {
        resetExtraParameters();
        resetPeriod();
        FileTest::TearDown();
    }
};

TEST_F(ExtraParameters, GetGivesTheValueAsItStoodOnTheDay) {
    // Reading empties the store first, so the file's value has to come before the dated ones. It
    // lands in slot 0 and is the last fallback.
    ASSERT_EQ(readExtraText(utf8ToCp866("цена 41 N=3\n")), ExtraLoad::loaded);
    setNumber("цена 41", 5, 3, 10);
    setNumber("цена 41", 7, 3, 20);
    setNumber("цена 41", 9, 5, 1);
    setNumber("цена 41", 11, 5, 1);  // the same day: replaces
    // On 3.9 March has nothing yet and the lookup falls back to slot 0, giving 3. On 5.0 the entry
    // of 5.1 is still ahead, so March's newest, 7, answers. Months -4 and 40 are taken as 0 and
    // 12.
    struct Case {
        int month, day;
        const char* value;
    } cases[] = {
        {3, 15, "5"}, {3, 25, "7"}, {3, 20, "7"}, {3, 9, "3"},    {1, 31, "3"}, {0, 0, "3"},
        {4, 1, "7"},  {5, 1, "11"}, {5, 0, "7"},  {12, 31, "11"}, {-4, 9, "3"}, {40, 1, "11"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(at("цена 41", c.month, c.day), c.value) << c.month << "." << c.day;
    EXPECT_EQ(at("цена 60", 5, 1), "0") << "a key never set";
    EXPECT_EQ(getExtra(fromUtf8("цена 60"), 5, 1).text.len, 0);
    // Still one key after the lookups of "цена 60": reading an unknown key must not create it.
    ASSERT_EQ(extraParameters.keys.size(), 1u);
    EXPECT_EQ(extraParameters.keys[0]->slots[5].entries.size(), 1u)
        << "two values of one day keep the second";
}

TEST_F(ExtraParameters, ATextAndANumberOnOneDayReplaceEachOther) {
    setText("v 1", "первый", 2, 3);
    setNumber("v 1", 5, 2, 3);
    EXPECT_EQ(at("v 1", 2, 3), "5");
    EXPECT_EQ(getExtra(fromUtf8("v 1"), 2, 3).text.len, 0) << "a number has an empty text";
    setText("v 1", "второй", 2, 3);
    EXPECT_EQ(at("v 1", 2, 3), "'второй'");
    setText("v 1", "", 2, 3);
    EXPECT_EQ(at("v 1", 2, 3), "''");
    const ExtraSlot& slot = extraParameters.keys[0]->slots[2];
    EXPECT_EQ(slot.entries.size(), 1u);
    // Three texts and a number were stored on this one day, yet one entry and one text remain, so
    // setting a value again and again within a day does not make the slot grow.
    EXPECT_EQ(slot.texts.size(), 1u) << "the entry's text is reused";
}

TEST_F(ExtraParameters, MonthsOutsideTheYearAreTakenIntoIt) {
    setNumber("a 1", 1, -2, 0);
    setNumber("a 1", 2, 13, 40);
    EXPECT_EQ(extraParameters.keys[0]->slots[0].entries.size(), 1u);
    EXPECT_EQ(extraParameters.keys[0]->slots[12].entries.size(), 1u);
    EXPECT_EQ(extraParameters.keys[0]->slots[12].entries[0].day, 31);
    EXPECT_EQ(at("a 1", 12, 31), "2");
    // Unlike setExtra, dropMonth ignores a month outside 1..12. If it brought 13 into range it
    // would drop December, and the value 2 checked below would be lost.
    dropMonth(0);
    dropMonth(13);
    EXPECT_EQ(at("a 1", 0, 0), "1") << "slot 0 is never dropped";
    EXPECT_EQ(at("a 1", 12, 31), "2");
}

TEST_F(ExtraParameters, KeysOfNamesWithBlanks) {
    EXPECT_EQ(extraKey(fromUtf8("кол во"), fromUtf8("41.1")), fromUtf8("кол_во 41.1"));
    EXPECT_EQ(extraKey(fromUtf8("a\tb\nc"), fromUtf8("%")), fromUtf8("a_b_c %"));
    // The blank and "41.1" take 5 of the 255 bytes, so 250 bytes of the name remain; the last ten
    // bytes are then five n's and the account.
    const Str longKey = extraKey(Str::fromBytes(std::string(255, 'n')), fromUtf8("41.1"));
    EXPECT_EQ(longKey.len, 255);
    EXPECT_EQ(longKey.text().substr(245), "nnnnn 41.1") << "the name is cut, not the account";
}

TEST_F(ExtraParameters, PlusAddsNumbersAndJoinsTexts) {
    setNumber("n 1", 5, 3, 10);
    // April is empty, so PLUS starts from March's 5 and stores the sum 7.5 as a new April entry,
    // leaving March alone.
    EXPECT_TRUE(plusExtra(fromUtf8("n 1"), StrView(), 2.5, 4, 2));
    EXPECT_EQ(at("n 1", 4, 2), "7.5");
    EXPECT_EQ(at("n 1", 3, 31), "5") << "March keeps its value";
    // The same day again: the sum replaces the entry, which is why April still has one.
    EXPECT_TRUE(plusExtra(fromUtf8("n 1"), StrView(), 1, 4, 2));
    EXPECT_EQ(at("n 1", 4, 2), "8.5");
    EXPECT_EQ(extraParameters.keys[0]->slots[4].entries.size(), 1u);

    setText("t 1", "ab", 0, 0);
    EXPECT_TRUE(plusExtra(fromUtf8("t 1"), fromUtf8("вг"), stringMarker, 2, 1));
    EXPECT_EQ(at("t 1", 2, 1), "'abвг'");

    // Refused in both directions, a number onto a text and a text onto a number; the two lookups
    // after it prove that neither value changed.
    EXPECT_FALSE(plusExtra(fromUtf8("t 1"), StrView(), 1, 2, 1));
    EXPECT_FALSE(plusExtra(fromUtf8("n 1"), fromUtf8("x"), stringMarker, 4, 2));
    EXPECT_EQ(at("t 1", 2, 1), "'abвг'");
    EXPECT_EQ(at("n 1", 4, 2), "8.5");

    // With no value yet the value given is stored, a text as a number.
    EXPECT_TRUE(plusExtra(fromUtf8("new 1"), fromUtf8("x"), stringMarker, 1, 1));
    EXPECT_TRUE(plusExtra(fromUtf8("new 2"), StrView(), 4, 1, 1));
    EXPECT_EQ(at("new 1", 1, 1), "'x'");
    EXPECT_EQ(at("new 2", 1, 1), "4");
}

TEST_F(ExtraParameters, TemporariesOfTheReportForms) {
    setNumber("a %", 1, 0, 0);
    setNumber("b 41", 2, 3, 1);
    // The designation "%x" only begins with the temporary account's sign, so this key has to
    // survive.
    setNumber("c %x", 3, 3, 1);
    setNumber("d %", 4, 3, 1);
    dropTemporaries();
    EXPECT_EQ(at("a %", 12, 31), "0");
    EXPECT_EQ(at("d %", 12, 31), "0");
    EXPECT_EQ(at("b 41", 12, 31), "2");
    EXPECT_EQ(at("c %x", 12, 31), "3");
    EXPECT_EQ(extraParameters.keys.size(), 2u);
    // A dropped key must be gone from the index as well as from the list, so that setting it again
    // creates a fresh key.
    setNumber("a %", 5, 0, 0);
    EXPECT_EQ(at("a %", 12, 31), "5");
}

// The engine's side, reduced to what the store sees: each month opened drops its values, then its
// operations are replayed in day order and each adds its amount to a running total with PLUS.
struct Replay {
    std::vector<std::pair<int, double>> months[13];  // (day, amount) per month
    // Every month from first on has to be replayed up to the last one built, since each running
    // total starts from the month before it.
    void build(int first, int last) {
        for (int m = first; m <= last; ++m) {
            // Without the drop, PLUS would find the month's old total and add the same amounts on
            // top of it.
            dropMonth(m);
            for (const auto& [day, amount] : months[m])
                ASSERT_TRUE(plusExtra(fromUtf8("итог 41"), StrView(), amount, m, day));
        }
    }
};

TEST_F(ExtraParameters, ARebuiltMonthRecomputesItsValues) {
    Replay r;
    r.months[1] = {{5, 10}};
    r.months[2] = {{3, 1}, {20, 2}};
    r.months[3] = {{1, 100}};
    // The totals run 10 in January, 11 and 13 in February, and 113 in March.
    r.build(1, 3);
    EXPECT_EQ(at("итог 41", 2, 31), "13");
    EXPECT_EQ(at("итог 41", 3, 31), "113");

    // An operation entered in February: February and every later month are rebuilt.
    r.months[2].insert(r.months[2].begin() + 1, {10, 1000});
    // February now runs 11, 1011, 1013, and March, starting from 1013, gives 1113. Rebuilding
    // February alone would leave March at 113.
    r.build(2, 3);
    EXPECT_EQ(at("итог 41", 2, 9), "11");
    EXPECT_EQ(at("итог 41", 2, 15), "1011");
    EXPECT_EQ(at("итог 41", 2, 31), "1013");
    EXPECT_EQ(at("итог 41", 3, 31), "1113");
    EXPECT_EQ(at("итог 41", 1, 31), "10") << "January was not rebuilt and keeps its value";

    // The same as a build from scratch.
    const std::string rebuilt = extraEndText(3, 31);
    // Emptying the store removes the kept January too, so the comparison covers both the values
    // and the order of the keys.
    resetExtraParameters();
    r.build(1, 3);
    EXPECT_EQ(extraEndText(3, 31), rebuilt);
}

TEST_F(ExtraParameters, ExtraEHoldsTheValuesAsOfThePeriodEnd) {
    setNumber("цена 41", 1000, 0, 0);
    setNumber("цена 41", -0.5, 3, 10);
    setNumber("цена 41", 99, 3, 25);  // after the end day
    setNumber("цена 41", 77, 7, 1);   // built for an earlier, longer period
    setText("имя 60.1", "  два  ", 2, 1);
    setNumber("позже 41", 1, 4, 1);  // no value yet at the period end
    setNumber("пусто 41", 1, 6, 1);
    dropMonth(6);  // its values were dropped: a key with no value at all
    period.periodEndMonth = 3;
    period.periodEndDay = 20;
    ASSERT_TRUE(saveFinalExtra());
    // On March 20 the value of March 10 holds; those of March 25 and July are still ahead. The two
    // keys without a value by then get no line, and the text keeps its blanks on both sides.
    EXPECT_EQ(get("EXTRA.E"), utf8ToCp866("цена 41 N=-5.00000000000000E-001\n"
                                          "имя 60.1 S=  два  \n"));
    period.periodEndDay = 31;
    EXPECT_EQ(extraEndText(3, 31), utf8ToCp866("цена 41 N= 9.90000000000000E+001\nимя 60.1 S=  два  \n"));
    // Only slot 0 counts at this date, so the text set in February is absent.
    EXPECT_EQ(extraEndText(0, 0), utf8ToCp866("цена 41 N= 1.00000000000000E+003\n"));
}

TEST_F(ExtraParameters, LineEndsInsideTextsAreWrittenAsBlanks) {
    setExtra(fromUtf8("t 1"), StrView::of("a\nN=5\r\n"), stringMarker, 1, 1);
    // Each CR and LF becomes one blank, hence two at the end. Written as it stands, the first LF
    // would end the record and leave "N=5" as a line of its own.
    EXPECT_EQ(extraEndText(12, 31), "t 1 S=a N=5  \n");
    // A key read from a line with a CR inside keeps its two words, and is read as it is written
    // back: the same as the key with "_".
    ASSERT_EQ(readExtraText("k\r 1 S=x\r\nk_ 1 S=y\n"), ExtraLoad::loaded);
    EXPECT_EQ(extraEndText(12, 31), "k_ 1 S=y\n");
}

TEST_F(ExtraParameters, ExtraEReadsBackAsExtraBExactly) {
    // The edges of the number format. At 15 significant digits DBL_MAX is written as
    // 1.79769313486232E+308, which is above the largest double, yet it has to come back finite and
    // close to the original.
    const double numbers[] = {0,
                              -0.0,
                              1000,
                              0.1,
                              1.0 / 3,
                              -2e-300,
                              DBL_MAX,
                              -DBL_MAX,
                              DBL_MIN,
                              4.9406564584124654e-324,
                              123456789012345.0,
                              INFINITY,
                              -INFINITY,
                              NAN};
    int i = 0;
    for (const double x : numbers) {
        setNumber("n" + std::to_string(i) + " 41", x, 1 + i % 12, i % 31);
        ++i;
    }
    setExtra(fromUtf8("long 41"), Str::fromBytes(std::string(255, 'z')), stringMarker, 5, 5);
    setText("texts 41", "", 2, 2);
    // A text that looks like a number record: only the first mark after the key may decide the
    // type.
    setText("texts2 41", "N=1", 2, 2);
    setText("texts3 41", " S= ", 2, 2);
    setText("кол_во %", "штук", 0, 0);
    ASSERT_TRUE(saveFinalExtra());
    const std::string first = get("EXTRA.E");
    ASSERT_EQ(std::rename("EXTRA.E", "EXTRA.B"), 0);
    EXPECT_EQ(loadExtra(), ExtraLoad::loaded);
    EXPECT_TRUE(capture.messages.empty());
    ASSERT_EQ(extraParameters.keys.size(), std::size(numbers) + 5);
    for (const auto& k : extraParameters.keys) {
        // The file carries no dates, so whatever month a value came from, it comes back in slot 0
        // with day 0.
        for (int m = 1; m < extraSlotCount; ++m)
            EXPECT_TRUE(k->slots[m].entries.empty());
        ASSERT_EQ(k->slots[0].entries.size(), 1u);
        EXPECT_EQ(k->slots[0].entries[0].day, 0);
    }
    i = 0;
    for (const double x : numbers) {
        const double y = getExtra(fromUtf8("n" + std::to_string(i++) + " 41"), 0, 0).number;
        if (std::isnan(x)) {
            EXPECT_TRUE(std::isnan(y));
        } else if (x == 0 || std::isinf(x) || std::fabs(x) < DBL_MIN) {
            // Compared exactly, because a relative tolerance is useless here: it is 0 for zero and
            // for the smallest subnormal, and the difference of two infinities is not a number.
            EXPECT_EQ(y, x);
        } else {
            // Fifteen significant digits leave a relative error of up to 5e-15, which the
            // tolerance covers.
            EXPECT_NEAR(y, x, std::fabs(x) * 1e-14) << i;
        }
    }
    // -0.0 equals 0 in the comparison above, so its sign needs a check of its own.
    EXPECT_EQ(std::signbit(getExtra(fromUtf8("n1 41"), 0, 0).number), true);
    EXPECT_EQ(getExtra(fromUtf8("long 41"), 0, 0).text.len, 255);
    EXPECT_EQ(at("texts 41", 0, 0), "''");
    EXPECT_EQ(at("texts2 41", 0, 0), "'N=1'");
    EXPECT_EQ(at("texts3 41", 0, 0), "' S= '");
    EXPECT_EQ(at("кол_во %", 0, 0), "'штук'");
    ASSERT_TRUE(saveFinalExtra());
    EXPECT_EQ(get("EXTRA.E"), first) << "the second generation is the first, byte for byte";
}

TEST_F(ExtraParameters, AHandWrittenExtraBReads) {
    put("EXTRA.B", utf8ToCp866("\r\n"
                               "x\r\n"
                               "   \r\n"
                               "цена 41 N= 12.5 \r\n"
                               "кол_во 60.1   S= text \r\n"
                               "вес 41 X=+7\r\n"
                               "вес 41 N=1e3\n"
                               " 41 N=2\n"
                               "имя 41 S="));
    // Accepted without a message: empty, blank and one-character lines, blanks around a number or
    // before the mark, an empty name, and a last line with no line end.
    EXPECT_EQ(loadExtra(), ExtraLoad::loaded);
    EXPECT_TRUE(capture.messages.empty());
    EXPECT_EQ(at("цена 41", 0, 0), "12.5");
    // Blanks before "S=" belong to the separator, those after it to the text; the CR of the line
    // end is dropped.
    EXPECT_EQ(at("кол_во 60.1", 0, 0), "' text '");
    EXPECT_EQ(at("вес 41", 0, 0), "1000") << "the later line of a key wins";
    EXPECT_EQ(at(" 41", 0, 0), "2");
    EXPECT_EQ(at("имя 41", 0, 0), "''");
    EXPECT_EQ(extraParameters.keys.size(), 5u);
}

TEST_F(ExtraParameters, EveryBadLineGivesItsMessageAndLosesOnlyItself) {
    const std::string good1 = "a 1 N=1\n", good2 = "b 2 S=два\n";
    const std::string bad[] = {
        std::string(300, 'n') + " 1 N=1\n",  // a key longer than any text
        "word\n",
        "ab\n",
        "a  N=1\n",
        "  1 N=1\n",
        "a 1\n",
        "a 1 \n",
        "a 1 N\n",
        "a 1 N=\n",
        "a 1 N=1,5\n",
        "a 1 N=x\n",
        "a 1 5\n",
        "a 1 N=1e\n",
    };
    for (const std::string& b : bad) {
        SCOPED_TRACE(b);
        capture.messages.clear();
        put("EXTRA.B", utf8ToCp866(good1 + b + good2));
        EXPECT_EQ(loadExtra(), ExtraLoad::damaged);
        EXPECT_EQ(capture.messages, std::vector<std::string>{" Ошибка в файле EXTRA.B в строке 2"});
        // Many of the bad lines carry the key "a 1" of the first good line, so one that was stored
        // even in part would overwrite its 1.
        EXPECT_EQ(extraEndText(0, 0), utf8ToCp866("a 1 N= 1.00000000000000E+000\nb 2 S=два\n"));
    }
    capture.messages.clear();
    put("EXTRA.B", "x y\n" + good1 + "\nzz\n" + good2);
    EXPECT_EQ(loadExtra(), ExtraLoad::damaged);
    EXPECT_EQ(capture.messages, (std::vector<std::string>{" Ошибка в файле EXTRA.B в строке 1",
                                                          " Ошибка в файле EXTRA.B в строке 4"}));
    EXPECT_EQ(extraParameters.keys.size(), 2u);
}

TEST_F(ExtraParameters, MissingOrUnreadableExtraB) {
    setNumber("old 1", 1, 0, 0);
    EXPECT_EQ(loadExtra(), ExtraLoad::loaded);
    EXPECT_TRUE(extraParameters.keys.empty()) << "a missing EXTRA.B leaves the store empty";
    EXPECT_TRUE(capture.messages.empty());
    // A directory under that name exists but cannot be read as a file, which must count as failed
    // and not as missing.
    ASSERT_EQ(::mkdir("EXTRA.B", 0755), 0);
    EXPECT_EQ(loadExtra(), ExtraLoad::failed);
    EXPECT_EQ(capture.messages, std::vector<std::string>{"Ошибка чтения файла EXTRA.B"});
}

TEST_F(ExtraParameters, AFailedSaveLeavesTheOldExtraE) {
    // Enough keys for several blocks.
    for (int i = 0; i < 3000; ++i)
        setText("many " + std::to_string(i), "some text to fill the blocks of the file", 0, 0);
    for (const SaveFault& c : everySaveStep) {
        SCOPED_TRACE(c.what);
        // Put back for each step, so every fault meets an old file that must survive it.
        put("EXTRA.E", "old");
        capture.messages.clear();
        injectFault(c);
        EXPECT_FALSE(saveFinalExtra());
        EXPECT_TRUE(faultReached(c));
        io.faults = IoFaults();
        EXPECT_EQ(get("EXTRA.E"), "old");
        // Nothing but the old file may remain: a failed save also has to remove its unfinished
        // replacement.
        EXPECT_EQ(listing(), std::vector<std::string>{"EXTRA.E"});
        EXPECT_EQ(capture.messages, std::vector<std::string>{"Ошибка записи в файл EXTRA.E"});
    }
    io.faults = IoFaults();
    io.faults.failWrite = 2;  // a later block
    EXPECT_FALSE(saveFinalExtra());
    io.faults = IoFaults();
    EXPECT_EQ(get("EXTRA.E"), "old");
    ASSERT_TRUE(saveFinalExtra());
    // The shortest line, with a one-digit key, is 50 bytes: 6 for the key, 3 for " S=", 40 of text
    // and the LF. Longer keys bring the total above 150000.
    EXPECT_GT(get("EXTRA.E").size(), 3000u * 50);
}

TEST_F(ExtraParameters, AnExtraEThatCannotBeCreatedIsAMessage) {
    // The directory occupies the target's name, so the save ends with the message about creating
    // the file, not the one about writing.
    ASSERT_EQ(::mkdir("EXTRA.E", 0755), 0);
    EXPECT_FALSE(saveFinalExtra());
    EXPECT_EQ(capture.messages, std::vector<std::string>{"Не могу создать файл EXTRA.E"});
}

TEST_F(ExtraParameters, MemoryCountsTheTreeAndTheValues) {
    EXPECT_EQ(extraMemory(), 0);
    setNumber("ab 1", 1, 0, 0);
    const int64_t one = extraMemory();
    // The key "ab 1" has four characters, so at least four nodes of 25 bytes and one 16-byte
    // entry: 116 bytes. It is a lower bound, as the store may take more than it fills.
    EXPECT_GE(one, 4 * 25 + int64_t(sizeof(ExtraEntry)));
    for (int d = 1; d <= 20; ++d)
        setNumber("ab 1", d, 3, d);
    // Twenty different days make twenty entries, 320 bytes more at the least, while the key adds
    // no new nodes.
    EXPECT_GE(extraMemory(), one + 20 * int64_t(sizeof(ExtraEntry)));
}

}  // namespace
}  // namespace kvl
