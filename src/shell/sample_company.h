// The sample company: its readable sources (demo/*.txt, embedded in the program when it is built)
// turned into a directory of books by the program's own save routines.
#pragma once

#include <string>
#include <string_view>

#include "runtime/short_string.h"

namespace kvl {

// One file of demo/, as the build embedded it (the generated sample_company_embedded.cpp).
struct DemoFile {
    const char* name;  // "accounts.txt"; null ends the table
    const char* text;  // UTF-8
};
extern const DemoFile demoFiles[];

// The four sources of a sample company, UTF-8 text in the formats their headers describe.
struct SampleSources {
    std::string_view accounts;    // accounts.txt: the chart of accounts with opening balances
    std::string_view rules;       // rules.txt: the tree of operation kinds
    std::string_view operations;  // operations.txt: operations of the last three months of the year
    std::string_view label;       // label.txt: the company name
};

// The sources embedded from demo/; a file missing from the table gives an empty text.
SampleSources embeddedSampleSources();

// Writes the books of the sample company into dir, creating it when missing: ACNT.KCH, CAS.RUL,
// the month files of the current year, KVL.LBL and KVL.OPT. A directory that already holds books
// (ACNT.KCH, CAS.RUL, a *.KOM file or KVL.OPT, in any case) is refused and left untouched. The
// sources are read and checked whole before anything is written; the books are written into a
// hidden folder beside dir and put in place whole (dir missing or empty: one rename; dir holding
// other files: one rename per book), so that a failure or a kill leaves no part of a company. The working directory and the
// program's state are as before on return. 0 on success; otherwise 1 with the reason in *error.
int writeSampleCompany(const std::string& dir, std::string* error);

// KVL.LBL, the company label line, replaced atomically; false when the old file is left as it was.
bool writeCompanyLabel(StrView label);
int writeSampleCompany(const std::string& dir, const SampleSources& sources, std::string* error);

}  // namespace kvl
