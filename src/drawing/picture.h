// Pictures: a form array used as a w x h grid of colour texts, pixel (x, y) in element x + w·(y − 1),
// and the drawing operations on them. Pixels outside the grid, or beyond the array's last
// element, are skipped without a word.
#pragma once

#include <cstdint>

#include "forms/form_array.h"
#include "forms/run_fault.h"
#include "runtime/short_string.h"

namespace kvl {

// Coordinates, sizes and kinds as forms give them: rounded halves away from zero. NaN counts as 0;
// magnitudes beyond 2^53, where doubles stop holding every integer, count as 2^53.
int64_t pictureNumber(double v);

class PixelGrid {
  public:
    PixelGrid(FormArray& array, int64_t width, int64_t height);

    // Every pixel that can be set lies in columns 1..lastX and rows 1..lastY (none when either is
    // below 1); on the last row only the pixels up to the array's last element.
    int64_t lastX() const { return lastX_; }
    int64_t lastY() const { return lastY_; }
    bool inside(int64_t x, int64_t y) const {
        return x >= 1 && x <= lastX_ && y >= 1 && y <= lastY_ &&
               (y - 1) * width_ + x <= FormArray::maxElements;
    }
    int64_t element(int64_t x, int64_t y) const { return (y - 1) * width_ + x; }

    // Sets an inside pixel to the colour; outside pixels are skipped. False only when the array's
    // budget refused the store.
    bool set(int64_t x, int64_t y, StrView colour) {
        return !inside(x, y) || array_.setText(element(x, y), colour);
    }
    // The colour text of an inside pixel (empty for a number).
    StrView colour(int64_t x, int64_t y) const { return array_.get(element(x, y)).text; }

  private:
    FormArray& array_;
    int64_t width_;
    int64_t lastX_ = 0, lastY_ = 0;
};

// The colour the fill compares and stores: the text padded with NUL characters and cut to four.
ShortString<4> fillColour(StrView colour);

inline constexpr int fillDepthLimit = 25000;

// Text kinds: small and large font, reading left to right, upwards and downwards.
enum TextKind : int {
    textSmall = 1,
    textLarge = 2,
    textSmallUp = 11,
    textLargeUp = 12,
    textSmallDown = 21,
    textLargeDown = 22
};

// The operations of the picture statements, operands in the order the statements write them.
// The one fault is arrayMemory, when the arrays' budget refused a store; the pixels set before it
// stay set.
RunFault drawPixel(FormArray& a, double w, double h, double x, double y, StrView colour);
// Every pixel with x1 <= x <= x2 and y1 <= y <= y2.
RunFault drawBar(FormArray& a, double w, double h, double x1, double y1, double x2, double y2,
                 StrView colour);
RunFault drawLine(FormArray& a, double w, double h, double x1, double y1, double x2, double y2,
                  StrView colour);
// The glyphs of text with the top left of the first at (x, y); any kind but the six draws nothing.
RunFault drawText(FormArray& a, double w, double h, double x, double y, double kind, StrView text,
                  StrView colour);
// Flood fill of the 4-connected region around (x, y) up to the pixels that have the fill colour.
RunFault fillArea(FormArray& a, double w, double h, double x, double y, StrView colour);

// The same on a grid with whole coordinates; false when a store was refused.
bool lineOnGrid(PixelGrid& grid, int64_t x1, int64_t y1, int64_t x2, int64_t y2, StrView colour);
bool textOnGrid(PixelGrid& grid, int64_t x, int64_t y, int64_t kind, StrView text, StrView colour);
// depthLimit: the deepest level of the fill's depth-first visit that still fills its pixel.
bool fillOnGrid(PixelGrid& grid, int64_t x, int64_t y, StrView colour, int depthLimit = fillDepthLimit);

}  // namespace kvl
