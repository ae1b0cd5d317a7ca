// The fonts: every letter, digit and punctuation mark has a glyph of its own, line characters join
// their neighbours, blocks fill their exact part of the cell, and the rest is a box or nothing.
#include "drawing/glyph_font.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "runtime/short_string.h"

namespace kvl {
namespace {

struct Font {
    const char* name;
    int width, height, bytes;
    const uint8_t* (*glyph)(uint8_t);
    bool pixel(uint8_t ch, int r, int c) const {
        return width == smallGlyphWidth ? smallGlyphPixel(ch, r, c) : largeGlyphPixel(ch, r, c);
    }
    std::string bits(uint8_t ch) const {
        return std::string(reinterpret_cast<const char*>(glyph(ch)), bytes);
    }
    bool empty(uint8_t ch) const { return bits(ch) == std::string(bytes, '\0'); }
};

const Font fonts[] = {{"small", smallGlyphWidth, smallGlyphHeight, smallGlyphBytes, smallGlyph},
                      {"large", largeGlyphWidth, largeGlyphHeight, largeGlyphBytes, largeGlyph}};

std::vector<uint8_t> designed() {
    std::vector<uint8_t> out;
    for (int ch = 0x21; ch <= 0x7E; ++ch)
        out.push_back(uint8_t(ch));
    for (int ch = 0x80; ch <= 0xAF; ++ch)
        out.push_back(uint8_t(ch));
    for (int ch = 0xE0; ch <= 0xF1; ++ch)
        out.push_back(uint8_t(ch));
    return out;
}

// Cyrillic letters drawn as the Latin letter they look like.
const auto lookAlikes = cp866("АAВBЕEКKМMНHОOРPСCТTХXаaеeоoрpсcуyхx");

TEST(GlyphFont, LettersDigitsAndPunctuationHaveGlyphsOfTheirOwn) {
    for (const Font& f : fonts) {
        const std::string undesigned = f.bits(0xF2);  // Є has none
        for (uint8_t ch : designed()) {
            EXPECT_FALSE(f.empty(ch)) << f.name << " " << int(ch);
            EXPECT_NE(f.bits(ch), undesigned) << f.name << " " << int(ch);
        }
        for (int i = 0; i < lookAlikes.length(); i += 2)
            EXPECT_EQ(f.bits(lookAlikes.bytes[i]), f.bits(lookAlikes.bytes[i + 1])) << f.name << " " << i;
        // Apart from the look-alikes, no two glyphs are the same.
        const auto all = designed();
        for (std::size_t i = 0; i < all.size(); ++i)
            for (std::size_t j = i + 1; j < all.size(); ++j) {
                bool pair = false;
                for (int k = 0; k < lookAlikes.length(); k += 2)
                    pair |= all[i] == lookAlikes.bytes[k + 1] && all[j] == lookAlikes.bytes[k];
                if (!pair) {
                    EXPECT_NE(f.bits(all[i]), f.bits(all[j]))
                        << f.name << " " << int(all[i]) << " " << int(all[j]);
                }
            }
    }
}

TEST(GlyphFont, BlanksAndControlsDrawNothingAndOtherCharactersABox) {
    for (const Font& f : fonts) {
        for (int ch : {0x00, 0x01, 0x0D, 0x1F, 0x20, 0x7F, 0xFF})
            EXPECT_TRUE(f.empty(uint8_t(ch))) << f.name << " " << ch;
        const std::string box = f.bits(0xF2);
        EXPECT_FALSE(f.empty(0xF2));
        for (int ch : {0xF3, 0xF4, 0xF7, 0xFD})
            EXPECT_EQ(f.bits(uint8_t(ch)), box) << f.name << " " << ch;
    }
}

TEST(GlyphFont, BitsOutsideTheCellAreClear) {
    for (int ch = 0; ch < 256; ++ch) {
        for (int r = 0; r < smallGlyphHeight; ++r)
            EXPECT_EQ(smallGlyph(uint8_t(ch))[r] & 0x07, 0) << ch;
        for (int r = 0; r < largeGlyphHeight; ++r)
            EXPECT_EQ(largeGlyph(uint8_t(ch))[largeGlyphHeight + r] & 0x3F, 0) << ch;
    }
}

TEST(GlyphFont, LineCharactersMeetTheirNeighboursAtTheEdges) {
    // Arms up, down, left, right: 1 a single line, 2 a double one.
    const struct {
        const char* ch;
        int arms[4];
    } lines[] = {{"│", {1, 1, 0, 0}}, {"─", {0, 0, 1, 1}}, {"┼", {1, 1, 1, 1}}, {"┌", {0, 1, 0, 1}},
                 {"╝", {2, 0, 2, 0}}, {"╬", {2, 2, 2, 2}}, {"╤", {0, 1, 2, 2}}, {"╟", {2, 2, 0, 1}},
                 {"╒", {0, 1, 0, 2}}, {"╨", {2, 0, 1, 1}}, {"╪", {1, 1, 2, 2}}, {"┤", {1, 1, 1, 0}}};
    for (const Font& f : fonts) {
        for (const auto& l : lines) {
            const uint8_t ch = uint8_t(fromUtf8(l.ch).at(1));
            int edge[4] = {};  // pixels on the top, bottom, left and right edges
            for (int c = 0; c < f.width; ++c)
                edge[0] += f.pixel(ch, 0, c), edge[1] += f.pixel(ch, f.height - 1, c);
            for (int r = 0; r < f.height; ++r)
                edge[2] += f.pixel(ch, r, 0), edge[3] += f.pixel(ch, r, f.width - 1);
            for (int i = 0; i < 4; ++i)
                EXPECT_EQ(edge[i], l.arms[i]) << f.name << " " << l.ch << " edge " << i;
        }
        // A frame's corners and sides line up: the column of │ is the column of ┌'s down arm.
        const uint8_t v = uint8_t(fromUtf8("│").at(1)), corner = uint8_t(fromUtf8("┌").at(1));
        for (int c = 0; c < f.width; ++c)
            EXPECT_EQ(f.pixel(v, f.height - 1, c), f.pixel(corner, f.height - 1, c)) << f.name;
    }
}

TEST(GlyphFont, BlocksFillTheirPartOfTheCell) {
    for (const Font& f : fonts) {
        for (int r = 0; r < f.height; ++r)
            for (int c = 0; c < f.width; ++c) {
                EXPECT_TRUE(f.pixel(0xDB, r, c));
                EXPECT_EQ(f.pixel(0xDC, r, c), r >= f.height / 2);
                EXPECT_EQ(f.pixel(0xDD, r, c), c < f.width / 2);
                EXPECT_EQ(f.pixel(0xDE, r, c), c >= f.width / 2);
                EXPECT_EQ(f.pixel(0xDF, r, c), r < f.height / 2);
            }
    }
}

}  // namespace
}  // namespace kvl
