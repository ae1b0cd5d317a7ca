// The token scanner.
#include "runtime/scanner.h"

#include "runtime/number_text.h"

namespace kvl {

// scanChar is a one-character lookahead: the scan functions decide on it and call nextChar once
// they have used it, so each of them leaves the first unused character for the next.
ScannerState scanner;

void resetScanner() {
    scanner = ScannerState();
}

namespace {

bool isDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}
bool isLetter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

// Replaces any partly collected text; the scan position stays where it is.
void setErrorToken(StrView text) {
    scanner.token = text;
    scanner.tokenIsError = true;
}

void scanNumber() {
    ScannerState& s = scanner;
    if (s.scanChar == '+' || s.scanChar == '-') {
        s.token.push(s.scanChar);
        nextChar();
    }
    while (s.scanIsDigit) {
        s.token.push(s.scanChar);
        nextChar();
    }
    if (s.scanChar == '.') {
        s.token.push('.');
        nextChar();
        while (s.scanIsDigit) {
            s.token.push(s.scanChar);
            nextChar();
        }
    }
    // The completion works on a copy: "12." is converted as "12.0", but the token keeps its
    // original text.
    const RealParse parsed = textToReal(completeDecimalPoint(s.token));
    if (parsed.error != 0) {
        setErrorToken(cp866("ERROR 2"));
        return;
    }
    // Written only on success and not cleared by nextToken, so tokenIsNumber must be checked
    // before the value is used.
    s.tokenNumber = parsed.value;
    s.tokenIsNumber = true;
}

void scanName() {
    ScannerState& s = scanner;
    while (s.scanIsLetter || s.scanIsDigit || s.scanChar == '-') {
        uint8_t c = s.scanChar;
        if (c >= 'a' && c <= 'z') c = uint8_t(c - 'a' + 'A');
        s.token.push(c);
        nextChar();
    }
    s.tokenIsName = true;
}

void scanQuoted() {
    ScannerState& s = scanner;
    s.token.push(s.scanChar);
    nextChar();
    while (!s.scanAtEnd && s.scanChar != scanQuote) {
        s.token.push(s.scanChar);
        nextChar();
    }
    // scanAtEnd is set only by a read past the last character, so a closing quote in the last
    // place still counts as found.
    if (s.scanAtEnd) {
        setErrorToken(cp866("ERROR 3"));
        return;
    }
    s.token.push(s.scanChar);
    nextChar();
}

}  // namespace

void startScan(StrView text) {
    resetScanner();
    scanner.scanText = text;
    scanner.scanPos = 1;
    // The first pass loads scanChar, which is still 0 after the reset.
    do {
        nextChar();
    } while (scanner.scanChar == ' ');
    nextToken();
}

void nextChar() {
    ScannerState& s = scanner;
    if (s.scanPos > s.scanText.length()) {
        s.scanAtEnd = true;
        s.scanChar = 0;
    } else {
        s.scanChar = s.scanText.at(s.scanPos);
        ++s.scanPos;
    }
    s.scanIsDigit = isDigit(s.scanChar);
    s.scanIsLetter = isLetter(s.scanChar);
}

void skipBlanks() {
    while (scanner.scanChar == ' ')
        nextChar();
}

void nextToken() {
    ScannerState& s = scanner;
    s.token = Str();
    s.tokenIsNumber = s.tokenIsName = s.tokenIsError = false;

    const bool sign = s.scanChar == '+' || s.scanChar == '-';
    // scanPos already points past scanChar, so the character after it is at scanPos.
    const bool signedNumber = sign && !s.scanAtEnd && isDigit(s.scanText.at(s.scanPos));
    if (s.scanIsDigit || signedNumber) {
        scanNumber();
    } else if (sign) {
        setErrorToken(cp866("ERROR 1"));
        nextChar();
    } else if (s.scanIsLetter) {
        scanName();
    } else if (s.scanChar == ',' || s.scanChar == ';' || s.scanChar == '=' || s.scanChar == '{' ||
               s.scanChar == '}') {
        s.token.push(s.scanChar);
        nextChar();
    } else if (s.scanChar == scanQuote && !s.scanAtEnd) {
        scanQuoted();
    } else {
        // The unknown character is consumed, so repeated calls move on through bad input; at the
        // end nextChar changes nothing more.
        s.token = cp866("UNDEF");
        nextChar();
    }
    // Skipping here lets scanAtEnd become true together with the last token, even when blanks
    // follow it.
    skipBlanks();
}

// On a mismatch the token's text and the position stay, so the caller can still inspect what was
// found.
bool expectToken(StrView text) {
    if (differs(scanner.token, text)) {
        scanner.tokenIsError = true;
        return true;
    }
    nextToken();
    return false;
}

}  // namespace kvl
