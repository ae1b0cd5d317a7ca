// UTF-8 <-> code page 866 conversions for the terminal, file names and batch output, and the
// byte-for-byte conversion to and from Windows 1251.
#include "runtime/code_page.h"

#include "runtime/short_string.h"

namespace kvl {

namespace {

// Reverse table built once: code points below 0x2600 that code page 866 holds.
struct ReverseTable {
    struct Pair {
        char32_t cp;
        uint8_t byte;
    };
    // Exactly full: 256 bytes less the 95 of 0x20..0x7E and less byte 0 leave 160 pairs. Loosening
    // either skip in the constructor would write past the end.
    Pair pairs[160];
    int count = 0;
    ReverseTable() {
        for (int b = 0; b < 256; ++b) {
            // Printable ASCII needs no entry, since utf8ToCp866 passes every code point below 0x80
            // through before it looks here.
            if (b >= 0x20 && b < 0x7F) continue;
            if (b == 0) continue;
            pairs[count++] = {cp866Glyphs[b], uint8_t(b)};
        }
    }
    // Linear scan; -1 means no byte holds the code point, which no real byte value can be mistaken
    // for.
    int find(char32_t cp) const {
        for (int i = 0; i < count; ++i)
            if (pairs[i].cp == cp) return pairs[i].byte;
        return -1;
    }
};

// Built on the first call; C++ guarantees that a function's static is initialised once, even with
// several threads.
const ReverseTable& reverseTable() {
    static const ReverseTable table;
    return table;
}

}  // namespace

void appendUtf8(std::string* out, char32_t cp) {
    if (cp < 0x80) {
        out->push_back(char(cp));
    } else if (cp < 0x800) {
        // U+0416 gives 0x10 above the low six bits and 0x16 in them, so the bytes are 0xD0 0x96.
        out->push_back(char(0xC0 | (cp >> 6)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out->push_back(char(0xE0 | (cp >> 12)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    } else {
        out->push_back(char(0xF0 | (cp >> 18)));
        out->push_back(char(0x80 | ((cp >> 12) & 0x3F)));
        out->push_back(char(0x80 | ((cp >> 6) & 0x3F)));
        out->push_back(char(0x80 | (cp & 0x3F)));
    }
}

std::string cp866ToUtf8(std::string_view bytes, bool glyphs) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char c : bytes) {
        // char may be signed, so a byte such as 0x80 must become unsigned before it indexes the
        // table.
        uint8_t b = uint8_t(c);
        appendUtf8(&out, glyphs ? cp866Glyphs[b] : cp866ToUnicode(b));
    }
    return out;
}

// Returns how many bytes were used; at must lie inside text. Any malformed sequence gives U+FFFD
// and uses one byte, so the caller keeps moving and can pick up again at the next byte.
std::size_t decodeUtf8(std::string_view text, std::size_t at, char32_t* cp) {
    const uint8_t b0 = uint8_t(text[at]);
    int need;
    char32_t value;
    if (b0 < 0x80) {
        *cp = b0;
        return 1;
    } else if ((b0 & 0xE0) == 0xC0) {
        need = 1;
        value = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        need = 2;
        value = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        need = 3;
        value = b0 & 0x07;
    } else {
        *cp = 0xFFFD;
        return 1;
    }
    // at + need is the index of the last continuation byte. A lone 0xD0 at index 0 of a one-byte
    // text needs index 1, so it counts as cut.
    if (at + need >= text.size()) {
        *cp = 0xFFFD;
        return 1;
    }
    for (int i = 1; i <= need; ++i) {
        const uint8_t b = uint8_t(text[at + i]);
        if ((b & 0xC0) != 0x80) {
            *cp = 0xFFFD;
            return 1;
        }
        // For 0xD0 0x96 value starts as 0x10; shifted by six it is 0x400, and with 0x16 it becomes
        // 0x416.
        value = (value << 6) | (b & 0x3F);
    }
    *cp = value;
    return std::size_t(need) + 1;
}

std::string utf8ToCp866(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t cp;
        i += decodeUtf8(utf8, i, &cp);
        // Control characters and NUL pass here too; the reverse table knows those bytes only by
        // their screen glyphs.
        if (cp < 0x80) {
            out.push_back(char(cp));
            continue;
        }
        const int b = reverseTable().find(cp);
        out.push_back(b < 0 ? '?' : char(b));
    }
    return out;
}

namespace {

// 0xF0..0xFF of code page 866 in 1251.
constexpr uint8_t windowsHigh[16] = {0xA8, 0xB8, 0xAA, 0xBA, 0xAA, 0xBA, 0xA1, 0xB3,
                                     0xAF, 0xBF, 0xB7, '.',  0xB9, 0xA4, '.',  0xA0};

struct DosTable {
    uint8_t map[256];
    constexpr DosTable() : map() {
        // Starting from identity lets bytes without a rule below pass unchanged.
        for (int i = 0; i < 256; ++i)
            map[i] = uint8_t(i);
        for (int i = 0; i < 0x30; ++i)
            map[0xC0 + i] = uint8_t(0x80 + i);  // А..п
        for (int i = 0; i < 0x10; ++i)
            map[0xF0 + i] = uint8_t(0xE0 + i);  // р..я
        // The inverse of windowsHigh for six bytes. 0xAA and 0xBA have two sources there, so 0xF2
        // comes back as 0xF4 and 0xF3 as 0xF5.
        map[0xAA] = 0xF4;
        map[0xAF] = 0xF8;
        map[0xB3] = 0xF7;
        map[0xB7] = 0xFA;
        map[0xBA] = 0xF5;
        map[0xBF] = 0xF9;
    }
};
constexpr DosTable dosTable;

}  // namespace

uint8_t toWindowsChar(uint8_t ch) {
    if (ch < 0x80) return ch;
    // Both letter runs keep their order, so an offset is enough: 0x80 becomes 0xC0 and 0xAF
    // becomes 0xEF, then 0xE0 continues at 0xF0. The box drawing between them turns into dots.
    if (ch < 0xB0) return uint8_t(ch + 0x40);
    if (ch < 0xE0) return '.';
    if (ch < 0xF0) return uint8_t(ch + 0x10);
    return windowsHigh[ch - 0xF0];
}

Str toWindowsText(StrView s) {
    // One byte maps to one byte, so the copy is changed in place and its length stays right.
    Str out(s);
    for (int i = 0; i < out.len; ++i)
        out.chars[i] = toWindowsChar(out.chars[i]);
    return out;
}

Str toDosText(StrView s) {
    Str out(s);
    for (int i = 0; i < out.len; ++i)
        out.chars[i] = dosTable.map[out.chars[i]];
    return out;
}

}  // namespace kvl
