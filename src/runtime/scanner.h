// The small tokenizer shared by the journal query command and the posting lines: numbers,
// upper-cased names, the marks , ; = { } and strings quoted with the middle dot.
#pragma once

#include "runtime/short_string.h"

namespace kvl {

// The quote of scanned strings: the middle dot of code page 866.
inline constexpr uint8_t scanQuote = 0xFA;

struct ScannerState {
    Str scanText;
    int scanPos = 1;       // 1-based position of the next character to read
    uint8_t scanChar = 0;  // the current character, 0 at the end
    bool scanAtEnd = false;
    bool scanIsDigit = false;
    bool scanIsLetter = false;  // 'A'..'Z', 'a'..'z' or '_'

    Str token;
    double tokenNumber = 0;
    bool tokenIsNumber = false;
    bool tokenIsName = false;
    bool tokenIsError = false;
};

// There is one scanner; nested scans save and restore it themselves.
extern ScannerState scanner;

void resetScanner();

// Starts on text and reads its first token. Callers stop once scanAtEnd is set: the token read
// last is then the final one, and any further token is "UNDEF".
void startScan(StrView text);
void nextChar();
void skipBlanks();
void nextToken();
// When the current token is text, reads the next one and returns false; otherwise marks the
// token as an error and returns true.
bool expectToken(StrView text);

}  // namespace kvl
