// A CAS.RUL image compiled over a small chart, then one operation generated along the tree's
// first branches (with a subaccount choice and a question answer in reserve).
#include "accounts/chart.h"
#include "accounts/correspondence.h"
#include "forms/interpreter.h"
#include "forms/variables.h"
#include "fuzz/fuzz_support.h"
#include "rules/branch_kinds.h"
#include "rules/posting_generation.h"
#include "rules/rules_compiler.h"
#include "rules/rules_file.h"
#include "rules/rules_state.h"

using namespace kvl;

namespace {

// The sample company's designations: leaves, and accounts with two subaccounts each.
void smallChart() {
    resetChart();
    Account& root = *chart.planRoot;
    for (const char* d : {"02", "19", "44", "50", "51", "69", "80", "84", "90", "99"})
        addChild(root, StrView::of(d), StrView::of("a"));
    for (const char* parent : {"01", "10", "41", "60", "62", "68", "70"}) {
        Account* a = addChild(root, StrView::of(parent), StrView::of("b @"));
        for (const char* tail : {"01", "02", "03"})
            addChild(*a, StrView::of(std::string(parent) + tail), StrView::of("c"));
    }
    sortChildren();
}

// The path of the first branch at each level; a question is answered, the first posting's
// choice takes the first subaccount of 62.
Operation firstPath() {
    Operation op;
    op.day = 3;
    op.amount = 1234.5;
    const RuleNode* n = rules.rulesRoot.get();
    int i = 0;
    while (n != nullptr && n->hasBranchChild() && i < pathLength) {
        const RuleNode* next = nullptr;
        for (int s = 1; s <= ruleSlots && next == nullptr; ++s)
            if (const RuleNode* c = n->child(s); c != nullptr && c->isBranch()) next = c;
        if (next == nullptr) break;
        QuestionName q;
        Str ignored;
        op.path[i++] =
            branchKindOf(*next) == BranchKind::question && parseQuestionName(next->name, &q, &ignored)
                ? questionElement(q, StrView::of("7"))
                : PathElement(next->name);
        n = next;
    }
    if (i < pathLength) {
        Str e;
        e.push(0);
        e.append(StrView::of("6201 c"));
        op.path[i] = e;
    }
    return op;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const fuzz::Input input;
    fuzz::putFile("CAS.RUL", data, size);
    fuzz::guarded([] {
        smallChart();
        loadRules();
        if (!compileRules()) return;
        Operation op = firstPath();
        GenerationMode mode;
        mode.evaluate = true;
        mode.month = 1;
        Str error;
        generatePostings(op, mode, &error);
    });
    resetRulesCompile();
    clearCorrespondences();
    resetGeneration();
    resetRules();
    resetChart();
    resetFormVariables();
    resetInterpreter();
    return 0;
}
