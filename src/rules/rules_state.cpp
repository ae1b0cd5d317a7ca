// The rules state and the marks a change of the tree sets.
#include "rules/rules_state.h"

#include "session/rebuild_marks.h"

namespace kvl {

RulesState rules;
RulesHooks rulesHooks;

void resetRules() {
    rules = RulesState();
}

void markRulesChanged() {
    rules.rulesModified = true;
    rules.rulesCompiled = false;
    if (rulesHooks.markFormsListStale != nullptr) rulesHooks.markFormsListStale();
    markBalanceFrom(1);
}

}  // namespace kvl
