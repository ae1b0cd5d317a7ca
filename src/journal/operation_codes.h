// User stamps at the end of operation comments, the unique operation codes they carry, the code
// counter and the registry of the codes of the working year.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/short_string.h"

namespace kvl {

// A stamped comment is exactly 56 characters: the free text padded with blanks, then 0xFA, the
// user name, 0xFA at 37, ten digits of the creation time (day, month, hour, minute, second),
// 0xFA at 48, the month letter ('A' + month - 1) at 49 and the code at 50..56.
inline constexpr uint8_t stampMark = 0xFA;
inline constexpr int stampUserEnd = 37;     // the mark after the user name
inline constexpr int stampLetterMark = 48;  // the mark before the month letter
inline constexpr int stampCodeAt = 50;

// The registry keeps the codes of one letter triple (AAA, AAB, ...) in a page of 1000, made when
// its first code is registered: codes are given in order, so a year's codes fill few pages.
struct CodePage {
    int32_t record[1000] = {};
    uint8_t month[1000] = {};  // 0: the code is not registered
};

struct OperationCodes {
    ShortString<7> codeCounter = cp866("AAA-000");  // the last code given
    std::vector<std::unique_ptr<CodePage>> pages;   // by letter triple, once a code is registered
    int used = 0;
};

extern OperationCodes codes;

void resetOperationCodes();

// The user name is not "NOSTAMP".
bool stampsInUse();

// --- The parts of a stamp ---------------------------------------------------------------------

bool isStamped(StrView comment);
// Three capital Latin letters, "-", three digits; the stamp's code only when it has that form.
bool isOperationCode(StrView code);
ShortString<7> codeOf(StrView comment);
Str userOf(StrView comment);
ShortString<10> timeOf(StrView comment);
ShortString<1> monthLetterOf(StrView comment);
// The month letter and the code, or the letter alone when the comment carries no code.
ShortString<8> operationKey(StrView comment, int month);
// The characters the user may edit: all 56 without a stamp, else those before the stamp.
int freeCommentLength(StrView comment);

// --- Codes ------------------------------------------------------------------------------------

// AAA-001, AAA-002, ..., AAA-999, AAB-000, ..., ZZZ-999; past the last the program stops.
ShortString<7> nextCode();
// The comment cut and padded to its free part, then a new stamp with a new code, registered as
// record index of month.
ShortString<56> stampComment(StrView comment, int month, int index);
// The start-up check of record index of month: a stamp of another month or a repeated code
// stops the program; the largest code becomes the counter.
void registerStamp(StrView comment, int index, int month);
// The same check against registry; false with the message instead of the stop.
bool checkStamp(OperationCodes& registry, StrView comment, int index, int month, Str* message);

// False when the code is already registered (or not a code).
bool registerCode(StrView code, int month, int record);
// The registered month and record of a code.
bool findRegisteredCode(StrView code, int* month, int* record);
// The record (from 1) of month's file that carries code: the registered one when it still does,
// else the first found by reading the file; 0 when none.
int findOperationByCode(int month, StrView code);

}  // namespace kvl
