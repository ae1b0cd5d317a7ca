// The tree of operation kinds written into the named values for forms (TF): "tf.1", "tf.2", ...
// in pre-order, with the notes under "tfb." keys and the count under "tf.N".
#pragma once

#include <vector>

#include "runtime/short_string.h"

namespace kvl {

// The entries as they are stored: key, text, number (stringMarker for a text).
struct TreeExportEntry {
    Str key;
    Str text;
    double number = 0;
};

// The export of the current tree, compiled first when it is not (the compiler's fields say which
// groups use the amount and carry PRAGMA and MULTILINE).
std::vector<TreeExportEntry> kindTreeEntries();

// Writes kindTreeEntries into the named-value file.
void exportTree();

}  // namespace kvl
