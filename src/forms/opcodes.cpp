// The opcode and function tables.
#include "forms/opcodes.h"

#include <string_view>

namespace kvl {

ProfileCounters profileCounters;

// Assigning a fresh object zeroes both arrays through their member initialisers, so counts and
// times start again together.
void resetProfileCounters() {
    profileCounters = ProfileCounters();
}

namespace {

// One row per opcode. A null name is still a known code: opPushReturned has its operand class, and
// only its printed name falls back to "unknown".
struct OpcodeEntry {
    uint8_t code;
    OperandClass operands;
    const char* name;  // nullptr prints "unknown"
};

// Row order does not matter, since OpcodeTable files each row under its code; if a code were
// listed twice, the later row would win. Names may repeat: the three string printing codes all
// show as "printstr", so a printed name does not identify a code.
constexpr OpcodeEntry opcodeEntries[] = {
    {opExecuteOn, OperandClass::none, "if"},
    {opExecuteIf, OperandClass::none, "nextif"},
    {opLoop, OperandClass::account, "loop"},
    {opRemainder, OperandClass::none, "%"},
    {opAnd, OperandClass::none, "&"},
    {opPosting, OperandClass::none, "folio-177"},
    {opProcArray, OperandClass::arrayPair, "proc array"},
    {opMultiply, OperandClass::none, "*"},
    {opAdd, OperandClass::none, "+"},
    {opSubtract, OperandClass::none, "-"},
    {opDivide, OperandClass::none, "/"},
    {opLabel, OperandClass::label, "nop"},
    {opIncrementGoto, OperandClass::variableJump, "inc,goto"},
    {opLess, OperandClass::none, "<"},
    {opEqual, OperandClass::none, "="},
    {opGreater, OperandClass::none, ">"},
    {opQuestion, OperandClass::question, "question"},
    {opCompareGoto, OperandClass::variableJump, "cmp,goto"},
    {opRewindBuffer, OperandClass::none, "rewind buffer"},
    {opPushReturned, OperandClass::none, nullptr},
    {opError, OperandClass::text, "error"},
    {opFact, OperandClass::none, "fact"},
    {opRewindRange, OperandClass::none, "rewind range"},
    {opSelect, OperandClass::none, "select"},
    {opPushString, OperandClass::text, "push string"},
    {opBindArgument, OperandClass::bindArgument, nullptr},
    {opNews, OperandClass::none, "news"},
    {opRewindFacts, OperandClass::none, "rewind facts"},
    {opSearch, OperandClass::none, "search"},
    {opTotal, OperandClass::none, "total"},
    {opSaveLocal, OperandClass::variable, nullptr},
    {opNegate, OperandClass::none, "unar minus"},
    {opPushAccount, OperandClass::account, "push account"},
    {opCall, OperandClass::jump, "call"},
    {opPopReturned, OperandClass::none, nullptr},
    {opErase, OperandClass::none, "erase"},
    {opFunction, OperandClass::function, "function"},
    {opGoto, OperandClass::jump, "goto"},
    {opIn, OperandClass::none, "in"},
    {opStoreArgument, OperandClass::argument, nullptr},
    {opNerase, OperandClass::none, "nerase"},
    {opPrint, OperandClass::text, "print"},
    {opPushNumber, OperandClass::number, "push double"},
    {opSetVariable, OperandClass::variable, "set var"},
    {opSortBuffer, OperandClass::none, "sort buffer"},
    {opReturn, OperandClass::none, "return"},
    {opPushVariable, OperandClass::variable, "push var"},
    {opSectionMark, OperandClass::none, nullptr},
    {opStop, OperandClass::none, "stop"},
    {opPopStack, OperandClass::none, "pop stack"},
    {opClearReturned, OperandClass::none, nullptr},
    {opGetArray, OperandClass::array, "get array"},
    {opOr, OperandClass::none, "|"},
    {opSetArray, OperandClass::array, "set array"},
    {opNot, OperandClass::none, "~"},
    {opCommaOn, OperandClass::none, "comma on"},
    {opCommaOff, OperandClass::none, "comma off"},
    {opCentsOn, OperandClass::none, "cents on"},
    {opCentsOff, OperandClass::none, "cents off"},
    {opRestoreFormat, OperandClass::none, "internal 2"},
    {opPrintString, OperandClass::none, "printstr"},
    {opPrintStringToFile, OperandClass::none, "printstr"},
    {opPrintStringAppend, OperandClass::none, "printstr"},
    {opRenameFile, OperandClass::none, "renamef"},
    {opDeleteFile, OperandClass::none, "deletef"},
    {opLoadDir, OperandClass::none, "loaddir"},
    {opLoadText, OperandClass::none, "loadtxt"},
    {opLoadBinary, OperandClass::none, "loadbin"},
    {opMakePng, OperandClass::none, "makepng"},
    {opDrawBar, OperandClass::none, "drawbar"},
    {opDrawLine, OperandClass::none, "drawline"},
    {opDrawText, OperandClass::none, "drawtxt"},
    {opDrawPixel, OperandClass::none, "drawpixel"},
    {opDrawArc, OperandClass::none, "drawarc"},
    {opFillArea, OperandClass::none, "fillarea"},
    {opShowImage, OperandClass::none, "showimage"},
    {opDeleteObsolete, OperandClass::none, "deleteobsolete"},
    {opSolveLinear, OperandClass::none, "lsolve"},
    {opInvertMatrix, OperandClass::none, "invertm"},
};

// Spreads the rows over all 256 byte values, so a lookup is one index instead of a search. A code
// without a row, such as 36, keeps the defaults: operand class unknown and a null name.
struct OpcodeTable {
    // The empty braces give every slot the enumerator with value zero. OperandClass::unknown must
    // therefore stay first in its enum, or isKnownOpcode would accept codes that have no row.
    OperandClass operands[256] = {};
    const char* names[256] = {};
    constexpr OpcodeTable() {
        for (const auto& e : opcodeEntries) {
            operands[e.code] = e.operands;
            names[e.code] = e.name;
        }
    }
};
// Being constexpr, the table is filled at compile time and is ready even for static initialisers
// in other source files.
constexpr OpcodeTable opcodeTable;

struct FunctionEntry {
    uint8_t number;
    const char* code;
    // Set for functions that have a code forms can write but that the profile shows as UNKNOWN:
    // SF, HA, TF, UF and PW. It affects functionProfileName only; functionCode and
    // functionNumberOf ignore it.
    bool printsUnknown;
};

// Read in two ways: FunctionTable indexes it by number, and functionNumberOf searches it by code.
// A new function needs a row here, or its name resolves to fnUnknown and its number has no code.
constexpr FunctionEntry functionEntries[] = {
    {fnEK, "EK", false},
    {fnED, "ED", false},
    {fnEA, "EA", false},
    {fnBK, "BK", false},
    {fnBD, "BD", false},
    {fnBA, "BA", false},
    {fnOK, "OK", false},
    {fnOD, "OD", false},
    {fnOP, "OP", false},
    {fnMP, "MP", false},
    {fnAP, "AP", false},
    {fnAK, "AK", false},
    {fnAD, "AD", false},
    {fnMK, "MK", false},
    {fnMD, "MD", false},
    {fnNA, "NA", false},
    {fnN1, "N1", false},
    {fnN2, "N2", false},
    {fnAA, "AA", false},
    {fnAS, "AS", false},
    {fnBP, "BP", false},
    {fnEP, "EP", false},
    {fnNP, "NP", false},
    {fnWN, "WN", false},
    {fnCE, "CE", false},
    {fnRO, "RO", false},
    {fnTR, "TR", false},
    {fnDT, "DT", false},
    {fnCO, "CO", false},
    {fnRE, "RE", false},
    {fnPA, "PA", false},
    {fnCH, "CH", false},
    {fnIA, "IA", false},
    {fnIY, "IY", false},
    {fnIM, "IM", false},
    {fnIR, "IR", false},
    {fnIS, "IS", false},
    {fnSA, "SA", false},
    {fnSN, "SN", false},
    {fnTM, "TM", false},
    {fnCP, "CP", false},
    {fnDA, "DA", false},
    {fnDW, "DW", false},
    {fnRU, "RU", false},
    {fnHZ, "HZ", false},
    {fnVL, "VL", false},
    {fnEX, "EX", false},
    {fnPS, "PS", false},
    {fnF1, "F1", false},
    {fnF2, "F2", false},
    {fnDllCall, "DLLCALL", false},
    {fnSet, "SET", false},
    {fnGet, "GET", false},
    {fnPlus, "PLUS", false},
    {fnType, "TYPE", false},
    {fnSuccess, "SUCCESS", false},
    {fnFactY, "FACT_Y", false},
    {fnFactM, "FACT_M", false},
    {fnFactD, "FACT_D", false},
    {fnTA, "TA", false},
    {fnUser, "USER", false},
    {fnSelected, "SELECTED", false},
    {fnFound, "FOUND", false},
    {fnCT, "CT", false},
    {fnIntsn, "INTSN", false},
    {fnLength, "LENGTH", false},
    {fnAntiDa, "ANTIDA", false},
    {fnInternal, "INTERNAL", false},
    {fnSed, "SED", false},
    {fnGed, "GED", false},
    {fnStamp, "STAMP", false},
    {fnStrip, "STRIP", false},
    {fnVer, "VER", false},
    {fnDir, "DIR", false},
    {fnSF, "SF", true},
    {fnHA, "HA", true},
    {fnJF, "JF", false},
    {fnTF, "TF", true},
    {fnUF, "UF", true},
    {fnFactF, "FACT_F", false},
    {fnPW, "PW", true},
    {fnFE, "FE", false},
    {fnCrc, "CRC", false},
    {fnHC, "HC", false},
    {fnDet, "DET", false},
    {fnUnicFile, "UNICFILE", false},
    {fnFsin, "FSIN", false},
    {fnFcos, "FCOS", false},
    {fnArctan, "ARCTAN", false},
    {fnSqrt, "SQRT", false},
    {fnAbs, "ABS", false},
    {fnRad, "RAD", false},
    {fnDgr, "DGR", false},
    {fnWin, "WIN", false},
    {fnDos, "DOS", false},
};

// Same scheme as OpcodeTable. Numbers in the gaps of the enum, such as 48 and 49, and fnUnknown
// itself keep a null code, which functionCode turns into an empty view.
struct FunctionTable {
    const char* codes[256] = {};
    bool printsUnknown[256] = {};
    constexpr FunctionTable() {
        for (const auto& e : functionEntries) {
            codes[e.number] = e.code;
            printsUnknown[e.number] = e.printsUnknown;
        }
    }
};
constexpr FunctionTable functionTable;

// Turns a null entry into an empty view, so callers test len rather than a pointer. The strings
// passed in are literals, which live for the whole run.
StrView ascii(const char* s) {
    return s ? StrView::of(s) : StrView();
}

}  // namespace

// The parameter is a byte and the table has 256 slots, so no range check is needed.
OperandClass operandClass(uint8_t opcode) {
    return opcodeTable.operands[opcode];
}

StrView opcodeName(uint8_t opcode) {
    const char* name = opcodeTable.names[opcode];
    return ascii(name ? name : "unknown");
}

// Takes an int, so the range is checked before indexing: -1 and 256 both give an empty view, just
// like an unused number.
StrView functionCode(int number) {
    return number >= 0 && number < 256 ? ascii(functionTable.codes[number]) : StrView();
}

int functionNumberOf(StrView name) {
    // INTERNAL keeps its row so that the profile can name it, but is skipped here: a form that
    // writes it gets fnUnknown.
    for (const auto& e : functionEntries)
        if (e.number != fnInternal && equals(name, StrView::of(e.code))) return e.number;
    return fnUnknown;
}

StrView functionProfileName(int number) {
    // Must come before the table lookup, because this function has a row and would otherwise print
    // as DLLCALL.
    if (number == fnDllCall) return ascii("60");
    const StrView code = functionCode(number);
    // The order of the two tests matters: the code is empty for a number outside 0..255, so the
    // flag array is never indexed out of bounds.
    if (code.len == 0 || functionTable.printsUnknown[number]) return ascii("UNKNOWN");
    return code;
}

// Expects an entry from 0 to 512. Entry 35 gives "loop" and nine blanks; entry 258 is function 2
// and gives "[ED]" and nine blanks. The last entry, 512, stands for number 256, which has no
// function, and prints "[UNKNOWN]".
ShortString<20> profileEntryName(int entry) {
    Str name;
    if (entry >= 256) {
        name = cp866("[");
        name.append(functionProfileName(entry - 256));
        name.append(cp866("]"));
    } else {
        name = opcodeName(uint8_t(entry));
    }
    // Pads but never cuts: "deleteobsolete" has 14 characters and comes out one wider than the
    // column, still within the 20 of the result.
    while (name.length() < 13)
        name.push(' ');
    return ShortString<20>(name);
}

}  // namespace kvl
