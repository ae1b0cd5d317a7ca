// The scripted console.
#include "tests/support/scripted_console.h"

#include "runtime/code_page.h"

namespace kvl::test {

// Feeds a queue of scripted events to the program and keeps the cells it writes in a grid 80
// columns wide. The key, text, bytes and mouse calls append to the queue, pollEvent() takes from
// its front, and row(), attrAt() and dump() read the grid back. Callers of the script and the
// read-back count positions from 1, events and cells from 0. Each write is logged as requested,
// even where the grid clips it.
void ScriptedConsole::writeCells(int row, int column, const ScreenCell* cells, int n) {
    writes.push_back({row, column, n});
    for (int i = 0; i < n; ++i) {
        const int c = column + i;
        // Cells outside the grid are dropped one by one: of five cells starting at column 78, only
        // the first two are stored.
        if (row >= 0 && row < rows_ && c >= 0 && c < 80)
            cells_[std::size_t(row) * 80 + std::size_t(c)] = cells[i];
    }
}

bool ScriptedConsole::pollEvent(ConsoleEvent* event, int) {
    if (!script_.empty()) {
        *event = script_.front();
        script_.pop_front();
        idlePolls_ = 0;
        // An event of kind none, as pause() queues, uses up one poll and reports no input, yet
        // still restarts the idle count.
        return event->kind != ConsoleEvent::Kind::none;
    }
    // Only consecutive polls on an empty script count: with a limit of 4000, the 4001st throws.
    if (++idlePolls_ > idlePollLimit) throw ScriptExhausted{dump()};
    return false;
}

void ScriptedConsole::key(VirtualKey vk, uint8_t modifiers) {
    ConsoleEvent e;
    e.kind = ConsoleEvent::Kind::key;
    e.vk = vk;
    e.modifiers = modifiers;
    switch (vk) {
        case VirtualKey::enter:
            e.ch = 13;
            break;
        case VirtualKey::esc:
            e.ch = 27;
            break;
        case VirtualKey::space:
            e.ch = 32;
            break;
        case VirtualKey::x:
            e.ch = 'x';
            break;
        default:
            break;
    }
    script_.push_back(e);
}

void ScriptedConsole::text(const std::string& utf8) {
    // A decoder of its own keeps typed text from touching the state that decoder_ carries between
    // bytes() calls.
    KeyDecoder decoder;
    std::vector<ConsoleEvent> events;
    for (char c : utf8) {
        if (c == 0x1B) continue;  // escapes belong in bytes()
        decoder.feed(&c, 1, &events);
    }
    decoder.timeout(&events);
    for (const auto& e : events)
        script_.push_back(e);
}

void ScriptedConsole::bytes(const std::string& raw) {
    std::vector<ConsoleEvent> events;
    decoder_.feed(raw.data(), raw.size(), &events);
    decoder_.timeout(&events);
    for (const auto& e : events)
        script_.push_back(e);
}

void ScriptedConsole::mouse(int column1, int row1, uint8_t buttons) {
    ConsoleEvent e;
    e.kind = ConsoleEvent::Kind::mouse;
    e.column = column1 - 1;
    e.row = row1 - 1;
    e.buttons = buttons;
    script_.push_back(e);
}

std::string ScriptedConsole::row(int row1) const {
    std::string out;
    if (row1 < 1 || row1 > rows_) return out;
    for (int c = 0; c < 80; ++c)
        appendUtf8(&out, cp866Glyphs[cellChar(cells_[std::size_t(row1 - 1) * 80 + std::size_t(c)])]);
    return out;
}

uint8_t ScriptedConsole::attrAt(int column1, int row1) const {
    // A position off the screen gives 0 rather than reading outside the grid.
    if (row1 < 1 || row1 > rows_ || column1 < 1 || column1 > 80) return 0;
    return cellAttr(cells_[std::size_t(row1 - 1) * 80 + std::size_t(column1 - 1)]);
}

std::string ScriptedConsole::dump() const {
    std::string out;
    for (int r = 1; r <= rows_; ++r) {
        char label[16];
        std::snprintf(label, sizeof label, "%2d|", r);
        out += label;
        out += row(r);
        out += "|\n";
    }
    return out;
}

}  // namespace kvl::test
