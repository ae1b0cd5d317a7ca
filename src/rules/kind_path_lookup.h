// The journal query's lookup of kind paths in the tree of operation kinds.
#pragma once

namespace kvl {

// Fills kindTree.findKindChild with the walk of rules.rulesRoot.
void installKindPathLookup();

}  // namespace kvl
