// LSOLVE, INVERTM and DET on form arrays: results and words, and what is left alone.
#include "drawing/matrix_ops.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace kvl {
namespace {

void put(FormArray& a, std::initializer_list<double> values) {
    int64_t k = 1;
    for (double v : values)
        ASSERT_TRUE(a.setNumber(k++, v));
}

std::string textAt(const FormArray& a, int64_t k) {
    const ArrayValue v = a.get(k);
    return v.isText() ? std::string(v.text.text()) : "(number)";
}

TEST(MatrixOps, SmallSystemsGiveTheirSolutionInverseAndDeterminant) {
    struct Case {
        double a[4], b[2];
        double x[2], inverse[4], det;
    } cases[] = {
        {{2, 1, 1, 3}, {3, 5}, {0.8, 1.4}, {0.6, -0.2, -0.2, 0.4}, 5},
        // The first pivot is zero: the rows are exchanged.
        {{0, 1, 1, 0}, {2, 3}, {3, 2}, {0, 1, 1, 0}, -1},
    };
    for (const auto& c : cases) {
        FormArray a, b, x, inv;
        put(a, {c.a[0], c.a[1], c.a[2], c.a[3]});
        put(b, {c.b[0], c.b[1]});
        ASSERT_EQ(solveLinear(a, b, x, 2), RunFault::none);
        ASSERT_EQ(invertMatrix(a, inv, 2), RunFault::none);
        const DeterminantValue d = determinant(a, 2);
        for (int i = 0; i < 2; ++i)
            EXPECT_DOUBLE_EQ(x.number(i + 1), c.x[i]) << i;
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(inv.number(i + 1), c.inverse[i]) << i;
        EXPECT_EQ(x.length(), 2);
        EXPECT_EQ(inv.length(), 4);
        EXPECT_FALSE(d.isText);
        EXPECT_DOUBLE_EQ(d.number, c.det);
        // The operands are private copies: the inputs are unchanged.
        EXPECT_EQ(a.number(1), c.a[0]);
        EXPECT_EQ(b.number(2), c.b[1]);
    }
}

TEST(MatrixOps, AResultArrayMayBeItsOwnOperand) {
    FormArray a;
    put(a, {2, 1, 1, 3});
    ASSERT_EQ(invertMatrix(a, a, 2), RunFault::none);
    EXPECT_DOUBLE_EQ(a.number(1), 0.6);
    EXPECT_DOUBLE_EQ(a.number(4), 0.4);
}

TEST(MatrixOps, SingularMatricesGiveFailureInElementOneOnly) {
    // The first column is zero; C and B hold older values beyond element 1.
    FormArray a, b, c, inv;
    put(a, {0, 1, 2, 0, 3, 4, 0, 5, 6});
    put(b, {1, 2, 3});
    put(c, {7, 8, 9, 10});
    put(inv, {7, 8, 9, 10});
    ASSERT_EQ(solveLinear(a, b, c, 3), RunFault::none);
    ASSERT_EQ(invertMatrix(a, inv, 3), RunFault::none);
    for (const FormArray* result : {&c, &inv}) {
        EXPECT_EQ(textAt(*result, 1), "failure");
        EXPECT_EQ(result->number(2), 8);
        EXPECT_EQ(result->number(4), 10);
        EXPECT_EQ(result->length(), 4);
    }
    const DeterminantValue d = determinant(a, 3);
    EXPECT_FALSE(d.isText);
    EXPECT_EQ(d.number, 0);

    // Elements never stored read as zeros: only 1, 2 of a 2 x 2 matrix leaves its last row zero.
    FormArray shortA, rhs, x;
    put(shortA, {1, 2});
    put(rhs, {1, 1});
    ASSERT_EQ(solveLinear(shortA, rhs, x, 2), RunFault::none);
    EXPECT_EQ(textAt(x, 1), "failure");
}

TEST(MatrixOps, AMatrixWithoutAFinitePivotIsSingularInAllThree) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        int n;
        std::vector<double> a;
    } const cases[] = {
        {"[NaN]", 1, {nan}},
        {"[inf]", 1, {inf}},
        {"[-inf]", 1, {-inf}},
        // The infinity spreads into the second column's pivot.
        {"inf above 2", 2, {inf, 1, 2, 4}},
        {"NaN below 1", 2, {1, 1, nan, 1}},
    };
    for (const auto& c : cases) {
        FormArray a, b, x, inv;
        for (std::size_t i = 0; i < c.a.size(); ++i)
            ASSERT_TRUE(a.setNumber(int64_t(i) + 1, c.a[i]));
        put(b, {1, 1});
        put(x, {7, 8});
        put(inv, {7, 8});
        ASSERT_EQ(solveLinear(a, b, x, c.n), RunFault::none) << c.name;
        ASSERT_EQ(invertMatrix(a, inv, c.n), RunFault::none) << c.name;
        EXPECT_EQ(textAt(x, 1), "failure") << c.name;
        EXPECT_EQ(textAt(inv, 1), "failure") << c.name;
        EXPECT_EQ(x.number(2), 8) << c.name;
        EXPECT_EQ(inv.number(2), 8) << c.name;
        const DeterminantValue d = determinant(a, c.n);
        EXPECT_FALSE(d.isText) << c.name;
        EXPECT_EQ(d.number, 0) << c.name;
    }
}

