// The number formatters and readers.
#include "runtime/number_text.h"

#include <charconv>
#include <cstdio>

#include "runtime/number_format.h"

namespace kvl {

namespace {

// Large enough for any bounded conversion: 309 integer digits, a sign, a point and 255 decimals.
constexpr int formatBufferSize = 1024;

int clampWidth(int width) {
    return width < -255 ? -255 : width > 255 ? 255 : width;
}

// C reads a negative precision as "none given", that is 6; keep that and cut the top.
int clampDecimals(int decimals) {
    return decimals < 0 ? -1 : decimals > 255 ? 255 : decimals;
}

Str fromC(const char* text, int n) {
    if (n < 0) return Str();
    if (n > formatBufferSize - 1) n = formatBufferSize - 1;
    return Str(StrView(reinterpret_cast<const uint8_t*>(text), n > 255 ? 255 : n));
}

bool isCSpace(uint8_t c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool isDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

int digitValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

struct LongParse {
    int64_t value = 0;
    bool found = false;
};

// The C library's "%i": strtol with base 0, saturating at the 64-bit limits.
LongParse readCInteger(StrView s) {
    const int n = s.len;
    auto at = [&](int i) -> int { return i < n ? s.data[i] : -1; };
    int p = 0;
    while (p < n && isCSpace(s.data[p]))
        ++p;
    bool negative = false;
    if (at(p) == '+' || at(p) == '-') {
        negative = at(p) == '-';
        ++p;
    }
    int base = 10;
    bool found = false;
    if (at(p) == '0') {
        if (at(p + 1) == 'x' || at(p + 1) == 'X') {
            base = 16;
            p += 2;
            found = true;  // "0x" with no hex digit after it still reads as 0
        } else {
            base = 8;
        }
    }
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; p < n; ++p) {
        const int d = digitValue(s.data[p]);
        if (d >= base) break;
        found = true;
        if (magnitude > (UINT64_MAX - uint64_t(d)) / uint64_t(base)) {
            overflow = true;
        } else {
            magnitude = magnitude * uint64_t(base) + uint64_t(d);
        }
    }
    if (!found) return {};
    constexpr uint64_t int64Limit = uint64_t(INT64_MAX);
    if (negative) {
        if (overflow || magnitude > int64Limit + 1) return {INT64_MIN, true};
        return {magnitude == int64Limit + 1 ? INT64_MIN : -int64_t(magnitude), true};
    }
    if (overflow || magnitude > int64Limit) return {INT64_MAX, true};
    return {int64_t(magnitude), true};
}

int64_t toInt64Clamped(double whole) {
    if (std::isnan(whole)) return 0;
    if (whole >= 9223372036854775808.0) return INT64_MAX;  // 2^63
    if (whole < -9223372036854775808.0) return INT64_MIN;
    return int64_t(whole);
}

// Repeated multiplication takes any value of a 255-character text to infinity or to 0 well
// within this many steps, so a longer exponent would change nothing but the time taken.
constexpr int exponentCap = 1000;

}  // namespace

Str intToText(int64_t v, int width) {
    char buffer[formatBufferSize];
    return fromC(buffer, std::snprintf(buffer, sizeof buffer, "%*lld", clampWidth(width), (long long)v));
}

Str uintToText(uint32_t v, int width) {
    char buffer[formatBufferSize];
    return fromC(buffer, std::snprintf(buffer, sizeof buffer, "%*u", clampWidth(width), unsigned(v)));
}

Str realToText(double x, int width, int decimals) {
    char buffer[formatBufferSize];
    const int n = width == 0 ? std::snprintf(buffer, sizeof buffer, "% *.*e", 22, 14, x)
                             : std::snprintf(buffer, sizeof buffer, "%*.*f", clampWidth(width),
                                             clampDecimals(decimals), x);
    return fromC(buffer, n);
}

std::string fixedText(double x, int decimals) {
    decimals = decimals < 0 ? 0 : decimals > 30 ? 30 : decimals;
    // DBL_MAX has 309 integer digits; with a sign, a point and 30 decimals this always fits.
    char buffer[400];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof buffer, x, std::chars_format::fixed, decimals);
    if (r.ec != std::errc()) return std::string();
    return std::string(buffer, r.ptr);
}

ShortString<30> formatAmount(double x, int width, int decimals) {
    // No digit fits a width of 0 or below.
    if (width <= 0) return {};
    if (width > 30) width = 30;
    // More than 30 decimals cannot fit the field either; the bound keeps the results the same.
    decimals = numberFormat.showKopecks ? (decimals < 0 ? 0 : decimals > 30 ? 30 : decimals) : 0;

    // The whole text is kept while the commas go in, so that the width check sees its real length.
    Str t = realToText(x, width, decimals);
    if (numberFormat.thousandsSeparators) {
        const int lastDigit = decimals == 0 ? t.length() : t.length() - decimals - 1;
        int counter = 1;
        for (int i = lastDigit; i >= 2; --i, ++counter) {
            const uint8_t before = t.at(i - 1);
            if (counter % 3 == 0 && before != ' ' && before != '-') insertSub(cp866(","), t, i);
        }
        while (t.length() > width && t.at(1) == ' ')
            deleteSub(t, 1, 1);
    }
    if (t.length() > width) return repeatChar('*', width);
    return t;
}

IntParse textToInt(StrView s) {
    const LongParse read = readCInteger(s);
    if (!read.found) return {0, 1};
    return {int32_t(uint32_t(uint64_t(read.value))), 0};
}

Int16Parse textToInt16(StrView s) {
    const LongParse read = readCInteger(s);
    if (!read.found) return {0, 1};
    return {int16_t(uint16_t(uint64_t(read.value))), 0};
}

RealParse textToReal(StrView s) {
    const RealParse bad{0, 1};
    const int n = s.len;
    int p = 0;
    // Blanks are skipped, but never the last character: an all-blank text is not a number.
    while (p < n - 1 && s.data[p] == ' ')
        ++p;
    double sign = 1;
    if (p < n && (s.data[p] == '+' || s.data[p] == '-')) {
        if (s.data[p] == '-') sign = -1;
        ++p;
    }
    double f = 0;
    for (; p < n && isDigit(s.data[p]); ++p)
        f = f * 10 + (s.data[p] - '0');
    if (p == n) return {sign * f, 0};
    if (s.data[p] == '.') {
        double g = 10;
        for (++p; p < n && isDigit(s.data[p]); ++p) {
            f += (s.data[p] - '0') / g;
            g *= 10;
        }
        if (p == n) return {sign * f, 0};
    }
    if (s.data[p] != 'e' && s.data[p] != 'E') return bad;
    ++p;
    bool negativeExponent = false;
    if (p < n && (s.data[p] == '+' || s.data[p] == '-')) {
        negativeExponent = s.data[p] == '-';
        ++p;
    }
    int exponent = 0;
    for (; p < n && isDigit(s.data[p]); ++p) {
        if (exponent < exponentCap) exponent = exponent * 10 + (s.data[p] - '0');
    }
    if (p != n) return bad;
    if (exponent > exponentCap) exponent = exponentCap;
    for (int k = 0; k < exponent; ++k) {
        if (negativeExponent) {
            f /= 10;
        } else {
            f *= 10;
        }
    }
    return {sign * f, 0};
}

int64_t roundHalfAway(double x) {
    return toInt64Clamped(std::round(x));
}

int64_t truncToInt(double x) {
    return toInt64Clamped(std::trunc(x));
}

}  // namespace kvl
