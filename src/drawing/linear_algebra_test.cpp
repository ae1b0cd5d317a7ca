// The matrix algorithms against a plain step-by-step transcription of their operation order (the
// fast loops must agree to the last bit), and against the algebra itself.
#include "drawing/linear_algebra.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kvl {
namespace {

using Matrix = std::vector<double>;

// A seed gives the same matrix on every run with a given standard library, so a failure can be
// repeated. The distribution's algorithm is left to the library, so another one may give different
// entries.
Matrix randomMatrix(int n, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> dist(-10, 10);
    Matrix m(std::size_t(n) * n);
    for (double& v : m)
        v = dist(gen);
    return m;
}

// The algorithms one step at a time, 1-based, with every sum written out.
struct Reference {
    int n;
    Matrix m;
    // Row-major with both indices from 1: for n = 3, at(2, 1) is m[3].
    double& at(int r, int c) { return m[std::size_t(r - 1) * n + (c - 1)]; }

    // Leaves the factors in m, so one instance serves one call; y is a copy and the caller's stays
    // intact. U with the pivots ends up on and above the diagonal, the multipliers below it. For 2
    // 1 / 1 3 and y = 3, 5: the multiplier is 0.5, the second pivot 3 - 0.5 * 1 = 2.5 and y2 = 5 -
    // 0.5 * 3 = 3.5, so x2 = 1.4 and x1 = 1.5 - 0.5 * 1.4 = 0.8.
    bool solve(std::vector<double> y, std::vector<double>* x) {
        for (int j = 1; j <= n; ++j) {
            for (int r = j; r <= n; ++r) {
                // The products are summed from 0 and subtracted once. Subtracting them one by one
                // would round differently and break the exact comparison.
                double s = 0;
                for (int k = 1; k <= j - 1; ++k)
                    s += at(r, k) * at(k, j);
                at(r, j) -= s;
            }
            int p = j;
            // The strict comparison below keeps the upper of two rows with equal magnitudes.
            double best = 0;
            for (int r = j; r <= n; ++r)
                if (std::fabs(at(r, j)) > best) best = std::fabs(at(r, j)), p = r;
            if (p != j) {
                // Whole rows move, because the multipliers left of column j belong to their row
                // and are read again by later sums.
                for (int c = 1; c <= n; ++c)
                    std::swap(at(j, c), at(p, c));
                std::swap(y[j - 1], y[p - 1]);
            }
            if (std::fabs(at(j, j)) < 1e-50) return false;
            // Multiplying by the reciprocal is not the same as dividing: in doubles 49 * (1.0 /
            // 49) falls just short of 1.
            const double g = 1 / at(j, j);
            for (int r = j + 1; r <= n; ++r)
                at(r, j) = at(r, j) * g;
            // Row j right of the pivot comes after the exchange, since it needs the multipliers of
            // the row that now stands here.
            for (int k = j + 1; k <= n; ++k) {
                double s = 0;
                for (int l = 1; l <= j - 1; ++l)
                    s += at(j, l) * at(l, k);
                at(j, k) -= s;
            }
            double s = 0;
            for (int l = 1; l <= j - 1; ++l)
                s += at(j, l) * y[l - 1];
            y[j - 1] -= s;
        }
        x->assign(n, 0);
        // Bottom row first, as each unknown needs those after it. The coefficient is divided by
        // the pivot before it is multiplied, which fixes the rounding.
        for (int k = n; k >= 1; --k) {
            double s = 0;
            for (int h = k + 1; h <= n; ++h)
                s += (at(k, h) / at(k, k)) * (*x)[h - 1];
            (*x)[k - 1] = y[k - 1] / at(k, k) - s;
        }
        return true;
    }

