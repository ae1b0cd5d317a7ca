// Amounts in Russian words for payment orders and other primary documents: the integer part of a
// number, with тысяча / миллион / миллиард agreed with it and two fixed texts past the range.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

namespace kvl {

// The words for n, each followed by a blank; empty for 0. With feminine, one and two before a
// feminine noun are "одна " and "две ". Past 1 999 999 999 (INT32_MIN too) the overflow text
// "****** N > 1,999,999,999 ******" stands alone, after "Минус " for a negative n.
Str numberWords(int32_t n, bool feminine);

// The words for the integer part of x, up to 20 999 999 999, past which (and for NaN) the text
// "*** > 21 миллиаpда ***" stands alone. Zero gives a single blank; with capital the first
// character goes through foldChar.
Str amountWords(double x, bool capital);

}  // namespace kvl
