// The forms list: every form file of the working folder grouped by kind under its header, and
// the quick list of up to twelve marked forms (KVL.AFM) that the desktop offers.
#pragma once

#include <vector>

#include "runtime/short_string.h"

namespace kvl {

inline constexpr int maxFormListLines = 2000;
inline constexpr int maxQuickForms = 12;
inline constexpr auto quickFormsFileName = cp866("KVL.AFM");

struct FormListEntry {
    bool quick = false;
    float group = 0;  // the form's kind, or the even group of a header or spacer
    // The name in upper case without ".RPT" (what the list shows and sorts by); a single blank
    // for a header, empty for a spacer.
    Str name;
    // The file as the folder holds it (any case, any length); empty on a header or spacer. Every
    // file operation goes through it, never through the shown name.
    Str fileName;
    ShortString<40> title;  // the file's first line; a header's text

    bool isForm() const { return !fileName.empty(); }
};

struct QuickForm {
    int kind = 0;
    Str name;
    Str fileName;
    ShortString<37> title;
};

struct FormsListState {
    std::vector<FormListEntry> entries;
    std::vector<QuickForm> quickForms;
};

extern FormsListState formsList;

void resetFormsList();

// Reads the folder, KVL.AFM and the forms' first lines, sorts by kind and name, marks the headers
// and builds the quick list. The status line says so meanwhile.
void buildFormsList();

// The quick list from the marked entries in list order, at most twelve.
void buildQuickForms();

// KVL.AFM from the quick list; a failed save beeps and leaves the old file. False then.
bool writeQuickForms();

// The index of the first entry whose file is fileName (ignoring case), or -1.
int findFormEntry(StrView fileName);

}  // namespace kvl
