// The chart of accounts for scripts: `kvelano accounts` prints every record of ACNT.KCH as a
// tab-separated UTF-8 line.
#pragma once

#include <cstdio>

namespace kvl {

// Prints the chart as loaded: one header line, then one line per record in file order: level
// (0 the plan root, 1 an account, 2 a subaccount), designation, type letter (accounts only),
// opening balance after loading (2 decimals), bookmark (1 or 0), name (trailing blanks removed)
// and p1..p9 (an account's parameter names, a subaccount's opening parameter values; empty
// where unnamed or zero). Returns 0, or 1 when the output fails.
int printAccountsView(std::FILE* out);

}  // namespace kvl
