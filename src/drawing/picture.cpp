// The pixel model, single pixels, filled rectangles and the flood fill.
#include "drawing/picture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "runtime/number_text.h"

namespace kvl {

int64_t pictureNumber(double v) {
    constexpr double limit = 9007199254740992.0;  // 2^53
    if (std::isnan(v)) return 0;
    return roundHalfAway(std::clamp(v, -limit, limit));
}

PixelGrid::PixelGrid(FormArray& array, int64_t width, int64_t height) : array_(array), width_(width) {
    if (width < 1 || height < 1) return;
    lastX_ = std::min<int64_t>(width, FormArray::maxElements);
    lastY_ = std::min<int64_t>(height, (FormArray::maxElements - 1) / width + 1);
}

ShortString<4> fillColour(StrView colour) {
    ShortString<4> c;
    c.setLength(4);
    for (int i = 1; i <= 4; ++i)
        c.chars[i - 1] = colour.at(i);  // 0 beyond the text
    return c;
}

RunFault drawPixel(FormArray& a, double w, double h, double x, double y, StrView colour) {
    const Str c(colour);
    PixelGrid grid(a, pictureNumber(w), pictureNumber(h));
    return grid.set(pictureNumber(x), pictureNumber(y), c) ? RunFault::none : RunFault::arrayMemory;
}

RunFault drawBar(FormArray& a, double w, double h, double x1, double y1, double x2, double y2,
                 StrView colour) {
    const Str c(colour);
    PixelGrid grid(a, pictureNumber(w), pictureNumber(h));
    // Clipped to the grid first, so a huge rectangle costs no more than the picture.
    const int64_t left = std::max<int64_t>(pictureNumber(x1), 1);
    const int64_t right = std::min(pictureNumber(x2), grid.lastX());
    const int64_t top = std::max<int64_t>(pictureNumber(y1), 1);
    const int64_t bottom = std::min(pictureNumber(y2), grid.lastY());
    for (int64_t y = top; y <= bottom; ++y)
        for (int64_t x = left; x <= right && grid.inside(x, y); ++x)
            if (!grid.set(x, y, c)) return RunFault::arrayMemory;
    return RunFault::none;
}

RunFault fillArea(FormArray& a, double w, double h, double x, double y, StrView colour) {
    PixelGrid grid(a, pictureNumber(w), pictureNumber(h));
    return fillOnGrid(grid, pictureNumber(x), pictureNumber(y), colour) ? RunFault::none
                                                                        : RunFault::arrayMemory;
}

namespace {

// The first four characters of a colour, padded with NUL, as one number to compare.
uint32_t colourKey(StrView colour) {
    return uint32_t(colour.at(1)) | uint32_t(colour.at(2)) << 8 | uint32_t(colour.at(3)) << 16 |
           uint32_t(colour.at(4)) << 24;
}

}  // namespace

// Depth first as a recursion would go, neighbours (x + 1, y), (x − 1, y), (x, y + 1), (x, y − 1),
// with the frames on an explicit stack: the depth limit bounds the stack, not the machine's.
bool fillOnGrid(PixelGrid& grid, int64_t x, int64_t y, StrView colour, int depthLimit) {
    struct Frame {
        int64_t x, y;
        int next;  // the neighbour to visit next, 0..3
    };
    static constexpr int64_t stepX[4] = {1, -1, 0, 0};
    static constexpr int64_t stepY[4] = {0, 0, 1, -1};
    const ShortString<4> fill = fillColour(colour);
    const uint32_t fillKey = colourKey(fill);
    std::vector<Frame> stack;

    // One visit at the level stack.size() + 1: fills the pixel and opens its frame.
    auto visit = [&](int64_t px, int64_t py) {
        if (int64_t(stack.size()) >= depthLimit || !grid.inside(px, py)) return true;
        if (colourKey(grid.colour(px, py)) == fillKey) return true;
        if (!grid.set(px, py, fill)) return false;
        stack.push_back({px, py, 0});
        return true;
    };

    if (!visit(x, y)) return false;
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next == 4) {
            stack.pop_back();
            continue;
        }
        const int i = top.next++;
        const int64_t nx = top.x + stepX[i], ny = top.y + stepY[i];  // visit may move the stack
        if (!visit(nx, ny)) return false;
    }
    return true;
}

}  // namespace kvl
