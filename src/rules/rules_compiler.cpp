// Compiling the tree of operation kinds.
#include "rules/rules_compiler.h"

#include "accounts/chart.h"
#include "accounts/correspondence.h"
#include "forms/compiler_state.h"
#include "forms/expression_compiler.h"
#include "forms/form_error.h"
#include "forms/interpreter.h"
#include "forms/opcodes.h"
#include "forms/statement_compiler.h"
#include "forms/variables.h"
#include "rules/branch_kinds.h"
#include "rules/posting_generation.h"
#include "rules/posting_line.h"
#include "rules/rules_state.h"
#include "runtime/number_text.h"
#include "session/rebuild_marks.h"
#include "session/run_error.h"
#include "terminal/key_codes.h"
#include "ui/messages.h"

namespace kvl {

// Turns the rules tree into compiled postings. compileRules drops the earlier results, then walks
// the tree from the root, checking a branch before its children, and stops at the first error. A
// posting line is split into two words and an amount part; the amount part becomes a program of
// the posting's own or a coefficient file shared through formCache, and the words are resolved to
// accounts. An error travels up as false with its text in rulesCompile.compileError, while
// rules.currentNode marks the node being compiled. The account pointers belong to one chart
// generation, which rulesReady compares before the results are used.
RulesCompileState rulesCompile;

void CompiledPostingDelete::operator()(CompiledPosting* p) const {
    delete p;
}

namespace {

// The result is false in every case, so a check can record its message and leave in one return
// statement.
bool fail(StrView text) {
    rulesCompile.compileError = text;
    return false;
}

bool sameWord(StrView word, const char* keyword) {
    return compareNoCaseAscii(word, StrView::of(keyword));
}

// MULTILINE anywhere, and up to two numbers after PRAGMA, each rounded half away from zero.
void readDirectives(StrView part, CompiledPosting& c) {
    int at = 0;
    while (at < part.len) {
        const StrView word = nextWord(part, &at);
        if (sameWord(word, "MULTILINE")) c.isMultiline = true;
        if (!sameWord(word, "PRAGMA")) continue;
        for (int32_t* number : {&c.pragmaFirst, &c.pragmaSecond}) {
            int next = at;
            const StrView n = nextWord(part, &next);
            const RealParse r = textToReal(n);
            if (n.len == 0 || r.error != 0) break;
            // 2.5 becomes 3 and -1.5 becomes -2. The 64-bit value is then clamped, so a number too
            // large for the 32-bit field ends at its limit and does not wrap.
            const int64_t v = roundHalfAway(r.value);
            *number = v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v);
            at = next;
        }
    }
}

bool usesDollar(const Program& p) {
    for (uint32_t i = 0; i < p.size(); ++i) {
        const Instruction& ins = p[i];
        // The operand is compared only for the classes listed below, since under another opcode
        // the same number need not be a variable's slot.
        const OperandClass k = operandClass(ins.opcode);
        if ((k == OperandClass::variable || k == OperandClass::variableJump || k == OperandClass::question ||
             k == OperandClass::bindArgument) &&
            ins.operand == dollarSlot)
            return true;
    }
    return false;
}

// The constant value of a program the expression compiler called constant: one run.
bool constantValue(const Program& p, double* value) {
    RunOptions options;
    options.mode = RunMode::coefficient;
    options.role = VariableRole::rules;
    options.keepVariables = true;
    options.keepArrays = true;
    const NestedRunState nested;
    // A failed run or a text result is not a compile error: the caller then leaves the posting
    // without a constant factor and keeps its program.
    const RunResult r = runProgram(p, options);
    if (!r.ok || r.isText()) return false;
    *value = r.number;
    return true;
}

// Checks 4 and 6: "@" + code names an account with subaccounts.
bool checkChoiceAccount(StrView word, RuleNode& node) {
    // Positions are 1-based, so copying from 2 drops the sign: "@62" is looked up as "62".
    const Str code = copySub(word, 2, 255);
    const Account* a = findAccount(code);
    if (a == nullptr) return fail(textAtNoAccount + code);
    if (!isAccount(*a)) return fail(textAtSubaccount + code);
    if (!hasChildren(*a)) return fail(textAtNoSubaccounts + code);
    // The flag is set on the group, not the posting, and is never lowered here, so one such
    // posting is enough; clearCompiled lowers it before the next compilation.
    if (pos(cp866("@"), a->name) > 0 && node.parent != nullptr) node.parent->subaccountBalancesNeeded = true;
    return true;
}

bool checkAccounts(RuleNode& node, CompiledPosting& c) {
    const StrView debit = c.debitToken, credit = c.creditToken;
    if (debit.len == 0 || credit.len == 0) return fail(textEmptyPostingWord);
    Account* d = findAccount(debit);
    Account* k = findAccount(credit);
    // An account split into subaccounts cannot be named directly: "62 60" is refused here, while
    // "@62" goes on to checkChoiceAccount. These refusals come before the ones for a missing
    // account.
    if (d != nullptr && hasChildren(*d)) return fail(textDebitHasSubaccounts1 + debit + textHasSubaccounts2);
    if (k != nullptr && hasChildren(*k))
        return fail(textCreditHasSubaccounts1 + credit + textHasSubaccounts2);
    c.debitAccount = d;
    c.creditAccount = k;
    // An entry is tied only when both words are accounts themselves. With "@62" or "#" on either
    // side the pointer stays unset.
    if (d != nullptr && k != nullptr) c.correspondence = &correspondenceFor(debit, credit);
    if (debit.at(1) == '@') {
        if (!checkChoiceAccount(debit, node)) return false;
    } else if (!equals(debit, cp866("#")) && debit.at(1) != '*' && d == nullptr) {
        return fail(textNoDebitAccount + debit);
    }
    // The slot is needed before the missing-account check, which it exempts: "=2" gives 2 and
    // passes, while "=0" gives 0 and is refused as an unknown account.
    c.parameterSlot = parameterSlotOf(credit);
    if (credit.at(1) == '@') {
        if (!checkChoiceAccount(credit, node)) return false;
    } else if (!equals(credit, cp866("#")) && c.parameterSlot == 0 && credit.at(1) != '*' && k == nullptr) {
        return fail(textNoCreditAccount + credit);
    }
    return true;
}

void countInstructions(const Program& p) {
    rulesCompile.compiledInstructions += p.size();
}

bool compileNode(RuleNode& n) {
    if (n.isPosting()) return compilePosting(n);
    if (!compileBranch(n)) return false;
    for (int s = 1; s <= ruleSlots; ++s)
        if (RuleNode* c = n.child(s)) {
            // Set before the descent and not put back, so after a failure the current node is the
            // one in error.
            rules.currentNode = c;
            if (!compileNode(*c)) return false;
        }
    return true;
}

}  // namespace

