// One value of a fact: a number, or a text carried with the text marker in place of a number,
// as the form language hands its values over.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

namespace kvl {

// The number a text value carries (the form language's string marker); a number inside the
// marker's band counts as a text, as every reader of stored values takes it.
inline constexpr double factTextMarker = 3.14159265358e27;
constexpr bool isFactTextMarker(double x) {
    return x > 3.14e27 && x < 3.15e27;
}

struct FactValue {
    double number = 0;
    Str text;

    bool isText() const { return isFactTextMarker(number); }
    static FactValue ofNumber(double x) {
        FactValue v;
        v.number = x;
        return v;
    }
    static FactValue ofText(StrView s) {
        FactValue v;
        v.number = factTextMarker;
        v.text = s;
        return v;
    }
};

// The date a fact belongs to, or the date it was closed on.
struct FactDate {
    int16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
};

// Dates compare as year * 10000 + month * 100 + day.
constexpr int64_t dateKey(FactDate d) {
    return int64_t(d.year) * 10000 + int64_t(d.month) * 100 + d.day;
}

}  // namespace kvl
