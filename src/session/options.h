// The user's settings of the options screen, as the rest of the program reads them. Their file
// (KVL.OPT) is read and written elsewhere; this holds only the values and their defaults.
#pragma once

#include "runtime/short_string.h"

namespace kvl {

struct Options {
    int paletteNumber = 3;  // 1..4, 3 is "цветная 1"
    bool postingsDynamic = false;
    bool rulesProtected = false;
    bool balanceToCurrent = false;
    bool checkEachPosting = false;
    bool fastFacts = true;
    bool keepMode = true;
    bool thousandsSeparators = true;
    bool showKopecks = false;
    int linesPerOperation = 4;  // 3, 4, 5 or 7
    bool analysisWithOperations = false;
    bool correspondenceWithSubaccounts = false;
    bool syntaxHighlight = true;
    bool keepPrimaryDocuments = false;
    ShortString<12> userName = cp866("NOSTAMP");
    bool monthFacts[13] = {};  // months 1..12; element 0 is unused
    // Line 5 of the options file: kept and written back, with no effect of its own.
    bool reservedFlag = true;
    // Not a setting of the file: set at start when the marker file "FREE-AT" is present; it lets
    // the subaccount of an @-reference belong to any account.
    bool freeAccess = false;
};

extern Options options;

// Back to the defaults, as when no options file exists; the number format follows.
void resetOptions();

// The number format takes the separators and kopecks settings; called whenever they change.
void applyNumberFormat();

}  // namespace kvl
