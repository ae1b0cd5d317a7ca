// Amounts in words. The words use the Latin p for the Cyrillic р, as the documents always have.
#include "ui/amount_words.h"

#include <cmath>

namespace kvl {

namespace {

// Spells whole numbers as Russian words by cutting them into groups. numberWords writes the sign,
// checks the range and hands the magnitude to appendWords, which recurses from the highest group
// down into one string. amountWords takes a double, splits off the billions and calls itself with
// the rest, which then goes through numberWords. Words and nouns carry a trailing blank, so they
// join without separators.
constexpr Cp866Text<24> units[20] = {
    cp866(""),           cp866("один"),        cp866("два"),          cp866("тpи"),
    cp866("четыpе"),     cp866("пять"),        cp866("шесть"),        cp866("семь"),
    cp866("восемь"),     cp866("девять"),      cp866("десять"),       cp866("одиннадцать"),
    cp866("двенадцать"), cp866("тpинадцать"),  cp866("четыpнадцать"), cp866("пятнадцать"),
    cp866("шестнадцать"), cp866("семнадцать"), cp866("восемнадцать"), cp866("девятнадцать")};
constexpr Cp866Text<24> tens[10] = {
    cp866(""),          cp866(""),           cp866("двадцать"),    cp866("тpидцать"),
    cp866("соpок"),     cp866("пятьдесят"),  cp866("шестьдесят"),  cp866("семьдесят"),
    cp866("восемьдесят"), cp866("девяносто")};
constexpr Cp866Text<24> hundreds[10] = {
    cp866(""),        cp866("сто"),      cp866("двести"),   cp866("тpиста"),  cp866("четыpеста"),
    cp866("пятьсот"), cp866("шестьсот"), cp866("семьсот"),  cp866("восемьсот"), cp866("девятьсот")};
constexpr Cp866Text<24> thousandNouns[3] = {cp866("тысяча "), cp866("тысячи "), cp866("тысяч ")};
constexpr Cp866Text<24> millionNouns[3] = {cp866("миллион "), cp866("миллиона "), cp866("миллионов ")};
constexpr Cp866Text<40> billionHeads[4] = {cp866("Один миллиаpд "), cp866("Два миллиаpда "),
                                           cp866("Тpи миллиаpда "), cp866("Четыpе миллиаpда ")};
constexpr auto billionsNoun = cp866("миллиаpдов ");
constexpr auto minusWord = cp866("Минус ");
constexpr auto intOverflow = cp866("****** N > 1,999,999,999 ******");
constexpr auto amountOverflow = cp866("*** > 21 миллиаpда ***");

// 0 for one (the last digit 1), 1 for two to four, 2 otherwise and for 11..14.
int nounForm(int32_t count) {
    // Both remainders are needed: 21 ends in 1 and gives 0, but 11 and 111 leave 11 as the last
    // two digits and give 2.
    const int32_t lastTwo = count % 100, last = count % 10;
    if (lastTwo >= 11 && lastTwo <= 14) return 2;
    if (last == 1) return 0;
    if (last >= 2 && last <= 4) return 1;
    return 2;
}

void appendWord(Str& out, StrView word) {
    out.append(word);
    out.push(' ');
}

// n in 0..1 999 999 999.
void appendWords(Str& out, int32_t n, bool feminine) {
    if (n == 0) return;
    if (n <= 19) {
        // Gender shows only in one and two; 21 also gets here, as the 1 left after its tens.
        if (feminine && n == 1) out.append(cp866("одна "));
        else if (feminine && n == 2) out.append(cp866("две "));
        else appendWord(out, units[n]);
    } else if (n <= 99) {
        appendWord(out, tens[n / 10]);
        appendWords(out, n % 10, feminine);
    } else if (n <= 999) {
        appendWord(out, hundreds[n / 100]);
        appendWords(out, n % 100, feminine);
    } else if (n <= 999999) {
        const int32_t t = n / 1000;
        // тысяча is feminine, so its count is too, whatever the caller asked for: 22002 gives t =
        // 22, noun form 1, then the 2 in the caller's gender.
        appendWords(out, t, true);
        out.append(thousandNouns[nounForm(t)]);
        appendWords(out, n % 1000, feminine);
    } else if (n <= 999999999) {
        const int32_t m = n / 1000000;
        appendWords(out, m, false);
        out.append(millionNouns[nounForm(m)]);
        appendWords(out, n % 1000000, feminine);
    } else {
        out.append(billionHeads[0]);
        appendWords(out, n % 1000000000, feminine);
    }
}

}  // namespace

Str numberWords(int32_t n, bool feminine) {
    Str out;
    // -INT32_MIN does not exist; it lies past the range like its neighbours.
    const int64_t magnitude = n < 0 ? -int64_t(n) : int64_t(n);
    if (n < 0) out.append(minusWord);
    if (magnitude > 1999999999) out.append(intOverflow);
    else appendWords(out, int32_t(magnitude), feminine);
    return out;
}

Str amountWords(double x, bool capital) {
    // NaN fails each comparison below and would reach the conversion to int32_t, which is
    // undefined for it.
    if (std::isnan(x)) return Str(amountOverflow);
    Str out;
    if (x > 1000000000.001) {
        for (int k = 1; k <= 4; ++k) {
            // The first k that fits is the number of billions: 3000000005 stops at k = 3 and
            // leaves 5.
            if (x < (k + 1) * 1e9) {
                out.append(billionHeads[k - 1]);
                out.append(amountWords(x - k * 1e9, false));
                return out;
            }
        }
        if (x < 20999999999.0) {
            const double billions = std::trunc(x / 1e9);
            // From here the count is 5 to 20, which takes the one form in billionsNoun;
            // 7500000000.45 gives 7 and leaves 500000000.45.
            out.append(amountWords(billions, true));
            out.append(billionsNoun);
            out.append(amountWords(x - billions * 1e9, false));
        } else {
            return Str(amountOverflow);
        }
        return out;
    }
    // Below the int32 range the integer part takes the overflow text of numberWords.
    const double whole = std::trunc(x);
    // x is at most 1000000000.001 here, so only the lower end of int32_t needs a guard.
    out = numberWords(whole < -2147483648.0 ? INT32_MIN : int32_t(whole), false);
    // Only zero comes back empty; the blank goes in before the fold so that position 1 exists.
    if (out.empty()) out.push(' ');
    if (capital) out.set(1, foldChar(out.at(1)));
    return out;
}

}  // namespace kvl
