// The matrix algorithms. Every sum starts at 0 and adds its terms from the lowest index upwards, as
// forms have always seen them; loops are ordered for the cache only where that keeps each sum's
// own order of terms, so results are the same to the last bit.
#include "drawing/linear_algebra.h"

#include <cmath>
#include <utility>
#include <vector>

namespace kvl {

namespace {

void swapRows(RowMajor m, int a, int b, int fromColumn) {
    double* ra = m.row(a);
    double* rb = m.row(b);
    for (int c = fromColumn; c < m.cols; ++c)
        std::swap(ra[c], rb[c]);
}

// A pivot must be a number of at least the zero bound in magnitude: an infinite or NaN one would
// only spread NaN through the result instead of saying that the matrix cannot be used.
bool usablePivot(double v) {
    return std::isfinite(v) && std::fabs(v) >= pivotZero;
}

// The first row among from..rows-1 with the greatest magnitude in column c; a zero entry (or NaN)
// is never chosen, and `from` stands when none is larger than zero.
int largestPivotRow(RowMajor m, int from, int c) {
    int p = from;
    double best = 0;
    for (int r = from; r < m.rows; ++r) {
        const double v = std::fabs(m.at(r, c));
        if (v > best) {
            best = v;
            p = r;
        }
    }
    return p;
}

// Column j of L·U below the diagonal: m[r][j] -= sum over k < j of m[r][k]·u[k], for rows
// j..n-1, where u holds column j of the rows above. Four rows at a time keep four sums in flight.
void croutColumn(RowMajor m, int j, const double* u) {
    int r = j;
    for (; r + 4 <= m.rows; r += 4) {
        const double* r0 = m.row(r);
        const double* r1 = m.row(r + 1);
        const double* r2 = m.row(r + 2);
        const double* r3 = m.row(r + 3);
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (int k = 0; k < j; ++k) {
            s0 += r0[k] * u[k];
            s1 += r1[k] * u[k];
            s2 += r2[k] * u[k];
            s3 += r3[k] * u[k];
        }
        m.at(r, j) -= s0;
        m.at(r + 1, j) -= s1;
        m.at(r + 2, j) -= s2;
        m.at(r + 3, j) -= s3;
    }
    for (; r < m.rows; ++r) {
        const double* row = m.row(r);
        double s = 0;
        for (int k = 0; k < j; ++k)
            s += row[k] * u[k];
        m.at(r, j) -= s;
    }
}

}  // namespace

bool luSolve(RowMajor m, double* y, double* x) {
    const int n = m.rows;
    std::vector<double> work(std::size_t(n) * 2);
    double* u = work.data();  // column j above the diagonal
    double* acc = u + n;      // the sums of row j right of the diagonal
    for (int j = 0; j < n; ++j) {
        for (int k = 0; k < j; ++k)
            u[k] = m.at(k, j);
        croutColumn(m, j, u);

        const int p = largestPivotRow(m, j, j);
        if (p != j) {
            swapRows(m, j, p, 0);
            std::swap(y[j], y[p]);
        }
        if (!usablePivot(m.at(j, j))) return false;

        const double g = 1 / m.at(j, j);
        for (int r = j + 1; r < n; ++r)
            m.at(r, j) *= g;

        // Row j of U: each acc[k] still adds its terms in ascending l.
        double* rowJ = m.row(j);
        for (int k = j + 1; k < n; ++k)
            acc[k] = 0;
        for (int l = 0; l < j; ++l) {
            const double f = rowJ[l];
            const double* rowL = m.row(l);
            for (int k = j + 1; k < n; ++k)
                acc[k] += f * rowL[k];
        }
        for (int k = j + 1; k < n; ++k)
            rowJ[k] -= acc[k];

        double s = 0;
        for (int l = 0; l < j; ++l)
            s += rowJ[l] * y[l];
        y[j] -= s;
    }

    for (int k = n - 1; k >= 0; --k) {
        const double* rowK = m.row(k);
        const double d = rowK[k];
        double s = 0;
        for (int h = k + 1; h < n; ++h)
            s += (rowK[h] / d) * x[h];
        x[k] = y[k] / d - s;
    }
    return true;
}

bool gaussJordanInvert(RowMajor a) {
    const int n = a.rows;
    const int width = a.cols;
    for (int i = 0; i < n; ++i) {
        int j = i;
        while (j < n && !usablePivot(a.at(j, i)))
            ++j;
        if (j == n) return false;
        if (j != i) swapRows(a, i, j, 0);

        // The pivot divides its own entry last, so every other entry sees the old pivot. Each
        // entry is independent, so the columns right of i may go in any order.
        double* rowI = a.row(i);
        const double pivot = rowI[i];
        for (int c = i + 1; c < width; ++c)
            rowI[c] /= pivot;
        rowI[i] /= pivot;

        for (int k = 0; k < n; ++k) {
            if (k == i) continue;
            double* rowK = a.row(k);
            const double f = rowK[i];
            for (int c = i + 1; c < width; ++c)
                rowK[c] -= f * rowI[c];
            rowK[i] -= f * rowI[i];
        }
    }
    return true;
}

double eliminationDeterminant(RowMajor m) {
    const int n = m.rows;
    double value = 1;
    for (int i = 0; i < n; ++i) {
        const int p = largestPivotRow(m, i, i);
        const double e = m.at(p, i);
        if (!usablePivot(e)) return 0;
        if (p != i) {
            value = -value;
            swapRows(m, i, p, i);
        }
        const double* rowI = m.row(i);
        for (int r = i + 1; r < n; ++r) {
            double* rowR = m.row(r);
            const double q = rowR[i] / e;
            for (int k = i + 1; k < n; ++k)
                rowR[k] -= q * rowI[k];
        }
        value *= rowI[i];
    }
    return value;
}

}  // namespace kvl
