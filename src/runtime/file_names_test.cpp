// Name folding, OS names and DOS-style masks.
#include "runtime/file_names.h"

#include <gtest/gtest.h>

namespace kvl {
namespace {

// Checks the rules for names without creating a file: letter folding, conversion to and from OS
// names, removal of folder prefixes, and mask matching. Most expectations sit in tables of input
// and result, so a new rule is usually one more row. Inputs with Cyrillic letters pass through
// fromUtf8 first, because the functions under test work on code page 866 bytes and not on the
// UTF-8 of the source text.
TEST(FileNames, FoldingCoversLatinAndCyrillicButNotLookAlikes) {
    const Str small = fromUtf8("abcxyzабвгдежзийклмнопрстуфхцчшщъыьэюяёєїў");
    const Str capital = fromUtf8("ABCXYZАБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯЁЄЇЎ");
    // The loop pairs the letters by position, so a letter missing from either list would shift all
    // that follow.
    ASSERT_EQ(small.length(), capital.length());
    for (int i = 1; i <= small.length(); ++i) {
        EXPECT_EQ(foldNameChar(small.at(i)), capital.at(i)) << i;
        // Capitals must fold to themselves, or two equal capitals could still compare as different
        // from their small letters.
        EXPECT_EQ(foldNameChar(capital.at(i)), capital.at(i)) << i;
    }
    EXPECT_TRUE(sameNameNoCase(fromUtf8("Отчёт.rpt"), fromUtf8("ОТЧЁТ.RPT")));
    EXPECT_FALSE(sameNameNoCase(Str::fromBytes("\x91\x80S.RUL"), cp866("CAS.RUL")));  // Cyrillic С, А
    // A trailing blank counts: names of different length are never the same.
    EXPECT_FALSE(sameNameNoCase(cp866("A.B"), cp866("A.B ")));
    // Bytes the folding must leave alone, among them 0xF8, which lies just past the last folded
    // pair, 0xF6 and 0xF7.
    for (int b : {0x00, 0x2E, 0x5F, 0xB0, 0xC4, 0xF8, 0xFF})
        EXPECT_EQ(foldNameChar(uint8_t(b)), b);
}

TEST(FileNames, OsNames) {
    std::string path;
    ASSERT_TRUE(osPathOf(fromUtf8("Счёт.TXT"), &path));
    EXPECT_EQ(path, "Счёт.TXT");
    ASSERT_TRUE(osPathOf(cp866(".\\SUB\\A.KOM"), &path));
    EXPECT_EQ(path, "./SUB/A.KOM");
    EXPECT_FALSE(osPathOf(Str(), &path));
    // The explicit length brings the NUL into the name; without it the name would be a plain "A".
    EXPECT_FALSE(osPathOf(Str::fromBytes(std::string_view("A\0B", 3)), &path));

    Str name;
    ASSERT_TRUE(cp866NameOf("Счёт.TXT", &name));
    EXPECT_EQ(toUtf8(name), "Счёт.TXT");
    EXPECT_FALSE(cp866NameOf("日本.KOM", &name));          // no such letters in the code page
    // Each bad byte turns into a question mark on the way in, so the text that comes back differs
    // from the original.
    EXPECT_FALSE(cp866NameOf("a\xff\xfe.KOM", &name));     // not UTF-8 at all
    EXPECT_FALSE(cp866NameOf("\xe2\x98\xba.KOM", &name));  // a glyph, not a control byte
}

// The prefix goes whatever it is, a drive letter or an absolute path included, and a mask that is
// nothing but a folder becomes empty.
TEST(FileNames, FolderPrefixesOfMasks) {
    struct Case {
        const char* mask;
        const char* rest;
    } cases[] = {{".\\*.KOM", "*.KOM"},
                 {"./*.KOM", "*.KOM"},
                 {"*.KOM", "*.KOM"},
                 {"/home/user/buh/2006??.KOM", "2006??.KOM"},
                 {"C:\\BUH\\*.RPT", "*.RPT"},
                 {".\\", ""},
                 {"", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(maskWithoutFolder(Str::fromBytes(c.mask)).text(), c.rest) << c.mask;
}

// The rows with several stars exercise the backtracking. The long run of small a's has no b at its
// end, so each star fits somewhere and the match fails only at the last step; a matcher that
// retried every star would take very long there.
TEST(FileNames, Masks) {
    struct Case {
        const char* mask;
        const char* name;
        bool match;
    } cases[] = {
        {"*.KOM", "200601.KOM", true},
        {"*.KOM", "200601.kom", true},
        {"*.kom", "200601.KOM", true},
        {"*.KOM", "200601.KOMX", false},
        {"*.KOM", "KOM", false},
        {"*.KOM", ".KOM", true},
        {"2006??.KOM", "200601.KOM", true},
        {"2006??.KOM", "20061.KOM", false},
        {"2006??.KOM", "2006123.KOM", false},
        {"2006??.KOM", "200512.KOM", false},
        {"?", "A", true},
        {"?", "", false},
        {"?", "AB", false},
        {"*", "", true},
        {"*", "anything.at.all", true},
        {"**", "x", true},
        {"*?*", "", false},
        {"*?*", "q", true},
        {"a*b*c", "aXXbYYc", true},
        {"a*b*c", "aXXbYY", false},
        {"a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
        {"*.*", "README", true},  // DOS: ".*" also takes a name without a dot
        {"*.*", "A.B", true},
        {"FORM.*", "FORM", true},
        {"FORM.*", "FORMS", false},
        {"FORM.*", "FORM.RPT", true},
        {"*.*", "", true},
        {"[A]*", "[A]X", true},  // no character classes: brackets are literal
        {"[A]*", "AX", false},
        {"\\*", "\\X", true},
        {"", "", true},
        {"", "A", false},
        {"*.ФРМ", "отчёт.фрм", true},
        {"ОТЧ?Т.*", "отчёт.фрм", true},
        {"*.фрм", "ОТЧЁТ.ФРМ", true},
        {"\xD0\xA1*", "CAS.RUL", false},  // Cyrillic С
    };
    // After fromUtf8 each Cyrillic letter is one byte, which is why a single "?" can stand for one
    // in "ОТЧ?Т.*".
    for (const auto& c : cases)
        EXPECT_EQ(maskMatches(fromUtf8(c.mask), fromUtf8(c.name)), c.match) << c.mask << " ~ " << c.name;
}

}  // namespace
}  // namespace kvl
