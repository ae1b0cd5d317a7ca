// Lines against the step-by-step walk they are defined by, in every octant, clipped, and far
// longer than any picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <set>

#include "drawing/picture.h"
#include "drawing/picture_fixture.h"

namespace kvl {
namespace {

const auto ink = cp866("ink");
using Pixels = std::vector<std::pair<int, int>>;

// Every point of the walk from (x1, y1) to (x2, y2), one step at a time.
std::vector<std::pair<int64_t, int64_t>> walk(int64_t x1, int64_t y1, int64_t x2, int64_t y2) {
    static const int dirX[9] = {0, 0, 1, 1, 1, 0, -1, -1, -1};
    static const int dirY[9] = {0, 1, 1, 0, -1, -1, -1, 0, 1};
    static const int table[18] = {0, 0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7, 8, 1, 8};
    std::vector<std::pair<int64_t, int64_t>> points{{x1, y1}};
    if (x1 == x2 && y1 == y2) return points;
    const int64_t dx = x2 - x1, dy = y2 - y1, ax = std::llabs(dx), ay = std::llabs(dy);
    const int64_t mn = std::min(ax, ay), mx = std::max(ax, ay);
    int t;
    if (dx + dy < 0 && dy < 0)
        t = 0;
    else if ((dx + dy < 0 && dy >= 0) || (dx + dy >= 0 && dy < 0))
        t = 2;
    else
        t = 4;
    if (dy - dx >= 0) t += 2;
    const int i = dx < 0 ? t + 10 : 8 - t;
    const int straight = table[i], diagonal = table[i + 1];
    int64_t e = 0, n = ax + ay, x = x1, y = y1;
    while (n > 0) {
        if (mn + (mn - mx) + 2 * e < 0) {
            x += dirX[straight], y += dirY[straight], e += mn, n -= 1;
        } else {
            x += dirX[diagonal], y += dirY[diagonal], e += mn - mx, n -= 2;
        }
        points.push_back({x, y});
    }
    return points;
}

// The walk's points inside a w x h picture, in element order.
Pixels inside(const std::vector<std::pair<int64_t, int64_t>>& points, int w, int h) {
    std::set<std::pair<int, int>> byElement;  // (y, x)
    for (const auto& [x, y] : points)
        if (x >= 1 && x <= w && y >= 1 && y <= h) byElement.insert({int(y), int(x)});
    Pixels out;
    for (const auto& [y, x] : byElement)
        out.push_back({x, y});
    return out;
}

Pixels drawn(double x1, double y1, double x2, double y2, int w, int h) {
    FormArray a;
    EXPECT_EQ(drawLine(a, w, h, x1, y1, x2, y2, ink), RunFault::none);
    return setPixels(a, w, h);
}

TEST(Line, StepsStraightAndDiagonallyByTheErrorTerm) {
    EXPECT_EQ(drawn(1, 1, 5, 3, 6, 4), (Pixels{{1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}}));
    EXPECT_EQ(drawn(3, 2, 3, 2, 6, 4), (Pixels{{3, 2}}));
}

TEST(Line, EveryDirectionFromTheCentreIsTheWalkEndToEnd) {
    // All ends within 9 of the centre of a 21 x 21 picture: every octant and every boundary
    // between octants, each line whole.
    for (int dx = -9; dx <= 9; ++dx) {
        for (int dy = -9; dy <= 9; ++dy) {
            const auto points = walk(11, 11, 11 + dx, 11 + dy);
            ASSERT_EQ(points.back(), std::make_pair(int64_t(11 + dx), int64_t(11 + dy))) << dx << "," << dy;
            ASSERT_EQ(int64_t(points.size()), std::max(std::abs(dx), std::abs(dy)) + 1) << dx << "," << dy;
            EXPECT_EQ(drawn(11, 11, 11 + dx, 11 + dy, 21, 21), inside(points, 21, 21)) << dx << "," << dy;
        }
    }
}

TEST(Line, LinesThroughAndPastThePictureSetOnlyTheirPixelsInside) {
    std::mt19937 gen(11);
    std::uniform_int_distribution<int> coord(-40, 70);
    for (int round = 0; round < 400; ++round) {
        const int x1 = coord(gen), y1 = coord(gen), x2 = coord(gen), y2 = coord(gen);
        EXPECT_EQ(drawn(x1, y1, x2, y2, 30, 20), inside(walk(x1, y1, x2, y2), 30, 20))
            << x1 << "," << y1 << " " << x2 << "," << y2;
    }
}

TEST(Line, HugeLinesAreClippedToTheSamePixels) {
    // From (1, 1) - K·(a, b) to (1, 1) + K·(a, b) the steps from (1, 1) on do not depend on K, so a
    // line of any K sets the same pixels of the picture as one of K = 60, short enough to walk.
    const int64_t big = 1000000000000;
    const struct {
        int sx, sy;  // the direction, as signs
        int mx, mn;  // slope
        bool steep;
    } cases[] = {{1, 1, 5, 3, false}, {-1, 1, 5, 3, false}, {1, -1, 5, 3, true}, {-1, -1, 7, 2, true},
                 {1, 1, 4, 4, false}, {1, 0, 1, 0, false},  {0, -1, 1, 0, true}};
    for (const auto& c : cases) {
        auto line = [&](int64_t k) {
            const int64_t ax = (c.steep ? c.mn : c.mx) * k, ay = (c.steep ? c.mx : c.mn) * k;
            return std::array<int64_t, 4>{1 - c.sx * ax, 1 - c.sy * ay, 1 + c.sx * ax, 1 + c.sy * ay};
        };
        const auto s = line(60), l = line(big);
        const Pixels expected = inside(walk(s[0], s[1], s[2], s[3]), 40, 30);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(drawn(double(l[0]), double(l[1]), double(l[2]), double(l[3]), 40, 30), expected)
            << c.sx << " " << c.sy << " " << c.mx << "/" << c.mn;
    }
    // Ends beyond 2^53 count as 2^53: still a row across the picture.
    EXPECT_EQ(drawn(-1e300, 5, 1e300, 5, 40, 30).size(), 40u);
    EXPECT_TRUE(drawn(-1e300, -1e300, -1e299, 1e300, 40, 30).empty());
}

TEST(Line, PixelsBeyondTheArraysLastElementAreOutside) {
    // A column of a 1000-wide picture: rows 1..1000 fit, row 1001 would be element 1,000,001.
    FormArray a;
    ASSERT_EQ(drawLine(a, 1000, 5000, 1, -1e12, 1, 1e12, ink), RunFault::none);
    EXPECT_EQ(a.length(), 999001);
    int count = 0;
    for (int64_t k = 1; k <= a.length(); k += 1000)
        count += a.get(k).isText();
    EXPECT_EQ(count, 1000);
}

}  // namespace
}  // namespace kvl
