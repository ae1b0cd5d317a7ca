// For the picture tests: a picture shown as rows of characters, the first of each pixel's colour,
// '.' for a pixel never set (or holding a number).
#pragma once

#include <string>
#include <vector>

#include "forms/form_array.h"

namespace kvl {

inline std::vector<std::string> pictureRows(const FormArray& a, int w, int h) {
    std::vector<std::string> rows;
    for (int y = 1; y <= h; ++y) {
        std::string row;
        for (int x = 1; x <= w; ++x) {
            const ArrayValue v = a.get(x + int64_t(w) * (y - 1));
            row += v.isText() && v.text.length() > 0 ? char(v.text.at(1)) : '.';
        }
        rows.push_back(row);
    }
    return rows;
}

// Set pixels as (x, y) pairs in element order.
inline std::vector<std::pair<int, int>> setPixels(const FormArray& a, int w, int h) {
    std::vector<std::pair<int, int>> out;
    for (int y = 1; y <= h; ++y)
        for (int x = 1; x <= w; ++x)
            if (a.get(x + int64_t(w) * (y - 1)).isText()) out.push_back({x, y});
    return out;
}

}  // namespace kvl
