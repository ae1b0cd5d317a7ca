// Nodes of the rules tree: walks, size estimates, lookups and the conversion to and from records.
#include "rules/rule_node.h"

namespace kvl {

int RuleNode::slotInParent() const {
    if (parent == nullptr) return 0;
    for (int s = 1; s <= ruleSlots; ++s)
        if (parent->child(s) == this) return s;
    return 0;
}

int RuleNode::childCount() const {
    int n = 0;
    for (const auto& c : children)
        if (c) ++n;
    return n;
}

bool RuleNode::hasBranchChild() const {
    for (const auto& c : children)
        if (c && c->isBranch()) return true;
    return false;
}

bool RuleNode::hasPostingChild() const {
    for (const auto& c : children)
        if (c && c->isPosting()) return true;
    return false;
}

int RuleNode::firstFreeSlot() const {
    for (int s = 1; s <= ruleSlots; ++s)
        if (!children[std::size_t(s - 1)]) return s;
    return 0;
}

int levelOf(const RuleNode& n) {
    int level = 0;
    for (const RuleNode* p = n.parent; p != nullptr; p = p->parent)
        ++level;
    return level;
}

// Subtrees are at most 13 levels deep (the loaders and the edits see to it), so recursion is safe.
int countNodes(const RuleNode& n) {
    int count = 1;
    for (const auto& c : n.children)
        if (c) count += countNodes(*c);
    return count;
}

int branchHeight(const RuleNode& n) {
    int height = 0;
    for (const auto& c : n.children)
        if (c && c->isBranch()) {
            const int h = 1 + branchHeight(*c);
            if (h > height) height = h;
        }
    return height;
}

int64_t fileSizeOf(const RuleNode& n) {
    return int64_t(countNodes(n)) * ruleRecordSize;
}

int64_t memorySizeOf(const RuleNode& n) {
    return int64_t(countNodes(n)) * int64_t(sizeof(RuleNode));
}

RuleNode* findChild(const RuleNode& branch, StrView name) {
    for (const auto& c : branch.children)
        if (c && c->isBranch() && namesMatch(c->name, name)) return c.get();
    return nullptr;
}

std::unique_ptr<RuleNode> freshRulesRoot() {
    auto root = std::make_unique<RuleNode>();
    root->name = cp866("Деpево видов опеpаций");
    return root;
}

RuleRecord recordOf(const RuleNode& n) {
    RuleRecord r{};  // every byte zero, so nothing beyond a length varies between saves
    r.kind = n.isBranch() ? ruleBranch : rulePosting;
    r.hadParent = n.parent != nullptr ? 1 : 0;
    if (n.isBranch()) {
        r.text = n.name;
        for (int s = 1; s <= ruleSlots; ++s)
            r.childFlags[s - 1] = n.child(s) != nullptr ? 1 : 0;
    } else {
        r.text = n.text;
    }
    if (n.note) {
        r.noteMarker = noteMarkerValue;
        r.note = *n.note;
    }
    return r;
}

std::unique_ptr<RuleNode> nodeOf(const RuleRecord& r) {
    auto n = std::make_unique<RuleNode>();
    n->kind = r.kind == ruleBranch ? ruleBranch : rulePosting;
    // ShortString views clamp a length byte beyond the field.
    if (n->isBranch()) {
        n->name = r.text.view();
    } else {
        n->text = r.text.view();
    }
    if (r.noteMarker == noteMarkerValue && !isBlank(r.note.view()))
        n->note = std::make_unique<Str>(r.note.view());
    return n;
}

}  // namespace kvl
