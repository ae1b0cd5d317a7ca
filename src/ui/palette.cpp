// The four built-in colour sets.
#include "ui/palette.h"

namespace kvl {

// Holds the shared table that paletteColour reads; applyPalette overwrites it whole from one of
// four constant sets, and until its first call all entries are 0 although paletteNumber is already
// 3.
PaletteState palette;

namespace {

// Row n - 1 is set n. In colourAttr, 135 (0x87) as text on 0 gives 0x87, blink kept; as background
// it counts as 7.
constexpr uint16_t sets[paletteSets][paletteSize] = {
    {0,  7,   0, 7,  0, 15, 0, 0, 7, 0, 7, 7, 0, 15, 0, 0,  7, 7,  0,  0, 7, 0, 7, 15,
     15, 135, 7, 15, 0, 15, 0, 0, 7, 0, 7, 0, 7, 15, 0, 15, 7, 15, 15, 0, 0, 7, 0, 7},
    {0,  7,   7, 0,  7, 15, 7, 15, 0, 15, 0, 0, 7, 0,  7, 7,  0, 7,  0,  15, 0, 0, 7, 15,
     15, 128, 0, 15, 7, 15, 7, 15, 0, 15, 0, 0, 7, 15, 0, 15, 7, 15, 15, 0,  0, 7, 0, 7},
    {2,  0,   1, 0, 7, 4, 7, 0, 14, 4, 14, 7, 1, 2, 5, 1, 7, 0, 7, 0,  3, 0, 14, 3,
     14, 135, 7, 5, 1, 6, 1, 1, 14, 7, 4,  0, 7, 0, 3, 4, 7, 1, 0, 14, 7, 1, 14, 1},
    {0, 0,   7, 0,  15, 4, 15, 15, 0,  15, 0, 1, 7, 0,  3, 0,  15, 1, 7,  15, 1, 0, 15, 5,
     4, 129, 0, 15, 7,  4, 7,  4,  15, 15, 4, 0, 7, 15, 1, 15, 7,  1, 15, 0,  0, 3, 15, 3},
};

constexpr Cp866Text<16> names[paletteSets] = {cp866("монохpом 1"), cp866("монохpом 2"), cp866("цветная 1"),
                                              cp866("цветная 2")};

}  // namespace

void applyPalette(int n) {
    // Replaced before being stored, so 9 leaves paletteNumber at 3 and copies row 2.
    if (n < 1 || n > paletteSets) n = 3;
    palette.paletteNumber = n;
    for (int i = 0; i < paletteSize; ++i)
        palette.paletteEntry[i] = sets[n - 1][i];
}

StrView paletteName(int n) {
    // Same fallback as applyPalette, so name and colours agree.
    if (n < 1 || n > paletteSets) n = 3;
    return names[n - 1];
}

}  // namespace kvl