TEST(MatrixOps, InversionTakesTheFirstUsablePivotNotTheLargest) {
    // With 1e-40 on top, row 1 is kept and the huge multiplier cancels the top left to 0 (the
    // largest pivot would give -1). With 1e-60 the rows are exchanged first and the top left is -1.
    FormArray keep, swap, r1, r2;
    put(keep, {1e-40, 1, 1, 1});
    put(swap, {1e-60, 1, 1, 1});
    ASSERT_EQ(invertMatrix(keep, r1, 2), RunFault::none);
    ASSERT_EQ(invertMatrix(swap, r2, 2), RunFault::none);
    EXPECT_EQ(r1.number(1), 0);
    EXPECT_DOUBLE_EQ(r1.number(3), 1);
    EXPECT_DOUBLE_EQ(r2.number(1), -1);
    EXPECT_DOUBLE_EQ(r2.number(2), 1);
    EXPECT_DOUBLE_EQ(r2.number(3), 1);
}

TEST(MatrixOps, ATextAmongTheElementsReadGivesString) {
    // 2 x 2 systems with a text in turn at each element read: B[1..2], then A[1..4].
    for (int at = 0; at < 6; ++at) {
        FormArray a, b, c, inv;
        put(a, {2, 1, 1, 3});
        put(b, {3, 5});
        put(c, {0, 77});
        put(inv, {0, 77});
        if (at < 2)
            ASSERT_TRUE(b.setText(at + 1, cp866("x")));
        else
            ASSERT_TRUE(a.setText(at - 1, cp866("1")));
        ASSERT_EQ(solveLinear(a, b, c, 2), RunFault::none);
        EXPECT_EQ(textAt(c, 1), "string") << at;
        EXPECT_EQ(c.number(2), 77) << at;
        if (at >= 2) {
            ASSERT_EQ(invertMatrix(a, inv, 2), RunFault::none);
            EXPECT_EQ(textAt(inv, 1), "string") << at;
            EXPECT_EQ(inv.number(2), 77) << at;
            EXPECT_TRUE(determinant(a, 2).isText) << at;
        }
    }
}

TEST(MatrixOps, SizesBelowOneAndTheDeterminantsOfEmptyAndNegativeSizes) {
    FormArray a, b, c;
    put(a, {2, 1, 1, 3});
    put(b, {3, 5});
    put(c, {7, 8});
    // However far below 1: no size check stops them, nothing is read or stored.
    const double inf = std::numeric_limits<double>::infinity();
    for (double n : {0.0, -2.0, 0.4, -1000.0, -1000.5, -2000.0, -1e300, -inf}) {
        EXPECT_EQ(solveLinear(a, b, c, n), RunFault::none) << n;
        EXPECT_EQ(invertMatrix(a, c, n), RunFault::none) << n;
    }
    EXPECT_EQ(c.length(), 2);
    EXPECT_EQ(c.number(1), 7);
    EXPECT_EQ(c.number(2), 8);

    EXPECT_EQ(determinant(a, 0).number, 1);
    // A negative size reads n² elements and gives 1, or "string" for a text among them.
    EXPECT_EQ(determinant(a, -2).number, 1);
    ASSERT_TRUE(a.setText(4, cp866("t")));
    EXPECT_TRUE(determinant(a, -2).isText);
    EXPECT_FALSE(determinant(a, -1).isText);
    // The size is rounded halves away from zero: 1.5 is 2, which reaches the text.
    EXPECT_TRUE(determinant(a, 1.5).isText);
    EXPECT_FALSE(determinant(a, 1.49).isText);
}

TEST(MatrixOps, SizesNoArrayCanHoldStopBeforeAnythingIsStored) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (double n : {1000.5, -1000.5, 1e6, 1e300, inf, -inf, nan}) {
        FormArray a, b, c;
        // LSOLVE and INVERTM read nothing below 1; DET reads n² elements for a negative n too.
        const RunFault solving = n < 1 ? RunFault::none : RunFault::arrayIndexTooLarge;
        EXPECT_EQ(solveLinear(a, b, c, n), solving) << n;
        EXPECT_EQ(invertMatrix(a, c, n), solving) << n;
        EXPECT_EQ(determinant(a, n).fault, RunFault::arrayIndexTooLarge) << n;
        EXPECT_EQ(c.length(), 0) << n;
    }
    EXPECT_EQ(toUtf8(runFaultText(RunFault::arrayIndexTooLarge)),
              " Индекс массива больше допустимого пpедела");
    // The largest size fills a whole array; this one is singular at its first column.
    FormArray empty;
    const DeterminantValue d = determinant(empty, 1000.4);
    EXPECT_EQ(d.fault, RunFault::none);
    EXPECT_EQ(d.number, 0);
}

TEST(MatrixOps, AStoreTheBudgetRefusesIsReported) {
    FormArray a, b;
    put(a, {2, 1, 1, 3});
    put(b, {3, 5});
    ArrayBudget none{0, 0};
    FormArray c(&none);
    EXPECT_EQ(solveLinear(a, b, c, 2), RunFault::arrayMemory);
    EXPECT_EQ(invertMatrix(a, c, 2), RunFault::arrayMemory);
    FormArray zeros;
    EXPECT_EQ(invertMatrix(zeros, c, 2), RunFault::arrayMemory);  // the word too
    EXPECT_EQ(c.length(), 0);
}

}  // namespace
}  // namespace kvl
