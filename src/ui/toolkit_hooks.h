// Help (F1) and the calculator (F3) are keys of nearly every screen; the toolkit calls them here,
// and the help system and the calculator install themselves when they start.
#pragma once

#include "runtime/short_string.h"

namespace kvl {

struct ToolkitHooks {
    void (*help)(StrView key) = nullptr;  // help on a topic or an item's text
    void (*calculator)() = nullptr;       // leaves its result in uiInput.calculatorValue
    ShortString<4> helpTopic;             // the topic F1 opens when no item names one
};

extern ToolkitHooks toolkit;

void resetToolkitHooks();
// Until the help system and the calculator are installed these do nothing.
void callHelp(StrView key);
void callCalculator();
// The message of a function not built yet.
inline constexpr auto notReadyText = cp866(" Эта функция еще не готова");
void showNotReady();

}  // namespace kvl
