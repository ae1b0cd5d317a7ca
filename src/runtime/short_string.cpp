// The string operations, the fold table and the month tables.
#include "runtime/short_string.h"

#include <algorithm>

namespace kvl {

namespace {

#include "runtime/month_names.inc"

// foldChar: Latin small to capital; Cyrillic letters that look like Latin capitals to those Latin
// capitals (both cases); other small Cyrillic to their capitals; everything else unchanged.
struct FoldTable {
    uint8_t map[256];
    // The passes run in order and later ones overwrite earlier ones. Small а (0xA0) first maps to
    // its capital 0x80 and is then redirected to Latin A, so the look-alikes must come last.
    constexpr FoldTable() : map() {
        for (int i = 0; i < 256; ++i)
            map[i] = uint8_t(i);
        for (int c = 'a'; c <= 'z'; ++c)
            map[c] = uint8_t(c - 'a' + 'A');
        // Small а..п are 0xA0..0xAF, р..я are 0xE0..0xEF; capitals are 0x80..0x9F.
        for (int i = 0; i < 16; ++i)
            map[0xA0 + i] = uint8_t(0x80 + i);
        for (int i = 0; i < 16; ++i)
            map[0xE0 + i] = uint8_t(0x90 + i);
        // Look-alikes: А В Е К М Н О Р С Т Х (capital code, Latin letter).
        constexpr uint8_t capitals[] = {0x80, 0x82, 0x85, 0x8A, 0x8C, 0x8D, 0x8E, 0x90, 0x91, 0x92, 0x95};
        constexpr char latin[] = {'A', 'B', 'E', 'K', 'M', 'H', 'O', 'P', 'C', 'T', 'X'};
        for (int k = 0; k < 11; ++k) {
            const uint8_t cap = capitals[k];
            // The small letters lie in two separate blocks, hence two offsets: 0x82 gives 0xA2,
            // and 0x90 gives 0xE0.
            const uint8_t small = cap < 0x90 ? uint8_t(cap + 0x20) : uint8_t(cap + 0x50);
            map[cap] = uint8_t(latin[k]);
            map[small] = uint8_t(latin[k]);
        }
    }
};
constexpr FoldTable foldTable;

// Months count from 1; any number outside 1..12 gives an empty view instead of reading beyond the
// table.
StrView monthFrom(const Cp866Text<24>* table, int month) {
    if (month < 1 || month > 12) return StrView();
    return table[month - 1];
}

}  // namespace

bool equals(StrView a, StrView b) {
    // memcmp needs valid pointers even for a count of zero, so two empty views are equal without
    // calling it.
    return a.len == b.len && (a.len == 0 || std::memcmp(a.data, b.data, std::size_t(a.len)) == 0);
}

// Orders by unsigned byte value, not alphabetically; when one text is the beginning of the other,
// the shorter comes first.
int compareBytes(StrView a, StrView b) {
    const int n = std::min(a.len, b.len);
    if (n > 0) {
        const int c = std::memcmp(a.data, b.data, std::size_t(n));
        if (c != 0) return c < 0 ? -1 : 1;
    }
    return a.len < b.len ? -1 : a.len > b.len ? 1 : 0;
}

Str concat(StrView a, StrView b) {
    Str out(a);
    out.append(b);
    return out;
}

Str charToString(uint8_t ch) {
    Str out;
    out.push(ch);
    return out;
}

// An index below 1 moves to 1 without shortening the count: index -1 and count 2 on "ABC" give
// "AB". The count is limited by what remains, so a huge count cannot overflow a sum.
Str copySub(StrView s, int index, int count) {
    if (index < 1) index = 1;
    if (count < 0) count = 0;
    if (index > s.len) return Str();
    const int n = std::min(count, s.len - index + 1);
    return Str(StrView(s.data + index - 1, n));
}

// Returns a 1-based position, which leaves 0 free to mean not found; an empty sub is never found.
int pos(StrView sub, StrView s) {
    if (sub.len == 0 || sub.len > s.len) return 0;
    for (int i = 0; i + sub.len <= s.len; ++i) {
        if (std::memcmp(s.data + i, sub.data, std::size_t(sub.len)) == 0) return i + 1;
    }
    return 0;
}

Str repeatChar(uint8_t ch, int n) {
    Str out;
    if (n > 255) n = 255;
    for (int i = 0; i < n; ++i)
        out.push(ch);
    return out;
}

namespace detail {

void deleteSub(uint8_t* chars, uint8_t* len, int /*capacity*/, int index, int count) {
    const int length = *len;
    if (index < 1 || index > length || count <= 0) return;
    const int n = std::min(count, length - index + 1);
    // Source and destination can overlap, so this must be memmove. Deleting 2 characters at index
    // 2 of "ABCDE" moves "DE" down and leaves "ADE".
    std::memmove(chars + index - 1, chars + index - 1 + n, std::size_t(length - (index - 1) - n));
    *len = uint8_t(length - n);
}

void insertSub(StrView src, uint8_t* chars, uint8_t* len, int capacity, int index) {
    if (src.len == 0) return;
    const int length = *len;
    if (index < 1) index = 1;
    if (index > length + 1) index = length + 1;
    // Build the whole result, then cut it to the destination.
    uint8_t buffer[512];
    int n = 0;
    // The destination is written only after everything has been copied out, so src may point into
    // the same string.
    std::memcpy(buffer, chars, std::size_t(index - 1));
    n = index - 1;
    std::memcpy(buffer + n, src.data, std::size_t(src.len));
    n += src.len;
    std::memcpy(buffer + n, chars + index - 1, std::size_t(length - (index - 1)));
    n += length - (index - 1);
    // What exceeds the capacity is lost on the right, the inserted text included if it reaches
    // that far.
    n = std::min(n, capacity);
    std::memcpy(chars, buffer, std::size_t(n));
    *len = uint8_t(n);
}

}  // namespace detail

uint8_t foldChar(uint8_t ch) {
    return foldTable.map[ch];
}

// Changes only a to z; Cyrillic bytes stay as they are, unlike with foldChar.
Str upperAscii(StrView s) {
    Str out(s);
    for (int i = 0; i < out.len; ++i) {
        if (out.chars[i] >= 'a' && out.chars[i] <= 'z') out.chars[i] = uint8_t(out.chars[i] - 'a' + 'A');
    }
    return out;
}

bool compareNoCaseAscii(StrView a, StrView b) {
    return equals(upperAscii(a), upperAscii(b));
}

// The empty text counts as blank.
bool isBlank(StrView s) {
    for (int i = 0; i < s.len; ++i)
        if (s.data[i] != ' ') return false;
    return true;
}

// Stops at one character, so an all-blank text becomes a single blank; stripTrailingBlanks reduces
// it to the empty text.
Str trimRight(StrView s) {
    int n = s.len;
    while (n > 1 && s.data[n - 1] == ' ')
        --n;
    return Str(StrView(s.data, n));
}

Str trimBlanks(StrView s) {
    // Blank and empty input both give one blank, so the result is never empty.
    if (isBlank(s)) return charToString(' ');
    int end = s.len;
    while (end > 0 && s.data[end - 1] == ' ')
        --end;
    int start = 0;
    while (start < end && s.data[start] == ' ')
        ++start;
    return Str(StrView(s.data + start, end - start));
}

Str stripTrailingBlanks(StrView s) {
    int n = s.len;
    while (n > 0 && s.data[n - 1] == ' ')
        --n;
    return Str(StrView(s.data, n));
}

// The length stays the same, which keeps columns aligned: "1.500" becomes "1.5" and two blanks.
Str blankTrailingZeros(StrView s) {
    Str out(s);
    for (int i = out.len; i >= 1 && out.chars[i - 1] == '0'; --i)
        out.chars[i - 1] = ' ';
    return out;
}

bool equalsTrimmed(StrView a, StrView b) {
    // Blank texts match nothing, not even each other. This check also guarantees a first character
    // for the comparison below.
    if (isBlank(a) || isBlank(b)) return false;
    if (a.data[0] != b.data[0]) return false;
    return equals(stripTrailingBlanks(a), stripTrailingBlanks(b));
}

// Under these rules "A\B" matches "ab" followed by blanks. Leading blanks still count, because
// both names are compared from their start.
bool namesMatch(StrView a, StrView b) {
    // Compare the folded characters, skipping backslashes, then allow only blanks after the
    // shorter name.
    int i = 0, j = 0;
    bool anyA = false, anyB = false;
    for (;;) {
        while (i < a.len && a.data[i] == '\\')
            ++i;
        while (j < b.len && b.data[j] == '\\')
            ++j;
        if (i >= a.len || j >= b.len) break;
        const uint8_t ca = foldChar(a.data[i]), cb = foldChar(b.data[j]);
        if (ca != cb) return false;
        // Remembers that something other than blanks has matched; without it two blank names would
        // count as the same.
        if (ca != ' ') anyA = anyB = true;
        ++i;
        ++j;
    }
    // The loop above ended because one name ran out, so at most one of these two loops has
    // anything to check.
    for (; i < a.len; ++i) {
        if (a.data[i] == '\\') continue;
        if (a.data[i] != ' ') return false;
    }
    for (; j < b.len; ++j) {
        if (b.data[j] == '\\') continue;
        if (b.data[j] != ' ') return false;
    }
    return anyA && anyB;
}

Str stripMarkup(StrView s) {
    Str out;
    for (int i = 0; i < s.len; ++i)
        if (s.data[i] != '\\') out.push(s.data[i]);
    return out;
}

ShortString<20> padLeft(StrView s, int width) {
    // A text wider than the field is not shortened to width; it just gets no padding.
    if (s.len > width) return ShortString<20>(s);
    Str out = repeatChar(' ', width - s.len);
    out.append(s);
    return ShortString<20>(out);
}

// Adds a zero only to digits with a final point, after an optional minus: "-12." becomes "-12.0".
// In "1.2." the earlier point stops the check, and the text comes back unchanged.
Str completeDecimalPoint(StrView s) {
    Str out(s);
    if (s.len == 0 || s.data[s.len - 1] != '.') return out;
    int i = 0;
    if (s.data[0] == '-') i = 1;
    for (; i < s.len - 1; ++i)
        if (s.data[i] < '0' || s.data[i] > '9') return out;
    out.push('0');
    return out;
}

StrView monthNameCapital(int month) {
    return monthFrom(monthCapital, month);
}
StrView monthNameLower(int month) {
    return monthFrom(monthLower, month);
}
StrView monthNamePrepositional(int month) {
    return monthFrom(monthPrepositional, month);
}
StrView monthNameGenitive(int month) {
    return monthFrom(monthGenitive, month);
}

int daysInMonth(int month, int year) {
    static constexpr int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 31;
    // Divisibility by four is the whole leap-year test: February has 29 days in 2024 and 28 in
    // 2023.
    if (month == 2 && year % 4 == 0) return 29;
    return lengths[month - 1];
}

}  // namespace kvl
