// The three matrix algorithms of the form language (solve, invert, determinant) on plain row-major
// blocks of doubles, in the exact order of operations that forms' results depend on.
#pragma once

#include <cstddef>

namespace kvl {

// Row-major storage: entry (r, c), 0-based, is data[r * cols + c]. The caller owns the block.
struct RowMajor {
    double* data = nullptr;
    int rows = 0;
    int cols = 0;

    double* row(int r) const { return data + std::size_t(r) * std::size_t(cols); }
    double& at(int r, int c) const { return row(r)[c]; }
};

// An entry below this magnitude is zero wherever a pivot is judged; the bound itself is usable.
// An infinite or NaN entry is no pivot either.
inline constexpr double pivotZero = 1e-50;

// Solves m·x = y for the n x n matrix m by Crout's LU decomposition with row pivoting, the forward
// substitution carried along, then back substitution. m and y are overwritten; x receives n
// numbers. False, with x untouched, when the matrix is singular.
bool luSolve(RowMajor m, double* y, double* x);

// Gauss–Jordan elimination on the n x 2n block `augmented`: the caller fills the left half with
// the matrix and the right half with the identity; on success the right half holds the inverse.
// Pivots are the first usable entry, not the largest. False when the matrix is singular.
bool gaussJordanInvert(RowMajor augmented);

// The determinant of the n x n matrix m by elimination with row pivoting (m is overwritten);
// 0 when a pivot column has no usable entry, 1 for n = 0.
double eliminationDeterminant(RowMajor m);

}  // namespace kvl
