// The rules compiler: every posting line of the tree into its compiled fields (words, accounts,
// correspondence entries, special kinds, amount programs), the names of question, cycle and
// period branches checked, and the coefficient files compiled once per compilation and shared
// by name.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "forms/form_files.h"
#include "rules/compiled_posting.h"
#include "rules/rule_node.h"
#include "runtime/short_string.h"

namespace kvl {

struct RulesCompileState {
    Str compileError;  // the first error of the last compilation; empty after a success
    // The chart generation the compiled accounts belong to: a change of the chart since then
    // makes the rules compile again before they are used.
    uint64_t compiledGeneration = 0;
    // The compiled coefficient files by name, each compiled once per compilation.
    std::vector<std::unique_ptr<Form>> formCache;
    uint32_t compiledInstructions = 0;  // in the cache and the postings' own programs
};

extern RulesCompileState rulesCompile;

// Compiles the whole tree unless it is compiled for the chart as it is. On an error the current
// node is the node in error, compileError holds the message, rulesHooks.compileFailed shows it and
// the rules editor is requested; false then.
bool compileRules();

// The tree is compiled for the chart as it is now.
bool rulesReady();

// One posting, one branch: false with compileError set.
bool compilePosting(RuleNode& node);
bool compileBranch(RuleNode& node);

// Drops every compiled field of the subtree (programs, accounts, entries) and the branches'
// compiled flags.
void clearCompiled(RuleNode& n);

// The compiled coefficient file of the name, compiled and entered when it is not in the cache
// yet. Null with formError set when it does not compile.
const Form* cachedCoefficientFile(StrView name);

// Empties the cache, the compiled fields and the compile error: the tree is uncompiled.
void resetRulesCompile();

// The credit designations "=" .. "====" and "=1" .. "=9": the parameter they set, else 0.
int parameterSlotOf(StrView credit);

inline constexpr auto textCompilingRules = cp866(" Идет компиляция деpева ...");
inline constexpr auto textEmptyPostingWord = cp866("Пустая стpока в описании пpоводки");
inline constexpr auto textDebitHasSubaccounts1 = cp866("Дебетуемый счет ");
inline constexpr auto textCreditHasSubaccounts1 = cp866("Кpедитуемый счет ");
inline constexpr auto textHasSubaccounts2 = cp866(" состоит из субсчетов");
inline constexpr auto textAtNoAccount = cp866(" Отсутствует указанный в @-обpащении счет ");
inline constexpr auto textAtSubaccount = cp866(" В @-обpащении указан не счет, а субсчет ");
inline constexpr auto textAtNoSubaccounts = cp866(" В @-обpащении указан не имеющий субсчетов счет ");
inline constexpr auto textNoDebitAccount = cp866(" Отсутствует дебетуемый счет ");
inline constexpr auto textNoCreditAccount = cp866(" Отсутствует кpедитуемый счет ");
inline constexpr auto textQuestionBeside = cp866(" Ветвь-вопpос не должна иметь соседних ветвей");
inline constexpr auto textBadPeriodName = cp866("Непpавильный синтаксис вpемячувствительной ветви");

}  // namespace kvl
