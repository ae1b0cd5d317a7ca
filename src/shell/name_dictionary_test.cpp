// The name dictionary: keys that share beginnings, replaced values, empty and missing keys.
#include "shell/name_dictionary.h"

#include <gtest/gtest.h>

#include <string>

namespace kvl {
namespace {

class NameDictionaryTest : public ::testing::Test {
  protected:
    void SetUp() override { resetNameDictionary(); }
    void TearDown() override { resetNameDictionary(); }
};

TEST_F(NameDictionaryTest, KeysSharingBeginningsKeepTheirOwnValues) {
    const char* keys[] = {"a", "ab", "abc", "b", "ба", "бал", "баланс", "x_y", "\xff\x01"};
    for (int i = 0; i < int(std::size(keys)); ++i)
        setNamedNumber(fromUtf8(keys[i]), 100 + i);
    for (int i = 0; i < int(std::size(keys)); ++i)
        EXPECT_EQ(getNamedNumber(fromUtf8(keys[i])), 100 + i) << keys[i];
    for (const char* missing : {"abcd", "ac", "", "баланс ", "c"})
        EXPECT_EQ(getNamedNumber(fromUtf8(missing)), 0);

    setNamedNumber(cp866("ab"), -5000000000LL);  // replaced, 64 bits
    EXPECT_EQ(getNamedNumber(cp866("ab")), -5000000000LL);
    EXPECT_EQ(getNamedNumber(cp866("abc")), 102);
    setNamedNumber(StrView(), 7);  // refused
    EXPECT_EQ(getNamedNumber(StrView()), 0);
}

TEST_F(NameDictionaryTest, ManyKeysStayFindable) {
    // Nodes move as the tree grows; every key must survive that.
    for (int i = 0; i < 20000; ++i)
        setNamedNumber(Str::fromBytes("key" + std::to_string(i)), i + 1);
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(getNamedNumber(Str::fromBytes("key" + std::to_string(i))), i + 1);
}

}  // namespace
}  // namespace kvl
