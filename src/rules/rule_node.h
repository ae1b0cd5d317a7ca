// The tree of operation kinds in memory (RuleNode) and its 321-byte record in CAS.RUL and the
// fragment files, with the walks and size estimates the rest of the program asks of a subtree.
#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "runtime/short_string.h"

namespace kvl {

inline constexpr uint8_t ruleBranch = 0;
inline constexpr uint8_t rulePosting = 1;

inline constexpr int ruleSlots = 15;        // child slots of a branch
inline constexpr int maxRuleDepth = 12;     // branches below the root: an operation's path elements
inline constexpr int maxRuleNodes = 16000;  // one outline line each

// What the compiler makes of a posting (rules/compiled_posting.h); a node owns its own, and
// only the compiler makes or clears it.
struct CompiledPosting;
struct CompiledPostingDelete {
    void operator()(CompiledPosting* p) const;
};

// One node: a branch (named, with up to 15 child slots that keep their positions) or a posting
// (one line of text). A parent owns its children; parent is the back link, null at the top of a
// tree or of a detached subtree.
struct RuleNode {
    uint8_t kind = ruleBranch;
    RuleNode* parent = nullptr;
    ShortString<25> name;       // empty for a posting read from a file
    std::unique_ptr<Str> note;  // balloon text (and a question's value description); null: none
    std::array<std::unique_ptr<RuleNode>, ruleSlots> children;  // branches only; [0] is slot 1
    bool subaccountBalancesNeeded = false;                      // set by the compiler
    bool stringAnswer = false;                                  // set by the compiler
    ShortString<48> text;                                       // postings only: the line as typed
    uint32_t usageTicks = 0;  // time spent generating this posting (profile)
    std::unique_ptr<CompiledPosting, CompiledPostingDelete> compiled;  // postings only; null: not compiled

    bool isBranch() const { return kind == ruleBranch; }
    bool isPosting() const { return kind != ruleBranch; }
    // Slot 1..15; null when empty or out of range.
    RuleNode* child(int slot) const {
        return slot >= 1 && slot <= ruleSlots ? children[std::size_t(slot - 1)].get() : nullptr;
    }
    // The slot (1..15) n holds in its parent, 0 at the top.
    int slotInParent() const;
    int childCount() const;
    bool hasBranchChild() const;
    bool hasPostingChild() const;
    int firstFreeSlot() const;  // 0 when all 15 are taken
};

// Levels below the top of n's tree: 0 for the root.
int levelOf(const RuleNode& n);
// Nodes in the subtree, n included.
int countNodes(const RuleNode& n);
// Levels of branches in the subtree below n: 0 for a posting or a branch without branch children,
// 1 when n has branch children that have none, and so on.
int branchHeight(const RuleNode& n);

// Bytes the subtree takes in a rules file, and in memory (the nodes alone; notes are extra).
int64_t fileSizeOf(const RuleNode& n);
int64_t memorySizeOf(const RuleNode& n);

// The first child of branch, in slot order, whose name matches under namesMatch; null if none.
RuleNode* findChild(const RuleNode& branch, StrView name);

// A branch as the tree's root when there is no rules file: "Деpево видов опеpаций", no note.
std::unique_ptr<RuleNode> freshRulesRoot();

// --- The file record ------------------------------------------------------------------------

inline constexpr int32_t noteMarkerValue = 31415926;

#pragma pack(push, 1)
struct RuleRecord {
    uint8_t kind;          // 0 branch, anything else a posting
    int32_t hadParent;     // 1 when the node had a parent when written; not read
    ShortString<50> text;  // a branch's name or a posting's line
    int32_t noteMarker;    // noteMarkerValue when note holds the node's note
    ShortString<200> note;
    int32_t childFlags[ruleSlots];  // a branch's slots: non-zero where a child follows
};
#pragma pack(pop)

static_assert(std::endian::native == std::endian::little, "rules records are little-endian images");
static_assert(sizeof(RuleRecord) == 321);
static_assert(offsetof(RuleRecord, kind) == 0);
static_assert(offsetof(RuleRecord, hadParent) == 1);
static_assert(offsetof(RuleRecord, text) == 5);
static_assert(offsetof(RuleRecord, noteMarker) == 56);
static_assert(offsetof(RuleRecord, note) == 60);
static_assert(offsetof(RuleRecord, childFlags) == 261);

inline constexpr int ruleRecordSize = int(sizeof(RuleRecord));

// The record of n as written: bytes beyond the string lengths are zero, the note cut to 200.
RuleRecord recordOf(const RuleNode& n);

// A node from a record, without children: lengths clamped, a branch's name cut to 25 and a
// posting's text to 48, the note kept only when marked and not blank.
std::unique_ptr<RuleNode> nodeOf(const RuleRecord& r);

}  // namespace kvl
