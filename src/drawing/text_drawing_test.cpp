// Texts in pictures: where each kind puts its glyphs and which way they face.
#include <gtest/gtest.h>

#include "drawing/glyph_font.h"
#include "drawing/picture.h"
#include "drawing/picture_fixture.h"

namespace kvl {
namespace {

const auto ink = cp866("ink");
constexpr uint8_t fullBlock = 0xDB, upperHalf = 0xDF, leftHalf = 0xDD;

struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    int count = 0;
    bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "columns " << b.left << ".." << b.right << ", rows " << b.top << ".." << b.bottom << " ("
              << b.count << ")";
}

// The bounding box of the pixels a text sets on a 60 x 60 picture.
Box textBox(double x, double y, double kind, std::string text) {
    FormArray a;
    EXPECT_EQ(drawText(a, 60, 60, x, y, kind, StrView::of(text), ink), RunFault::none);
    Box b{61, 61, 0, 0, 0};
    for (const auto& [px, py] : setPixels(a, 60, 60)) {
        b.left = std::min(b.left, px), b.right = std::max(b.right, px);
        b.top = std::min(b.top, py), b.bottom = std::max(b.bottom, py);
        ++b.count;
    }
    return b.count ? b : Box{};
}

TEST(Text, EachKindPlacesAndAdvancesItsGlyphs) {
    const std::string two(2, char(fullBlock));
    const struct {
        int kind;
        double x, y;
        Box box;
    } cases[] = {
        {1, 1, 1, {1, 1, 10, 12, 120}},      {2, 1, 1, {1, 1, 20, 18, 360}},
        {11, 30, 30, {30, 21, 41, 30, 120}}, {12, 30, 30, {30, 11, 47, 30, 360}},
        {21, 30, 30, {30, 30, 41, 39, 120}}, {22, 1, 10, {1, 2, 18, 21, 360}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textBox(c.x, c.y, c.kind, two), c.box) << "kind " << c.kind;
}

TEST(Text, TurnedGlyphsFaceTheWayTheyRead) {
    // The upper half of the cell: above for kind 1; on the left when reading upwards (the top of
    // the glyph towards the left); on the right when reading downwards.
    const std::string upper(1, char(upperHalf)), left(1, char(leftHalf));
    EXPECT_EQ(textBox(30, 30, 1, upper), (Box{30, 30, 34, 35, 30}));
    EXPECT_EQ(textBox(30, 30, 11, upper), (Box{30, 26, 35, 30, 30}));
    EXPECT_EQ(textBox(30, 30, 21, upper), (Box{36, 30, 41, 34, 30}));
    EXPECT_EQ(textBox(30, 30, 22, upper), (Box{39, 22, 47, 31, 90}));
    // The left half: the first columns of the glyph go up from y, or down from it.
    EXPECT_EQ(textBox(30, 30, 11, left), (Box{30, 29, 41, 30, 24}));
    EXPECT_EQ(textBox(30, 30, 21, left), (Box{30, 30, 41, 31, 24}));
}

TEST(Text, OnlySetBitsAreDrawn) {
    FormArray a;
    ASSERT_EQ(drawBar(a, 12, 14, 1, 1, 12, 14, cp866("paper")), RunFault::none);
    ASSERT_EQ(drawText(a, 12, 14, 2, 1, 1, cp866("Ж"), ink), RunFault::none);
    const uint8_t zhe = cp866("Ж").bytes[0];
    const auto rows = pictureRows(a, 12, 14);
    for (int r = 0; r < 14; ++r)
        for (int c = 0; c < 12; ++c) {
            const int gr = r, gc = c - 1;
            const bool glyph =
                gr < smallGlyphHeight && gc >= 0 && gc < smallGlyphWidth && smallGlyphPixel(zhe, gr, gc);
            EXPECT_EQ(rows[r][c], glyph ? 'i' : 'p') << r << "," << c;
        }
}

TEST(Text, OtherKindsDrawNothingAndKindsRound) {
    const std::string a = "A";
    for (double kind : {0.0, 3.0, 10.0, 13.0, 20.0, 23.0, -1.0, 2.5, 1e300})
        EXPECT_EQ(textBox(5, 5, kind, a).count, 0) << kind;
    EXPECT_EQ(textBox(5, 5, 1.4, a), textBox(5, 5, 1, a));
    EXPECT_EQ(textBox(5, 5, 21.5, a), textBox(5, 5, 22, a));
}

TEST(Text, TextsLeavingThePictureKeepOnlyTheirPixelsInside) {
    const std::string blocks(255, char(fullBlock));
    // 255 large blocks from column 51: only columns 51..60 of rows 1..18 are inside.
    EXPECT_EQ(textBox(51, 1, 2, blocks), (Box{51, 1, 60, 18, 180}));
    // Upwards from row 5: the first glyph's rows 1..5 and nothing of the rest.
    EXPECT_EQ(textBox(1, 5, 12, blocks), (Box{1, 1, 18, 5, 90}));
    EXPECT_EQ(textBox(-1e300, 1, 2, blocks).count, 0);
}

}  // namespace
}  // namespace kvl
