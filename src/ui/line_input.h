// The one field editor every typed name, text and number goes through, with the character and
// exit sets its callers build it from.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"
#include "terminal/key_codes.h"

namespace kvl {

// 256 flags indexed by byte value: which characters a field takes, or which keys end it.
struct KeySet {
    bool flag[256] = {};

    constexpr bool has(uint8_t k) const { return flag[k]; }
    constexpr KeySet& add(uint8_t k) {
        flag[k] = true;
        return *this;
    }
    constexpr KeySet& addRange(uint8_t first, uint8_t last) {
        for (int k = first; k <= last; ++k)
            flag[k] = true;
        return *this;
    }
    constexpr KeySet& remove(uint8_t k) {
        flag[k] = false;
        return *this;
    }
};

// The keys that can go into a field at all. The box-drawing block 176..223 holds the cursor and
// function-key codes, and 242, 243 are left out with it.
constexpr bool isInsertableKey(KeyCode k) {
    return k == 11 || k == 14 || k == 18 || (k >= 21 && k <= 24) || k == 28 || k == 29 ||
           (k >= 32 && k <= 175) || (k >= 224 && k <= 241) || k >= 244;
}

inline constexpr KeySet anyCharacter = KeySet().addRange(0, 255);
inline constexpr KeySet integerCharacters = KeySet().addRange('0', '9').add('+').add('-');
inline constexpr KeySet realCharacters = KeySet(integerCharacters).add('.');

// Tab, Enter, the vertical keys, Home, End, F1, F2, F4..F10, Esc and a click (0). F1 is for the
// caller, who shows the help of its topic.
inline constexpr KeySet textExitKeys = KeySet()
                                           .add(keyTab)
                                           .add(keyEnter)
                                           .add(keyDown)
                                           .add(keyUp)
                                           .add(keyPgUp)
                                           .add(keyPgDn)
                                           .add(keyHome)
                                           .add(keyEnd)
                                           .add(keyF1)
                                           .add(keyF2)
                                           .addRange(keyF4, keyF10)
                                           .add(keyEsc)
                                           .add(0);
// Number fields also end on F3, so that the wrapper opens the calculator on the value, and on 255.
inline constexpr KeySet numberExitKeys = KeySet(textExitKeys).add(keyF3).add(255);

struct LineInputState {
    // Set by the wrappers before each call: a typed first character replaces the old content.
    // Any first key clears it.
    bool replaceOnFirstKey = false;
    bool lineEditing = false;  // editLine is running
    void reset() { *this = LineInputState(); }
};

extern LineInputState lineInput;

// Edits text in place in a field of width (1..255) at window position (x, y), starting with the
// cursor at cursor (0-based). Only characters of charSet go in. Returns on a key of exitSet (its
// upperAscii), on a key read with Alt held, or after one input when viewOnly; uiInput.lastKey
// holds that key, and the colours are those of the screen cell the field started on.
void editLine(Str& text, int width, int x, int y, const KeySet& charSet, const KeySet& exitSet, bool viewOnly,
              int cursor);

template <int N>
requires(N < 255) void editLine(ShortString<N>& text, int width, int x, int y, const KeySet& charSet,
                                const KeySet& exitSet, bool viewOnly, int cursor) {
    Str edited(text);
    editLine(edited, width < N ? width : N, x, y, charSet, exitSet, viewOnly, cursor);
    text = edited;
}

// Runs the calculator from a field. Its boxes may leave another window current; the field's window
// and colours come back afterwards. Until the calculator is installed this does nothing.
void calculatorFromField();

// Writes the first width characters of text at window position (x, y) in the current colours and
// blanks the rest of the field; nothing goes past the window's right edge. The cursor stays.
void drawFieldText(StrView text, int width, int x, int y);

}  // namespace kvl
