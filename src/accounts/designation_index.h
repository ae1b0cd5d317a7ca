// The designation index: a character trie from a designation to its record, and a hash table
// from a correspondence pair to its entry. The two are separate, so a text with a blank never
// finds an account.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/flat_table.h"
#include "runtime/short_string.h"

namespace kvl {

struct Account;
struct CorrespondenceEntry;

// A trie of byte keys: each node holds one character, the value whose key ends there, its first
// node of the next character and the next alternative at the same position. Nodes live in one
// vector and link by index, so clearing keeps the memory for the next build.
template <typename T>
class CharTrie {
  public:
    void clear() {
        nodes_.clear();
        head_ = none;
    }
    T* find(StrView key) const {
        const int32_t at = locate(key);
        return at == none ? nullptr : nodes_[std::size_t(at)].value;
    }
    // Enters key unless it holds a value already; returns the value the key now has. An empty
    // key is never entered.
    T* enter(StrView key, T* value) {
        if (key.len == 0) return nullptr;
        int32_t parent = none;
        for (int i = 0; i < key.len; ++i) {
            int32_t at = parent == none ? head_ : node(parent).child;
            int32_t last = none;
            while (at != none && node(at).ch != key.data[i]) {
                last = at;
                at = node(at).next;
            }
            if (at == none) {
                at = int32_t(nodes_.size());
                nodes_.push_back(Node{key.data[i], none, none, nullptr});
                if (last != none) {
                    node(last).next = at;
                } else if (parent != none) {
                    node(parent).child = at;
                } else {
                    head_ = at;
                }
            }
            parent = at;
        }
        Node& end = node(parent);
        if (end.value == nullptr) end.value = value;
        return end.value;
    }
    // Drops the value of key when it is value.
    void remove(StrView key, const T* value) {
        const int32_t at = locate(key);
        if (at != none && node(at).value == value) node(at).value = nullptr;
    }
    std::size_t nodeCount() const { return nodes_.size(); }

  private:
    static constexpr int32_t none = -1;
    struct Node {
        uint8_t ch;
        int32_t next;   // the next alternative at this position
        int32_t child;  // the first node of the next character
        T* value;
    };
    Node& node(int32_t i) { return nodes_[std::size_t(i)]; }
    const Node& node(int32_t i) const { return nodes_[std::size_t(i)]; }
    // The node of the key's last character, or none.
    int32_t locate(StrView key) const {
        if (key.len == 0) return none;
        int32_t at = head_;
        for (int i = 0;; ++i) {
            while (at != none && node(at).ch != key.data[i])
                at = node(at).next;
            if (at == none || i + 1 == key.len) return at;
            at = node(at).child;
        }
    }

    std::vector<Node> nodes_;
    int32_t head_ = none;
};

// Correspondence pairs by their two designations (up to 15 characters each; longer ones are
// never entered).
class PairTable {
  public:
    void clear() { table_.clear(); }
    CorrespondenceEntry* find(StrView debit, StrView credit) const;
    // Enters the pair unless it holds an entry already; returns the entry it now has (null for a
    // pair that cannot be a key).
    CorrespondenceEntry* enter(StrView debit, StrView credit, CorrespondenceEntry* entry);
    std::size_t size() const { return table_.used; }
    void reserve(std::size_t n) { table_.reserve(n); }

  private:
    struct Key {
        uint64_t words[4] = {};  // each designation: its length byte and characters, zero padded
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const {
            return std::size_t(mixBits(mixBits(k.words[0], k.words[1]), mixBits(k.words[2], k.words[3])));
        }
    };
    static bool makeKey(StrView debit, StrView credit, Key* key);
    FlatTable<Key, CorrespondenceEntry, KeyHash> table_;
};

class DesignationIndex {
  public:
    void clearDesignations() { designations_.clear(); }
    Account* find(StrView designation) const { return designations_.find(designation); }
    // Room for n pairs without growing.
    void reservePairs(std::size_t n) { pairs_.reserve(n); }
    // Keeps the record already entered under that designation: the first in tree order wins.
    Account* enter(StrView designation, Account* record) { return designations_.enter(designation, record); }
    void remove(StrView designation, const Account* record) { designations_.remove(designation, record); }

    // Correspondence pairs, under debit designation, a blank, credit designation. They belong to
    // the correspondence list of the balance, which empties them with it.
    void clearPairs() { pairs_.clear(); }
    // The pairs of other move here (a reload of the chart keeps the balance's correspondences).
    void takePairsFrom(DesignationIndex& other) {
        pairs_ = std::move(other.pairs_);
        other.pairs_.clear();
    }
    CorrespondenceEntry* findPair(StrView debit, StrView credit) const;
    CorrespondenceEntry* enterPair(StrView debit, StrView credit, CorrespondenceEntry* entry);

  private:
    CharTrie<Account> designations_;
    PairTable pairs_;
};

}  // namespace kvl
