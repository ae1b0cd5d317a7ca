// The run-time limits of the form language's stores and the messages they stop a run with.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

namespace kvl {

enum class RunFault : uint8_t {
    none,
    valueStackOverflow,
    valueStackUnderflow,
    variableStackOverflow,  // a call marker or a bound argument finds the local stack full
    localStackOverflow,     // LOCAL finds it full
    callStackOverflow,
    nothingToReturnTo,
    tooFewArguments,
    arrayIndexTooLarge,
    arrayIndexBelowZero,
    arrayIndexBelowOne,
    notANumber,
    arrayMemory,
};

// The text a fault stops the run with; empty for none.
StrView runFaultText(RunFault fault);

}  // namespace kvl
