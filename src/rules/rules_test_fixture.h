// Test fixture of the rules tests: a fresh working directory and rules state per test, trees built
// through the tree's own edits, and a dump that shows everything a file keeps of a tree.
// Only tests include this.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "session/rebuild_marks.h"
#include "rules/rule_node.h"
#include "rules/rules_edit.h"
#include "rules/rules_state.h"
#include "tests/support/file_test_dir.h"

namespace kvl::test {

class RulesTest : public FileTest {
  protected:
    void SetUp() override {
        FileTest::SetUp();
        resetRules();
        resetRebuildMarks();
    }
    void TearDown() override {
        resetRules();
        resetRebuildMarks();
        FileTest::TearDown();
    }

    static RuleNode& root() { return *rules.rulesRoot; }

    static RuleNode& branch(RuleNode& parent, const std::string& name) {
        Str refusal;
        RuleNode* n = addBranch(parent, fromUtf8(name), &refusal);
        EXPECT_NE(n, nullptr) << toUtf8(refusal);
        return n != nullptr ? *n : parent;
    }
    static RuleNode& posting(RuleNode& parent, const std::string& text) {
        Str refusal;
        RuleNode* n = addPosting(parent, fromUtf8(text), &refusal);
        EXPECT_NE(n, nullptr) << toUtf8(refusal);
        return n != nullptr ? *n : parent;
    }
    static void setNote(RuleNode& n, const std::string& note) {
        n.note = std::make_unique<Str>(fromUtf8(note));
    }

    // One line per node in pre-order: indent, slot, kind, name, text, note; "!parent" when the
    // back link does not point at the node that holds it.
    static std::string dump(const RuleNode& n, int depth = 0) {
        std::string out(std::size_t(depth) * 2, ' ');
        out += std::to_string(n.slotInParent()) + (n.isBranch() ? " B [" : " P [") + toUtf8(n.name) + "] [" +
               toUtf8(n.text) + "]";
        if (n.note) out += " note [" + toUtf8(*n.note) + "]";
        out += "\n";
        for (int s = 1; s <= ruleSlots; ++s)
            if (const RuleNode* c = n.child(s)) {
                if (c->parent != &n) out += "!parent\n";
                out += dump(*c, depth + 1);
            }
        return out;
    }
};

// A record as a file holds it, for the fixtures of damaged files: slots lists the flagged slots.
inline std::string record(uint8_t kind, const std::string& text, std::initializer_list<int> slots = {}) {
    RuleRecord r{};
    r.kind = kind;
    r.text = fromUtf8(text);
    for (int s : slots)
        r.childFlags[s - 1] = 1;
    return std::string(reinterpret_cast<const char*>(&r), sizeof r);
}

// A tree of exactly nodes nodes (at least 3616): the root, three levels of 15 branches each, and
// postings spread over the 3375 groups of the third level. Built directly, as no edit would take
// more than the limit.
inline std::unique_ptr<RuleNode> bigTree(int nodes) {
    auto top = freshRulesRoot();
    std::vector<RuleNode*> groups;
    int count = 1;
    auto add = [&count](RuleNode& parent, int slot, uint8_t kind, const std::string& text) {
        auto n = std::make_unique<RuleNode>();
        n->kind = kind;
        if (kind == ruleBranch) {
            n->name = fromUtf8(text);
        } else {
            n->text = fromUtf8(text);
        }
        n->parent = &parent;
        RuleNode* placed = n.get();
        parent.children[std::size_t(slot - 1)] = std::move(n);
        ++count;
        return placed;
    };
    for (int i = 1; i <= 15; ++i) {
        RuleNode* a = add(*top, i, ruleBranch, "ветвь " + std::to_string(i));
        for (int j = 1; j <= 15; ++j) {
            RuleNode* b = add(*a, j, ruleBranch, "ветвь " + std::to_string(j));
            for (int k = 1; k <= 15; ++k)
                groups.push_back(add(*b, k, ruleBranch, "ветвь " + std::to_string(k)));
        }
    }
    for (int slot = 1; slot <= 15 && count < nodes; ++slot)
        for (std::size_t g = 0; g < groups.size() && count < nodes; ++g)
            add(*groups[g], slot, rulePosting, "51 60 " + std::to_string(count));
    return top;
}

}  // namespace kvl::test
