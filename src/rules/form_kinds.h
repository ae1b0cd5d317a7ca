// The forms the tree of operation kinds names: coefficient files and document forms, for the
// groups of the forms list.
#pragma once

namespace kvl {

// Fills formKindHooks.postingFormKind with the walk of rules.rulesRoot.
void installFormKindLookup();

}  // namespace kvl
