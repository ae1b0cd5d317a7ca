// Code page 866 <-> Unicode at the edges of the program.
#include "runtime/code_page.h"

#include <gtest/gtest.h>

#include "runtime/short_string.h"

namespace kvl {
namespace {

// Checks the conversions between code page 866, UTF-8 and Windows 1251, against fixed expected
// bytes and by converting there and back. The first tests cover UTF-8 in both directions,
// including malformed input and characters without a code page byte. One test holds the
// compile-time cp866 literals to the same result as the runtime conversion, which matters because
// the later tests build their input from such literals. The last two cover Windows 1251, where the
// way back restores only part of the bytes.
TEST(CodePage, EveryByteRoundTripsThroughUtf8) {
    std::string all;
    // Byte 0 is left out: with glyphs it turns into a space, which comes back as 0x20.
    for (int b = 1; b < 256; ++b) all.push_back(char(b));
    EXPECT_EQ(utf8ToCp866(cp866ToUtf8(all)), all);
    EXPECT_EQ(utf8ToCp866(cp866ToUtf8(all, true)), all);
}

TEST(CodePage, GlyphsOfTheScreen) {
    struct Case {
        uint8_t byte;
        const char* glyph;
    } cases[] = {{0xC9, "╔"}, {0xCD, "═"}, {0xBB, "╗"}, {0xB3, "│"}, {0xDB, "█"}, {0xB0, "░"},
                 {0x10, "►"}, {0x1A, "→"}, {0x7F, "⌂"}, {0xFA, "·"}, {0xFC, "№"}, {0xF0, "Ё"},
                 {0xEF, "я"}, {0x80, "А"}, {0x00, " "}, {0x07, "•"}};
    for (const auto& c : cases) {
        EXPECT_EQ(cp866ToUtf8(std::string(1, char(c.byte)), true), c.glyph) << int(c.byte);
    }
    // Without glyphs, control bytes stay themselves (file names, batch output).
    EXPECT_EQ(cp866ToUtf8("\x07\x1A"), "\x07\x1A");
}

TEST(CodePage, WhatTheCodePageCannotHoldBecomesAQuestionMark) {
    EXPECT_EQ(utf8ToCp866("a€b"), "a?b");
    EXPECT_EQ(utf8ToCp866("\xD0"), "?");           // cut sequence
    // Neither byte can start a sequence, so each uses up one position and gives its own question
    // mark, and the x after them survives.
    EXPECT_EQ(utf8ToCp866("\xFF\xFEx"), "??x");    // not UTF-8 at all
    // The explicit length keeps the embedded NUL, which a plain literal would end at.
    EXPECT_EQ(utf8ToCp866(std::string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(utf8ToCp866("Ёё№"), "\xF0\xF1\xFC");
}

TEST(CodePage, CompileTimeLiteralsMatchTheRuntimeTable) {
    constexpr auto lit = cp866("Повтоpное ╔═╗ №");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(lit.bytes), lit.len), utf8ToCp866("Повтоpное ╔═╗ №"));
    // The two letters look alike on screen, and the literal above mixes them on purpose: a Latin p
    // stands inside a Cyrillic word.
    static_assert(cp866("p").bytes[0] == 'p' && cp866("р").bytes[0] == 0xE0, "Latin and Cyrillic er differ");
}

TEST(WindowsCodePage, LettersBoxDrawingAndTheHighBytes) {
    const Str windows = toWindowsText(cp866("Ab1 АЯапрЯя─╬ЁёЇ°·√"));
    const uint8_t expected[] = {'A',  'b', '1', ' ',  0xC0, 0xDF, 0xE0, 0xEF, 0xF0, 0xDF,
                                0xFF, '.', '.', 0xA8, 0xB8, 0xAA, 0xAF, 0xB7, '.'};
    ASSERT_EQ(windows.length(), int(sizeof expected));
    // Str positions count from 1, the expected array from 0.
    for (int i = 0; i < windows.length(); ++i)
        EXPECT_EQ(windows.at(i + 1), expected[i]) << i;
    const struct {
        uint8_t dos, windows;
    } pairs[] = {{0xF4, 0xAA}, {0xF5, 0xBA}, {0xF7, 0xB3}, {0xF8, 0xAF}, {0xF9, 0xBF}, {0xFA, 0xB7}};
    for (const auto& p : pairs)
        EXPECT_EQ(toWindowsChar(p.dos), p.windows) << int(p.dos);
}

TEST(WindowsCodePage, DosTextUndoesTheLettersAndTheSixPairsOnly) {
    for (int b = 0; b < 256; ++b) {
        const bool letter = (b >= 0x80 && b <= 0xAF) || (b >= 0xE0 && b <= 0xEF);
        const bool paired = b == 0xF4 || b == 0xF5 || b == 0xF7 || b == 0xF8 || b == 0xF9 || b == 0xFA;
        // Bytes outside the condition below are not checked, as they may lose their identity: 0xC4
        // becomes a dot and stays one.
        const uint8_t back = toDosText(toWindowsText(charToString(uint8_t(b)))).at(1);
        if (b < 0x80 || letter || paired) {
            EXPECT_EQ(back, b) << b;
        }
    }
    // Bytes with no rule pass through: 1251 Ё stays 0xA8, which code page 866 reads as и.
    const std::string_view passing("\xA8\xB8\xB9\x41\x98\x00", 6);
    EXPECT_EQ(toDosText(Str::fromBytes(passing)).text(), passing);
}

}  // namespace
}  // namespace kvl
