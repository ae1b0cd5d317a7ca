// The 29 arrays of the form language (">", "?", "@", "A".."Z") under one memory budget, the
// array instructions' index rules, and the sorted order of the sorted subaccount loop.
#pragma once

#include <cstdint>
#include <vector>

#include "forms/form_array.h"
#include "forms/run_context.h"
#include "forms/run_fault.h"

namespace kvl {

struct Account;

struct FormArrayState {
    FormArrayState();
    FormArrayState(const FormArrayState&) = delete;
    FormArrayState& operator=(const FormArrayState&) = delete;

    ArrayBudget budget;  // all 29 together; a store beyond it is a run error
    FormArray arrays[formArrayCount];
    // The visiting order of the last sorted subaccount loop, linked from "?" and "@": the codes,
    // and the records found for them in the chart's generation sortedLoopGeneration. Read it
    // through sortedLoopOrder(), which looks the records up again after a change of the chart.
    std::vector<Str> sortedLoopCodes;
    std::vector<const Account*> sortedLoopRecords;
    uint64_t sortedLoopGeneration = 0;
    const Account* (*sortedLoopLookup)(StrView code) = nullptr;
};

extern FormArrayState formArrays;

// Clears everything and puts back the default budget.
void resetFormArrays();

inline FormArray& formArray(uint32_t index) {
    return formArrays.arrays[index];
}
// Array by name (">", "?", "@", a letter); nullptr for any other name.
inline FormArray* formArrayNamed(uint8_t name) {
    const uint32_t i = formArrayIndex(name);
    return i == noArray ? nullptr : &formArrays.arrays[i];
}

// Every run starts with this unless its caller keeps the arrays: the 29 arrays and the sorted
// loop order emptied.
void clearAllArrays();

// The index rule of the array instructions: the value rounded, halves away from zero; a text
// is not an index. Reading accepts a magnitude up to 1,000,000 and a rounded index from 0 (the
// length); storing a rounded index from 1.
struct ArrayIndex {
    int32_t index = 0;
    RunFault fault = RunFault::none;
};
ArrayIndex arrayIndexForGet(const StackValue& v);
ArrayIndex arrayIndexForSet(const StackValue& v);

// "get array": pops the index and pushes the element.
RunFault getArrayElement(ValueStack& stack, const FormArray& array);
// "set array": pops the value, stores it at the index below it and leaves index + 1 there, so a
// chain of values goes to consecutive elements.
RunFault setArrayElement(ValueStack& stack, FormArray& array);

// SORT ARRAY: sorts the array, or with a second array puts into it the order that sorts the
// first (which stays as it is).
RunFault sortFormArray(FormArray& array, FormArray* order);

// Looks an account up by its code; nullptr when there is none.
using AccountLookup = const Account* (*)(StrView code);

// Builds the sorted loop order: the codes of "?" taken in the order that "@" gives, each looked
// up as an account (codes that name none are left out); then empties ">", "?" and "@".
void linkSortedOrder(AccountLookup lookup);

// The records of the sorted loop order in the chart as it is now.
const std::vector<const Account*>& sortedLoopOrder();

}  // namespace kvl
