// ShortString: the length-prefixed code page 866 string of the records and the screens, with its
// truncation rules, and the compile-time helper that turns UTF-8 literals into CP866 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/code_page.h"

namespace kvl {

// A read-only run of CP866 bytes; what every string operation takes.
struct StrView {
    const uint8_t* data = nullptr;
    int len = 0;

    constexpr StrView() = default;
    constexpr StrView(const uint8_t* d, int n) : data(d), len(n) {}
    static StrView of(std::string_view s) {
        return StrView(reinterpret_cast<const uint8_t*>(s.data()), int(s.size() > 255 ? 255 : s.size()));
    }
    constexpr int length() const { return len; }
    // 1-based, 0 outside the text.
    constexpr uint8_t at(int pos) const { return pos >= 1 && pos <= len ? data[pos - 1] : 0; }
    std::string_view text() const { return {reinterpret_cast<const char*>(data), std::size_t(len)}; }
};

// A CP866 literal made at compile time by cp866(); N bounds its length.
template <std::size_t N>
struct Cp866Text {
    uint8_t len = 0;
    uint8_t bytes[N] = {};
    constexpr Cp866Text() = default;
    template <std::size_t M>
    constexpr Cp866Text(const Cp866Text<M>& other) {
        if (other.len > N) throw "Cp866Text: literal too long for the table";
        for (int i = 0; i < other.len; ++i)
            bytes[i] = other.bytes[i];
        len = other.len;
    }
    constexpr operator StrView() const { return StrView(bytes, len); }
    constexpr int length() const { return len; }
};

// cp866("Баланс"): the UTF-8 literal as code page 866 bytes. A character the code page does not
// hold stops the build, so every quoted text of the program is checked when it compiles.
template <std::size_t N>
consteval Cp866Text<N> cp866(const char (&utf8)[N]) {
    Cp866Text<N> out;
    std::size_t i = 0;
    const std::size_t n = N - 1;  // the terminating zero
    while (i < n) {
        const auto b0 = static_cast<unsigned char>(utf8[i]);
        char32_t cp;
        std::size_t more;
        if (b0 < 0x80) {
            cp = b0;
            more = 0;
        } else if ((b0 & 0xE0) == 0xC0) {
            cp = b0 & 0x1F;
            more = 1;
        } else if ((b0 & 0xF0) == 0xE0) {
            cp = b0 & 0x0F;
            more = 2;
        } else {
            throw "cp866: bad UTF-8 in literal";
        }
        if (i + more >= n) throw "cp866: cut UTF-8";
        for (std::size_t k = 1; k <= more; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += more + 1;
        const int b = unicodeToCp866(cp);
        if (b < 0) throw "cp866: character not in code page 866";
        if (out.len == 255) throw "cp866: literal longer than 255";
        out.bytes[out.len++] = uint8_t(b);
    }
    return out;
}

// A string of at most N characters (1..255), stored as N + 1 bytes exactly as in the record files:
// the length byte, then the characters. Bytes after the length are not significant.
// Every assignment truncates to N.
template <int N>
struct ShortString {
    static_assert(N >= 1 && N <= 255, "ShortString holds 1..255 characters");
    static constexpr int capacity = N;

    uint8_t len = 0;
    uint8_t chars[N] = {};

    ShortString() = default;
    ShortString(StrView v) { assign(v); }
    template <int M>
    ShortString(const ShortString<M>& other) {
        assign(other.view());
    }
    template <std::size_t M>
    ShortString(const Cp866Text<M>& t) {
        assign(StrView(t));
    }

    ShortString& operator=(StrView v) {
        assign(v);
        return *this;
    }
    template <int M>
    ShortString& operator=(const ShortString<M>& other) {
        assign(other.view());
        return *this;
    }
    template <std::size_t M>
    ShortString& operator=(const Cp866Text<M>& t) {
        assign(StrView(t));
        return *this;
    }

    static ShortString fromBytes(std::string_view bytes) { return ShortString(StrView::of(bytes)); }

    // A length byte read from a file may exceed the field; every reader goes through length().
    int length() const { return len <= N ? len : N; }
    void clampLength() {
        if (len > N) len = N;
    }
    void setLength(int n) { len = uint8_t(n < 0 ? 0 : n > N ? N : n); }
    bool empty() const { return length() == 0; }

    // 1-based character, 0 outside the text.
    uint8_t at(int pos) const { return pos >= 1 && pos <= length() ? chars[pos - 1] : 0; }
    // 1-based write inside the text; ignored outside it.
    void set(int pos, uint8_t ch) {
        if (pos >= 1 && pos <= length()) chars[pos - 1] = ch;
    }

    StrView view() const { return StrView(chars, length()); }
    operator StrView() const { return view(); }
    std::string_view text() const { return view().text(); }

    void assign(StrView v) {
        const int n = v.len < 0 ? 0 : v.len > N ? N : v.len;
        if (n > 0) std::memmove(chars, v.data, std::size_t(n));
        len = uint8_t(n);
    }
    void append(StrView v) {
        const int have = length();
        int n = v.len;
        if (n > N - have) n = N - have;
        if (n > 0) std::memmove(chars + have, v.data, std::size_t(n));
        len = uint8_t(have + (n > 0 ? n : 0));
    }
    void push(uint8_t ch) {
        if (length() < N) chars[len++] = ch;
    }
};

using Str = ShortString<255>;

// --- Comparison -----------------------------------------------------------------------------

bool equals(StrView a, StrView b);
inline bool differs(StrView a, StrView b) {
    return !equals(a, b);
}
// Lexicographic by unsigned bytes; a proper prefix is smaller.
int compareBytes(StrView a, StrView b);
inline bool less(StrView a, StrView b) {
    return compareBytes(a, b) < 0;
}
inline bool lessEq(StrView a, StrView b) {
    return compareBytes(a, b) <= 0;
}
inline bool greater(StrView a, StrView b) {
    return compareBytes(a, b) > 0;
}
inline bool greaterEq(StrView a, StrView b) {
    return compareBytes(a, b) >= 0;
}

inline bool operator==(StrView a, StrView b) {
    return equals(a, b);
}
inline bool operator<(StrView a, StrView b) {
    return compareBytes(a, b) < 0;
}
inline bool operator<=(StrView a, StrView b) {
    return compareBytes(a, b) <= 0;
}
inline bool operator>(StrView a, StrView b) {
    return compareBytes(a, b) > 0;
}
inline bool operator>=(StrView a, StrView b) {
    return compareBytes(a, b) >= 0;
}

// --- Building and cutting (positions are 1-based) ---------------------------------------------

Str concat(StrView a, StrView b);
inline Str operator+(StrView a, StrView b) {
    return concat(a, b);
}
Str charToString(uint8_t ch);
Str copySub(StrView s, int index, int count);
int pos(StrView sub, StrView s);
Str repeatChar(uint8_t ch, int n);

namespace detail {
void deleteSub(uint8_t* chars, uint8_t* len, int capacity, int index, int count);
void insertSub(StrView src, uint8_t* chars, uint8_t* len, int capacity, int index);
}  // namespace detail

template <int N>
void deleteSub(ShortString<N>& s, int index, int count) {
    s.clampLength();
    detail::deleteSub(s.chars, &s.len, N, index, count);
}
template <int N>
void insertSub(StrView src, ShortString<N>& dst, int index) {
    dst.clampLength();
    const Str copy(src);  // src may alias dst
    detail::insertSub(copy, dst.chars, &dst.len, N, index);
}

// --- Case, blanks and names -------------------------------------------------------------------

uint8_t foldChar(uint8_t ch);
Str upperAscii(StrView s);
bool compareNoCaseAscii(StrView a, StrView b);
bool isBlank(StrView s);
Str trimRight(StrView s);
Str trimBlanks(StrView s);
Str stripTrailingBlanks(StrView s);
Str blankTrailingZeros(StrView s);
bool equalsTrimmed(StrView a, StrView b);
bool namesMatch(StrView a, StrView b);
Str stripMarkup(StrView s);
ShortString<20> padLeft(StrView s, int width);
Str completeDecimalPoint(StrView s);

// --- Months -----------------------------------------------------------------------------------

// Month 1..12; any other month gives the empty text.
StrView monthNameCapital(int month);
StrView monthNameLower(int month);
StrView monthNamePrepositional(int month);
StrView monthNameGenitive(int month);
// Every fourth year is a leap year (1900 too); months outside 1..12 have 31 days.
int daysInMonth(int month, int year);

// --- Edges ------------------------------------------------------------------------------------

inline std::string toUtf8(StrView s, bool glyphs = false) {
    return cp866ToUtf8(s.text(), glyphs);
}
inline Str fromUtf8(std::string_view utf8) {
    return Str::fromBytes(utf8ToCp866(utf8));
}

}  // namespace kvl
