// The input side of the terminal layer.
#include "terminal/input.h"

#include <chrono>

#include "terminal/screen.h"
#include "terminal/terminal_driver.h"

namespace kvl {

InputState input;

void resetTerminalInput() {
    input.mailbox.store(0);
    input.altDown.store(false);
    input.ctrlDown.store(false);
    input.shiftDown.store(false);
    input.mouseColumn.store(0);
    input.mouseRow.store(0);
    input.mouseButtons.store(0);
    input.snapshotColumn = input.snapshotRow = 0;
    input.snapshotButtons = 0;
    input.mouseEnabled = input.pulldownOpen = input.menuTracking = input.mouseRowChanged = false;
    input.clickedTopWord = Str();
    input.lastDragRow = 0;
}

namespace {

// Wakes a main thread that sleeps in waitForInput.
void announceInput() {
    {
        std::lock_guard<std::mutex> lock(input.generationMutex);
        input.generation.fetch_add(1, std::memory_order_release);
    }
    input.generationChanged.notify_all();
}

}  // namespace

MappedKey mapKeyEvent(const ConsoleEvent& e) {
    const bool alt = e.modifiers & modAlt, ctrl = e.modifiers & modCtrl, shift = e.modifiers & modShift;
    auto plain = [](KeyCode c) { return MappedKey{false, c, false}; };
    switch (e.vk) {
        case VirtualKey::enter:
            return plain(keyEnter);
        case VirtualKey::esc:
            return plain(keyEsc);
        case VirtualKey::space:
            return plain(keySpace);
        case VirtualKey::pgUp:
            return plain(keyPgUp);
        case VirtualKey::pgDn:
            return plain(keyPgDn);
        case VirtualKey::end:
            return plain(ctrl ? keyCtrlEnd : keyEnd);
        case VirtualKey::home:
            return plain(ctrl ? keyCtrlHome : keyHome);
        case VirtualKey::left:
            return plain(keyLeft);
        case VirtualKey::up:
            return plain(keyUp);
        case VirtualKey::right:
            return plain(keyRight);
        case VirtualKey::down:
            return plain(keyDown);
        case VirtualKey::insert:
            return plain(ctrl ? keyCtrlIns : shift ? keyShiftIns : keyIns);
        case VirtualKey::del:
            return plain(keyDel);
        case VirtualKey::x:
            if (alt) return MappedKey{false, keyAltX, true};
            break;
        case VirtualKey::f11:
        case VirtualKey::f12:
            return MappedKey{};
        case VirtualKey::none:
            // ч is where X is on a Russian keyboard: Alt with it quits as the status line says.
            if (alt && (e.ch == 0xE7 || e.ch == 0x97)) return MappedKey{false, keyAltX, true};
            break;
        default: {
            const int n = int(e.vk) - int(VirtualKey::f1);  // f1..f10
            return MappedKey{false, KeyCode((alt ? keyAltF1 : keyF1) + n), true};
        }
    }
    if (e.ch == 0) return MappedKey{};
    return plain(e.ch);
}

bool acceptConsoleEvent(const ConsoleEvent& e) {
    if (e.kind == ConsoleEvent::Kind::mouse) {
        input.mouseColumn.store(e.column + 1, std::memory_order_relaxed);
        input.mouseRow.store(e.row + 1, std::memory_order_relaxed);
        input.mouseButtons.store(e.buttons, std::memory_order_relaxed);
        announceInput();
        return true;
    }
    if (e.kind != ConsoleEvent::Kind::key) return true;
    if (input.mailbox.load(std::memory_order_acquire) & mailboxAvailable) return false;
    // Terminals report the modifiers only with a key, so the flags follow each key's report.
    input.altDown.store(e.modifiers & modAlt, std::memory_order_relaxed);
    input.ctrlDown.store(e.modifiers & modCtrl, std::memory_order_relaxed);
    input.shiftDown.store(e.modifiers & modShift, std::memory_order_relaxed);
    const MappedKey k = mapKeyEvent(e);
    if (k.dropped) return true;
    input.mailbox.store(mailboxAvailable | (k.extended ? mailboxExtended : 0) | k.code,
                        std::memory_order_release);
    announceInput();
    return true;
}

bool keyPressed() {
    delayMs(5);
    return input.mailbox.load(std::memory_order_acquire) & mailboxAvailable;
}

void waitForInput(uint32_t seen) {
    if (input.generation.load(std::memory_order_acquire) != seen) return;  // something came meanwhile
    if (!screen.driver || screen.driver->inlineMode()) {
        delayMs(5);
        return;
    }
    // A real terminal: block instead of polling, so an idle program costs next to nothing. The
    // time-out only bounds the sleep; every event wakes it at once.
    std::unique_lock<std::mutex> lock(input.generationMutex);
    input.generationChanged.wait_for(lock, std::chrono::milliseconds(250), [seen] {
        return input.generation.load(std::memory_order_acquire) != seen;
    });
}

uint8_t readKey() {
    for (;;) {
        const uint32_t seen = input.generation.load(std::memory_order_acquire);
        const uint32_t box = input.mailbox.load(std::memory_order_acquire);
        if (box & mailboxAvailable) {
            if (box & mailboxExtended) {
                input.mailbox.store(box & ~mailboxExtended, std::memory_order_release);
                return 0;
            }
            input.mailbox.store(0, std::memory_order_release);
            return uint8_t(box & 0xFF);
        }
        waitForInput(seen);
    }
}

KeyCode getKey() {
    const uint8_t first = readKey();
    if (first != 0) return first;
    if (!keyPressed()) return 0;
    const uint8_t second = readKey();
    return second >= 128 ? second : uint8_t(second + 128);
}

bool altDown() {
    return input.altDown.load(std::memory_order_relaxed);
}
bool ctrlDown() {
    return input.ctrlDown.load(std::memory_order_relaxed);
}
bool shiftDown() {
    return input.shiftDown.load(std::memory_order_relaxed);
}

Str screenWordAt(int column, int row) {
    auto separator = [](uint8_t c) { return c == 0 || c == 32 || c == 179 || c == 186; };
    Str word;
    int x = column;
    while (x > 1 && !separator(screenCharAt(x, row)))
        --x;
    if (separator(screenCharAt(x, row))) ++x;
    while (x < screenColumns && !separator(screenCharAt(x, row)))
        word.push(screenCharAt(x++, row));
    return word;
}

Str topLineWord(int column, int row) {
    if (row != 1 || column >= 50 || column < 1) return Str();
    return screenWordAt(column, 1);
}

namespace {

void takeSnapshot() {
    input.snapshotColumn = input.mouseColumn.load(std::memory_order_relaxed);
    input.snapshotRow = input.mouseRow.load(std::memory_order_relaxed);
    input.snapshotButtons = input.mouseButtons.load(std::memory_order_relaxed);
}

}  // namespace

void waitKeyOrMouse() {
    input.mouseRowChanged = false;
    if (!input.mouseEnabled) {
        for (;;) {
            const uint32_t seen = input.generation.load(std::memory_order_acquire);
            if (keyPressed()) return;
            waitForInput(seen);
        }
    }
    takeSnapshot();
    uint8_t startButtons = input.snapshotButtons;
    if (startButtons != 0) {
        delayMs(150);
        takeSnapshot();
        startButtons = input.snapshotButtons;
    }
    for (;;) {
        const uint32_t seen = input.generation.load(std::memory_order_acquire);
        if (keyPressed()) return;
        const uint8_t buttons = input.snapshotButtons;
        if (input.snapshotRow == 1) {
            if (buttons != 0) {
                const Str word = topLineWord(input.snapshotColumn, input.snapshotRow);
                if (!word.empty() && differs(word, input.clickedTopWord)) {
                    input.clickedTopWord = word;
                    input.lastDragRow = 0;
                    input.snapshotButtons = 1;
                    return;
                }
            }
        } else if (input.pulldownOpen && input.menuTracking) {
            input.clickedTopWord = Str();
            if (startButtons == 0) {
                if (buttons == 1) return;
            } else {
                if (buttons == 0) return;
                if (input.snapshotRow != input.lastDragRow) {
                    input.lastDragRow = input.snapshotRow;
                    input.mouseRowChanged = true;
                    return;
                }
            }
        } else {
            input.clickedTopWord = Str();
            input.lastDragRow = 0;
            if (startButtons == 0) {
                if (buttons != 0) return;
            } else if (buttons == 0) {
                startButtons = 0;
            }
        }
        waitForInput(seen);
        takeSnapshot();
    }
}

}  // namespace kvl
