// The arrays of a run, their instructions and the sorted loop order.
#include "forms/form_arrays.h"

#include <cmath>

#include "accounts/chart.h"
#include "forms/text_store.h"
#include "runtime/number_text.h"

namespace kvl {

// Holds the one set of arrays that the form language's instructions work on, and turns refused
// indexes and stores into run faults. Getting and setting an element check the stack depth, then
// the index, and change the stack only once nothing can be refused. The sorted loop takes a path
// of its own: linkSortedOrder copies the codes out in sorted order, and sortedLoopOrder hands out
// their account records, finding them again when the chart's generation has moved.
FormArrayState formArrays;

FormArrayState::FormArrayState() {
    for (FormArray& a : arrays)
        a.setBudget(&budget);
}

void clearAllArrays() {
    for (FormArray& a : formArrays.arrays)
        a.clear();
    // The lookup function stays set; with no codes left, a later lookup just gives an empty list.
    formArrays.sortedLoopCodes.clear();
    formArrays.sortedLoopRecords.clear();
}

void resetFormArrays() {
    clearAllArrays();
    formArrays.budget.limit = ArrayBudget().limit;
}

namespace {

constexpr double indexBound = FormArray::maxElements;

}  // namespace

ArrayIndex arrayIndexForGet(const StackValue& v) {
    if (v.isText()) return {0, RunFault::notANumber};
    // NaN fails the bound too.
    if (!(std::fabs(v.number) <= indexBound)) return {0, RunFault::arrayIndexTooLarge};
    // Rounding follows the bound check, so 1000000.2 is refused although it would round to
    // 1000000. -0.4 rounds to 0 and reads the length, while -0.5 rounds to -1 and fails below.
    const int64_t i = roundHalfAway(v.number);
    if (i < 0) return {0, RunFault::arrayIndexBelowZero};
    return {int32_t(i), RunFault::none};
}

ArrayIndex arrayIndexForSet(const StackValue& v) {
    if (v.isText()) return {0, RunFault::notANumber};
    if (!(std::fabs(v.number) <= indexBound)) return {0, RunFault::arrayIndexTooLarge};
    const int64_t i = roundHalfAway(v.number);
    if (i < 1) return {0, RunFault::arrayIndexBelowOne};
    return {int32_t(i), RunFault::none};
}

RunFault getArrayElement(ValueStack& stack, const FormArray& array) {
    if (!stack.has(1)) return RunFault::valueStackUnderflow;
    StackValue& top = stack.at(0);
    const ArrayIndex ix = arrayIndexForGet(top);
    if (ix.fault != RunFault::none) return ix.fault;
    const ArrayValue v = array.get(ix.index);
    formTexts.release(top.text);
    top.number = v.number;
    top.text = v.text.len > 0 ? formTexts.make(v.text) : emptyText;
    return RunFault::none;
}

RunFault setArrayElement(ValueStack& stack, FormArray& array) {
    if (!stack.has(2)) return RunFault::valueStackUnderflow;
    StackValue& index = stack.at(1);
    const ArrayIndex ix = arrayIndexForSet(index);
    if (ix.fault != RunFault::none) return ix.fault;
    const StackValue& value = stack.at(0);
    // The store comes before any change to the stack, so a refusal by the budget leaves both index
    // and value in place.
    if (!array.set(ix.index, value.number, formTexts.view(value.text))) return RunFault::arrayMemory;
    stack.drop();
    formTexts.release(index.text);
    // Counts on from the rounded index: 1.6 stores at 2 and leaves 3.
    index.number = double(ix.index) + 1;
    index.text = emptyText;
    return RunFault::none;
}

RunFault sortFormArray(FormArray& array, FormArray* order) {
    const bool done = order ? array.sortOrderInto(*order) : array.sort();
    return done ? RunFault::none : RunFault::arrayMemory;
}

namespace {
void lookUpSortedOrder() {
    auto& records = formArrays.sortedLoopRecords;
    records.clear();
    for (const auto& code : formArrays.sortedLoopCodes)
        if (const Account* a = formArrays.sortedLoopLookup(code)) records.push_back(a);
    formArrays.sortedLoopGeneration = chart.generation;
}
}  // namespace

void linkSortedOrder(AccountLookup lookup) {
    FormArray& codes = *formArrayNamed('?');
    FormArray& order = *formArrayNamed('@');
    auto& visit = formArrays.sortedLoopCodes;
    visit.clear();
    for (int32_t i = 1; i <= order.length(); ++i) {
        const double k = order.number(i);
        // Written as a negation so that NaN is dropped too; the text marker lies far above any
        // length and fails the upper bound.
        if (!(k >= 1 && k <= codes.length())) continue;
        const ArrayValue code = codes.get(roundHalfAway(k));
        // The code is kept as a Str because the view points into "?", which is emptied below.
        if (code.isText()) visit.push_back(Str(code.text));
    }
    formArrays.sortedLoopLookup = lookup;
    lookUpSortedOrder();
    formArrayNamed('>')->clear();
    codes.clear();
    order.clear();
}

const std::vector<const Account*>& sortedLoopOrder() {
    // Until a first order is linked there is no lookup to call, and the empty list is returned as
    // it is.
    if (formArrays.sortedLoopGeneration != chart.generation && formArrays.sortedLoopLookup != nullptr)
        lookUpSortedOrder();
    return formArrays.sortedLoopRecords;
}

}  // namespace kvl
