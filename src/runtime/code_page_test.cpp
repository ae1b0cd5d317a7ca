// Code page 866 <-> Unicode at the edges of the program.
#include "runtime/code_page.h"

#include <gtest/gtest.h>

#include "runtime/short_string.h"

namespace kvl {
namespace {

TEST(CodePage, EveryByteRoundTripsThroughUtf8) {
    std::string all;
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
    EXPECT_EQ(utf8ToCp866("\xFF\xFEx"), "??x");    // not UTF-8 at all
    EXPECT_EQ(utf8ToCp866(std::string("a\0b", 3)), std::string("a\0b", 3));
    EXPECT_EQ(utf8ToCp866("Ёё№"), "\xF0\xF1\xFC");
}

TEST(CodePage, CompileTimeLiteralsMatchTheRuntimeTable) {
    constexpr auto lit = cp866("Повтоpное ╔═╗ №");
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(lit.bytes), lit.len), utf8ToCp866("Повтоpное ╔═╗ №"));
    static_assert(cp866("p").bytes[0] == 'p' && cp866("р").bytes[0] == 0xE0, "Latin and Cyrillic er differ");
}

}  // namespace
}  // namespace kvl
