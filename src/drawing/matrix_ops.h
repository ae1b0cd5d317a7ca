// LSOLVE, INVERTM and DET on form arrays: matrices read row after row from elements 1..n², results
// stored as numbers, or the words "failure" (singular) and "string" (a text was read) in element 1.
#pragma once

#include "forms/form_array.h"
#include "forms/run_fault.h"
#include "runtime/short_string.h"

namespace kvl {

inline constexpr auto failureWord = cp866("failure");
inline constexpr auto stringWord = cp866("string");
inline constexpr int maxMatrixSize = 1000;

// n is the size as the form computed it; it is rounded here (halves away from zero). A size that
// is not finite or whose magnitude rounds above 1000, so that n² elements fit no array, is the
// fault arrayIndexTooLarge, found before anything is allocated, read or stored; for LSOLVE and
// INVERTM only when it is not below 1 (rounded), since below 1 they read nothing. The fault
// arrayMemory means the arrays' budget refused a store; what was stored before it stays.
// The operands are copied before anything is stored, so a result array may be an operand too.

// C[1..n] := x with A·x = B. Reads B[1..n], then A[1..n²]. Below n = 1, -inf included,
// nothing happens.
RunFault solveLinear(const FormArray& a, const FormArray& b, FormArray& c, double n);

// B[1..n²] := the inverse of A, row after row. Below n = 1, -inf included, nothing happens.
RunFault invertMatrix(const FormArray& a, FormArray& b, double n);

// DET(A, n): a number, or the text "string" (isText) when an element read was a text. A singular
// matrix gives 0; n = 0 gives 1; a negative n reads n² elements and gives 1.
struct DeterminantValue {
    RunFault fault = RunFault::none;
    bool isText = false;
    double number = 0;
};
DeterminantValue determinant(const FormArray& a, double n);

}  // namespace kvl