    // The product of the pivots, negated at each row exchange. For 0 1 / 1 0 the rows are
    // exchanged once and both pivots are 1, giving -1. It overwrites m.
    double determinant() {
        double value = 1;
        for (int i = 1; i <= n; ++i) {
            int p = i;
            for (int r = i; r <= n; ++r)
                if (std::fabs(at(r, i)) > std::fabs(at(p, i))) p = r;
            const double e = at(p, i);
            if (std::fabs(e) < 1e-50) return 0;
            if (p != i) {
                value = -value;
                // Starting at column i is enough here, unlike in solve: columns to the left are
                // not read again.
                for (int c = i; c <= n; ++c)
                    std::swap(at(i, c), at(p, c));
            }
            for (int r = i + 1; r <= n; ++r) {
                // The entry under the pivot is left as it is instead of being set to zero, because
                // no later step reads it.
                const double g = at(r, i);
                for (int k = i + 1; k <= n; ++k)
                    at(r, k) = at(r, k) - (g / e) * at(i, k);
            }
            value *= at(i, i);
        }
        return value;
    }
};

// Gauss–Jordan one step at a time on an n x 2n block, columns right to left as written.
bool referenceInverse(int n, const Matrix& a, Matrix* inverse) {
    // The block starts as zeros, so the identity half needs only its ones.
    Matrix w(std::size_t(n) * 2 * n);
    auto at = [&](int r, int c) -> double& { return w[std::size_t(r - 1) * 2 * n + (c - 1)]; };
    for (int r = 1; r <= n; ++r) {
        for (int c = 1; c <= n; ++c)
            at(r, c) = a[std::size_t(r - 1) * n + (c - 1)];
        at(r, n + r) = 1;
    }
    for (int i = 1; i <= n; ++i) {
        int j = i;
        // The bound on j is tested first to stay inside the block. The negated comparison also
        // passes over a NaN, which a plain "< 1e-50" would accept as a pivot.
        while (j <= n && !(std::fabs(at(j, i)) >= 1e-50))
            ++j;
        if (j > n) return false;
        if (j != i)
            for (int c = 1; c <= 2 * n; ++c)
                std::swap(at(i, c), at(j, c));
        // Right to left, the pivot at(i, i) is divided last. The other way round it would become 1
        // first and the rest of the row would stay unscaled.
        for (int c = 2 * n; c >= i; --c)
            at(i, c) = at(i, c) / at(i, i);
        for (int k = 1; k <= n; ++k) {
            // The pivot row holds a 1 in column i by now, so subtracting it from itself would wipe
            // it out.
            if (k == i) continue;
            const double f = at(k, i);
            for (int c = 2 * n; c >= i; --c)
                at(k, c) = at(k, c) - f * at(i, c);
        }
    }
    inverse->resize(std::size_t(n) * n);
    for (int r = 1; r <= n; ++r)
        for (int c = 1; c <= n; ++c)
            (*inverse)[std::size_t(r - 1) * n + (c - 1)] = at(r, n + c);
    return true;
}

// Sizes around the four-row blocks of the fast loops; the seeds give pivots that move rows.
const int sizes[] = {1, 2, 3, 4, 5, 8, 37};

TEST(LinearAlgebra, SolveMatchesTheStepByStepOrderBitForBit) {
    for (int n : sizes) {
        Matrix a = randomMatrix(n, 100 + n);
        std::vector<double> y(n);
        for (int i = 0; i < n; ++i)
            y[i] = i * 0.75 - 3;
        // The reference takes its copy of the matrix before luSolve overwrites a and y.
        Reference ref{n, a};
        std::vector<double> expected;
        ASSERT_TRUE(ref.solve(y, &expected));

        std::vector<double> x(n, -1);
        ASSERT_TRUE(luSolve(RowMajor{a.data(), n, n}, y.data(), x.data()));
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(x[i], expected[i]) << "n " << n << " x" << i;
    }
}

TEST(LinearAlgebra, InverseAndDeterminantMatchTheStepByStepOrderBitForBit) {
    for (int n : sizes) {
        const Matrix a = randomMatrix(n, 200 + n);
        Matrix expected;
        ASSERT_TRUE(referenceInverse(n, a, &expected));
        Matrix work(std::size_t(n) * 2 * n);
        const RowMajor aug{work.data(), n, 2 * n};
        for (int r = 0; r < n; ++r) {
            for (int c = 0; c < n; ++c)
                aug.at(r, c) = a[std::size_t(r) * n + c];
            aug.at(r, n + r) = 1;
        }
        ASSERT_TRUE(gaussJordanInvert(aug));
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                EXPECT_EQ(aug.at(r, n + c), expected[std::size_t(r) * n + c]) << n << ":" << r << "," << c;

        Reference ref{n, a};
        Matrix copy = a;
        EXPECT_EQ(eliminationDeterminant(RowMajor{copy.data(), n, n}), ref.determinant()) << n;
    }
}

// Checks the results against the original matrix and not against the reference, so a mistake
// common to both would show up here.
TEST(LinearAlgebra, ResultsSatisfyTheAlgebra) {
    const int n = 30;
    const Matrix a = randomMatrix(n, 7);
    std::vector<double> b(n);
    for (int i = 0; i < n; ++i)
        b[i] = std::sin(i + 1.0);

    Matrix m = a;
    std::vector<double> y = b, x(n);
    ASSERT_TRUE(luSolve(RowMajor{m.data(), n, n}, y.data(), x.data()));
    for (int r = 0; r < n; ++r) {
        double s = 0;
        for (int c = 0; c < n; ++c)
            s += a[std::size_t(r) * n + c] * x[c];
        EXPECT_NEAR(s, b[r], 1e-9) << r;
    }

    Matrix work(std::size_t(n) * 2 * n);
    const RowMajor aug{work.data(), n, 2 * n};
    for (int r = 0; r < n; ++r) {
        for (int c = 0; c < n; ++c)
            aug.at(r, c) = a[std::size_t(r) * n + c];
        aug.at(r, n + r) = 1;
    }
    ASSERT_TRUE(gaussJordanInvert(aug));
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            double s = 0;
            for (int k = 0; k < n; ++k)
                s += a[std::size_t(r) * n + k] * aug.at(k, n + c);
            EXPECT_NEAR(s, r == c ? 1 : 0, 1e-9) << r << "," << c;
        }

