// The named-value file "extrd.dat": numbers and texts that forms keep from one run to the next,
// one 256-byte record per name, found through the name dictionary.
#pragma once

#include "forms/form_value.h"
#include "runtime/short_string.h"

namespace kvl {

inline constexpr int namedValueRecordSize = 256;

// A number with an empty text, or a text with the number stringMarker.
struct NamedValue {
    double number = 0;
    Str text;
};

struct NamedValueState {
    int currentRecord = -1;  // the 0-based record of the last lookup that found its name, or -1
};

extern NamedValueState namedValues;

void resetNamedValues();

// At start: indexes every record of the file, creating the file only when there is none. A file
// that cannot be opened or read stops the program with "I/O error: EXTRD.DAT".
void loadNamedValues();
// The value stored under name (blanks count as '_'), or (0, empty) when there is none.
NamedValue getNamedValue(StrView name);
// Stores text when number is the string marker, else the number, over the name's record or in a
// new one at the end. False, after the message, when the file fails; false without one when the
// name is empty or too long for its key and " N=" to fit the record.
bool setNamedValue(StrView name, StrView text, double number);

}  // namespace kvl
