// The operation codes of compiled forms with the names the profiles print, the numbers of the
// built-in functions with theirs, and the profile counters kept per code.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

namespace kvl {

// Codes are bytes; most are the character of the operation. The executed sequence of these
// codes, and their counts, are what the profiles show, so the values are fixed.
enum Opcode : uint8_t {
    opExecuteOn = 33,       // '!': end of a conditional block of the "!" directive
    opExecuteIf = 34,       // '"': pop; when false, skip up to the next opExecuteOn
    opLoop = 35,            // '#': subaccount loop head and end
    opRemainder = 37,       // '%'
    opAnd = 38,             // '&'
    opPosting = 40,         // '(': posting from a coefficient file
    opProcArray = 41,       // ')': clear, sort, link the sorted loop order, clear the "%" parameters
    opMultiply = 42,        // '*'
    opAdd = 43,             // '+'
    opSubtract = 45,        // '-'
    opDivide = 47,          // '/'
    opLabel = 58,           // ':'
    opIncrementGoto = 59,   // ';': add 1 (small 1) or -1 (small 2) to the variable, then jump
    opLess = 60,            // '<'
    opEqual = 61,           // '='
    opGreater = 62,         // '>'
    opQuestion = 63,        // '?'
    opCompareGoto = 64,     // '@': small is the test (1 var > top, 2 var < top, 3 top true, 4 top false)
    opRewindBuffer = 66,    // 'B'
    opPushReturned = 68,    // 'D'
    opError = 69,           // 'E'
    opFact = 70,            // 'F'
    opRewindRange = 71,     // 'G'
    opSelect = 75,          // 'K'
    opPushString = 76,      // 'L'
    opBindArgument = 77,    // 'M': bind argument small to the variable, saving its old state
    opNews = 78,            // 'N'
    opRewindFacts = 82,     // 'R'
    opSearch = 83,          // 'S'
    opTotal = 84,           // 'T'
    opSaveLocal = 86,       // 'V': LOCAL
    opNegate = 94,          // '^'
    opPushAccount = 97,     // 'a'
    opCall = 99,            // 'c'
    opPopReturned = 100,    // 'd'
    opErase = 101,          // 'e'
    opFunction = 102,       // 'f': small is the function number
    opGoto = 103,           // 'g'
    opIn = 105,             // 'i'
    opStoreArgument = 109,  // 'm': pop into argument small
    opNerase = 110,         // 'n'
    opPrint = 112,          // 'p'
    opPushNumber = 114,     // 'r'
    opSetVariable = 115,    // 's'
    opSortBuffer = 116,     // 't'
    opReturn = 117,         // 'u'
    opPushVariable = 118,   // 'v'
    opSectionMark = 119,    // 'w'
    opStop = 120,           // 'x'
    opPopStack = 121,       // 'y'
    opClearReturned = 122,  // 'z'
    opGetArray = 123,       // '{'
    opOr = 124,             // '|'
    opSetArray = 125,       // '}'
    opNot = 126,            // '~'
    opCommaOn = 191,
    opCommaOff = 192,
    opCentsOn = 193,
    opCentsOff = 194,
    opRestoreFormat = 195,
    opPrintString = 196,
    opPrintStringToFile = 197,
    opPrintStringAppend = 198,
    opRenameFile = 199,
    opDeleteFile = 200,
    opLoadDir = 201,
    opLoadText = 202,
    opLoadBinary = 203,
    opMakePng = 204,
    opDrawBar = 205,
    opDrawLine = 206,
    opDrawText = 207,
    opDrawPixel = 208,
    opDrawArc = 209,
    opFillArea = 210,
    opShowImage = 211,
    opDeleteObsolete = 219,
    opSolveLinear = 220,
    opInvertMatrix = 221,
};

// What an instruction's operands are, by opcode; the program resolves them once when the
// instruction is added (variable slots, array indexes, texts, labels, accounts).
enum class OperandClass : uint8_t {
    unknown,       // no compiler produces the code: running it is "Unknown cmd "
    none,          // no operands
    number,        // push number
    variable,      // a variable (push, set, LOCAL)
    bindArgument,  // a variable and the argument index in small
    argument,      // the argument index in small
    question,      // a variable and the prompt
    text,          // a text owned by the instruction (push string, print, error)
    label,         // a label definition
    jump,          // a label to jump to (goto, call)
    variableJump,  // a variable, small, a label (inc,goto and cmp,goto)
    account,       // an account code and the record found at compile time (push account, loop)
    array,         // one array (get, set)
    arrayPair,     // two arrays and small (proc array)
    function,      // the code letters and the function number in small
};

OperandClass operandClass(uint8_t opcode);
inline bool isKnownOpcode(uint8_t opcode) {
    return operandClass(opcode) != OperandClass::unknown;
}

// A code that no compiler produces stops the run with this text followed by its character.
inline constexpr auto unknownCommandText = cp866("Unknown cmd ");

// The name the profiles print for a code: "unknown" for codes without one.
StrView opcodeName(uint8_t opcode);

// Built-in function numbers (the small operand of opFunction).
enum FunctionNumber : uint8_t {
    fnUnknown = 0,  // a name that begins like a long name and then differs: "Unknown function "
    fnEK = 1,
    fnED,
    fnEA,
    fnBK,
    fnBD,
    fnBA,
    fnOK,
    fnOD,
    fnOP,
    fnMP,
    fnAP,
    fnAK,
    fnAD,
    fnMK,
    fnMD,
    fnNA = 16,
    fnN1,
    fnN2,
    fnAA,
    fnAS,
    fnBP = 21,
    fnEP,
    fnNP,
    fnWN,
    fnCE = 25,
    fnRO,
    fnTR,
    fnDT,
    fnCO,
    fnRE,
    fnPA,
    fnCH,
    fnIA = 33,
    fnIY,
    fnIM,
    fnIR,
    fnIS,
    fnSA,
    fnSN,
    fnTM,
    fnCP,
    fnDA = 42,
    fnDW,
    fnRU,
    fnHZ,
    fnVL,
    fnEX,
    fnPS = 50,
    fnF1,
    fnF2,
    fnDllCall = 60,
    fnSet = 61,
    fnGet,
    fnPlus,
    fnType,
    fnSuccess,
    fnFactY = 66,
    fnFactM,
    fnFactD,
    fnTA = 69,
    fnUser = 79,
    fnSelected,
    fnFound,
    fnCT = 82,
    fnIntsn,
    fnLength,
    fnAntiDa,
    fnInternal = 86,  // inserted by the compiler only: a number on top becomes its rounded text
    fnSed = 87,
    fnGed,
    fnStamp = 90,
    fnStrip,
    fnVer,
    fnDir,
    fnSF = 94,
    fnHA,
    fnJF,
    fnTF,
    fnUF,
    fnFactF,
    fnPW,
    fnFE = 101,
    fnCrc,
    fnHC,
    fnDet,
    fnUnicFile,
    fnFsin = 106,
    fnFcos,
    fnArctan,
    fnSqrt,
    fnAbs,
    fnRad,
    fnDgr,
    fnWin,
    fnDos,
};

// The name a form writes for function number (EK, FACT_Y, DLLCALL); empty for numbers that
// have none.
StrView functionCode(int number);
// The number of the function written as name (exact, upper case); fnUnknown when there is none.
// INTERNAL is not a name forms can write.
int functionNumberOf(StrView name);
// The name the profile prints for function number: its code, "60" for DLLCALL, "UNKNOWN" for
// the few that print so and for numbers without a function.
StrView functionProfileName(int number);

// Profile entries: 0..255 the opcodes, 256 + n function n.
inline constexpr int profileEntryCount = 513;
inline constexpr int functionProfileEntry(int number) {
    return 256 + number;
}
inline int profileEntryOf(uint8_t opcode, uint8_t small) {
    return opcode == opFunction ? functionProfileEntry(small) : opcode;
}
// The entry's name as the command profile prints it: the opcode name, or the function name in
// square brackets, padded with blanks to 13 characters.
ShortString<20> profileEntryName(int entry);

// Executions and time per profile entry since start-up (64-bit: long sessions do not wrap).
struct ProfileCounters {
    uint64_t count[profileEntryCount] = {};
    uint64_t time[profileEntryCount] = {};
};

extern ProfileCounters profileCounters;

void resetProfileCounters();

}  // namespace kvl
