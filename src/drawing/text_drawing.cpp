// Texts in pictures: each character's glyph with its top left at the current point, in one of the
// two fonts, read left to right, upwards or downwards.
#include "drawing/glyph_font.h"
#include "drawing/picture.h"

namespace kvl {

// Draws a text by testing the glyph bits of one character after another and setting a picture
// pixel for each set bit. The kind picks the font and the direction; the glyph's row and column
// are turned to match, and after a character the current point moves one glyph width along the
// reading direction. An unknown kind draws nothing and counts as success. False means the grid
// refused a store, which drawText reports as arrayMemory.
bool textOnGrid(PixelGrid& grid, int64_t x, int64_t y, int64_t kind, StrView text, StrView colour) {
    if (kind != textSmall && kind != textLarge && kind != textSmallUp && kind != textLargeUp &&
        kind != textSmallDown && kind != textLargeDown)
        return true;
    const bool large = kind % 10 == 2;
    const int width = large ? largeGlyphWidth : smallGlyphWidth;
    const int height = large ? largeGlyphHeight : smallGlyphHeight;
    for (int i = 1; i <= text.length(); ++i) {
        const uint8_t ch = text.at(i);
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) {
                if (!(large ? largeGlyphPixel(ch, r, c) : smallGlyphPixel(ch, r, c))) continue;
                int64_t px, py;
                switch (kind) {
                    case textSmall:
                    case textLarge:
                        px = x + c, py = y + r;
                        break;
                    case textSmallUp:
                    case textLargeUp:
                        // Reading upwards, glyph rows run to the right and columns go up, so the
                        // glyph's top faces left.
                        px = x + r, py = y - c;
                        break;
                    case textSmallDown:
                        // Row 0 lands at x + 11 and row 11 at x, so the top faces right.
                        px = x + 11 - r, py = y + c;
                        break;
                    default:  // textLargeDown sits 8 pixels higher than textSmallDown: pictures rely on it
                        px = x + 17 - r, py = y + c - 8;
                        break;
                }
                if (!grid.set(px, py, colour)) return false;
            }
        }
        if (kind == textSmall || kind == textLarge)
            x += width;
        else if (kind == textSmallUp || kind == textLargeUp)
            y -= width;
        else
            y += width;
    }
    return true;
}

RunFault drawText(FormArray& a, double w, double h, double x, double y, double kind, StrView text,
                  StrView colour) {
    // Both texts are taken before the first store, so drawing reads its own strings while the
    // array changes.
    const Str t(text), c(colour);
    PixelGrid grid(a, pictureNumber(w), pictureNumber(h));
    return textOnGrid(grid, pictureNumber(x), pictureNumber(y), pictureNumber(kind), t, c)
               ? RunFault::none
               : RunFault::arrayMemory;
}

}  // namespace kvl
