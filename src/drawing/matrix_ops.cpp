// The form-array side of the matrix statements: the size check, the copies into private blocks and
// the results written back in ascending element order.
#include "drawing/matrix_ops.h"

#include <cmath>
#include <vector>

#include "drawing/linear_algebra.h"
#include "runtime/number_text.h"

namespace kvl {

namespace {

// LSOLVE and INVERTM do nothing for a size that rounds below 1, however far below; only the
// sizes they would compute with are checked against the array limit. NaN is no size below 1.
bool belowOne(double n) {
    return n < 0.5;
}

bool matrixSize(double n, int* size) {
    if (!std::isfinite(n) || !(std::fabs(n) < maxMatrixSize + 0.5)) return false;
    *size = int(roundHalfAway(n));
    return true;
}

// Elements first..first+count-1 into out; false at the first text, where reading stops.
bool readNumbers(const FormArray& from, int64_t first, int64_t count, double* out) {
    for (int64_t i = 0; i < count; ++i) {
        const double x = from.number(first + i);
        if (isStringMarker(x)) return false;
        out[i] = x;
    }
    return true;
}

RunFault storeWord(FormArray& to, StrView word) {
    return to.setText(1, word) ? RunFault::none : RunFault::arrayMemory;
}

}  // namespace

RunFault solveLinear(const FormArray& a, const FormArray& b, FormArray& c, double nValue) {
    if (belowOne(nValue)) return RunFault::none;
    int n = 0;
    if (!matrixSize(nValue, &n)) return RunFault::arrayIndexTooLarge;

    const std::size_t nn = std::size_t(n) * std::size_t(n);
    std::vector<double> block(nn + 2 * std::size_t(n));
    double* y = block.data() + nn;
    double* x = y + n;
    if (!readNumbers(b, 1, n, y) || !readNumbers(a, 1, int64_t(nn), block.data()))
        return storeWord(c, stringWord);
    if (!luSolve(RowMajor{block.data(), n, n}, y, x)) return storeWord(c, failureWord);
    for (int i = 0; i < n; ++i)
        if (!c.setNumber(i + 1, x[i])) return RunFault::arrayMemory;
    return RunFault::none;
}

RunFault invertMatrix(const FormArray& a, FormArray& b, double nValue) {
    if (belowOne(nValue)) return RunFault::none;
    int n = 0;
    if (!matrixSize(nValue, &n)) return RunFault::arrayIndexTooLarge;

    // The augmented matrix: A on the left, the identity on the right.
    std::vector<double> block(std::size_t(n) * std::size_t(n) * 2);
    const RowMajor work{block.data(), n, 2 * n};
    for (int r = 0; r < n; ++r) {
        if (!readNumbers(a, int64_t(r) * n + 1, n, work.row(r))) return storeWord(b, stringWord);
        work.at(r, n + r) = 1;
    }
    if (!gaussJordanInvert(work)) return storeWord(b, failureWord);
    for (int r = 0; r < n; ++r)
        for (int col = 0; col < n; ++col)
            if (!b.setNumber(int64_t(r) * n + col + 1, work.at(r, n + col))) return RunFault::arrayMemory;
    return RunFault::none;
}

DeterminantValue determinant(const FormArray& a, double nValue) {
    DeterminantValue result;
    int n = 0;
    if (!matrixSize(nValue, &n)) {
        result.fault = RunFault::arrayIndexTooLarge;
        return result;
    }
    const int size = n < 0 ? -n : n;
    std::vector<double> block(std::size_t(size) * std::size_t(size));
    if (!readNumbers(a, 1, int64_t(block.size()), block.data())) {
        result.isText = true;
        return result;
    }
    result.number = n < 0 ? 1 : eliminationDeterminant(RowMajor{block.data(), n, n});
    return result;
}

}  // namespace kvl
