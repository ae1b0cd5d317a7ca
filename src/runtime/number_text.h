// Numbers to text and back: the C-style formatters, the money formatter of the screens and
// reports, the readers of typed and stored numbers, and the small numeric helpers around them.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "runtime/short_string.h"

namespace kvl {

// --- Numbers to text --------------------------------------------------------------------------

// Widths and decimals often come from forms and files, so every formatter bounds them before
// the C library sees them: a width is clamped to -255..255 (a negative width left-justifies, as
// in C) and decimals to at most 255 (negative decimals mean C's default of 6). Results are cut
// to 255 characters.

// C "%*i"; a width of 0 gives the plain number, as "%i".
Str intToText(int64_t v, int width);
// C "%*u"; a width of 0 gives the plain number, as "%u".
Str uintToText(uint32_t v, int width);
// C "%*.*f"; a width of 0 gives C "% *.*e" with width 22 and 14 decimals, ignoring decimals.
// NaN and infinities come out as C writes them ("nan", "-inf").
Str realToText(double x, int width, int decimals);

// The money formatter: realToText (with no decimals unless kopecks are shown), commas between
// thousands when that option is on, then the width check: a number that does not fit becomes
// width asterisks. The field is at most 30 wide: a larger width counts as 30, so the
// digits are never cut off on the right; a width of 0 or below gives the empty text.
// Decimals below 0 count as 0.
ShortString<30> formatAmount(double x, int width, int decimals);

// C "%.*f" whole, however many digits the integer part has (a double's can pass 300, beyond what
// a Str holds): for text that leaves the program, such as the command line's tables. Decimals are
// clamped to 0..30; NaN and infinities come out as "nan", "inf", "-inf".
std::string fixedText(double x, int decimals);

// --- Text to numbers --------------------------------------------------------------------------

// A reader's answer: error is 1 when the text is not a number, and then value is 0.
struct IntParse {
    int32_t value = 0;
    int error = 0;
};
struct Int16Parse {
    int16_t value = 0;
    int error = 0;
};
struct RealParse {
    double value = 0;
    int error = 0;
};

// Reads the text as C's "%i" does: white space, a sign, then decimal digits, "0x" hexadecimal
// or "0" octal, up to the first character that does not fit. It fails only when no number at
// all is there. Too many digits behave as with the C library: the number saturates at the
// 64-bit limits, then keeps its low 32 (or 16) bits.
IntParse textToInt(StrView s);
Int16Parse textToInt16(StrView s);

// The program's own number reader: blanks, a sign, digits, an optional fraction after '.', an
// optional exponent that must end the text. Anything else, a trailing blank included, is an
// error. The empty text and a lone sign read as 0; "1e" reads as 1. Exponents beyond 1000 count
// as 1000: by then the value has long reached 0 or infinity, so the cap changes no result.
RealParse textToReal(StrView s);

// --- Numeric helpers --------------------------------------------------------------------------

// To the nearest integer, halves away from zero (2.5 gives 3, -2.5 gives -3), and towards zero.
// NaN gives 0; values beyond the 64-bit range give the nearest end of it.
int64_t roundHalfAway(double x);
int64_t truncToInt(double x);

inline double absReal(double x) {
    return std::fabs(x);
}
// The magnitude; INT32_MIN, which has none in 32 bits, gives INT32_MAX.
inline int32_t absInt(int32_t v) {
    return v >= 0 ? v : v == INT32_MIN ? INT32_MAX : -v;
}
inline int32_t minInt(int32_t a, int32_t b) {
    return a < b ? a : b;
}
inline int32_t maxInt(int32_t a, int32_t b) {
    return a > b ? a : b;
}

// The zero test of amounts: below a tenth of a kopeck. NaN is not zero.
inline bool isZeroAmount(double x) {
    return absReal(x) < 0.001;
}

// a, or 2000000000 when a is negative.
inline int32_t orBig(int32_t a) {
    return a < 0 ? 2000000000 : a;
}

}  // namespace kvl
