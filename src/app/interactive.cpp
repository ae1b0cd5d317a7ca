// Start of the interactive program: the console and its driver thread, then the program's own
// start sequence and main loop, which end only through the program's stops.
#include "app/interactive.h"

#include <cstdio>
#include <string>

#include "shell/form_statement_hooks.h"
#include "shell/main_loop.h"
#include "terminal/curses_console.h"
#include "terminal/input.h"
#include "terminal/terminal_driver.h"
#include "ui/messages.h"

namespace kvl {

int runInteractive() {
    static CursesConsole console;
    std::string error;
    if (!console.open(&error)) {
        std::fprintf(stderr, "kvelano: %s\n", error.c_str());
        return 2;
    }
    installTerminalSignalHandlers();
    static TerminalDriver driver(console, TerminalDriver::Mode::threaded);
    resetTerminalInput();
    driver.start();
    installToolkitHooks();  // messages and fatal stops of every layer now use the screen
    installFormStatementHooks();
    startProgram();
}

}  // namespace kvl
