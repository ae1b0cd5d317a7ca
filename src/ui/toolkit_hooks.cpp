// Help and calculator entry points.
#include "ui/toolkit_hooks.h"

#include "ui/messages.h"

namespace kvl {

// Requests for help and the calculator go through the function pointers in this one shared global;
// while a pointer is null, its call does nothing.
ToolkitHooks toolkit;

void resetToolkitHooks() {
    toolkit = ToolkitHooks();
    toolkit.helpTopic = cp866("MAIN");
}

void callHelp(StrView key) {
    if (toolkit.help) toolkit.help(key);
}

void callCalculator() {
    if (toolkit.calculator) toolkit.calculator();
}

void showNotReady() {
    showMessage(notReadyText);
}

}  // namespace kvl
