// The operation record of the month files, its path elements, and the compact form in which the
// loaded month keeps its operations in memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/short_string.h"

namespace kvl {

inline constexpr int pathLength = 12;  // path elements of an operation
inline constexpr int commentLength = 56;

using PathElement = ShortString<25>;

#pragma pack(push, 1)
// One record of a month file, the same image on disk and when expanded in memory.
struct Operation {
    uint8_t documentNumber = 0;  // 0 or 1: none; 2..255: the day's document number
    uint8_t day = 0;             // 1..31
    int8_t dayPosition = 0;      // -1 start of day, 0 ordinary, 1 end of day
    double amount = 0;
    ShortString<commentLength> comment;
    PathElement path[pathLength];
};
#pragma pack(pop)

static_assert(sizeof(Operation) == 380);
static_assert(offsetof(Operation, documentNumber) == 0);
static_assert(offsetof(Operation, day) == 1);
static_assert(offsetof(Operation, dayPosition) == 2);
static_assert(offsetof(Operation, amount) == 3);
static_assert(offsetof(Operation, comment) == 11);
static_assert(offsetof(Operation, path) == 68);
static_assert(sizeof(PathElement) == 26);

// --- Path elements ----------------------------------------------------------------------------

// A question answer: "?" and the question's text in a ShortString of 10 at byte 0, the variable's
// two name characters at bytes 11 and 12, the answer in a ShortString of 11 at byte 13. All 26
// bytes are significant.
inline constexpr int questionKeyLength = 10;
inline constexpr int questionLetterAt = 11;
inline constexpr int questionSecondAt = 12;
inline constexpr int questionAnswerAt = 13;
inline constexpr int questionAnswerLength = 11;

enum class ElementKind : uint8_t { empty, branch, question, subaccount };

ElementKind elementKind(const PathElement& e);
inline const uint8_t* elementBytes(const PathElement& e) {
    return reinterpret_cast<const uint8_t*>(&e);
}
ShortString<questionKeyLength> questionKey(const PathElement& e);
ShortString<questionAnswerLength> questionAnswer(const PathElement& e);
// A subaccount choice: the character 0, the designation, a blank and the name. The designation
// is the text after the 0 up to the first blank.
Str subaccountDesignation(const PathElement& e);

// Clamps every length byte of the record to its field, the two inside question answers included.
void clampLengths(Operation& op);

// --- Compact form -----------------------------------------------------------------------------

// Layout: the size (16 bits, the whole compact record), documentNumber, day, dayPosition, the
// amount, the comment's length and characters, then per path element either the byte 254 and the
// element's 26 raw bytes (a question answer) or its length and characters. Only significant
// bytes are kept, so unpack gives back the record with the rest zero.
inline constexpr uint8_t compactQuestionMark = 254;
inline constexpr int compactDayAt = 3;
inline constexpr int compactPositionAt = 4;
inline constexpr int compactCommentAt = 13;
inline constexpr int maxCompactSize = compactCommentAt + 1 + commentLength + pathLength * 27;

int packedSize(const Operation& op);
// Writes the compact form of op (length bytes clamped) to out, which holds maxCompactSize bytes;
// returns its size.
int pack(const Operation& op, uint8_t* out);
// Expands a compact record; false (and a blank operation) when the bytes do not form one.
bool unpack(const uint8_t* compact, int available, Operation& op);

inline int compactSize(const uint8_t* compact) {
    return compact[0] | compact[1] << 8;
}

}  // namespace kvl
