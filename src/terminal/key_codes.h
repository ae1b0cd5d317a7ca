// The one-byte key codes of the whole program: characters are their code page 866 bytes,
// navigation and function keys are 128 plus the classic PC scan code.
#pragma once

#include <cstdint>

namespace kvl {

using KeyCode = uint8_t;

// Same byte as a typed Ctrl-C, which mapKeyEvent passes through as character 3, so a reader can't
// tell the two apart.
inline constexpr KeyCode keyCtrlIns = 3;
inline constexpr KeyCode keyBackspace = 8;
inline constexpr KeyCode keyTab = 9;
inline constexpr KeyCode keyEnter = 13;
inline constexpr KeyCode keyShiftIns = 22;
inline constexpr KeyCode keyEsc = 27;
inline constexpr KeyCode keySpace = 32;
// 128 + 45. Also the code page 866 byte of н: readKey tells them apart by the 0 it returns before
// an extended key, getKey does not.
inline constexpr KeyCode keyAltX = 173;
// F1 to F10 must stay consecutive, since mapKeyEvent adds the key's offset to this code: F5 is 187
// + 4 = 191.
inline constexpr KeyCode keyF1 = 187;
inline constexpr KeyCode keyF2 = 188;
inline constexpr KeyCode keyF3 = 189;
inline constexpr KeyCode keyF4 = 190;
inline constexpr KeyCode keyF5 = 191;
inline constexpr KeyCode keyF6 = 192;
inline constexpr KeyCode keyF7 = 193;
inline constexpr KeyCode keyF8 = 194;
inline constexpr KeyCode keyF9 = 195;
inline constexpr KeyCode keyF10 = 196;
// Navigation keys are mapped as plain, so readKey returns them in one read without a leading 0.
inline constexpr KeyCode keyHome = 199;
inline constexpr KeyCode keyUp = 200;
inline constexpr KeyCode keyPgUp = 201;
inline constexpr KeyCode keyLeft = 203;
inline constexpr KeyCode keyRight = 205;
inline constexpr KeyCode keyEnd = 207;
inline constexpr KeyCode keyDown = 208;
inline constexpr KeyCode keyPgDn = 209;
inline constexpr KeyCode keyIns = 210;
inline constexpr KeyCode keyDel = 211;
// Consecutive for the same offset sum: Alt-F9 is 232 + 8 = 240.
inline constexpr KeyCode keyAltF1 = 232;
inline constexpr KeyCode keyAltF2 = 233;
inline constexpr KeyCode keyAltF3 = 234;
inline constexpr KeyCode keyAltF4 = 235;
inline constexpr KeyCode keyAltF5 = 236;
inline constexpr KeyCode keyAltF6 = 237;
inline constexpr KeyCode keyAltF7 = 238;
inline constexpr KeyCode keyAltF8 = 239;
inline constexpr KeyCode keyAltF9 = 240;
inline constexpr KeyCode keyAltF10 = 241;
inline constexpr KeyCode keyCtrlEnd = 245;
inline constexpr KeyCode keyCtrlHome = 247;

}  // namespace kvl
