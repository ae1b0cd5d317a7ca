// Reading the sample company's sources into the chart of accounts, the rules tree and a list of
// operations, with the checks that keep the sample consistent: the plan balances, postings name
// accounts that take them, and every operation's path follows the tree.
#pragma once

#include <string>
#include <vector>

#include "journal/operation.h"
#include "runtime/short_string.h"
#include "shell/sample_company.h"

namespace kvl {

struct SampleOperation {
    int month = 0;  // 1..12 of the working year
    Operation op;
};

struct SampleBooks {
    std::vector<SampleOperation> operations;  // in source order
    Str label;                                // the company name, CP866
};

// Builds the sample into chart and rules, which must be fresh, and fills books; the days are
// checked against the months of period.workingYear. False with "demo/<file>:<line>: <problem>"
// (UTF-8) in *error at the first fault; chart and rules then hold a part of the sample.
bool readSampleCompany(const SampleSources& sources, SampleBooks* books, std::string* error);

}  // namespace kvl
