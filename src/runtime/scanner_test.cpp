// The token scanner over numbers, names, marks, quoted strings and bad input.
#include "runtime/scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kvl {
namespace {

// Every token of text as "kind:text", where kind is N (number), W (name), E (error) or P (other),
// numbers followed by their value.
std::vector<std::string> tokensOf(StrView text) {
    std::vector<std::string> out;
    startScan(text);
    for (int guard = 0; guard < 300; ++guard) {
        std::string t = toUtf8(scanner.token);
        if (scanner.tokenIsNumber) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "N:%s=%g", t.c_str(), scanner.tokenNumber);
            out.push_back(buf);
        } else {
            out.push_back((scanner.tokenIsError ? "E:" : scanner.tokenIsName ? "W:" : "P:") + t);
        }
        if (scanner.scanAtEnd) break;
        nextToken();
    }
    return out;
}

using Tokens = std::vector<std::string>;

TEST(Scanner, TokensOfTexts) {
    struct Case {
        const char* text;
        Tokens tokens;
    } cases[] = {
        {"12.5", {"N:12.5=12.5"}},
        {"12.", {"N:12.=12"}},
        {"-x", {"E:ERROR 1", "W:X"}},
        {"+7", {"N:+7=7"}},
        {"- 7", {"E:ERROR 1", "N:7=7"}},
        {"ab-1_c", {"W:AB-1_C"}},
        {"  deb  cred ", {"W:DEB", "W:CRED"}},
        {"_a9", {"W:_A9"}},
        {"Д", {"P:UNDEF"}},
        {"a,b;c={d}", {"W:A", "P:,", "W:B", "P:;", "W:C", "P:=", "P:{", "W:D", "P:}"}},
        {"·текст с пробелом· x", {"P:·текст с пробелом·", "W:X"}},
        {"·открыт", {"E:ERROR 3"}},
        {"··", {"P:··"}},
        {"1.2.3", {"N:1.2=1.2", "P:UNDEF", "N:3=3"}},
        {"5x", {"N:5=5", "W:X"}},
        {"", {"P:UNDEF"}},
        {"   ", {"P:UNDEF"}},
        {"* 3", {"P:UNDEF", "N:3=3"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tokensOf(fromUtf8(c.text)), c.tokens) << c.text;
}

TEST(Scanner, PastTheEndEveryTokenIsUndef) {
    startScan(cp866("A"));
    EXPECT_TRUE(scanner.tokenIsName);
    EXPECT_TRUE(scanner.scanAtEnd);
    EXPECT_EQ(scanner.scanChar, 0);
    for (int i = 0; i < 3; ++i) {
        nextToken();
        EXPECT_EQ(scanner.token.text(), "UNDEF");
        EXPECT_EQ(scanner.scanChar, 0);
        EXPECT_TRUE(scanner.scanAtEnd);
    }
}

TEST(Scanner, ExpectToken) {
    startScan(cp866("{ A }"));
    EXPECT_FALSE(expectToken(cp866("{")));
    EXPECT_EQ(scanner.token.text(), "A");
    EXPECT_TRUE(expectToken(cp866("}")));
    EXPECT_TRUE(scanner.tokenIsError);
    EXPECT_EQ(scanner.token.text(), "A");  // an unexpected token is not consumed
}

TEST(Scanner, AnyBytesScanWithoutFault) {
    // Every byte value, NUL included, and a full 255-character text of each class.
    Str all;
    for (int b = 0; b < 255; ++b)
        all.push(uint8_t(b == 0 ? 0 : b));
    EXPECT_FALSE(tokensOf(all).empty());
    for (uint8_t fill : {uint8_t('9'), uint8_t('a'), uint8_t('-'), uint8_t(0xFA), uint8_t(0)}) {
        const Str full = repeatChar(fill, 255);
        const auto tokens = tokensOf(full);
        EXPECT_FALSE(tokens.empty()) << int(fill);
        EXPECT_TRUE(scanner.scanAtEnd) << int(fill);
    }
    // 255 digits: a number token of 255 characters whose value is finite and huge.
    startScan(repeatChar('9', 255));
    EXPECT_TRUE(scanner.tokenIsNumber);
    EXPECT_EQ(scanner.token.length(), 255);
    EXPECT_GT(scanner.tokenNumber, 1e250);
}

}  // namespace
}  // namespace kvl
