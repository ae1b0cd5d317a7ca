// The values of the form language: every value carries a number and a text, and it is a text
// exactly when its number lies in the band of the string marker.
//
// Observable, and kept: the number and the text of every value, the marker band, texts cut to
// 255 characters, the limits of the stores and their messages. Free, and chosen for speed: a
// value is 16 bytes, its text a handle into the shared text store, so pushing, assigning and
// saving a text never copies its characters.
#pragma once

#include <cmath>
#include <cstdint>

namespace kvl {

// The number every text value carries in place of a number.
inline constexpr double stringMarker = 3.14159265358e27;

// The one test every reader applies; a computed number that falls in the band counts as a text
// too, as the stored files and the named values expect.
constexpr bool isStringMarker(double x) {
    return x > 3.14e27 && x < 3.15e27;
}

// A number is true when its magnitude is at least 1e-6 (NaN is false).
inline bool isTrue(double x) {
    return std::fabs(x) >= 1e-6;
}

// A text of the running program, by handle into the text store; 0 is the empty text.
using TextId = uint32_t;
inline constexpr TextId emptyText = 0;

// Kinds of value stack entries.
inline constexpr uint8_t valueKind = 'r';
inline constexpr uint8_t accountKind = 'a';

// One entry of the value stack. A value's text is held by reference in the text store. An
// account reference (kind 'a') has no text; its number is the index of its account operand in
// the running program, which holds the code as written and the record found at compile time.
struct StackValue {
    double number = 0;
    TextId text = emptyText;
    uint8_t kind = valueKind;
    uint8_t varName[2] = {' ', ' '};  // the variable the value was pushed from, for diagnostics
    bool isText() const { return isStringMarker(number); }
    uint32_t accountOperand() const { return number >= 0 && number < 4294967296.0 ? uint32_t(number) : 0; }
};
static_assert(sizeof(StackValue) == 16);

// One variable.
struct VariableSlot {
    double value = 0;
    TextId text = emptyText;
    uint8_t assigned = 0;  // reading a variable never given a value is an error
    bool isText() const { return isStringMarker(value); }
};
static_assert(sizeof(VariableSlot) == 16);

// What RETURN (expr) leaves for the caller.
struct ReturnedValue {
    double number = 0;
    TextId text = emptyText;
};

}  // namespace kvl
