// The array instructions' index rules and messages, the chain of stores, SORT ARRAY through the
// instructions' view, the sorted loop order and the emptying at the start of a run.
#include "forms/form_arrays.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace kvl {
namespace {

// Checks the array instructions by pushing operands on a value stack, running them against the
// shared arrays and reading back the stack, the elements and the faults. Each fixture test starts
// from emptied arrays with the default budget and ends with a count of live texts, so a text that
// an instruction forgot to release fails the test that leaked it. The sorted loop is run from keys
// and codes through to account records, with a small table standing in for the chart.
std::string u(StrView s) {
    return toUtf8(s);
}

class FormArrays : public ::testing::Test {
  protected:
    void SetUp() override {
        resetFormArrays();
        // Taken as a difference, so texts that were alive before the test don't count against it.
        baseline = formTexts.liveTexts();
    }
    void TearDown() override {
        // The stack must be emptied before the count below, since texts still on it are live.
        stack.clear();
        resetFormArrays();
        EXPECT_EQ(formTexts.liveTexts(), baseline);
    }
    void pushText(const char* s) {
        ASSERT_EQ(stack.pushText(formTexts.make(StrView::of(s))), RunFault::none);
    }
    // [A index, values...] as the compiler lays it out: the index, then a store per value.
    RunFault storeChain(FormArray& a, double index, std::initializer_list<double> values) {
        // The index goes on the stack once. Each store then leaves the next index in its place, so
        // the loop pushes only values.
        EXPECT_EQ(stack.pushNumber(index), RunFault::none);
        for (double v : values) {
            EXPECT_EQ(stack.pushNumber(v), RunFault::none);
            // A refused store leaves its index and value on the stack, so callers clear the stack
            // after a fault; after success only the next index remains.
            if (const RunFault f = setArrayElement(stack, a); f != RunFault::none) return f;
        }
        return RunFault::none;
    }
    ValueStack stack;
    std::size_t baseline = 0;
};

TEST_F(FormArrays, IndexRulesAndTheirMessages) {
    struct Case {
        double index;
        bool forSet;
        // Compared only when the index is accepted; rows that expect a message leave it 0.
        int32_t expected;
        const char* message;
    } cases[] = {
        {0, false, 0, ""},
        {-0.4, false, 0, ""},
        {-0.5, false, 0, " Индекс массива меньше 0"},
        {-1, false, 0, " Индекс массива меньше 0"},
        {1000000, false, 1000000, ""},
        {1000000.2, false, 0, " Индекс массива больше допустимого пpедела"},
        {-1000001, false, 0, " Индекс массива больше допустимого пpедела"},
        {2.5, false, 3, ""},
        {0, true, 0, " Индекс массива меньше 1"},
        {0.5, true, 1, ""},
        {999999.5, true, 1000000, ""},
        {1000001, true, 0, " Индекс массива больше допустимого пpедела"},
        {-3, true, 0, " Индекс массива меньше 1"},
        {std::numeric_limits<double>::quiet_NaN(), false, 0, " Индекс массива больше допустимого пpедела"},
        {std::numeric_limits<double>::infinity(), true, 0, " Индекс массива больше допустимого пpедела"},
        {stringMarker, false, 0, " Нечисловое значение в аpифметической опеpации"},
        {3.145e27, true, 0, " Нечисловое значение в аpифметической опеpации"},
    };
    for (const Case& c : cases) {
        StackValue v;
        // No text is made for the marker rows: the number alone decides that a value is a text,
        // and 3.145e27 shows that a computed number in the marker's band counts as one.
        v.number = c.index;
        const ArrayIndex ix = c.forSet ? arrayIndexForSet(v) : arrayIndexForGet(v);
        // The text of RunFault::none is empty, so accepted rows go through the same comparison.
        EXPECT_EQ(u(runFaultText(ix.fault)), c.message) << c.index << " set " << c.forSet;
        if (ix.fault == RunFault::none) {
            EXPECT_EQ(ix.index, c.expected) << c.index;
        }
    }
}

TEST_F(FormArrays, AChainOfStoresFillsConsecutiveElementsAndLeavesTheNextIndex) {
    FormArray& a = *formArrayNamed('A');
    ASSERT_EQ(storeChain(a, 1, {3, 1, 2}), RunFault::none);
    ASSERT_EQ(stack.depth(), 1);
    EXPECT_EQ(stack.at(0).number, 4);  // the value of [A 1, 3, 1, 2]
    EXPECT_EQ(a.length(), 3);
    EXPECT_EQ(a.number(1), 3);
    EXPECT_EQ(a.number(3), 2);
    ASSERT_EQ(stack.drop(), RunFault::none);

    // Sorts 3, 1, 2 in place, so each element then equals its own index.
    ASSERT_EQ(sortFormArray(a, nullptr), RunFault::none);
    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(a.number(i), i);

    // A rounded index: 1.6 stores at 2 and leaves 3.
    ASSERT_EQ(storeChain(a, 1.6, {9}), RunFault::none);
    EXPECT_EQ(stack.at(0).number, 3);
    EXPECT_EQ(a.number(2), 9);
    ASSERT_EQ(stack.drop(), RunFault::none);

    // The largest index is accepted and leaves 1000001 on the stack, an index that the next store
    // of a chain would be refused.
    EXPECT_EQ(storeChain(a, 1000000, {1}), RunFault::none);
    ASSERT_EQ(stack.drop(), RunFault::none);
    EXPECT_EQ(storeChain(a, 1000001, {1}), RunFault::arrayIndexTooLarge);
    stack.clear();
    EXPECT_EQ(storeChain(a, 0, {1}), RunFault::arrayIndexBelowOne);
    stack.clear();
    // Still the length from the store at 1000000: the two refused stores changed nothing.
    EXPECT_EQ(a.length(), 1000000);
}

TEST_F(FormArrays, GetPushesTheElementOrTheLength) {
    // The lower-case name gives the same array as 'A'.
    FormArray& a = *formArrayNamed('a');
    auto get = [&](double index) {
        EXPECT_EQ(stack.pushNumber(index), RunFault::none);
        return getArrayElement(stack, a);
    };
    ASSERT_EQ(get(0), RunFault::none);
    EXPECT_EQ(stack.at(0).number, 0);  // [A 0] of a fresh array
    stack.clear();

    ASSERT_EQ(storeChain(a, 7, {5}), RunFault::none);
    stack.clear();
    ASSERT_EQ(get(0), RunFault::none);
    ASSERT_EQ(get(3), RunFault::none);
    // The length, read first, now lies under the element: the store at 7 made it 7, and the
    // unstored element 3 reads as 0.
    EXPECT_EQ(stack.at(1).number, 7);
    EXPECT_EQ(stack.at(0).number, 0);
    stack.clear();

    EXPECT_EQ(stack.pushNumber(1), RunFault::none);
    // Eleven characters, one more than fits inside an element, so this text takes the heap path in
    // the array.
    pushText("abcdefghijk");
    ASSERT_EQ(setArrayElement(stack, a), RunFault::none);
    stack.clear();
    ASSERT_EQ(get(1), RunFault::none);
    EXPECT_TRUE(stack.at(0).isText());
    EXPECT_EQ(formTexts.view(stack.at(0).text).text(), "abcdefghijk");
    stack.clear();

    EXPECT_EQ(get(-1), RunFault::arrayIndexBelowZero);
    stack.clear();
    // A text that looks like a number is still refused as an index; it is not converted.
    pushText("1");
    EXPECT_EQ(getArrayElement(stack, a), RunFault::notANumber);
    stack.clear();
    // The stack is empty here, and the depth is checked before the index is looked at.
    EXPECT_EQ(getArrayElement(stack, a), RunFault::valueStackUnderflow);
}

TEST_F(FormArrays, TheBudgetStopsTheRunWithItsMessage) {
    // Room for exactly one block of 5000 elements at 12 bytes each. The first store into A takes
    // it all, so B's first store, which needs a block of its own, is refused.
    formArrays.budget.limit = 60000;
    FormArray& a = *formArrayNamed('A');
    FormArray& b = *formArrayNamed('B');
    ASSERT_EQ(storeChain(a, 1, {1}), RunFault::none);
    stack.clear();
    const RunFault f = storeChain(b, 1, {1});
    EXPECT_EQ(u(runFaultText(f)), " Недостаточно памяти для массивов");
    stack.clear();
    EXPECT_EQ(b.length(), 0);
}

TEST_F(FormArrays, SortArrayWithASecondArrayFillsTheOrder) {
    FormArray& a = *formArrayNamed('A');
    FormArray& b = *formArrayNamed('B');
    ASSERT_EQ(storeChain(a, 1, {30, 10, 20}), RunFault::none);
    ASSERT_EQ(sortFormArray(a, &b), RunFault::none);
    EXPECT_EQ(a.number(1), 30);
    EXPECT_EQ(b.length(), 3);
    // The order holds positions, not values: the smallest key, 10, stands at 2, then 20 at 3 and
    // 30 at 1.
    EXPECT_EQ(b.number(1), 2);
    EXPECT_EQ(b.number(2), 3);
    EXPECT_EQ(b.number(3), 1);
}

// Three subaccounts for the lookups of the sorted loop. The order only holds the records'
// addresses, so stand-ins serve.
const char* chartCodes[] = {"01", "02", "03"};
const Account* chartRecord(int i) {
    return reinterpret_cast<const Account*>(&chartCodes[i]);
}

const Account* findTestAccount(StrView code) {
    // A code outside the table, such as "99", falls through to nullptr, which the sorted loop
    // leaves out.
    for (int i = 0; i < 3; ++i)
        if (code.text() == chartCodes[i]) return chartRecord(i);
    return nullptr;
}

TEST_F(FormArrays, LinkedOrderVisitsTheCodesByTheirKeysAndEmptiesTheLoopArrays) {
    // What the first pass of # 51 SORT key stores: the keys in ">", the codes in "?".
    FormArray& keys = *formArrayNamed('>');
    FormArray& codes = *formArrayNamed('?');
    const char* code[] = {"01", "02", "99", "03"};  // 99 names no account
    const double key[] = {5, -1, 0, 2};
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(keys.setNumber(i + 1, key[i]));
        ASSERT_TRUE(codes.setText(i + 1, StrView::of(code[i])));
    }
    // Keys 5, -1, 0, 2 give the order 2, 3, 4, 1, which visits the codes 02, 99, 03, 01. With 99
    // dropped, the records are those of 02, 03 and 01.
    ASSERT_EQ(sortFormArray(keys, formArrayNamed('@')), RunFault::none);
    linkSortedOrder(findTestAccount);
    ASSERT_EQ(sortedLoopOrder().size(), 3u);
    EXPECT_EQ(sortedLoopOrder()[0], chartRecord(1));
    EXPECT_EQ(sortedLoopOrder()[1], chartRecord(2));
    EXPECT_EQ(sortedLoopOrder()[2], chartRecord(0));
    for (uint8_t name : {'>', '?', '@'})
        EXPECT_EQ(formArrayNamed(name)->length(), 0) << name;

