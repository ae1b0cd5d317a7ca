// Kind paths of the journal query resolved in the loaded tree of operation kinds.
#include "rules/kind_path_lookup.h"

#include "journal/journal_query.h"
#include "rules/rules_state.h"

namespace kvl {

namespace {

KindMatch findKindChild(const PathElement* parents, int count, StrView prefix, PathElement* full) {
    const RuleNode* node = rules.rulesRoot.get();
    for (int i = 0; i < count && node != nullptr; ++i)
        node = findChild(*node, parents[i]);
    if (node == nullptr || !node->isBranch()) return KindMatch::none;
    const RuleNode* found = nullptr;
    int begun = 0;
    for (int slot = 1; slot <= ruleSlots; ++slot) {
        const RuleNode* child = node->child(slot);
        if (child == nullptr || !child->isBranch()) continue;
        if (namesMatch(child->name, prefix)) {  // the whole name: no other can be meant
            *full = child->name;
            return KindMatch::found;
        }
        if (nameBegins(child->name, prefix)) {
            if (begun++ == 0) found = child;
        }
    }
    if (begun > 1) return KindMatch::ambiguous;
    if (found == nullptr) return KindMatch::none;
    *full = found->name;
    return KindMatch::found;
}

}  // namespace

void installKindPathLookup() {
    kindTree.findKindChild = findKindChild;
}

}  // namespace kvl
