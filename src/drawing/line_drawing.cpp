// Lines: a walk of straight and diagonal steps chosen by an error term, as forms have always drawn
// them. A line far longer than the picture is clipped first: the walk starts at the first step that
// is inside and stops after the last, so it sets exactly the pixels the whole walk would.
#include <cstdlib>

#include "drawing/picture.h"

namespace kvl {

namespace {

struct Step {
    int dx, dy;
};
// The eight directions 1..8 (0 is unused).
constexpr Step directions[9] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}, {1, -1}, {0, -1}, {-1, -1}, {-1, 0}, {-1, 1}};
// Straight and diagonal directions by octant: entries i and i + 1.
constexpr int stepTable[18] = {0, 0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7, 8, 1, 8};

using Wide = __int128;

// The walk as a function of the number of steps taken: after k of the mx steps, d(k) of them were
// diagonal, d(k) = floor((2k·mn + mx) / 2mx), which is what the error term decides step by step.
struct Walk {
    int64_t x0, y0;
    int64_t mn, mx;
    Step straight, diagonal;

    int64_t diagonals(int64_t k) const { return int64_t((Wide(2) * k * mn + mx) / (Wide(2) * mx)); }
    int64_t error(int64_t k) const { return int64_t(Wide(k) * mn - Wide(diagonals(k)) * mx); }
    int64_t coordinate(int axis, int64_t k) const {
        const int64_t d = diagonals(k);
        return axis == 0 ? x0 + (k - d) * straight.dx + d * diagonal.dx
                         : y0 + (k - d) * straight.dy + d * diagonal.dy;
    }
};

// The first k in 0..last where pred holds, for a pred that stays true once true; last + 1 if none.
template <typename Pred>
int64_t firstTrue(int64_t last, Pred pred) {
    int64_t lo = 0, hi = last + 1;
    while (lo < hi) {
        const int64_t mid = lo + (hi - lo) / 2;
        if (pred(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

// Narrows [*from, *to] to the steps whose coordinate on axis lies in 1..last. Each coordinate
// moves one way only along the walk, so the steps inside form one run.
void clipAxis(const Walk& w, int axis, int64_t last, int64_t* from, int64_t* to) {
    const int direction = axis == 0 ? w.straight.dx + w.diagonal.dx : w.straight.dy + w.diagonal.dy;
    int64_t first, pastLast;
    if (direction > 0) {
        first = firstTrue(w.mx, [&](int64_t k) { return w.coordinate(axis, k) >= 1; });
        pastLast = firstTrue(w.mx, [&](int64_t k) { return w.coordinate(axis, k) > last; });
    } else if (direction < 0) {
        first = firstTrue(w.mx, [&](int64_t k) { return w.coordinate(axis, k) <= last; });
        pastLast = firstTrue(w.mx, [&](int64_t k) { return w.coordinate(axis, k) < 1; });
    } else {
        const int64_t c = w.coordinate(axis, 0);
        first = 0;
        pastLast = c >= 1 && c <= last ? w.mx + 1 : 0;
    }
    if (first > *from) *from = first;
    if (pastLast - 1 < *to) *to = pastLast - 1;
}

}  // namespace

bool lineOnGrid(PixelGrid& grid, int64_t x1, int64_t y1, int64_t x2, int64_t y2, StrView colour) {
    if (x1 == x2 && y1 == y2) return grid.set(x1, y1, colour);
    const int64_t dx = x2 - x1, dy = y2 - y1;
    const int64_t ax = std::llabs(dx), ay = std::llabs(dy);
    int t = dx + dy < 0 ? (dy < 0 ? 0 : 2) : (dy < 0 ? 2 : 4);
    if (dy - dx >= 0) t += 2;
    const int i = dx < 0 ? t + 10 : 8 - t;
    const Walk w{
        x1, y1, ax < ay ? ax : ay, ax < ay ? ay : ax, directions[stepTable[i]], directions[stepTable[i + 1]]};

    int64_t from = 0, to = w.mx;
    clipAxis(w, 0, grid.lastX(), &from, &to);
    clipAxis(w, 1, grid.lastY(), &from, &to);
    if (from > to) return true;

    int64_t x = w.coordinate(0, from), y = w.coordinate(1, from);
    int64_t e = w.error(from);
    for (int64_t k = from;; ++k) {
        if (!grid.set(x, y, colour)) return false;
        if (k == to) break;
        if (w.mn + (w.mn - w.mx) + 2 * e < 0) {
            x += w.straight.dx;
            y += w.straight.dy;
            e += w.mn;
        } else {
            x += w.diagonal.dx;
            y += w.diagonal.dy;
            e += w.mn - w.mx;
        }
    }
    return true;
}

RunFault drawLine(FormArray& a, double w, double h, double x1, double y1, double x2, double y2,
                  StrView colour) {
    const Str c(colour);
    PixelGrid grid(a, pictureNumber(w), pictureNumber(h));
    return lineOnGrid(grid, pictureNumber(x1), pictureNumber(y1), pictureNumber(x2), pictureNumber(y2), c)
               ? RunFault::none
               : RunFault::arrayMemory;
}

}  // namespace kvl
