// The input side of the terminal layer.
#include "terminal/input.h"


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
    input.pressLatch.store(0);
    input.snapshotColumn = input.snapshotRow = 0;
    input.snapshotButtons = 0;
    input.mouseEnabled = input.pulldownOpen = input.menuTracking = input.mouseRowChanged = false;
    input.keyEndedWait = false;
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
        const uint8_t pressed = uint8_t(e.buttons & ~input.mouseButtons.load(std::memory_order_relaxed) & 3);
        if (pressed != 0) {
            const uint32_t at = uint32_t((e.column + 1) & 0xFFF) << 8 | uint32_t((e.row + 1) & 0xFFF) << 20;
            uint32_t old = input.pressLatch.load(std::memory_order_relaxed);
            while (!input.pressLatch.compare_exchange_weak(old, (old & 3) | pressed | at,
                                                           std::memory_order_release, std::memory_order_relaxed)) {
            }
        }
        input.mouseColumn.store(e.column + 1, std::memory_order_relaxed);
        input.mouseRow.store(e.row + 1, std::memory_order_relaxed);
        input.mouseButtons.store(e.buttons, std::memory_order_relaxed);
        announceInput();
        return true;
    }
    if (e.kind != ConsoleEvent::Kind::key) return true;
    if (input.mailbox.load(std::memory_order_acquire) & mailboxAvailable) return false;
    if (input.pressLatch.load(std::memory_order_acquire) != 0) return false;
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

namespace {

// A reader of keys alone does not look at the mouse: a press it finds unseen is let go, so the
// keys behind it come on.
void keysOnly() {
    if (input.pressLatch.load(std::memory_order_acquire) == 0) return;
    input.pressLatch.store(0, std::memory_order_release);
    if (screen.driver) screen.driver->keyTaken();
}

}  // namespace

bool keyPressed() {
    // A waiting key needs no pause; the pause paces the loops that poll for one.
    if (input.mailbox.load(std::memory_order_acquire) & mailboxAvailable) return true;
    keysOnly();
    delayMs(5);
    return input.mailbox.load(std::memory_order_acquire) & mailboxAvailable;
}

void waitForInput(uint32_t seen) {
    if (input.generation.load(std::memory_order_acquire) != seen) return;  // something came meanwhile
    if (!screen.driver || screen.driver->inlineMode()) {
        delayMs(5);
        return;
    }
    // A real terminal: block until the driver announces an event, without a timer, so an idle
    // program costs nothing. Starting to wait sends what was drawn.
    screen.driver->programWaits();
    {
        std::unique_lock<std::mutex> lock(input.generationMutex);
        input.generationChanged.wait(
            lock, [seen] { return input.generation.load(std::memory_order_acquire) != seen; });
    }
    screen.driver->programWorks();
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
            if (screen.driver) screen.driver->keyTaken();
            return uint8_t(box & 0xFF);
        }
        keysOnly();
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

// The mouse as it is now. Taking the latch as well makes a press that came (and perhaps went)
// since the last look count as down, once, at the place of the press.
void takeSnapshot(bool takeLatch) {
    input.snapshotColumn = input.mouseColumn.load(std::memory_order_relaxed);
    input.snapshotRow = input.mouseRow.load(std::memory_order_relaxed);
    input.snapshotButtons = input.mouseButtons.load(std::memory_order_relaxed);
    if (!takeLatch) return;
    const uint32_t latch = input.pressLatch.exchange(0, std::memory_order_acquire);
    const uint8_t pressed = uint8_t(latch & 3);
    if (pressed == 0) return;
    if (screen.driver) screen.driver->keyTaken();  // keys typed after the click may follow
    if ((input.snapshotButtons & pressed) != pressed) {
        input.snapshotColumn = int((latch >> 8) & 0xFFF);
        input.snapshotRow = int(latch >> 20);
    }
    input.snapshotButtons |= pressed;
}

bool keyWaiting() {
    return input.mailbox.load(std::memory_order_acquire) & mailboxAvailable;
}

bool unseenPress() {
    return input.pressLatch.load(std::memory_order_acquire) != 0;
}

}  // namespace

void waitKeyOrMouse() {
    input.mouseRowChanged = false;
    input.keyEndedWait = true;  // until the mouse ends it
    // The waits block until the driver announces an event, so the key is seen at once.
    if (!input.mouseEnabled) {
        for (;;) {
            const uint32_t seen = input.generation.load(std::memory_order_acquire);
            if (keyWaiting()) return;
            waitForInput(seen);
        }
    }
    // A button held from a click already reported is no new click; a press nobody has seen
    // yet is one, held or not.
    takeSnapshot(false);
    uint8_t startButtons = unseenPress() ? 0 : input.snapshotButtons;
    if (startButtons != 0) {
        delayMs(150);
        takeSnapshot(false);
        startButtons = unseenPress() ? 0 : input.snapshotButtons;
    }
    for (;;) {
        const uint32_t seen = input.generation.load(std::memory_order_acquire);
        if (keyWaiting()) {
            input.keyEndedWait = true;
            return;
        }
        takeSnapshot(true);  // after the key check, so a press taken here is always acted on
        input.keyEndedWait = false;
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
    }
}

}  // namespace kvl
