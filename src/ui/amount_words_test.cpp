// The amounts-in-words table: agreement of the nouns, the feminine forms, the billions and the
// overflow texts.
#include "ui/amount_words.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace kvl {
namespace {

// Checks numberWords and amountWords against tables of inputs and exact expected texts, trailing
// blanks included. Each test walks its own table, turns the result into UTF-8 and compares it with
// the row's string; the message names the input, since all rows of a table share one check. The
// tests share no state, and a failed row does not stop the rows after it.
struct NumberCase {
    int32_t n;
    bool feminine;
    const char* words;
};

// The rows sit on both sides of the branch limits: 19 and 21, 999 and 1000, 1999999999 and
// 2000000000. 11000 and 14000 take the plural noun although their counts end in 1 and 4, and 22002
// has a feminine two in both places, once for the thousands and once by the flag.
TEST(NumberWords, Table) {
    const NumberCase cases[] = {
        {0, false, ""},
        {1, false, "один "},
        {2, true, "две "},
        {19, false, "девятнадцать "},
        {21, false, "двадцать один "},
        {21, true, "двадцать одна "},
        {40, false, "соpок "},
        {300, false, "тpиста "},
        {999, false, "девятьсот девяносто девять "},
        {1000, false, "одна тысяча "},
        {1001, false, "одна тысяча один "},
        {2000, false, "две тысячи "},
        {4000, false, "четыpе тысячи "},
        {5000, false, "пять тысяч "},
        {11000, false, "одиннадцать тысяч "},
        {14000, false, "четыpнадцать тысяч "},
        {21000, false, "двадцать одна тысяча "},
        {22002, true, "двадцать две тысячи две "},
        {111000, false, "сто одиннадцать тысяч "},
        {312045, false, "тpиста двенадцать тысяч соpок пять "},
        {1000000, false, "один миллион "},
        {2000000, false, "два миллиона "},
        {5000000, false, "пять миллионов "},
        {12000000, false, "двенадцать миллионов "},
        {21001001, false, "двадцать один миллион одна тысяча один "},
        {1000000000, false, "Один миллиаpд "},
        {1999999999, false,
         "Один миллиаpд девятьсот девяносто девять миллионов девятьсот девяносто девять тысяч "
         "девятьсот девяносто девять "},
        {-5, false, "Минус пять "},
        {2000000000, false, "****** N > 1,999,999,999 ******"},
        {INT32_MAX, false, "****** N > 1,999,999,999 ******"},
        {INT32_MIN, false, "Минус ****** N > 1,999,999,999 ******"},
    };
    for (const NumberCase& c : cases)
        EXPECT_EQ(toUtf8(numberWords(c.n, c.feminine)), c.words) << c.n << " feminine " << c.feminine;
}

// x is a double so that rows can hold fractions, infinities and NaN.
struct AmountCase {
    double x;
    bool capital;
    const char* words;
};

// 1000000000.001 is the largest value that still goes to numberWords whole; 1000000001.5 is split
// into a billion and 1.5, and the fraction is dropped. -3e9 and -INFINITY both end as INT32_MIN
// and so share one text.
TEST(AmountWords, Table) {
    const AmountCase cases[] = {
        {0, false, " "},
        {0.99, true, " "},
        {5.7, false, "пять "},
        {-5, false, "Минус пять "},
        {125.5, true, "Cто двадцать пять "},  // Latin C from the fold
        {2000, true, "Две тысячи "},          // no Latin twin: Cyrillic Д
        {1000000000.0, false, "Один миллиаpд "},
        {1000000000.001, false, "Один миллиаpд "},
        {1000000001.5, false, "Один миллиаpд один "},
        {2000000000, false, "Два миллиаpда  "},  // the rest is the blank of zero
        {3000000005, false, "Тpи миллиаpда пять "},
        {4999999999.0, false,
         "Четыpе миллиаpда девятьсот девяносто девять миллионов девятьсот девяносто девять тысяч "
         "девятьсот девяносто девять "},
        {7500000000.45, true, "Cемь миллиаpдов пятьсот миллионов "},
        {11000000000.0, false, "Oдиннадцать миллиаpдов  "},
        {20999999998.0, false,
         "Двадцать миллиаpдов девятьсот девяносто девять миллионов девятьсот девяносто девять "
         "тысяч девятьсот девяносто восемь "},
        {25e9, true, "*** > 21 миллиаpда ***"},
        {INFINITY, false, "*** > 21 миллиаpда ***"},
        {NAN, false, "*** > 21 миллиаpда ***"},
        {-3e9, false, "Минус ****** N > 1,999,999,999 ******"},
        {-INFINITY, false, "Минус ****** N > 1,999,999,999 ******"},
    };
    for (const AmountCase& c : cases)
        EXPECT_EQ(toUtf8(amountWords(c.x, c.capital)), c.words) << c.x;
}

}  // namespace
}  // namespace kvl