int parameterSlotOf(StrView credit) {
    if (credit.len == 0 || credit.len > 4 || credit.at(1) != '=') return 0;
    if (credit.len == 2 && credit.at(2) >= '1' && credit.at(2) <= '9') return credit.at(2) - '0';
    for (int i = 2; i <= credit.len; ++i)
        if (credit.at(i) != '=') return 0;
    // The number of signs is the parameter: "===" gives 3. Five signs were already turned away by
    // the length check and give 0.
    return credit.len;
}

void clearCompiled(RuleNode& n) {
    n.compiled.reset();
    n.subaccountBalancesNeeded = false;
    for (auto& c : n.children)
        if (c) clearCompiled(*c);
}

const Form* cachedCoefficientFile(StrView name) {
    // The search uses the normalized name, so "KOEF" and "koef" find the same compiled file.
    const ShortString<25> normalized = normalizeFormName(name);
    for (const auto& f : rulesCompile.formCache)
        if (equals(f->name, normalized)) return f.get();
    auto form = std::make_unique<Form>();
    // A form that fails is never entered, so the next request for the name tries to compile it
    // again.
    if (!compileForm(normalized, false, form.get())) return nullptr;
    form->name = normalized;
    countInstructions(form->mainList);
    // The cache holds pointers to forms, so growth of the vector does not move a form that
    // postings already point to.
    rulesCompile.formCache.push_back(std::move(form));
    return rulesCompile.formCache.back().get();
}

