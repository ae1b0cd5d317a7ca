// Entry of texts and numbers at the cursor, and the one-line question boxes built on them.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

namespace kvl {

// Edits text in a field of width at the cursor with every character allowed and the text exits;
// then the field is written again in the colours it had, blanks to the width. The cursor is left at
// the field's start, and uiInput.lastKey holds the key that ended the editing.
void editText(Str& text, int width, bool viewOnly, bool replaceOnFirst, int cursor);

template <int N>
requires(N < 255) void editText(ShortString<N>& text, int width, bool viewOnly, bool replaceOnFirst,
                                int cursor) {
    Str edited(text);
    editText(edited, width < N ? width : N, viewOnly, replaceOnFirst, cursor);
    text = edited;
}

// Number fields at the cursor: the value is shown right-aligned in the width ("%*i", "%*.*f"),
// edited with a typed first character replacing it, and read back when the editing ends. Digits
// are read as decimal; a text that is no number, or a number out of the type's range, keeps the
// old value. F3 opens the calculator on the value, takes its result (rounded for the integer
// types) and edits again. Decimals are 0..12.
void editInteger(int32_t& value, int width);
void editByte(uint8_t& value, int width);
void editReal(double& value, int width, int decimals);

// A one-line question box on rows 11..13 in the menu colours: the prompt, then the field. The
// prompt is cut and the field narrowed so that the box stays on the screen.
void askTextDialog(StrView prompt, Str& text, int width);

template <int N>
requires(N < 255) void askTextDialog(StrView prompt, ShortString<N>& text, int width) {
    Str edited(text);
    askTextDialog(prompt, edited, width < N ? width : N);
    text = edited;
}

// The same box for a number: a field of 14 with decimals rounded to a whole number in 0..12.
void askRealDialog(StrView prompt, double& value, double decimals);

}  // namespace kvl
