// Changes of the rules tree that keep its invariants: at most 15 children, children all branches
// or all postings, distinct sibling branch names, branches at most 12 levels below the root, at
// most 16000 nodes. A refused change leaves the tree as it was and gives the program's text.
#pragma once

#include <memory>

#include "rules/rule_node.h"
#include "runtime/short_string.h"

namespace kvl {

// A new branch in the first free slot of parent; null with the refusal in *refusal.
RuleNode* addBranch(RuleNode& parent, StrView name, Str* refusal);

// A new posting line in the first free slot of the branch at, or of the group of the posting at
// (its name is the line's first 25 characters, as the editor names postings); null with the
// refusal in *refusal.
RuleNode* addPosting(RuleNode& at, StrView text, Str* refusal);

// Moves subtree into the first free slot of parent; its names are not checked. False with the
// refusal in *refusal, or with an empty refusal when every slot is taken (nothing happens);
// subtree is kept then.
bool pasteSubtree(RuleNode& parent, std::unique_ptr<RuleNode>& subtree, Str* refusal);

// Takes n and its subtree out of its parent; null for the top of a tree. A currentNode inside the
// subtree becomes n's parent.
std::unique_ptr<RuleNode> detachSubtree(RuleNode& n);

}  // namespace kvl
