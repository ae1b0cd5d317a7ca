// The one interface to the outside terminal: its size, runs of cells, the cursor, and events.
// The real backend sits on ncursesw; tests use a scripted console.
#pragma once

#include <cstdint>

namespace kvl {

// 16 bits: the CP866 character in the low byte, the attribute (foreground bits 0-3,
// background bits 4-7) in the high byte.
using ScreenCell = uint16_t;

constexpr ScreenCell makeCell(uint8_t ch, uint8_t attr) {
    return ScreenCell(ch | (attr << 8));
}
constexpr uint8_t cellChar(ScreenCell c) {
    return uint8_t(c & 0xFF);
}
constexpr uint8_t cellAttr(ScreenCell c) {
    return uint8_t(c >> 8);
}

// The keys the key-code table tells apart; every other key travels as its character.
enum class VirtualKey : uint8_t {
    none,
    enter,
    esc,
    space,
    pgUp,
    pgDn,
    end,
    home,
    left,
    up,
    right,
    down,
    insert,
    del,
    x,
    f1,  // f1..f10 are consecutive
    f2,
    f3,
    f4,
    f5,
    f6,
    f7,
    f8,
    f9,
    f10,
    f11,
    f12,
};

inline constexpr uint8_t modAlt = 1;
inline constexpr uint8_t modCtrl = 2;
inline constexpr uint8_t modShift = 4;

struct ConsoleEvent {
    // hangUp: the terminal went away (its input ended); nothing more will come.
    enum class Kind : uint8_t { none, key, mouse, resize, hangUp };
    Kind kind = Kind::none;
    // key: the CP866 character (0 for keys without one), the virtual key, the modifiers held
    uint8_t ch = 0;
    VirtualKey vk = VirtualKey::none;
    uint8_t modifiers = 0;
    // mouse: 0-based position and the buttons now down (bit 0 left, bit 1 right)
    int column = 0, row = 0;
    uint8_t buttons = 0;

    static ConsoleEvent key(VirtualKey vk, uint8_t ch, uint8_t modifiers = 0) {
        ConsoleEvent e;
        e.kind = Kind::key;
        e.vk = vk;
        e.ch = ch;
        e.modifiers = modifiers;
        return e;
    }
};

class Console {
  public:
    virtual ~Console() = default;
    virtual int columns() const = 0;
    virtual int rows() const = 0;
    // Writes n cells at 0-based (row, column).
    virtual void writeCells(int row, int column, const ScreenCell* cells, int n) = 0;
    virtual void placeCursor(int row, int column) = 0;
    virtual void setCursorVisible(bool visible) = 0;
    // Makes what was written visible; called once after each refresh pass.
    virtual void flush() = 0;
    // Waits up to timeoutMs (without limit when negative) for one event; false when none came
    // or the wait was cut short by wake().
    virtual bool pollEvent(ConsoleEvent* event, int timeoutMs) = 0;
    // Ends a pollEvent that waits, or the next one, early. Any thread may call it, and a signal
    // handler too.
    virtual void wake() {}
    // Gives the terminal back as it was found; called once, after the last pass.
    virtual void close() {}
    // Lends the terminal to another program (RU) and takes it back, as the screen was set up.
    virtual void suspend() {}
    virtual void resume() {}
};

}  // namespace kvl
