// Pictures written as PNG files: one pixel per element of the picture's array, colours taken
// from the element texts.
#pragma once

#include <cstdint>

#include "forms/form_array.h"
#include "runtime/short_string.h"

namespace kvl {

struct Rgb {
    uint8_t r = 255, g = 255, b = 255;
    bool operator==(const Rgb&) const = default;
};

// "#RRGGBB" that colour; "0".."15" the console colour of that number; the empty text (and a
// number) white; any other text a fixed colour made from its first four characters, so texts the
// fill takes for the same colour come out the same.
Rgb pixelColour(const ArrayValue& element);

// Writes the w x h picture of the array (pixel (x, y) in element x + w·(y − 1)) as the PNG file
// name, replacing it whole. False with *error the message; nothing is left behind on failure.
bool writePicturePng(const FormArray& a, double w, double h, StrView name, Str* error);

}  // namespace kvl
