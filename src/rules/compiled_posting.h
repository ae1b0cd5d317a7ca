// The compiled fields of a posting: its words, the accounts and correspondence entry found for
// them, the special line kinds, and the program of its amount. Built by compilePosting, kept
// beside the node (RuleNode::compiled) and never stored in a file.
#pragma once

#include <cstdint>

#include "accounts/account_record.h"
#include "accounts/correspondence.h"
#include "forms/form_files.h"
#include "forms/program.h"
#include "runtime/short_string.h"

namespace kvl {

// The node's 32-bit usageTicks counts the profile's clock in units of this many.
inline constexpr uint64_t profileTickSize = 1024;

struct CompiledPosting {
    ShortString<10> debitToken;
    ShortString<10> creditToken;
    uint16_t amountStart = 0;  // position in text (from 1) of the amount part; 0: none
    ShortString<15> formName;  // the coefficient file or document form
    ShortString<10> argumentWord;
    // Found by the two words at compile time, in the chart of compiledGeneration.
    Account* debitAccount = nullptr;
    Account* creditAccount = nullptr;
    CorrespondenceEntry* correspondence = nullptr;
    bool isHotKey = false, isCreateDocument = false, isBreakIf = false, isContinueIf = false;
    bool isConstantCoefficient = false;
    float constantFactor = 0;  // single precision, as the factor is kept
    bool usesAmount = false;
    Program expression;                       // an amount expression or a condition, owned here
    const Form* coefficientFile = nullptr;    // shared through the form cache
    const Program* postingProgram = nullptr;  // &expression, &coefficientFile->mainList, or null
    int32_t pragmaFirst = -1, pragmaSecond = -1;
    bool isMultiline = false;
    int parameterSlot = 0;    // a credit of the "=" forms: the parameter 1..9 it sets
    uint64_t usageClock = 0;  // the profile's clock counts; usageTicks holds them by profileTickSize
};

}  // namespace kvl
