// The two bitmap fonts of picture texts, one glyph for each of the 256 code page 866 characters.
// Letters, digits and punctuation are drawn as art in small_font.cpp and large_font.cpp; line and
// block characters are made from rules; anything else that prints shows as an empty box, and
// control characters and blanks draw nothing.
#pragma once

#include <cstdint>

namespace kvl {

// 5 x 12: byte r is row r, columns 0..4 in bits 7..3.
inline constexpr int smallGlyphWidth = 5;
inline constexpr int smallGlyphHeight = 12;
inline constexpr int smallGlyphBytes = 12;
// 10 x 18: bytes 0..17 are rows 0..17 for columns 0..7 (bit 7 is column 0), bytes 18..35 the same
// rows for columns 8 and 9 (bits 7 and 6).
inline constexpr int largeGlyphWidth = 10;
inline constexpr int largeGlyphHeight = 18;
inline constexpr int largeGlyphBytes = 36;

const uint8_t* smallGlyph(uint8_t ch);
const uint8_t* largeGlyph(uint8_t ch);

inline bool smallGlyphPixel(uint8_t ch, int row, int column) {
    return (smallGlyph(ch)[row] >> (7 - column)) & 1;
}
inline bool largeGlyphPixel(uint8_t ch, int row, int column) {
    const uint8_t* g = largeGlyph(ch);
    return column < 8 ? (g[row] >> (7 - column)) & 1 : (g[largeGlyphHeight + row] >> (15 - column)) & 1;
}

}  // namespace kvl
