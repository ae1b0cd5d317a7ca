// The rules subsystem's single-instance state: the tree, where the editor, the compiler and entry
// stand, the subtree waiting to be pasted, and the marks that say what the tree's changes require.
#pragma once

#include <memory>

#include "rules/rule_node.h"
#include "runtime/short_string.h"

namespace kvl {

struct RulesState {
    std::unique_ptr<RuleNode> rulesRoot = freshRulesRoot();  // never null
    RuleNode* currentNode = rulesRoot.get();                 // inside rulesRoot's tree
    std::unique_ptr<RuleNode> cutNode;                       // detached; null when nothing waits to be pasted
    bool rulesModified = false;                              // the tree differs from CAS.RUL
    bool rulesCompiled = false;
    ShortString<12> fragmentFileName = cp866("1.RUL");
    int newBranchCounter = 1;  // numbers the names of new branches
    // CAS.RUL exists but could not be read: the tree is the fresh one, and saving it over the
    // unread file is refused.
    bool fileUnread = false;
};

extern RulesState rules;

// Calls out of the rules into the screens above them; each is installed by its owner and skipped
// while null.
struct RulesHooks {
    // The forms list groups coefficient files by the postings that name them, so a change of
    // the tree makes it stale.
    void (*markFormsListStale)() = nullptr;
    // A compilation of the tree failed: the message line shows the error (its first 80
    // characters); the rules editor is requested through the run error's pending screen.
    void (*compileFailed)(StrView message) = nullptr;
};

extern RulesHooks rulesHooks;

// The fresh one-branch tree, current, nothing cut, nothing modified.
void resetRules();

// After every change of the structure, a name, a text or a note: the tree is unsaved and
// uncompiled, the forms list is stale, and every month's balance must be built again.
void markRulesChanged();

}  // namespace kvl
