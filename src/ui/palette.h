// The colour palette: 48 colour numbers every screen takes its colours from, in four sets.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

namespace kvl {

inline constexpr int paletteSize = 48;
inline constexpr int paletteSets = 4;

struct PaletteState {
    uint16_t paletteEntry[paletteSize] = {};
    int paletteNumber = 3;
};

extern PaletteState palette;

// Copies set n (1 "монохpом 1" .. 4 "цветная 2") into the palette; any other n counts as 3.
void applyPalette(int n);
// The name of set n as the options screen shows it.
StrView paletteName(int n);
inline uint16_t paletteColour(int entry) {
    return entry >= 0 && entry < paletteSize ? palette.paletteEntry[entry] : 7;
}
// The attribute of a text colour on a background colour; a text colour of 128 or more keeps
// the blink bit, as setTextColor does.
constexpr uint8_t colourAttr(int text, int back) {
    return uint8_t(((back & 0x0F) << 4) | (text & 0x0F) | (text & 0x80));
}
// The attribute of palette entry textEntry on palette entry backEntry.
inline uint8_t paletteAttr(int textEntry, int backEntry) {
    return colourAttr(paletteColour(textEntry), paletteColour(backEntry));
}

}  // namespace kvl