    // An upper triangular matrix: the product of its diagonal.
    Matrix t(std::size_t(n) * n, 0);
    // The diagonal repeats 1, 2, 3 ten times, so the product is 6^10 = 60466176, exact in a
    // double. With zeros below the diagonal no row moves and no entry changes.
    double product = 1;
    for (int r = 0; r < n; ++r) {
        for (int c = r; c < n; ++c)
            t[std::size_t(r) * n + c] = c == r ? 1 + r % 3 : 0.5;
        product *= 1 + r % 3;
    }
    EXPECT_DOUBLE_EQ(eliminationDeterminant(RowMajor{t.data(), n, n}), product);
}

TEST(LinearAlgebra, PivotsBelowTheZeroBoundAreSingularAndTheBoundItselfIsUsable) {
    // A 1 x 1 matrix is singular exactly when its entry is below 1e-50 in magnitude.
    const struct {
        double entry;
        bool usable;
    } cases[] = {{1e-50, true},
                 {-1e-50, true},
                 {9.9e-51, false},
                 {-9.9e-51, false},
                 {0, false},
                 {1e308, true},
                 // Not a number is no pivot, in all three alike.
                 {std::numeric_limits<double>::quiet_NaN(), false},
                 {std::numeric_limits<double>::infinity(), false},
                 {-std::numeric_limits<double>::infinity(), false}};
    for (const auto& c : cases) {
        // The 42 shows whether x was left untouched on failure.
        double m = c.entry, y = 1, x = 42;
        EXPECT_EQ(luSolve(RowMajor{&m, 1, 1}, &y, &x), c.usable) << c.entry;
        EXPECT_EQ(x, c.usable ? 1 / c.entry : 42) << c.entry;
        double aug[2] = {c.entry, 1};
        EXPECT_EQ(gaussJordanInvert(RowMajor{aug, 1, 2}), c.usable) << c.entry;
        // A fresh copy for each algorithm, since each may overwrite its input.
        double d = c.entry;
        EXPECT_EQ(eliminationDeterminant(RowMajor{&d, 1, 1}), c.usable ? c.entry : 0) << c.entry;
    }
}

}  // namespace
}  // namespace kvl