bool compilePosting(RuleNode& node) {
    node.compiled.reset(new CompiledPosting());
    CompiledPosting& c = *node.compiled;
    const PostingLine line = splitPostingLine(node.text);
    c.debitToken = line.first;
    c.creditToken = line.second;
    const StrView part = line.amountPart;
    if (part.len == 0) {
        c.usesAmount = true;
    } else {
        // A 1-based position in the line: "51 60 0.5" has 9 characters and a part of 3, so the
        // start is 7. It stays 0 without an amount part.
        c.amountStart = uint16_t(node.text.length() - part.len + 1);  // the part runs to the end
    }
    // Without an amount part the two words are an ordinary posting's, whatever they say.
    const PostingLineKind kind = part.len > 0 ? line.kind : PostingLineKind::posting;
    c.isHotKey = kind == PostingLineKind::hotKey;
    c.isCreateDocument = kind == PostingLineKind::createDocument;
    if (part.len > 0) {
        readDirectives(part, c);
        if (c.isHotKey) return true;
        if (startsExpression(part)) {
            // The shared error is emptied first, so the text reported below comes from this
            // expression and not from an earlier one.
            formError = FormError();
            bool constant = false;
            if (!compileExpression(part, &c.expression, &constant)) return fail(formError.errorText);
            countInstructions(c.expression);
            // This points into the posting itself, while a coefficient file's program belongs to
            // formCache; the pointer lives no longer than its owner.
            c.postingProgram = &c.expression;
            double value = 0;
            if (constant && constantValue(c.expression, &value)) {
                c.isConstantCoefficient = true;
                // The factor is kept in single precision, so 0.1 is applied as 0.1f, not as the
                // double 0.1.
                c.constantFactor = float(value);
            }
        } else {
            int at = 0;
            c.formName = nextWord(part, &at);
            c.argumentWord = nextWord(part, &at);
            // For a document only the two words are kept. Its form is not compiled here, so a
            // missing one raises no error at this point.
            if (!c.isCreateDocument) {
                formError = FormError();
                c.coefficientFile = cachedCoefficientFile(c.formName);
                if (c.coefficientFile == nullptr) return fail(formError.errorText);
                c.postingProgram = &c.coefficientFile->mainList;
            }
        }
    }
    c.isBreakIf = kind == PostingLineKind::breakIf;
    c.isContinueIf = kind == PostingLineKind::continueIf;
    if (c.isCreateDocument) return true;
    // A program without "$", such as "(2*3)", gives its own sum and leaves usesAmount false unless
    // it was folded into a constant factor.
    if (c.isConstantCoefficient || c.coefficientFile != nullptr ||
        (c.postingProgram != nullptr && usesDollar(*c.postingProgram)))
        c.usesAmount = true;
    if (c.isBreakIf || c.isContinueIf) return true;
    return checkAccounts(node, c);
}

bool compileBranch(RuleNode& node) {
    switch (branchKindOf(node)) {
        case BranchKind::question: {
            if (node.parent != nullptr && node.parent->childCount() != 1) return fail(textQuestionBeside);
            // The answer's kind comes from the note, not the name; the name is then checked by the
            // same line compilation as a cycle's.
            node.stringAnswer = describesString(node.note.get());
            [[fallthrough]];
        }
        case BranchKind::cycle: {
            // The program is compiled for its errors alone and dropped on return.
            Program thrownAway;
            FormError error;
            if (!compileLine(node.name, false, &thrownAway, &error)) return fail(error.errorText);
            return true;
        }
        case BranchKind::period:
            return isPeriodName(node.name) || fail(textBadPeriodName);
        case BranchKind::ordinary:
            return true;
    }
    return true;
}

bool rulesReady() {
    return rules.rulesCompiled && rulesCompile.compiledGeneration == chart.generation;
}

void resetRulesCompile() {
    generation.lookups.forgetCompiled();
    clearCompiled(*rules.rulesRoot);
    // The cut subtree can hold compiled postings too. They must let go before formCache is
    // cleared, or their program pointers would dangle.
    if (rules.cutNode) clearCompiled(*rules.cutNode);
    rulesCompile.formCache.clear();
    rulesCompile.compileError = Str();
    rulesCompile.compiledInstructions = 0;
    rulesCompile.compiledGeneration = 0;
    rules.rulesCompiled = false;
}

bool compileRules() {
    if (rulesReady()) return true;
    showStatus(textCompilingRules);
    rebuildIndex();
    // The postings let go of their programs and entries before the cache and the list that own
    // them are emptied, so none is left pointing at what this compilation frees.
    resetRulesCompile();
    clearCorrespondences();
    // The entries the balance accumulated are gone with the list.
    markBalanceFrom(1);
    // The walk moves the current node, so the user's place is saved and restored after a success;
    // after a failure the node in error stays current.
    RuleNode* const standing = rules.currentNode;
    rules.currentNode = rules.rulesRoot.get();
    if (!compileNode(*rules.rulesRoot)) {
        // Nothing half-compiled is kept: the next use compiles again from the start.
        const Str error = rulesCompile.compileError;
        RuleNode* at = rules.currentNode;
        // This reset also empties compileError, which is why the text was copied before and is put
        // back after.
        resetRulesCompile();
        clearCorrespondences();
        rulesCompile.compileError = error;
        rules.currentNode = at;
        runError.pendingHotkey = keyAltF6;
        if (rulesHooks.compileFailed != nullptr) rulesHooks.compileFailed(copySub(error, 1, 80));
        return false;
    }
    rules.currentNode = standing;
    rules.rulesCompiled = true;
    rulesCompile.compiledGeneration = chart.generation;
    showStatus(StrView());
    return true;
}

}  // namespace kvl
