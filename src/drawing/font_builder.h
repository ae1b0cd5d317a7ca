// Compile-time assembly of a font table for glyph_font.h: glyph art, Latin look-alikes shared by
// Cyrillic letters, line and block characters made from rules, and a box for the rest. Used only
// by the two font files; a fault in the art stops the build.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/code_page.h"

namespace kvl::font_build {

template <int W, int H, int Bytes>
struct Table {
    uint8_t glyphs[256][Bytes] = {};
    bool drawn[256] = {};

    constexpr void set(int ch, int r, int c) {
        if (c < 8)
            glyphs[ch][r] |= uint8_t(0x80 >> c);
        else
            glyphs[ch][H + r] |= uint8_t(0x80 >> (c - 8));
    }
    constexpr void mark(int ch) {
        if (drawn[ch]) throw "font: a glyph is drawn twice";
        drawn[ch] = true;
    }
};

// The code page 866 byte of the UTF-8 character at text[*at]; *at moves past it.
constexpr int cp866At(std::string_view text, std::size_t* at) {
    const auto b0 = static_cast<unsigned char>(text[*at]);
    const std::size_t more = b0 < 0x80 ? 0 : (b0 & 0xE0) == 0xC0 ? 1 : (b0 & 0xF0) == 0xE0 ? 2 : 9;
    if (more == 9 || *at + more >= text.size()) throw "font: bad UTF-8";
    char32_t cp = more == 0 ? b0 : more == 1 ? (b0 & 0x1F) : (b0 & 0x0F);
    for (std::size_t k = 1; k <= more; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(text[*at + k]) & 0x3F);
    *at += more + 1;
    const int b = unicodeToCp866(cp);
    if (b < 0) throw "font: character not in code page 866";
    return b;
}

// Art: bands of glyphs side by side, one blank column between them. A band is a line naming its
// glyphs (characters separated by blanks), then H rows of '.' and '#'; blank lines between bands.
template <int W, int H, int Bytes>
constexpr void drawArt(Table<W, H, Bytes>& t, std::string_view art) {
    std::size_t at = 0;
    auto nextLine = [&]() {
        std::size_t end = art.find('\n', at);
        if (end == std::string_view::npos) end = art.size();
        const std::string_view line = art.substr(at, end - at);
        at = end < art.size() ? end + 1 : end;
        return line;
    };
    while (at < art.size()) {
        const std::string_view header = nextLine();
        if (header.empty()) continue;
        int codes[16] = {};
        int n = 0;
        for (std::size_t i = 0; i < header.size();) {
            if (header[i] == ' ') {
                ++i;
                continue;
            }
            if (n == 16) throw "font: too many glyphs in a band";
            codes[n++] = cp866At(header, &i);
        }
        for (int r = 0; r < H; ++r) {
            const std::string_view row = nextLine();
            if (int(row.size()) != n * (W + 1) - 1) throw "font: a row of the wrong width";
            for (int g = 0; g < n; ++g) {
                for (int c = 0; c < W; ++c) {
                    const char p = row[std::size_t(g * (W + 1) + c)];
                    if (p == '#')
                        t.set(codes[g], r, c);
                    else if (p != '.')
                        throw "font: pixels are '.' or '#'";
                }
            }
        }
        for (int g = 0; g < n; ++g)
            t.mark(codes[g]);
    }
}

// Pairs of characters, the first drawn as the second: "АA ВB".
template <int W, int H, int Bytes>
constexpr void copyLookAlikes(Table<W, H, Bytes>& t, std::string_view pairs) {
    for (std::size_t i = 0; i < pairs.size();) {
        if (pairs[i] == ' ') {
            ++i;
            continue;
        }
        const int to = cp866At(pairs, &i);
        const int from = cp866At(pairs, &i);
        if (!t.drawn[from]) throw "font: a look-alike of an undrawn glyph";
        for (int b = 0; b < Bytes; ++b)
            t.glyphs[to][b] = t.glyphs[from][b];
        t.mark(to);
    }
}

// The single and double line characters: arms up, down, left, right of weight 0, 1 or 2.
struct LineGlyph {
    std::string_view ch;
    int up, down, left, right;
};
inline constexpr LineGlyph lineGlyphs[] = {
    {"│", 1, 1, 0, 0}, {"┤", 1, 1, 1, 0}, {"╡", 1, 1, 2, 0}, {"╢", 2, 2, 1, 0}, {"╖", 0, 2, 1, 0},
    {"╕", 0, 1, 2, 0}, {"╣", 2, 2, 2, 0}, {"║", 2, 2, 0, 0}, {"╗", 0, 2, 2, 0}, {"╝", 2, 0, 2, 0},
    {"╜", 2, 0, 1, 0}, {"╛", 1, 0, 2, 0}, {"┐", 0, 1, 1, 0}, {"└", 1, 0, 0, 1}, {"┴", 1, 0, 1, 1},
    {"┬", 0, 1, 1, 1}, {"├", 1, 1, 0, 1}, {"─", 0, 0, 1, 1}, {"┼", 1, 1, 1, 1}, {"╞", 1, 1, 0, 2},
    {"╟", 2, 2, 0, 1}, {"╚", 2, 0, 0, 2}, {"╔", 0, 2, 0, 2}, {"╩", 2, 0, 2, 2}, {"╦", 0, 2, 2, 2},
    {"╠", 2, 2, 0, 2}, {"═", 0, 0, 2, 2}, {"╬", 2, 2, 2, 2}, {"╧", 1, 0, 2, 2}, {"╨", 2, 0, 1, 1},
    {"╤", 0, 1, 2, 2}, {"╥", 0, 2, 1, 1}, {"╙", 2, 0, 0, 1}, {"╘", 1, 0, 0, 2}, {"╒", 0, 1, 0, 2},
    {"╓", 0, 2, 0, 1}, {"╫", 2, 2, 1, 1}, {"╪", 1, 1, 2, 2}, {"┘", 1, 0, 1, 0}, {"┌", 0, 1, 0, 1},
};

// One arm's lines run from the cell's edge towards the centre (cx, cy); a double line is two lines
// gap pixels either side of the centre line. Where an arm meets the lines across its way it stops
// at the nearer of them when that side is closed by an arm of its own, and at the farther one
// otherwise, so that corners of double lines nest and single lines join both of a double pair;
// a single line between two arms across its way stops at the nearer unless it goes on through.
template <int W, int H, int Bytes>
constexpr void drawLineGlyphs(Table<W, H, Bytes>& t, int cx, int cy, int gap) {
    for (const LineGlyph& g : lineGlyphs) {
        std::size_t at = 0;
        const int ch = cp866At(g.ch, &at);
        const int vWeight = g.up > g.down ? g.up : g.down;
        const int hWeight = g.left > g.right ? g.left : g.right;
        const int hFirst = hWeight == 2 ? cy - gap : cy, hLast = hWeight == 2 ? cy + gap : cy;
        const int vFirst = vWeight == 2 ? cx - gap : cx, vLast = vWeight == 2 ? cx + gap : cx;
        // The row where a vertical line at column c ends, coming from above (or below).
        auto verticalEnd = [&](int c, bool fromAbove) {
            if (hWeight == 0) return cy;
            const bool opposite = fromAbove ? g.down : g.up;
            const bool closed = c < cx ? g.left : c > cx ? g.right : (g.left && g.right && !opposite);
            return fromAbove == closed ? hFirst : hLast;
        };
        auto horizontalEnd = [&](int r, bool fromLeft) {
            if (vWeight == 0) return cx;
            const bool opposite = fromLeft ? g.right : g.left;
            const bool closed = r < cy ? g.up : r > cy ? g.down : (g.up && g.down && !opposite);
            return fromLeft == closed ? vFirst : vLast;
        };
        for (int c = vFirst; c <= vLast; c += gap > 0 && vWeight == 2 ? 2 * gap : 1) {
            if (g.up)
                for (int r = 0; r <= verticalEnd(c, true); ++r)
                    t.set(ch, r, c);
            if (g.down)
                for (int r = verticalEnd(c, false); r < H; ++r)
                    t.set(ch, r, c);
        }
        for (int r = hFirst; r <= hLast; r += hWeight == 2 ? 2 * gap : 1) {
            if (g.left)
                for (int c = 0; c <= horizontalEnd(r, true); ++c)
                    t.set(ch, r, c);
            if (g.right)
                for (int c = horizontalEnd(r, false); c < W; ++c)
                    t.set(ch, r, c);
        }
        t.mark(ch);
    }
}

// Shades ░ ▒ ▓ and the blocks █ ▄ ▌ ▐ ▀, which fill the whole cell or exactly half of it.
template <int W, int H, int Bytes>
constexpr void drawBlocks(Table<W, H, Bytes>& t) {
    for (int r = 0; r < H; ++r) {
        for (int c = 0; c < W; ++c) {
            const bool light = r % 2 == 0 && c % 2 == (r / 2) % 2;
            if (light) t.set(0xB0, r, c);
            if ((r + c) % 2 == 0) t.set(0xB1, r, c);
            if (!light) t.set(0xB2, r, c);
            t.set(0xDB, r, c);
            if (r >= H / 2) t.set(0xDC, r, c);
            if (c < W / 2) t.set(0xDD, r, c);
            if (c >= W / 2) t.set(0xDE, r, c);
            if (r < H / 2) t.set(0xDF, r, c);
        }
    }
    for (int ch : {0xB0, 0xB1, 0xB2, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF})
        t.mark(ch);
}

// Every printing character still without a glyph shows as an empty box over rows top..bottom;
// blanks (0x20, 0xFF) and control characters (below 0x20, 0x7F) stay empty.
template <int W, int H, int Bytes>
constexpr void boxTheRest(Table<W, H, Bytes>& t, int top, int bottom) {
    for (int ch = 0x21; ch < 0xFF; ++ch) {
        if (ch == 0x7F || t.drawn[ch]) continue;
        for (int c = 0; c <= W - 2; ++c) {
            t.set(ch, top, c);
            t.set(ch, bottom, c);
        }
        for (int r = top; r <= bottom; ++r) {
            t.set(ch, r, 0);
            t.set(ch, r, W - 2);
        }
        t.mark(ch);
    }
}

// The capital letters that Cyrillic shares with Latin, drawn once.
inline constexpr std::string_view latinLookAlikes = "АA ВB ЕE КK МM НH ОO РP СC ТT ХX аa еe оo рp сc уy хx";

}  // namespace kvl::font_build
