// Start of the interactive program: console, driver thread, and the screen until the shell's
// main loop takes over.
#include "app/interactive.h"

#include <cstdio>
#include <string>

#include "terminal/curses_console.h"
#include "terminal/input.h"
#include "terminal/screen.h"
#include "terminal/terminal_driver.h"
#include "ui/box.h"
#include "ui/fatal_stop.h"
#include "ui/messages.h"
#include "ui/palette.h"

namespace kvl {

namespace {

void drawStartScreen() {
    applyPalette(3);
    resetBoxes();
    // Desktop, menu bar and status line in the palette's colours.
    fillCells(makeCell(0xB0, uint8_t(paletteColour(2) * 16 + paletteColour(1))), 0,
              screenColumns * screenRowCount() - 1);
    const uint8_t bar = uint8_t(paletteColour(4) * 16 + paletteColour(3));
    setWindow(1, 1, screenColumns, screenRowCount());
    screen.textAttr = bar;
    gotoXY(1, 1);
    clearToLineEnd();
    writeString(cp866(" Kvelano"));
    gotoXY(1, screenRowCount());
    clearToLineEnd();
    writeString(cp866(" Alt-X выход"));

    static Box box;
    initBox(box, 20, 10, 60, 16);
    setBoxColours(box, int(paletteColour(3)), int(paletteColour(4)));
    setBorderStyle(box, 1);
    setBoxTitle(box, cp866(" Квелано "), int(paletteColour(37)), int(paletteColour(38)));
    openBox(box, false);
    gotoXY(3, 2);
    writeString(cp866("Бухгалтерия малого предприятия"));
    gotoXY(3, 4);
    writeString(cp866("Для выхода нажмите Alt-X"));
    hideCursor();
}

}  // namespace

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
    input.mouseEnabled = true;

    drawStartScreen();
    for (;;) {
        if (getKey() == keyAltX) requestStop(exitOrderly);
    }
}

}  // namespace kvl
