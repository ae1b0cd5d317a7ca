// The pixel model, rectangles and the flood fill.
#include "drawing/picture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "drawing/picture_fixture.h"

namespace kvl {
namespace {

const auto red = cp866("red");

std::string textAt(const FormArray& a, int64_t k) {
    return std::string(a.get(k).text.text());
}

TEST(Picture, PixelsAreElementsRowAfterRowAndOutsidePixelsAreSkipped) {
    FormArray a;
    EXPECT_EQ(drawPixel(a, 4, 3, 2, 3, red), RunFault::none);
    EXPECT_EQ(textAt(a, 2 + 4 * 2), "red");
    EXPECT_EQ(a.length(), 10);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double w, h, x, y;
    } outside[] = {{4, 3, 0, 1},   {4, 3, 5, 1},   {4, 3, 1, 0},     {4, 3, 1, 4},
                   {0, 3, 1, 1},   {4, -1, 1, 1},  {4, 3, nan, 1},   {4, 3, 1, -0.5},
                   {4, 3, 4.5, 1}, {nan, 3, 1, 1}, {4, 3, -1e300, 1}};
    for (const auto& c : outside) {
        FormArray b;
        EXPECT_EQ(drawPixel(b, c.w, c.h, c.x, c.y, red), RunFault::none);
        EXPECT_EQ(b.length(), 0) << c.w << " " << c.h << " " << c.x << " " << c.y;
    }
    // Coordinates round halves away from zero: 1.5 is pixel 2, 3.49 is pixel 3.
    FormArray b;
    ASSERT_EQ(drawPixel(b, 4, 3, 1.5, 3.49, red), RunFault::none);
    EXPECT_EQ(b.length(), 2 + 4 * 2);
}

TEST(Picture, ElementsBeyondTheArraysLastAreOutside) {
    const struct {
        double w, h, x, y;
        int64_t element;  // 0: skipped
    } cases[] = {
        {1000, 2000, 1000, 1000, 1000000}, {1000, 2000, 1, 1001, 0},  // element 1,000,001
        {3e6, 1, 1e6, 1, 1000000},         {3e6, 1, 1e6 + 1, 1, 0},
        {1e300, 1e300, 5, 1, 5},  // a width no array holds still has its first row
        {1e300, 1e300, 5, 2, 0},           {1e18, 1e18, 1, 1e18, 0},  // (y - 1)·w would overflow 64 bits
    };
    for (const auto& c : cases) {
        FormArray a;
        ASSERT_EQ(drawPixel(a, c.w, c.h, c.x, c.y, red), RunFault::none);
        EXPECT_EQ(a.length(), c.element) << c.w << " " << c.x << "," << c.y;
    }
}

TEST(Picture, BarsCoverTheirRectangleClippedToThePicture) {
    const struct {
        double x1, y1, x2, y2;
        const char* rows[3];
    } cases[] = {
        {2, 1, 3, 2, {".rr..", ".rr..", "....."}},
        {4, 2, 9, 9, {".....", "...rr", "...rr"}},
        {3, 1, 2, 3, {".....", ".....", "....."}},  // x1 > x2
        {1, 3, 5, 2, {".....", ".....", "....."}},  // y1 > y2
        {-1e300, -1e300, 1e300, 1e300, {"rrrrr", "rrrrr", "rrrrr"}},
        {-1e300, 2, -5, 2, {".....", ".....", "....."}},
    };
    for (const auto& c : cases) {
        FormArray a;
        ASSERT_EQ(drawBar(a, 5, 3, c.x1, c.y1, c.x2, c.y2, red), RunFault::none);
        const std::vector<std::string> expected(c.rows, c.rows + 3);
        EXPECT_EQ(pictureRows(a, 5, 3), expected) << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
    }
}

TEST(Picture, AHugeBarStopsAtTheArraysLastElement) {
    // 300000 pixels a row: rows 1..3 whole, row 4 only up to element 1,000,000 (x = 100000).
    FormArray a;
    ASSERT_EQ(drawBar(a, 300000, 1e15, 99990, 1, 1e15, 1e15, red), RunFault::none);
    EXPECT_EQ(a.length(), 1000000);
    int64_t count = 0;
    for (int64_t k = 1; k <= a.length(); ++k)
        count += a.get(k).isText();
    EXPECT_EQ(count, 3 * (300000 - 99990 + 1) + 11);
    EXPECT_TRUE(a.get(3 * 300000 + 99990).isText());
}

TEST(Picture, ARefusedStoreIsTheArrayMemoryFault) {
    ArrayBudget none{0, 0};
    FormArray a(&none);
    EXPECT_EQ(drawPixel(a, 5, 5, 1, 1, red), RunFault::arrayMemory);
    EXPECT_EQ(drawBar(a, 5, 5, 1, 1, 5, 5, red), RunFault::arrayMemory);
    EXPECT_EQ(fillArea(a, 5, 5, 1, 1, red), RunFault::arrayMemory);
    // Nothing to store is no fault.
    EXPECT_EQ(drawPixel(a, 5, 5, 9, 9, red), RunFault::none);
}

// --- The fill ---------------------------------------------------------------------------------

// A 7 x 5 picture with a red outline around a 3 x 1 inside.
void outline(FormArray& a) {
    ASSERT_EQ(drawBar(a, 7, 5, 2, 1, 6, 3, red), RunFault::none);
    ASSERT_EQ(drawBar(a, 7, 5, 3, 2, 5, 2, cp866("white")), RunFault::none);
}

TEST(Fill, TheOutlinesOwnColourFillsTheInsideAndStopsThere) {
    FormArray a;
    outline(a);
    ASSERT_EQ(fillArea(a, 7, 5, 4, 2, red), RunFault::none);
    EXPECT_EQ(pictureRows(a, 7, 5),
              (std::vector<std::string>{".rrrrr.", ".rrrrr.", ".rrrrr.", ".......", "......."}));
    // The filled pixels hold the colour padded to four characters.
    EXPECT_EQ(textAt(a, 4 + 7), std::string("red\0", 4));
    EXPECT_EQ(textAt(a, 2), "red");
}

TEST(Fill, AnotherColourFloodsPastTheOutline) {
    FormArray a;
    outline(a);
    ASSERT_EQ(fillArea(a, 7, 5, 4, 2, cp866("blue")), RunFault::none);
    // Everything is 4-connected to the start through pixels that are not blue.
    EXPECT_EQ(pictureRows(a, 7, 5), std::vector<std::string>(5, "bbbbbbb"));
}

TEST(Fill, ColoursCompareOnTheirFirstFourCharactersPaddedWithNul) {
    using namespace std::string_literals;
    const struct {
        std::string existing, fill;
        bool fills;
    } cases[] = {
        {"blue1", "blue2", false}, {"red", "red\0"s, false}, {"", "\0\0\0\0"s, false},
        {"red", "re", true},       {"abcd", "abc", true},
    };
    for (const auto& c : cases) {
        FormArray a;
        ASSERT_EQ(drawPixel(a, 1, 1, 1, 1, StrView::of(c.existing)), RunFault::none);
        ASSERT_EQ(fillArea(a, 1, 1, 1, 1, StrView::of(c.fill)), RunFault::none);
        const std::string padded = (c.fill + "\0\0\0\0"s).substr(0, 4);
        EXPECT_EQ(textAt(a, 1), c.fills ? padded : c.existing) << c.existing << " / " << c.fill;
    }
    // A pixel never set, or holding a number, has the empty colour.
    FormArray a;
    ASSERT_TRUE(a.setNumber(2, 5));
    ASSERT_EQ(fillArea(a, 3, 1, 1, 1, StrView()), RunFault::none);
    EXPECT_FALSE(a.get(1).isText());
    ASSERT_EQ(fillArea(a, 3, 1, 1, 1, cp866("g")), RunFault::none);
    EXPECT_EQ(pictureRows(a, 3, 1), std::vector<std::string>{"ggg"});
}

TEST(Fill, VisitsDeeperThanTheLimitLeaveTheirPixels) {
    // A corridor: the pixel k steps from the start is visited at level k + 1.
    for (const bool vertical : {false, true}) {
        const int w = vertical ? 1 : 30000, h = vertical ? 30000 : 1;
        FormArray a;
        ASSERT_EQ(fillArea(a, w, h, 1, 1, red), RunFault::none);
        EXPECT_EQ(a.length(), fillDepthLimit) << vertical;
        EXPECT_TRUE(a.get(fillDepthLimit).isText());
        EXPECT_FALSE(a.get(fillDepthLimit + 1).isText());
    }
}

// The fill as the recursion it stands for.
void recursiveFill(std::vector<std::string>& grid, int x, int y, char fill, int level, int limit) {
    if (level > limit || y < 0 || y >= int(grid.size()) || x < 0 || x >= int(grid[0].size())) return;
    if (grid[y][x] == fill) return;
    grid[y][x] = fill;
    recursiveFill(grid, x + 1, y, fill, level + 1, limit);
    recursiveFill(grid, x - 1, y, fill, level + 1, limit);
    recursiveFill(grid, x, y + 1, fill, level + 1, limit);
    recursiveFill(grid, x, y - 1, fill, level + 1, limit);
}

TEST(Fill, FollowsTheOrderOfTheRecursionWhereTheLimitCuts) {
    // Random walls on 20 x 15 with a limit of 40 levels: which pixels are reached depends on the
    // order of the neighbours.
    std::mt19937 gen(5);
    for (int round = 0; round < 20; ++round) {
        const int w = 20, h = 15;
        FormArray a;
        std::vector<std::string> expected(h, std::string(w, '.'));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (gen() % 4 == 0) {
                    expected[y][x] = 'w';
                    ASSERT_EQ(drawPixel(a, w, h, x + 1, y + 1, cp866("w")), RunFault::none);
                }
        const int sx = int(gen() % w), sy = int(gen() % h);
        recursiveFill(expected, sx, sy, 'w', 1, 40);
        PixelGrid grid(a, w, h);
        ASSERT_TRUE(fillOnGrid(grid, sx + 1, sy + 1, cp866("w"), 40));
        EXPECT_EQ(pictureRows(a, w, h), expected) << round;
    }
}

}  // namespace
}  // namespace kvl
