// The command-line views of the balance: the turnovers of every record for the period, the
// postings a full build applies (as a table or as a journal other ledger programs read), and the
// check that the whole year builds.
#pragma once

#include <cstdio>

namespace kvl {

enum class PostingsFormat { tsv, ledger };

// Each builds the balance first; a stop prints its run error text on err and gives 1.

// Per record in file order: level, designation, start, debit, credit, end, name.
int printBalanceView(std::FILE* out, std::FILE* err);
// Every posting of a full build of the period, in build order.
int printPostingsView(std::FILE* out, std::FILE* err, PostingsFormat format);
// The whole year built; nothing printed when all is well.
int checkBooks(std::FILE* err);

}  // namespace kvl
