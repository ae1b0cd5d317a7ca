// The one opening of the books: what the interactive program and every batch command read
// before they work, in one order, with damage reported alike.
#pragma once

#include <cstdio>

#include "accounts/accounts_file.h"
#include "rules/rules_file.h"
#include "runtime/short_string.h"

namespace kvl {

enum class OpeningPurpose {
    interactive,  // the program's start: extrd.dat is created when it is missing
    batch,        // a batch command: nothing is created
};

// What the interactive start does between the steps of the opening; null steps are skipped.
struct OpeningSteps {
    void (*afterOptions)() = nullptr;  // once the options and the working year are known
    void (*beforeBooks)() = nullptr;   // before the rules and the chart are read
};

struct BooksOpened {
    RuleFileStatus rules = RuleFileStatus::missing;
    ChartLoad chart = ChartLoad::missing;
    // The message of the first book that exists but could not be read; the books after it are
    // not read.
    Str damageText;

    bool damaged() const { return rules == RuleFileStatus::failed || chart == ChartLoad::failed; }
};

// Removes the temporaries of saves killed in an earlier run, then reads, in this order: the
// free-access marker, the options (and the number format with them),
// the working year, [afterOptions], the named values, [beforeBooks], the index of the operation
// files and the code registry when stamps are in use, the rules, the chart with its start-up
// state. Messages of the readers go to the message routine as they come, except that the
// interactive opening keeps back those of a damaged book: its caller stops with damageText.
BooksOpened openBooks(OpeningPurpose purpose, const OpeningSteps& steps = {});

// A batch view of the books: opens them, then print(out) gives the status. 1 without printing
// when a book is damaged (its message has gone to the message routine), 1 after printing when
// the chart had to be repaired.
template <typename Print>
int printFromBooks(Print&& print, std::FILE* out) {
    const BooksOpened opened = openBooks(OpeningPurpose::batch);
    if (opened.damaged()) return 1;
    const int status = print(out);
    return status != 0 ? status : opened.chart == ChartLoad::repaired ? 1 : 0;
}

}  // namespace kvl