    // A run that does not keep the arrays starts with all of them empty.
    ASSERT_TRUE(formArrayNamed('Z')->setText(3, StrView::of("a long text, freed at the start")));
    clearAllArrays();
    EXPECT_EQ(formArrayNamed('Z')->length(), 0);
    // The linked order goes along with the arrays, so a new run can't visit the accounts of the
    // last one.
    EXPECT_TRUE(sortedLoopOrder().empty());
    EXPECT_EQ(formArrays.budget.used, 0u);
}

TEST(FormArrayNames, TwentyNineArraysBySignOrLetter) {
    EXPECT_EQ(formArrayIndex('>'), 0u);
    EXPECT_EQ(formArrayIndex('@'), 2u);
    EXPECT_EQ(formArrayIndex('A'), 3u);
    // Lower case is folded first: 'Z' is 90 and '>' is 62, which gives 28, the last index.
    EXPECT_EQ(formArrayIndex('z'), 28u);
    // '=' and '[' are the characters just before '>' and just after 'Z', so they test both ends of
    // the range.
    for (uint8_t bad : {'=', '[', '%', '1', ' '})
        EXPECT_EQ(formArrayNamed(bad), nullptr) << bad;
    EXPECT_EQ(formArrayNamed('q'), formArrayNamed('Q'));
}

}  // namespace
}  // namespace kvl
