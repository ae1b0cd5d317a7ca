// The journal query (the J command of the forms): operations of the working year chosen by days,
// months, amounts, kind, a word, users or one key, written as text lines. It reads the month
// files on its own handles and leaves the loaded month alone.
#pragma once

#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "journal/operation.h"
#include "runtime/file_var.h"

namespace kvl {

// The tree of operation kinds lives above the journal; its owner installs the lookup.
enum class KindMatch { found, none, ambiguous };
struct KindTreeHooks {
    // Among the branch children of the branch reached from the root by the full names
    // parents[0..count-1], the one whose name begins with prefix (a whole name wins over names it
    // begins); its full name in *full.
    KindMatch (*findKindChild)(const PathElement* parents, int count, StrView prefix,
                               PathElement* full) = nullptr;
};
extern KindTreeHooks kindTree;

// name begins with prefix under the folding of namesMatch; backslash markers are skipped in
// both, and an empty prefix begins nothing.
bool nameBegins(StrView name, StrView prefix);

// Runs the query and hands each result line (CP866, without its line end) to line. Error lines
// ("E-29: ...") end the query. A month file that cannot be read or positioned stops the program.
void runJournalQuery(StrView query, const std::function<void(std::string_view)>& line);
// The result lines.
std::vector<std::string> journalQueryLines(StrView query);
// Writes the result lines, each followed by "\n", to out (a text-mode file puts CR LF); false
// when a write fails.
bool writeJournalQuery(StrView query, std::FILE* out);
bool writeJournalQuery(StrView query, FileVar& out);

}  // namespace kvl
