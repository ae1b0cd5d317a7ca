// Status line, messages and the yes/no question.
#include "ui/messages.h"

#include <vector>

#include "runtime/host.h"
#include "runtime/number_text.h"
#include "terminal/input.h"
#include "terminal/screen.h"
#include "ui/box.h"
#include "ui/fatal_stop.h"
#include "ui/input_routine.h"
#include "ui/palette.h"

namespace kvl {

// Shows one-line texts and a yes/no box over whatever is on screen, and holds the caller in a
// readInput loop until the user answers. Messages save the rows they cover as cells and put them
// back afterwards, while the question leaves that to openBox and closeBox. Keys and clicks arrive
// through the shared uiInput, whose showing flags are raised for the length of each wait.
std::vector<ScreenCell> saveRow(int row, int first, int last) {
    std::vector<ScreenCell> cells;
    for (int x = first; x <= last; ++x)
        cells.push_back(screenCellAt(x, row));
    return cells;
}

// The width comes from cells alone, so first must be the column the cells were saved from.
void restoreRow(int row, int first, const std::vector<ScreenCell>& cells) {
    for (std::size_t i = 0; i < cells.size(); ++i)
        putScreenCell(first + int(i), row, cells[i]);
}

namespace {

void messageHook(StrView text) {
    showMessage(text);
}

}  // namespace

void showStatus(StrView text) {
    const int row = screenRowCount();
    const uint8_t plain = paletteAttr(3, 4), hot = paletteAttr(5, 6);
    int x = 1;
    // i counts source characters and x screen columns; a backslash advances only i, so "\\F1"
    // fills two columns, with F hot.
    for (int i = 0; i < text.len && x <= screenColumns; ++i) {
        if (text.data[i] == '\\') {
            // A backslash at the very end has nothing to highlight and is dropped.
            if (++i >= text.len) break;
            putScreenCell(x++, row, makeCell(text.data[i], hot));
        } else {
            putScreenCell(x++, row, makeCell(text.data[i], plain));
        }
    }
    for (; x <= screenColumns; ++x)
        putScreenCell(x, row, makeCell(' ', plain));
}

void showMessage(StrView text) {
    uiInput.messageShowing = true;
    const int statusRow = screenRowCount();
    // Saved before showStatus overwrites the row with the Esc hint.
    const std::vector<ScreenCell> status = saveRow(statusRow, 1, screenColumns);
    showStatus(cp866(" Нажмите \\E\\s\\c"));
    // With 50 rows this is row 49 when the desktop is drawn, otherwise row 48.
    const int row = boxes.desktopDrawn ? statusRow - 1 : statusRow - 2;
    const std::vector<ScreenCell> saved = saveRow(row, 1, 79);
    const uint8_t attr = paletteAttr(33, 34);
    for (int x = 1; x <= 79; ++x) {
        const uint8_t ch = x <= 78 && x <= text.len ? text.data[x - 1] : ' ';
        putScreenCell(x, row, makeCell(ch, attr));
    }
    for (;;) {
        readInput();
        if (uiInput.altAtKey) {
            // The next readInput returns this same key at once, so the caller still gets it.
            uiInput.redeliverKey = true;
            break;
        }
        // A lastKey of 0 is a click; other keys keep the message up.
        if (uiInput.lastKey == keyEsc || uiInput.lastKey == 0) break;
    }
    restoreRow(row, 1, saved);
    restoreRow(statusRow, 1, status);
    uiInput.messageShowing = false;
}

void showMessageNumber(StrView text, long long n) {
    showMessage(text + intToText(n, 0));
}

void showMessageThenStop(StrView text) {
    showMessage(text);
    fatalStop(text, exitFatal);
}

bool askYesNo(StrView questionText) {
    // A longer question would push the box off the screen.
    const Str question = copySub(questionText, 1, 62);
    const int len = question.length();
    uiInput.questionShowing = true;
    // Centres the box: 45 characters give columns 9 to 72, and the maximum of 62 gives 1 to 80.
    const int x1 = (66 - len) / 2 - 1;
    Box box;
    initBox(box, x1, 11, 81 - x1, 13);
    setBorderStyle(box, 1);
    setBoxColours(box, paletteColour(3), paletteColour(4));
    openBox(box, false);
    const uint8_t menu = paletteAttr(3, 4), selected = paletteAttr(7, 8);
    bool yes = true;
    for (;;) {
        screen.textAttr = menu;
        gotoXY(1, 1);
        writeString(question + cp866(" "));
        gotoXY(len + 2, 1);
        screen.textAttr = yes ? selected : menu;
        writeString(cp866("  Да  "));
        gotoXY(len + 9, 1);
        screen.textAttr = yes ? menu : selected;
        writeString(cp866("  Нет "));
        hideCursor();
        readInput();
        const KeyCode k = uiInput.lastKey;
        if (k == 'Y' || k == 'y' || k == 'D' || k == 0x84 || k == 0xA4 || (k == 'd' && !uiInput.altAtKey)) {
            yes = true;
            break;
        }
        // 0xAD is both the CP866 letter н and the Alt-X code; altAtKey tells them apart, so Alt-X
        // is no answer.
        if (k == 'N' || k == 'n' || k == 0x8D || (k == 0xAD && !uiInput.altAtKey)) {
            yes = false;
            break;
        }
        if (k == keyLeft || k == keyRight) {
            yes = !yes;
            continue;
        }
        if (k == keyEnter) break;
        // Row 12 is the text row inside the frame. Window column 1 is screen column x1 + 1, so the
        // first answer, written at len + 2, starts at x1 + len + 2.
        if (k == 0 && uiInput.clickRow == 12) {
            const int c = uiInput.clickColumn;
            if (c >= x1 + len + 2 && c <= x1 + len + 7) {
                yes = true;
                break;
            }
            // Starts one column before the second answer, so the gap between the two counts as no.
            if (c >= x1 + len + 8 && c <= x1 + len + 14) {
                yes = false;
                break;
            }
        }
    }
    closeBox(box);
    uiInput.questionShowing = false;
    return yes;
}

void beep() {
    soundOn(220);
    delayMs(200);
    soundOff();
    delayMs(150);
}

void installToolkitHooks() {
    host.showMessage = messageHook;
    installFatalStopScreen();
}

}  // namespace kvl
