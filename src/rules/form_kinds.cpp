// Form kinds by the postings of the tree.
#include "rules/form_kinds.h"

#include "forms/form_files.h"
#include "rules/posting_line.h"
#include "rules/rules_state.h"

namespace kvl {

namespace {

// The kind the first posting in tree order naming the form gives it; 0 when none names it.
int kindIn(const RuleNode& node, StrView normalizedName) {
    if (node.isPosting()) {
        bool document = false;
        const ShortString<15> name = postingFormName(splitPostingLine(node.text), &document);
        if (name.empty() || !equals(normalizeFormName(name), normalizedName)) return 0;
        return document ? formKindDocument : formKindCoefficients;
    }
    for (const auto& child : node.children)
        if (child)
            if (const int kind = kindIn(*child, normalizedName)) return kind;
    return 0;
}

int postingFormKind(StrView normalizedName) {
    return rules.rulesRoot ? kindIn(*rules.rulesRoot, normalizedName) : 0;
}

}  // namespace

void installFormKindLookup() {
    formKindHooks.postingFormKind = postingFormKind;
}

}  // namespace kvl
