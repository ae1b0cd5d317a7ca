// Form files: their names and kinds, the reading of plain and enciphered files, and the putting
// together of one compilation from FIRST.RPT, the form and LIBRARY.RPT with its sections.
#pragma once

#include <optional>

#include "forms/compiler_state.h"
#include "forms/label_table.h"
#include "forms/program.h"
#include "runtime/short_string.h"

namespace kvl {

inline constexpr auto firstFormName = cp866("FIRST.RPT");
inline constexpr auto libraryFormName = cp866("LIBRARY.RPT");

// One compiled form. mainList holds everything outside the four sections (its PROLOG when it
// has sections); a section the form does not have is none.
struct Form {
    ShortString<25> name;
    Program mainList;
    std::optional<Program> everyDayList, everyDebitList, everyOperationList, epilogList;
    LabelTable labels;  // the user labels of the main list

    bool hasEverySection() const { return everyDayList || everyDebitList || everyOperationList; }
};

// The name cut to 25 characters in upper case, with ".RPT" appended unless it ends so already
// (trailing blanks aside); the stem is cut so that the extension fits.
ShortString<25> normalizeFormName(StrView name);

// The file a FormError points at: FIRST.RPT, LIBRARY.RPT or the form's own name (no blanks).
Str errorFileName(SourceKind source, StrView formName);

// Compiles the form named (after normalizeFormName): FIRST.RPT before it when includeFirst is
// set and the file exists, LIBRARY.RPT behind it when that exists. False with formError set on
// the first error; *form is then empty.
bool compileForm(StrView name, bool includeFirst, Form* form);

// Reads one file and compiles its lines in order into the compilation in progress, with the
// line counter and source set; stops at the first error.
bool readFormLines(StrView name, bool includeFirst, SourceKind source);

// Writes the enciphered file of the plain form inName as outName (a save that replaces outName
// whole or leaves it as it was). False with the message in *message.
bool encipherFormFile(StrView inName, StrView outName, Str* message);

// The group the forms list shows a file under.
enum FormKind : int {
    formKindNew = -1,
    formKindReport = 1,
    formKindCoefficients = 3,
    formKindDocument = 5,
    formKindHistory = 7,
    formKindCommon = 9,
};

// The kinds that depend on the tree of operation kinds come from the rules, which sit above the
// forms: postingFormKind gives formKindCoefficients or formKindDocument for a file named by a
// posting, 0 otherwise. Skipped while null.
struct FormKindHooks {
    int (*postingFormKind)(StrView normalizedName) = nullptr;
};
extern FormKindHooks formKindHooks;

int formKind(StrView name);

}  // namespace kvl
