// ShortString truncation, the string operations, folding, names and the month tables.
#include "runtime/short_string.h"

#include <gtest/gtest.h>

namespace kvl {
namespace {

// Runs each string operation on short inputs and compares the result with an exact expected value.
// Results with Cyrillic text are mostly turned back to UTF-8 by this helper so that they can be
// read in the source, while ASCII results are compared as raw bytes through text(). Most
// table-driven loops stream their input into the failure message, since every row fails on the
// same source line. Each test builds its own strings, so none depends on another having run.
std::string u(StrView s) {
    return toUtf8(s);
}

TEST(ShortString, AssignmentAndConcatenationTruncateToTheField) {
    // The sum is 40 characters long in a Str; the 30-character field keeps the x's and loses all
    // ten digits.
    const Str forty = repeatChar('x', 30) + cp866("0123456789");
    ShortString<30> field = forty;
    EXPECT_EQ(field.length(), 30);
    EXPECT_EQ(field.text(), std::string(30, 'x'));
    // One length byte plus N characters with no padding, which is what lets the struct match the
    // bytes of a record.
    EXPECT_EQ(sizeof(ShortString<30>), 31u);
    EXPECT_EQ(sizeof(Str), 256u);

    const Str long1 = repeatChar('a', 200);
    // Of the 400 characters, 255 fit: the first operand whole and 55 from the second.
    const Str joined = long1 + long1;
    EXPECT_EQ(joined.length(), 255);
    ShortString<5> small = cp866("ab");
    // The sum is a Str holding all seven letters; the cut to five happens only when it is assigned
    // back.
    small = small + cp866("cdefg");
    EXPECT_EQ(small.text(), "abcde");
}

TEST(ShortString, LengthByteBeyondTheFieldIsClamped) {
    ShortString<4> s;
    // The raw byte stays 200 while length() reports 4. deleteSub stores the clamped 4 before it
    // removes a character, hence 3 afterwards.
    s.len = 200;  // as read from a damaged record
    EXPECT_EQ(s.length(), 4);
    EXPECT_EQ(s.view().length(), 4);
    deleteSub(s, 1, 1);
    EXPECT_EQ(s.length(), 3);
}

TEST(ShortString, LiteralsAreCodePage866) {
    constexpr auto text = cp866("Баланс·ё Mай");
    const ShortString<20> s = text;
    // The 22 UTF-8 bytes become 12, one per character. The M is Latin in the literal and so stays
    // ASCII.
    const uint8_t expected[] = {0x81, 0xA0, 0xAB, 0xA0, 0xAD, 0xE1, 0xFA, 0xF1, ' ', 'M', 0xA0, 0xA9};
    // Stops the test on a mismatch, because the loop below indexes expected by the length of s.
    ASSERT_EQ(s.length(), int(sizeof expected));
    for (int i = 0; i < s.length(); ++i)
        EXPECT_EQ(s.at(i + 1), expected[i]) << i;
    EXPECT_EQ(u(s), "Баланс·ё Mай");
}

struct SubCase {
    int index, count;
    const char* expected;
};

TEST(ShortString, CopySub) {
    const Str s = cp866("Баланс");
    // An index below 1 is moved to 1 without shortening the count, so -4 with count 2 still gives
    // two characters. A count past the end gives what is left, and a negative one gives nothing.
    const SubCase cases[] = {{0, 3, "Бал"}, {5, 10, "нс"}, {7, 1, ""},
                             {-4, 2, "Ба"}, {2, -1, ""},   {6, 1, "с"}};
    for (const auto& c : cases)
        EXPECT_EQ(u(copySub(s, c.index, c.count)), c.expected) << c.index << "," << c.count;
}

TEST(ShortString, DeleteSub) {
    // Unlike copySub, an index of 0 is not moved to 1: nothing is deleted. Only the count is cut
    // to the text, as 5 with 99 shows.
    const SubCase cases[] = {{0, 2, "Баланс"}, {7, 1, "Баланс"}, {2, 0, "Баланс"},
                             {2, 2, "Банс"},   {5, 99, "Бала"},  {1, 6, ""}};
    for (const auto& c : cases) {
        Str s = cp866("Баланс");
        deleteSub(s, c.index, c.count);
        EXPECT_EQ(u(s), c.expected) << c.index << "," << c.count;
    }
}

TEST(ShortString, InsertSub) {
    // Here the index is clamped at both ends: 0 inserts in front, and 99 appends just as 4 does.
    struct Case {
        const char* dst;
        int index;
        const char* expected;
    } cases[] = {{"abc", 0, "XYabc"}, {"abc", 2, "aXYbc"}, {"abc", 4, "abcXY"}, {"abc", 99, "abcXY"}};
    for (const auto& c : cases) {
        Str dst = Str::fromBytes(c.dst);
        insertSub(cp866("XY"), dst, c.index);
        EXPECT_EQ(dst.text(), c.expected) << c.index;
    }
    // The full result would be "aXYbc"; the field holds four, so the tail loses its last
    // character, not the inserted text.
    ShortString<4> small = cp866("abc");
    insertSub(cp866("XY"), small, 2);
    EXPECT_EQ(small.text(), "aXYb");
    insertSub(Str(), small, 1);
    EXPECT_EQ(small.text(), "aXYb");
    Str self = cp866("ab");
    insertSub(self, self, 2);
    EXPECT_EQ(self.text(), "aabb");
}

TEST(ShortString, PosAndComparison) {
    // Positions count from 1, which leaves 0 free to mean "not found"; an empty search text is
    // never found.
    EXPECT_EQ(pos(cp866("ла"), cp866("Баланс")), 3);
    EXPECT_EQ(pos(cp866("x"), cp866("Баланс")), 0);
    EXPECT_EQ(pos(Str(), cp866("abc")), 0);
    EXPECT_TRUE(less(cp866("ab"), cp866("abc")));
    EXPECT_TRUE(less(cp866("z"), cp866("Б")));  // unsigned bytes: 0x7A < 0x81
    EXPECT_TRUE(equals(Str(), Str()));
    EXPECT_TRUE(lessEq(Str(), Str()));
    EXPECT_FALSE(greater(cp866("ab"), cp866("ab")));
    EXPECT_TRUE(differs(cp866("ab"), cp866("aB")));
    EXPECT_TRUE(compareNoCaseAscii(cp866("abЯ"), cp866("ABЯ")));
    // Only Latin letters lose their case here; foldChar is the one that folds Cyrillic as well.
    EXPECT_FALSE(compareNoCaseAscii(cp866("я"), cp866("Я")));
}

TEST(ShortString, FoldChar) {
    // Latin p, Cyrillic р and Р fold together; ё and Ё are left alone.
    EXPECT_EQ(foldChar('p'), 'P');
    EXPECT_EQ(foldChar(0xE0), 'P');
    EXPECT_EQ(foldChar(0x90), 'P');
    EXPECT_EQ(foldChar(0xF1), 0xF1);
    EXPECT_EQ(foldChar(0xF0), 0xF0);
    // Cyrillic letters that look like Latin capitals fold to the Latin byte, so 'Н' gives 'H' and
    // 'Р' gives 'P'. The letters in the next list fold to their own Cyrillic capitals.
    const Str lookalikes = cp866("АаВвЕеКкМмНнОоРрСсТтХх");
    const char* latin = "AABBEEKKMMHHOOPPCCTTXX";
    for (int i = 1; i <= lookalikes.length(); ++i)
        EXPECT_EQ(foldChar(lookalikes.at(i)), latin[i - 1]) << i;
    const Str small = cp866("бгджзийлпуфцчшщъыьэюя");
    const Str capital = cp866("БГДЖЗИЙЛПУФЦЧШЩЪЫЬЭЮЯ");
    for (int i = 1; i <= small.length(); ++i)
        EXPECT_EQ(foldChar(small.at(i)), capital.at(i)) << i;
    for (int i = 1; i <= capital.length(); ++i)
        EXPECT_EQ(foldChar(capital.at(i)), capital.at(i)) << i;
    EXPECT_EQ(foldChar(0xC4), 0xC4);
    EXPECT_EQ(foldChar('7'), '7');
}

TEST(ShortString, Blanks) {
    // The three differ on blank input: trimRight leaves one space of an all-blank text, trimBlanks
    // gives one space even for an empty text, and stripTrailingBlanks leaves nothing.
    struct Case {
        const char* in;
        const char* trimRight;
        const char* trimBlanks;
        const char* strip;
    } cases[] = {{"", "", " ", ""},
                 {"   ", " ", " ", ""},
                 {"ab  ", "ab", "ab", "ab"},
                 {"  ab ", "  ab", "ab", "  ab"},
                 {"a b", "a b", "a b", "a b"}};
    for (const auto& c : cases) {
        const Str s = Str::fromBytes(c.in);
        EXPECT_EQ(trimRight(s).text(), c.trimRight) << '[' << c.in << ']';
        EXPECT_EQ(trimBlanks(s).text(), c.trimBlanks) << '[' << c.in << ']';
        EXPECT_EQ(stripTrailingBlanks(s).text(), c.strip) << '[' << c.in << ']';
    }
    EXPECT_TRUE(isBlank(Str()));
    EXPECT_TRUE(isBlank(cp866("  ")));
    EXPECT_FALSE(isBlank(cp866(" x")));
    // Zeros at the end become spaces, so the text keeps its width of six; zeros before a later
    // digit stay.
    EXPECT_EQ(blankTrailingZeros(cp866("12.500")).text(), "12.5  ");
    EXPECT_EQ(blankTrailingZeros(cp866("1200.05")).text(), "1200.05");
}

TEST(ShortString, EqualsTrimmedAndNamesMatch) {
    // Blank text matches nothing, not even itself, so two unfilled fields do not count as equal.
    EXPECT_FALSE(equalsTrimmed(Str(), Str()));
    EXPECT_FALSE(equalsTrimmed(cp866("  "), cp866("  ")));
    EXPECT_TRUE(equalsTrimmed(cp866("ab "), cp866("ab")));
    EXPECT_FALSE(equalsTrimmed(cp866("ab"), cp866("Ab")));

    struct Case {
        const char* a;
        const char* b;
        bool match;
    } cases[] = {
        {"Пpодажа", "ПРОДАЖА", true},  // Latin p against Cyrillic Р
        {"\\Касса", "касса  ", true},  // markup and trailing blanks ignored
        {"Касса", "Кассы", false},    {"ab", "ab c", false}, {"a b", "a  b", false}, {"", "", false},
        {"  ", "  ", false},          {"\\", "", false},     {"ёж", "Ёж", false},  // ё is not folded
    };
    for (const auto& c : cases) {
        // These texts are known only at run time, so fromUtf8 replaces the compile-time cp866.
        // Both orders are tried because the match must be symmetric.
        EXPECT_EQ(namesMatch(fromUtf8(c.a), fromUtf8(c.b)), c.match) << c.a << " ~ " << c.b;
        EXPECT_EQ(namesMatch(fromUtf8(c.b), fromUtf8(c.a)), c.match) << c.b << " ~ " << c.a;
    }
}

TEST(ShortString, MarkupPaddingAndDecimalPoint) {
    EXPECT_EQ(u(stripMarkup(cp866("\\F\\1-помощь"))), "F1-помощь");
    EXPECT_EQ(padLeft(cp866("12"), 5).text(), "   12");
    EXPECT_EQ(padLeft(cp866("123456"), 3).text(), "123456");
    // Padding to 30 gives five spaces and 25 digits, which the 20-character result cuts to five
    // spaces and 15 digits.
    EXPECT_EQ(padLeft(repeatChar('7', 25), 30).text(), std::string(5, ' ') + std::string(15, '7'));
    EXPECT_EQ(padLeft(repeatChar('7', 25), 3).length(), 20);
    // A zero is added only when the final point follows nothing but digits with an optional
    // leading minus; "+5." is left alone.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"5.", "5.0"}, {"-12.", "-12.0"}, {".", ".0"}, {"-.", "-.0"}, {"1.5", "1.5"},
                 {"a.", "a."},  {"1-.", "1-."},    {"", ""},    {"+5.", "+5."}};
    for (const auto& c : cases)
        EXPECT_EQ(completeDecimalPoint(Str::fromBytes(c.in)).text(), c.out) << c.in;
}

TEST(ShortString, RepeatChar) {
    EXPECT_EQ(repeatChar('-', 3).text(), "---");
    EXPECT_EQ(repeatChar('-', 0).length(), 0);
    EXPECT_EQ(repeatChar('-', -5).length(), 0);
    EXPECT_EQ(repeatChar('-', 1000).length(), 255);
    EXPECT_EQ(charToString('q').text(), "q");
}

TEST(Months, NamesAndLengths) {
    EXPECT_EQ(u(monthNameCapital(1)), "Янваpь");
    // The names mix Latin lookalikes into Cyrillic words, so comparing them bytewise with an
    // all-Cyrillic spelling would fail.
    EXPECT_EQ(monthNameCapital(5).at(1), 'M');  // Latin M
    EXPECT_EQ(monthNameCapital(8).at(1), 'A');  // Latin A
    EXPECT_EQ(u(monthNameLower(12)), "декабpь");
    EXPECT_EQ(u(monthNamePrepositional(3)), "маpте");
    EXPECT_EQ(u(monthNameGenitive(8)), "августа");
    for (int m : {0, 13, -1}) {
        EXPECT_EQ(monthNameCapital(m).length(), 0);
        EXPECT_EQ(monthNameGenitive(m).length(), 0);
        EXPECT_EQ(daysInMonth(m, 2006), 31);
    }
    EXPECT_EQ(daysInMonth(2, 1900), 29);
    EXPECT_EQ(daysInMonth(2, 2006), 28);
    EXPECT_EQ(daysInMonth(2, 2008), 29);
    EXPECT_EQ(daysInMonth(4, 2006), 30);
    EXPECT_EQ(daysInMonth(12, 2006), 31);
}

}  // namespace
}  // namespace kvl
