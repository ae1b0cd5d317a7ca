// The number formatters against C's output, the money formatter under its two options, and the
// two readers on good, odd and hostile input.
#include "runtime/number_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <random>
#include <string>

#include "runtime/number_format.h"

namespace kvl {
namespace {

// NaN compares unequal to everything, itself included, so no case expects it as a numeric result;
// the tests check its text, the 0 it converts to, or the answer of a comparison.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();
constexpr double infinity = std::numeric_limits<double>::infinity();

// The parentheses select the count-and-character constructor; braces would select the
// initializer-list one.
std::string blanks(int n) {
    return std::string(std::size_t(n), ' ');
}

// The million-wide row shows why widths are clamped before formatting. At width 255 the 7 ends a
// field of 254 blanks; unclamped, the cut to 255 characters would keep only leading blanks and
// lose the digit.
TEST(NumberText, IntegersToText) {
    struct Case {
        int64_t v;
        int width;
        std::string expected;
    } cases[] = {
        {42, 0, "42"},
        {42, 1, "42"},
        {-42, 5, "  -42"},
        {42, -5, "42   "},  // a negative width left-justifies, as in C
        {INT32_MIN, 0, "-2147483648"},
        {7, 1000000, blanks(254) + "7"},
        {7, INT32_MIN, "7" + blanks(254)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(intToText(c.v, c.width).text(), c.expected) << c.v << " w" << c.width;
    // This is the largest 32-bit unsigned value; a signed conversion would print it as -1.
    EXPECT_EQ(uintToText(4294967295u, 0).text(), "4294967295");
    EXPECT_EQ(uintToText(5, 3).text(), "  5");
    EXPECT_EQ(uintToText(5, 100000).length(), 255);
}

// In the last row the 100000 decimals are clamped to 255, which makes a text of 257 characters
// with "0." in front. The cut to 255 then leaves "0.5" and 252 zeros.
TEST(NumberText, RealsToText) {
    struct Case {
        double x;
        int width, decimals;
        std::string expected;
    } cases[] = {
        {1234.5678, 10, 2, "   1234.57"},
        {-1.5, -8, 1, "-1.5    "},
        {1, 1, -3, "1.000000"},                    // negative decimals: C's default of six
        {1234.5, 0, 7, "  1.23450000000000e+03"},  // width 0: the exponent form, decimals ignored
        {-0.001, 0, 2, " -1.00000000000000e-03"},
        {notANumber, 10, 2, blanks(7) + "nan"},
        {-infinity, 6, 2, "  -inf"},
        {0.5, 1000000, 2, blanks(251) + "0.50"},
        {0.5, -1000000, 2, "0.50" + blanks(251)},
        {0.5, 3, 100000, "0.5" + std::string(252, '0')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(realToText(c.x, c.width, c.decimals).text(), c.expected)
            << c.x << " w" << c.width << " d" << c.decimals;
    }
    // 309 digits: the text is cut, never overrun.
    const Str huge = realToText(-1e308, 1, 2);
    // The full text would be a sign, 309 digits, a point and two decimals, 313 characters in all.
    EXPECT_EQ(huge.length(), 255);
    // The double nearest to 1e308 is not exactly that power of ten, so the exact decimal expansion
    // shows a 1 after the run of zeros.
    EXPECT_EQ(huge.text().substr(0, 20), "-1000000000000000010");
}

// The display options are global state that the cases overwrite. They are reset before a test so
// that it starts from the defaults, and afterwards so that later tests do not inherit its
// settings.
class FormatAmount : public ::testing::Test {
  protected:
    void SetUp() override { resetNumberFormat(); }
    void TearDown() override { resetNumberFormat(); }
};

// In the first row the number is padded to 14 with four blanks, two commas make it 16, and two
// leading blanks are removed to get back to 14. The infinity row counts its three letters like
// digits, so only the check for a minus sign keeps a comma out of "-inf".
TEST_F(FormatAmount, SeparatorsKopecksAndWidth) {
    struct Case {
        double x;
        int width, decimals;
        bool kopecks, separators;
        std::string expected;
    } cases[] = {
        {1234567.891, 14, 2, true, true, "  1,234,567.89"},
        {1234567.891, 6, 2, true, true, "******"},
        {1234.6, 8, 2, false, true, "   1,235"},  // kopecks off: no decimals whatever is asked
        {-123456, 8, 0, true, true, "-123,456"},  // no comma after the minus sign
        {-1234, 6, 0, true, true, "-1,234"},
        {123456, 7, 0, true, true, "123,456"},  // the leading blank gives way to the comma
        {1234, 4, 0, true, true, "****"},       // the comma counts against the width
        {1234.5, 10, 2, true, true, "  1,234.50"},
        {1234567.891, 14, 2, true, false, "    1234567.89"},
        {12345, 3, 0, true, false, "***"},
        {999.5, 5, 0, false, true, "1,000"},  // C rounds the exact half to even
        {1234.5, 10, -1, true, true, "     1,234"},
        {5, 40, 0, true, true, blanks(29) + "5"},  // a field is at most 30 wide
        {5, 0, 0, true, true, ""},
        {5, -8, 0, true, true, ""},
        {1, 30, 1000, true, true, std::string(30, '*')},
        {1e300, 30, 2, true, true, std::string(30, '*')},
        {notANumber, 10, 2, true, true, blanks(7) + "nan"},
        {-infinity, 4, 0, false, true, "-inf"},
    };
    for (const auto& c : cases) {
        // Both options are set for every row, so the rows do not depend on their order.
        numberFormat.showKopecks = c.kopecks;
        numberFormat.thousandsSeparators = c.separators;
        EXPECT_EQ(formatAmount(c.x, c.width, c.decimals).text(), c.expected)
            << c.x << " w" << c.width << " d" << c.decimals << " kopecks " << c.kopecks << " separators "
            << c.separators;
    }
}

// Nothing sets an option here, so the result rests on the reset in SetUp. Two decimals are asked
// for and dropped, because kopecks are off by default.
TEST_F(FormatAmount, DefaultsShowSeparatorsWithoutKopecks) {
    EXPECT_EQ(formatAmount(9876543.21, 12, 2).text(), "   9,876,543");
}

// A std::string carries its own length, so a case can hold NUL bytes in the middle of its text.
Str bytes(const std::string& s) {
    return Str::fromBytes(s);
}

// The negative overflow saturates at INT64_MIN, whose low 32 bits are all zero, so it reads as 0
// without an error. The literals with a NUL are split after the "\0" because digits right behind
// it would join the octal escape: "\034" is a single character.
TEST(TextToInt, ReadsAsCDoes) {
    struct Case {
        std::string text;
        int32_t value;
        int error;
    } cases[] = {
        {"010", 8, 0},
        {"12abc", 12, 0},
        {"", 0, 1},
        {" \t\n-0x1F", -31, 0},
        {"08", 0, 0},  // octal stops at the 8
        {"0x", 0, 0},
        {"+", 0, 1},
        {"- 5", 0, 1},
        {"x5", 0, 1},
        {"2147483648", INT32_MIN, 0},
        {"0xFFFFFFFF", -1, 0},
        {"4294967296", 0, 0},
        {"99999999999999999999", -1, 0},  // saturates at 2^63 - 1, keeps the low 32 bits
        {"-99999999999999999999", 0, 0},
        {std::string("12\0"
                     "34",
                     5),
         12, 0},
        {std::string("\0"
                     "5",
                     2),
         0, 1},
        {std::string(255, '7'), -1, 0},
    };
    for (const auto& c : cases) {
        // The brackets in the failure messages make leading and trailing blanks visible.
        const IntParse r = textToInt(bytes(c.text));
        EXPECT_EQ(r.value, c.value) << '[' << c.text << ']';
        EXPECT_EQ(r.error, c.error) << '[' << c.text << ']';
    }
    EXPECT_EQ(textToInt16(bytes("65535")).value, -1);
    EXPECT_EQ(textToInt16(bytes("32768")).value, -32768);
    // Only the low 16 bits survive, so the leading 1 disappears and the rest is still a positive
    // number.
    EXPECT_EQ(textToInt16(bytes("0x12345")).value, 0x2345);
    EXPECT_EQ(textToInt16(bytes(" ")).error, 1);
}

// The C library is the reference: random texts of the characters that matter to "%i".
TEST(TextToInt, AgreesWithTheCLibrary) {
    // The doubled 0 and 9 come up twice as often as the other characters. The index below leaves
    // out the terminating NUL, so sscanf and the reader see the same text.
    const char alphabet[] = " \t+-0017899xXafFg";
    // The fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937 random(866);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        // Lengths run from 0 to 25, enough for digit runs beyond the 64-bit limits.
        const int length = int(random() % 26);
        for (int i = 0; i < length; ++i)
            text.push_back(alphabet[random() % (sizeof alphabet - 1)]);
        int expected = 0;
        short expected16 = 0;
        // sscanf returns 0 when the text does not match and EOF when it ends before a number
        // starts; comparing with 1 treats both as a failure.
        const bool read = std::sscanf(text.c_str(), "%i", &expected) == 1;
        std::sscanf(text.c_str(), "%hi", &expected16);
        const IntParse r = textToInt(bytes(text));
        // An assertion stops at the first disagreement instead of reporting thousands of them.
        ASSERT_EQ(r.error, read ? 0 : 1) << '[' << text << ']';
        if (read) {
            ASSERT_EQ(r.value, expected) << '[' << text << ']';
            ASSERT_EQ(textToInt16(bytes(text)).value, expected16) << '[' << text << ']';
        }
    }
}

// "e5" is accepted because no digit is required before the exponent: the value is still 0 when the
// exponent scales it. "1.2.3" fails at the second point, which is neither a digit nor an exponent
// mark.
TEST(TextToReal, TheProgramsOwnRules) {
    struct Case {
        std::string text;
        double value;
        int error;
    } cases[] = {
        {"", 0, 0},
        {"-", 0, 0},
        {"+", 0, 0},
        {".5", 0.5, 0},
        {"5.", 5, 0},
        {"  -2.25", -2.25, 0},
        {" 5", 5, 0},
        {"1e3", 1000, 0},
        {"1.5E-2", 0.015, 0},
        {"1e", 1, 0},
        {"1e+", 1, 0},
        {"e5", 0, 0},
        {"1,5", 0, 1},
        {"12 ", 0, 1},
        {"1e3 ", 0, 1},
        {" ", 0, 1},  // the last character is never skipped as a blank
        {"   ", 0, 1},
        {"1.2.3", 0, 1},
        {"--1", 0, 1},
        {"1e3e", 0, 1},
        {"0x10", 0, 1},
        {std::string("12\0", 3), 0, 1},
        {std::string("1\0"
                     "2",
                     3),
         0, 1},
        {"1e999999999", infinity, 0},
        {"-1e400", -infinity, 0},
        {"1e-999999999", 0, 0},
    };
    for (const auto& c : cases) {
        const RealParse r = textToReal(bytes(c.text));
        // This comparison tolerates a few units in the last place, which the digit-by-digit
        // arithmetic can introduce, and still accepts equal infinities.
        EXPECT_DOUBLE_EQ(r.value, c.value) << '[' << c.text << ']';
        EXPECT_EQ(r.error, c.error) << '[' << c.text << ']';
    }
}

TEST(TextToReal, LongTextsAndLargeExponents) {
    const RealParse nines = textToReal(Str(repeatChar('9', 255)));
    EXPECT_EQ(nines.error, 0);
    EXPECT_NEAR(nines.value / 1e255, 1, 1e-12);

    const RealParse fraction = textToReal(cp866("0.") + repeatChar('3', 253));
    EXPECT_EQ(fraction.error, 0);
    EXPECT_NEAR(fraction.value, 1.0 / 3, 1e-15);

    // The exponent cap must not change a result: 249 zeros and e-500 still give 1e-251.
    const Str scaledText = cp866("1") + repeatChar('0', 249) + cp866("e-500");
    // One digit, 249 zeros and five exponent characters fill the string exactly. If a character
    // were cut off, the exponent would change and the test would check another number.
    ASSERT_EQ(scaledText.length(), 255);
    const RealParse scaled = textToReal(scaledText);
    EXPECT_EQ(scaled.error, 0);
    // The 500 successive divisions each may round, hence a relative tolerance wider than for the
    // plain digits above.
    EXPECT_NEAR(scaled.value / 1e-251, 1, 1e-9);

    const RealParse longExponent = textToReal(cp866("1e") + repeatChar('9', 253));
    EXPECT_EQ(longExponent.error, 0);
    EXPECT_EQ(longExponent.value, infinity);
}

// 0.49999999999999994 is the largest double below one half; adding 0.5 and truncating would give
// 1. The value 2^63 is one past INT64_MAX and is clamped, while -2^63 is exactly INT64_MIN.
TEST(NumberText, RoundingAndTruncation) {
    struct Case {
        double x;
        int64_t rounded, truncated;
    } cases[] = {
        {2.5, 3, 2},
        {-2.5, -3, -2},
        {-0.5, -1, 0},
        {0.49999999999999994, 0, 0},
        {4.5e9, 4500000000, 4500000000},
        {-9223372036854775808.0, INT64_MIN, INT64_MIN},
        {9223372036854775808.0, INT64_MAX, INT64_MAX},
        {1e300, INT64_MAX, INT64_MAX},
        {-infinity, INT64_MIN, INT64_MIN},
        {notANumber, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(roundHalfAway(c.x), c.rounded) << c.x;
        EXPECT_EQ(truncToInt(c.x), c.truncated) << c.x;
    }
}

TEST(NumberText, SmallHelpers) {
    EXPECT_EQ(absInt(INT32_MIN), INT32_MAX);
    EXPECT_EQ(absInt(-5), 5);
    EXPECT_TRUE(isZeroAmount(0.0009));
    EXPECT_TRUE(isZeroAmount(-0.0009));
    // The limit itself is outside the zero range, because the comparison is strict.
    EXPECT_FALSE(isZeroAmount(0.001));
    EXPECT_FALSE(isZeroAmount(notANumber));
    EXPECT_EQ(orBig(-1), 2000000000);
    EXPECT_EQ(orBig(0), 0);
}

}  // namespace
}  // namespace kvl
