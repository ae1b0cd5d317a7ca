// The invariant checks of the tree's edits and the edits themselves.
#include "rules/rules_edit.h"

#include "rules/rule_texts.h"
#include "rules/rules_state.h"

namespace kvl {

namespace {

// Adds, pastes and detaches nodes of the rules tree while keeping its limits. The checks run
// before anything is changed, and the first one that fails supplies the refusal. addBranch,
// addPosting and pasteSubtree all end in attach, which links the child to its parent and marks the
// rules as changed; detachSubtree does the reverse and hands ownership to the caller. Nodes are
// counted from the top of the tree that the target belongs to.
const RuleNode& topOf(const RuleNode& n) {
    const RuleNode* p = &n;
    while (p->parent != nullptr)
        p = p->parent;
    return *p;
}

// Puts child into slot of parent and records the change.
RuleNode* attach(RuleNode& parent, int slot, std::unique_ptr<RuleNode> child) {
    child->parent = &parent;
    RuleNode* placed = child.get();
    // Slots count from 1 and the array from 0. The slot must be free, since the assignment would
    // destroy a child already there.
    parent.children[std::size_t(slot - 1)] = std::move(child);
    markRulesChanged();
    return placed;
}

}  // namespace

Str branchExistsText(StrView name) {
    return cp866(" Не могу создать ветвь \"") + name + cp866("\". Такая ветвь уже имеется.");
}

RuleNode* addBranch(RuleNode& parent, StrView name, Str* refusal) {
    // Equality refuses too, because one more node is about to be added; pasteSubtree adds its
    // whole count first and so compares with ">".
    if (countNodes(topOf(parent)) >= maxRuleNodes) {
        *refusal = textTooManyLines;
    } else if (parent.isPosting()) {
        *refusal = textBranchFromPosting;
    } else if (levelOf(parent) + 1 > maxRuleDepth) {
        *refusal = textTreeTooDeep;
    } else if (parent.hasPostingChild()) {
        *refusal = textBranchBesidePostings;
    } else if (parent.firstFreeSlot() == 0) {
        *refusal = textTooManyBranches;
    } else if (findChild(parent, name) != nullptr) {
        *refusal = branchExistsText(name);
    } else {
        auto branch = std::make_unique<RuleNode>();
        branch->name = name;
        return attach(parent, parent.firstFreeSlot(), std::move(branch));
    }
    return nullptr;
}

RuleNode* addPosting(RuleNode& at, StrView text, Str* refusal) {
    // A posting stands for its group, so the new line becomes its sibling. A posting without a
    // parent stays the target and is refused below.
    RuleNode& parent = at.isPosting() && at.parent != nullptr ? *at.parent : at;
    if (countNodes(topOf(parent)) >= maxRuleNodes) {
        *refusal = textTooManyLines;
    } else if (parent.isPosting()) {
        *refusal = textPasteOnPosting;  // a lone posting has no group to join
    } else if (parent.hasBranchChild()) {
        *refusal = textPostingBesideBranches;
    } else if (parent.firstFreeSlot() == 0) {
        *refusal = textTooManyPostings;
    } else {
        auto posting = std::make_unique<RuleNode>();
        posting->kind = rulePosting;
        posting->text = text;
        // The name is copied from the stored text and cut to the length that a name can hold.
        posting->name = posting->text;
        return attach(parent, parent.firstFreeSlot(), std::move(posting));
    }
    return nullptr;
}

// The depth check adds the subtree's height: under a parent at level 10, a height of 1 reaches 12
// and fits, while 2 gives 13 and is refused.
bool pasteSubtree(RuleNode& parent, std::unique_ptr<RuleNode>& subtree, Str* refusal) {
    refusal->setLength(0);
    if (!subtree) return false;
    if (parent.isPosting()) {
        *refusal = textPasteOnPosting;
    } else if (parent.firstFreeSlot() == 0) {
        // nothing happens
    } else if (subtree->isBranch() ? parent.hasPostingChild() : parent.hasBranchChild()) {
        *refusal = subtree->isBranch() ? Str(textBranchBesidePostings) : Str(textPostingBesideBranches);
    } else if (subtree->isBranch() && levelOf(parent) + 1 + branchHeight(*subtree) > maxRuleDepth) {
        *refusal = textTreeTooDeep;
    } else if (countNodes(topOf(parent)) + countNodes(*subtree) > maxRuleNodes) {
        *refusal = textTooManyNodes;
    } else {
        // Ownership moves only here, so the caller's pointer is empty after a success and
        // untouched after a refusal.
        attach(parent, parent.firstFreeSlot(), std::move(subtree));
        return true;
    }
    return false;
}

std::unique_ptr<RuleNode> detachSubtree(RuleNode& n) {
    const int slot = n.slotInParent();
    if (slot == 0) return nullptr;
    // currentNode must stay in the tree: from inside the subtree it moves up to the parent.
    for (const RuleNode* p = rules.currentNode; p != nullptr; p = p->parent)
        if (p == &n) {
            // This comes before the parent link is cut, while the climb from the current node can
            // still pass through n.
            rules.currentNode = n.parent;
            break;
        }
    // The move leaves the slot null, which makes it free for a later insertion; the siblings keep
    // their slots.
    std::unique_ptr<RuleNode> taken = std::move(n.parent->children[std::size_t(slot - 1)]);
    taken->parent = nullptr;
    markRulesChanged();
    return taken;
}

}  // namespace kvl
