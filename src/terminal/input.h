// Keyboard and mouse input: the one-key mailbox filled by the terminal driver, the modifier
// flags, the mouse state, and the waits every screen reads its keys through.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "runtime/short_string.h"
#include "terminal/console.h"
#include "terminal/key_codes.h"

namespace kvl {

struct InputState {
    // The mailbox as one word, so a key is published whole: bit 16 available, bit 8 extended,
    // the low byte the code. The driver writes it only while it is empty; the main thread takes it.
    std::atomic<uint32_t> mailbox{0};
    std::atomic<bool> altDown{false}, ctrlDown{false}, shiftDown{false};
    std::atomic<int> mouseColumn{0}, mouseRow{0};  // 1-based
    std::atomic<uint8_t> mouseButtons{0};
    // Presses not yet seen by the toolkit's snapshot, so that a click whose release arrives in
    // the same read is not lost: the buttons pressed in bits 0-1, the column of the press in
    // bits 8-19 and its row in bits 20-31 (1-based).
    std::atomic<uint32_t> pressLatch{0};
    // Counts every key and mouse event taken in, so waits can sleep until something happens.
    std::atomic<uint32_t> generation{0};
    std::mutex generationMutex;
    std::condition_variable generationChanged;

    // The toolkit's snapshot of the mouse, taken by waitKeyOrMouse (main thread only).
    int snapshotColumn = 0, snapshotRow = 0;
    uint8_t snapshotButtons = 0;

    bool mouseEnabled = false;  // switched on when the toolkit starts
    bool pulldownOpen = false;  // a pull-down of the main menu is shown
    bool menuTracking = false;  // a vertical menu waits for a choice
    bool mouseRowChanged = false;
    bool keyEndedWait = false;  // waitKeyOrMouse returned for a key, not for the mouse
    Str clickedTopWord;
    int lastDragRow = 0;
};

extern InputState input;

void resetTerminalInput();

inline constexpr uint32_t mailboxAvailable = 1u << 16;
inline constexpr uint32_t mailboxExtended = 1u << 8;

struct MappedKey {
    bool dropped = true;
    KeyCode code = 0;
    bool extended = false;
};

// The key-code table: a key event of the console as the program's code.
MappedKey mapKeyEvent(const ConsoleEvent& event);

// Driver side: takes one console event into the input state. Returns false for a key while the
// mailbox is full, or while a press the program has not looked at yet came before it (the
// caller keeps the event and offers it again), so a click and the keys after it keep their order.
bool acceptConsoleEvent(const ConsoleEvent& event);

bool keyPressed();
// Sleeps until an event arrives after the one counted as seen (input.generation); on the virtual
// clock of the tests it is one 5 ms poll.
void waitForInput(uint32_t seen);
uint8_t readKey();
KeyCode getKey();
bool altDown();
bool ctrlDown();
bool shiftDown();

// The wait of the toolkit's input routine: returns when a key is waiting or the mouse did
// something the menus and lists act on.
void waitKeyOrMouse();

// The word at (column, row) between separators (0, blank, '│', '║'), ending before column 80.
Str screenWordAt(int column, int row);
// The word of screen row 1 under the mouse column (empty off row 1 or from column 50 on).
Str topLineWord(int mouseColumn, int mouseRow);

}  // namespace kvl
