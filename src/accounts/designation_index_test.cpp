// The character trie behind the designation index.
#include "accounts/designation_index.h"

#include <gtest/gtest.h>

#include <vector>

#include "accounts/account_record.h"

namespace kvl {
namespace {

TEST(DesignationTrie, KeysSharingBeginningsStayApart) {
    Account records[6];
    const char* keys[] = {"1", "10", "101", "2", "Б1", "1011"};
    CharTrie<Account> trie;
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(trie.enter(fromUtf8(keys[i]), &records[i]), &records[i]);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(trie.find(fromUtf8(keys[i])), &records[i]) << keys[i];
    // The misses stop at different places: 0 and 3 match no first character, 11 and 1010 find no
    // such alternative further down, 10111 and Б12 run past the last node, and Б ends on a node
    // that holds no value.
    for (const char* miss : {"", "0", "11", "1010", "10111", "Б", "Б12", "3"})
        EXPECT_EQ(trie.find(fromUtf8(miss)), nullptr) << miss;

    Account other;
    EXPECT_EQ(trie.enter(fromUtf8("10"), &other), &records[1]);  // the first entry stays
    // A remove that names another record must change nothing; only the next one, with the owner,
    // empties the key. Its nodes stay, which is why 101 is still found through them.
    trie.remove(fromUtf8("10"), &other);
    EXPECT_EQ(trie.find(fromUtf8("10")), &records[1]);
    trie.remove(fromUtf8("10"), &records[1]);
    EXPECT_EQ(trie.find(fromUtf8("10")), nullptr);
    EXPECT_EQ(trie.find(fromUtf8("101")), &records[2]);
    EXPECT_EQ(trie.enter(fromUtf8(""), &other), nullptr);

    trie.clear();
    EXPECT_EQ(trie.find(fromUtf8("1")), nullptr);
    EXPECT_EQ(trie.nodeCount(), 0u);
}

TEST(DesignationTrie, EveryByteIsItsOwnCharacter) {
    CharTrie<Account> trie;
    std::vector<Account> records(256);
    for (int b = 0; b < 256; ++b) {
        // The second byte differs for each first byte, 3 going with 252, so a mix-up of branches
        // would show. Byte 0 is a character like the others, because the length ends a key.
        const uint8_t key[2] = {uint8_t(b), uint8_t(255 - b)};
        trie.enter(StrView(key, 2), &records[b]);
    }
    for (int b = 0; b < 256; ++b) {
        const uint8_t key[2] = {uint8_t(b), uint8_t(255 - b)};
        EXPECT_EQ(trie.find(StrView(key, 2)), &records[b]);
        EXPECT_EQ(trie.find(StrView(key, 1)), nullptr);
    }
}

TEST(DesignationIndex, PairsAndDesignationsAreSeparateMaps) {
    DesignationIndex index;
    Account debit, credit;
    // The index stores this pointer and does not read through it, so the address of an account
    // serves as a recognisable value.
    auto* entry = reinterpret_cast<CorrespondenceEntry*>(&debit);
    index.enter(fromUtf8("51"), &debit);
    index.enter(fromUtf8("60"), &credit);
    index.enterPair(fromUtf8("51"), fromUtf8("60"), entry);
    EXPECT_EQ(index.find(fromUtf8("51 60")), nullptr);
    EXPECT_EQ(index.findPair(fromUtf8("51"), fromUtf8("60")), entry);
    EXPECT_EQ(index.findPair(fromUtf8("60"), fromUtf8("51")), nullptr);
    // Clearing one map must leave the other whole, here and again in the opposite direction below.
    index.clearDesignations();
    EXPECT_EQ(index.find(fromUtf8("51")), nullptr);
    EXPECT_EQ(index.findPair(fromUtf8("51"), fromUtf8("60")), entry);
    index.clearPairs();
    EXPECT_EQ(index.findPair(fromUtf8("51"), fromUtf8("60")), nullptr);
}

}  // namespace
}  // namespace kvl
