// Form arrays: growth in blocks, sparse reads, inline and heap texts, the total sort order,
// copying, clearing, the memory figure and the budget.
#include "forms/form_array.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace kvl {
namespace {

std::string text(const ArrayValue& v) {
    return std::string(v.text.text());
}

// The elements 1..length as the test writes them: numbers plainly, texts in quotes.
std::string contents(const FormArray& a) {
    std::string out;
    for (int32_t i = 1; i <= a.length(); ++i) {
        const ArrayValue v = a.get(i);
        if (!out.empty()) out += ' ';
        if (v.isText()) {
            out += "'" + text(v) + "'";
        } else if (std::isnan(v.number)) {
            out += "nan";
        } else {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%g", v.number);
            out += buf;
        }
    }
    return out;
}

constexpr std::size_t block = 60000;

TEST(FormArray, GrowsInBlocksAndReadsUnstoredElementsAsZero) {
    FormArray a;
    EXPECT_EQ(a.get(0).number, 0);
    EXPECT_EQ(a.memoryBytes(), 0u);
    ASSERT_TRUE(a.setNumber(7, 5));
    EXPECT_EQ(a.get(0).number, 7);
    EXPECT_EQ(a.get(3).number, 0);
    EXPECT_FALSE(a.get(3).isText());
    EXPECT_EQ(a.memoryBytes(), block);

    // Sparse: only the blocks stored into exist; the length is the largest index stored.
    ASSERT_TRUE(a.setNumber(1000000, 1));
    ASSERT_TRUE(a.setNumber(500001, -2));
    EXPECT_EQ(a.length(), 1000000);
    EXPECT_EQ(a.memoryBytes(), 3 * block);
    EXPECT_EQ(a.number(1000000), 1);
    EXPECT_EQ(a.number(500001), -2);
    EXPECT_EQ(a.number(500000), 0);
    EXPECT_EQ(a.number(999999), 0);

    // Outside 1..1,000,000 nothing is stored and reads give 0.
    EXPECT_FALSE(a.setNumber(0, 1));
    EXPECT_FALSE(a.setNumber(1000001, 1));
    EXPECT_FALSE(a.setNumber(-3, 1));
    EXPECT_EQ(a.get(1000001).number, 0);
    EXPECT_EQ(a.get(-1).number, 0);
    EXPECT_EQ(a.get(INT64_MIN).number, 0);
    EXPECT_FALSE(a.setText(INT64_MIN, StrView::of("x")));
    EXPECT_EQ(a.length(), 1000000);
}

TEST(FormArray, ShortTextsInlineLongTextsOnTheHeap) {
    FormArray a;
    ASSERT_TRUE(a.setText(1, StrView::of("abcdefghij")));
    EXPECT_EQ(a.memoryBytes(), block);  // ten characters stay inside the element
    ASSERT_TRUE(a.setText(2, StrView::of("abcdefghijk")));
    EXPECT_EQ(a.memoryBytes(), block + 12);
    EXPECT_EQ(text(a.get(1)), "abcdefghij");
    EXPECT_EQ(text(a.get(2)), "abcdefghijk");
    EXPECT_EQ(a.get(2).number, stringMarker);
    EXPECT_EQ(a.number(1), stringMarker);

    // Replacing kinds in every direction gives the heap text back.
    ASSERT_TRUE(a.setText(2, StrView::of("same length")));  // reuses the heap text
    EXPECT_EQ(text(a.get(2)), "same length");
    EXPECT_EQ(a.memoryBytes(), block + 12);
    ASSERT_TRUE(a.setText(2, StrView::of("a much longer text")));
    EXPECT_EQ(a.memoryBytes(), block + 19);
    ASSERT_TRUE(a.setText(2, StrView::of("short")));
    EXPECT_EQ(a.memoryBytes(), block);
    ASSERT_TRUE(a.setText(2, StrView::of("long again, once more")));
    ASSERT_TRUE(a.setNumber(2, 4.5));
    EXPECT_EQ(a.memoryBytes(), block);
    EXPECT_EQ(a.get(2).number, 4.5);
    EXPECT_EQ(a.get(2).text.len, 0);

    // A text longer than 255 is cut; the empty text stays a text.
    const std::string big(300, 'z');
    ASSERT_TRUE(a.setText(3, StrView(reinterpret_cast<const uint8_t*>(big.data()), 300)));
    EXPECT_EQ(a.get(3).text.len, 255);
    ASSERT_TRUE(a.setText(4, StrView()));
    EXPECT_TRUE(a.get(4).isText());
    EXPECT_EQ(a.get(4).text.len, 0);
}

TEST(FormArray, StoringAnElementsOwnTextIntoItselfOrAnotherIsSafe) {
    FormArray a;
    ASSERT_TRUE(a.setText(1, StrView::of("a heap text of some length")));
    ASSERT_TRUE(a.setText(2, StrView::of("inline")));
    ASSERT_TRUE(a.setText(1, a.get(1).text));  // same length: reused in place
    ASSERT_TRUE(a.setText(3, a.get(1).text));
    ASSERT_TRUE(a.setText(2, a.get(2).text));
    ASSERT_TRUE(a.setText(1, a.get(2).text));  // heap replaced by an inline copy of another
    EXPECT_EQ(contents(a), "'inline' 'inline' 'a heap text of some length'");
}

TEST(FormArray, SetTakesTheKindFromTheMarker) {
    FormArray a;
    ASSERT_TRUE(a.set(1, stringMarker, StrView::of("x")));
    ASSERT_TRUE(a.set(2, 3.145e27, StrView()));  // a computed number in the band is a text too
    ASSERT_TRUE(a.set(3, 3.16e27, StrView::of("ignored")));
    EXPECT_EQ(contents(a), "'x' '' 3.16e+27");
}

TEST(FormArray, SortPutsNumbersThenNaNThenTextsInCodeOrder) {
    FormArray a;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    ASSERT_TRUE(a.setNumber(1, 2));
    ASSERT_TRUE(a.setText(2, StrView::of("b")));
    ASSERT_TRUE(a.setNumber(3, nan));
    ASSERT_TRUE(a.setNumber(4, 1));
    ASSERT_TRUE(a.setText(5, StrView::of("a long text that lives on the heap")));
    ASSERT_TRUE(a.setText(6, StrView::of("a")));
    ASSERT_TRUE(a.setNumber(7, -std::numeric_limits<double>::infinity()));
    ASSERT_TRUE(a.setNumber(8, nan));
    ASSERT_TRUE(a.setText(9, StrView::of("ab")));
    ASSERT_TRUE(a.setText(10, cp866("Б")));  // code 0x81, above every Latin letter
    ASSERT_TRUE(a.sort());
    EXPECT_EQ(contents(a), "-inf 1 2 nan nan 'a' 'a long text that lives on the heap' 'ab' 'b' '\x81'");
    EXPECT_EQ(a.memoryBytes(), block + 35);

    FormArray b;
    ASSERT_TRUE(b.setNumber(1, 3));
    ASSERT_TRUE(b.setNumber(2, 1));
    ASSERT_TRUE(b.setNumber(3, 2));
    ASSERT_TRUE(b.sort());
    EXPECT_EQ(contents(b), "1 2 3");
}

TEST(FormArray, SortOfASparseArrayFillsItsBlocksAndKeepsEveryElement) {
    // Elements 1..10000 were never stored; the sort must still move the stored ones down into
    // those places and read them back.
    FormArray a;
    ASSERT_TRUE(a.setText(10001, StrView::of("a text long enough for the heap")));
    ASSERT_TRUE(a.setNumber(10002, -1));
    ASSERT_TRUE(a.setNumber(12000, 5));
    ASSERT_TRUE(a.sort());
    EXPECT_EQ(a.length(), 12000);
    EXPECT_EQ(a.memoryBytes(), 3 * block + 32);
    EXPECT_EQ(a.number(1), -1);
    EXPECT_EQ(a.number(2), 0);
    EXPECT_EQ(a.number(11998), 0);
    EXPECT_EQ(a.number(11999), 5);
    EXPECT_EQ(text(a.get(12000)), "a text long enough for the heap");
    a.clear();  // the moved heap text is freed once (the sanitizer build checks)
    EXPECT_EQ(a.memoryBytes(), 0u);
}

TEST(FormArray, SortOrderLeavesTheKeysAndFillsTheOrder) {
    FormArray keys, order;
    ASSERT_TRUE(keys.setNumber(1, 30));
    ASSERT_TRUE(keys.setNumber(2, 10));
    ASSERT_TRUE(keys.setNumber(3, 20));
    ASSERT_TRUE(order.setText(9, StrView::of("old contents go entirely")));
    ASSERT_TRUE(keys.sortOrderInto(order));
    EXPECT_EQ(contents(keys), "30 10 20");
    EXPECT_EQ(contents(order), "2 3 1");

    // Mixed and sparse keys; unstored ones count as 0.
    FormArray mixed;
    ASSERT_TRUE(mixed.setText(1, StrView::of("b")));
    ASSERT_TRUE(mixed.setNumber(2, 2));
    ASSERT_TRUE(mixed.setText(3, StrView::of("a")));
    ASSERT_TRUE(mixed.setNumber(5, -1));
    ASSERT_TRUE(mixed.sortOrderInto(order));
    EXPECT_EQ(contents(order), "5 4 2 3 1");

    // An array can receive its own order.
    ASSERT_TRUE(keys.sortOrderInto(keys));
    EXPECT_EQ(contents(keys), "2 3 1");

    FormArray empty;
    ASSERT_TRUE(empty.sortOrderInto(order));
    EXPECT_EQ(order.length(), 0);
}

TEST(FormArray, AssignCopiesTextsSoEitherArrayMayChange) {
    FormArray a, b;
    ASSERT_TRUE(a.setText(3, StrView::of("a long text on the heap")));
    ASSERT_TRUE(a.setNumber(200000, 7));
    ASSERT_TRUE(b.setNumber(1, 1));
    ASSERT_TRUE(b.assign(a));
    EXPECT_EQ(b.length(), 200000);
    EXPECT_EQ(b.memoryBytes(), a.memoryBytes());
    EXPECT_EQ(b.number(1), 0);
    ASSERT_TRUE(a.setText(3, StrView::of("changed, and of another length")));
    EXPECT_EQ(text(b.get(3)), "a long text on the heap");
    EXPECT_EQ(b.number(200000), 7);
    a.clear();
    EXPECT_EQ(text(b.get(3)), "a long text on the heap");
    ASSERT_TRUE(b.assign(b));
    EXPECT_EQ(b.length(), 200000);
}

TEST(FormArray, ClearFreesEverything) {
    ArrayBudget budget;
    FormArray a(&budget);
    for (int i = 1; i <= 12000; i += 7)
        ASSERT_TRUE(a.setText(i, StrView::of("text past ten characters")));
    EXPECT_EQ(budget.used, a.memoryBytes());
    a.clear();
    EXPECT_EQ(a.length(), 0);
    EXPECT_EQ(a.memoryBytes(), 0u);
    EXPECT_EQ(budget.used, 0u);
    EXPECT_EQ(a.get(8).text.len, 0);
    ASSERT_TRUE(a.setNumber(2, 1));
    EXPECT_EQ(a.length(), 2);
}

TEST(FormArray, TheBudgetRefusesAStoreAndChangesNothing) {
    ArrayBudget budget;
    budget.limit = 2 * block + 30;
    FormArray a(&budget), b(&budget);
    ASSERT_TRUE(a.setNumber(1, 1));
    ASSERT_TRUE(b.setNumber(1, 1));
    ASSERT_TRUE(a.setText(2, StrView::of("twenty characters...")));  // 21 bytes
    EXPECT_FALSE(b.setText(2, StrView::of("twenty characters...")));
    EXPECT_EQ(b.length(), 1);
    EXPECT_FALSE(a.setNumber(5001, 1));  // a new block
    EXPECT_EQ(a.length(), 2);
    EXPECT_EQ(a.number(5001), 0);
    EXPECT_EQ(budget.used, 2 * block + 21);

    // Replacing a heap text by a shorter one, or by a number, frees room.
    ASSERT_TRUE(a.setText(2, StrView::of("twelve chars")));
    EXPECT_EQ(budget.used, 2 * block + 13);
    FormArray c(&budget);
    EXPECT_FALSE(c.assign(a));  // a second copy of a's block does not fit
    EXPECT_EQ(c.length(), 0);
    EXPECT_EQ(budget.used, 2 * block + 13);
    ASSERT_TRUE(b.assign(a));  // b gives its own block back first
    EXPECT_EQ(budget.used, 2 * block + 26);

    // The sort of a sparse array needs its missing blocks: refused whole.
    ArrayBudget tight;
    tight.limit = block;
    FormArray s(&tight);
    ASSERT_TRUE(s.setNumber(5001, 2));
    ASSERT_TRUE(s.setNumber(5002, 1));
    EXPECT_FALSE(s.sort());
    EXPECT_EQ(s.number(5001), 2);
    FormArray order(&tight);
    EXPECT_FALSE(s.sortOrderInto(order));  // one block of numbers would pass the budget
    EXPECT_EQ(order.length(), 0);

    // Moving to another budget carries the bytes along.
    s.setBudget(&budget);
    EXPECT_EQ(tight.used, 0u);
    EXPECT_EQ(budget.used, 3 * block + 26);
}

}  // namespace
}  // namespace kvl
