// Terminal byte sequences to console events.
#include "terminal/key_decoder.h"

#include <cstdlib>

#include "runtime/code_page.h"

namespace kvl {

namespace {

constexpr char esc = 0x1B;

ConsoleEvent keyEvent(VirtualKey vk, uint8_t ch, uint8_t modifiers) {
    return ConsoleEvent::key(vk, ch, modifiers);
}

// xterm's modifier parameter: 1 + (shift 1, alt 2, ctrl 4, meta 8 taken as alt).
uint8_t modifiersOfParameter(int p) {
    if (p < 2) return 0;
    const int bits = p - 1;
    uint8_t m = 0;
    if (bits & 1) m |= modShift;
    if (bits & 2) m |= modAlt;
    if (bits & 4) m |= modCtrl;
    if (bits & 8) m |= modAlt;
    return m;
}

VirtualKey tildeKey(int n) {
    switch (n) {
        case 1:
        case 7:
            return VirtualKey::home;
        case 2:
            return VirtualKey::insert;
        case 3:
            return VirtualKey::del;
        case 4:
        case 8:
            return VirtualKey::end;
        case 5:
            return VirtualKey::pgUp;
        case 6:
            return VirtualKey::pgDn;
        case 11:
            return VirtualKey::f1;
        case 12:
            return VirtualKey::f2;
        case 13:
            return VirtualKey::f3;
        case 14:
            return VirtualKey::f4;
        case 15:
            return VirtualKey::f5;
        case 17:
            return VirtualKey::f6;
        case 18:
            return VirtualKey::f7;
        case 19:
            return VirtualKey::f8;
        case 20:
            return VirtualKey::f9;
        case 21:
            return VirtualKey::f10;
        case 23:
            return VirtualKey::f11;
        case 24:
            return VirtualKey::f12;
        default:
            return VirtualKey::none;
    }
}

VirtualKey letterKey(char final) {
    switch (final) {
        case 'A':
            return VirtualKey::up;
        case 'B':
            return VirtualKey::down;
        case 'C':
            return VirtualKey::right;
        case 'D':
            return VirtualKey::left;
        case 'H':
            return VirtualKey::home;
        case 'F':
            return VirtualKey::end;
        case 'P':
            return VirtualKey::f1;
        case 'Q':
            return VirtualKey::f2;
        case 'R':
            return VirtualKey::f3;
        case 'S':
            return VirtualKey::f4;
        default:
            return VirtualKey::none;
    }
}

// The key of a single character: the few with their own virtual key, the rest by character.
ConsoleEvent characterEvent(uint8_t ch, uint8_t modifiers) {
    switch (ch) {
        case 0x0D:
        case 0x0A:
            return keyEvent(VirtualKey::enter, 13, modifiers);
        case 0x1B:
            return keyEvent(VirtualKey::esc, 27, modifiers);
        case 0x20:
            return keyEvent(VirtualKey::space, 32, modifiers);
        case 0x7F:
        case 0x08:
            return keyEvent(VirtualKey::none, 8, modifiers);
        case 'x':
        case 'X':
            return keyEvent(VirtualKey::x, ch, modifiers);
        default:
            break;
    }
    if (ch < 0x20 && ch != 0x09) modifiers |= modCtrl;
    return keyEvent(VirtualKey::none, ch, modifiers);
}

}  // namespace

void KeyDecoder::addSequence(const std::string& bytes, VirtualKey vk, uint8_t modifiers) {
    if (bytes.empty() || bytes[0] != esc) return;  // only escape sequences need a table
    extra_.push_back({bytes, vk, modifiers});
}

void KeyDecoder::feed(const char* bytes, std::size_t n, std::vector<ConsoleEvent>* out) {
    buffer_.append(bytes, n);
    while (!buffer_.empty()) {
        const int used = decodeFront(false, out);
        if (used == 0) break;
        buffer_.erase(0, std::size_t(used));
    }
    // A sequence that never ends must not grow without bound.
    if (buffer_.size() > 64) timeout(out);
}

void KeyDecoder::timeout(std::vector<ConsoleEvent>* out) {
    while (!buffer_.empty()) {
        int used = decodeFront(true, out);
        if (used <= 0) used = 1;
        buffer_.erase(0, std::size_t(used));
    }
}

int KeyDecoder::decodeFront(bool final, std::vector<ConsoleEvent>* out) {
    if (buffer_[0] == esc) return decodeEscape(0, final, 0, out);
    return decodeCharacter(0, final, 0, out);
}

int KeyDecoder::decodeCharacter(std::size_t at, bool final, uint8_t extraModifiers,
                                std::vector<ConsoleEvent>* out) {
    const uint8_t b = uint8_t(buffer_[at]);
    if (b < 0x80) {
        out->push_back(characterEvent(b, extraModifiers));
        return 1;
    }
    // A UTF-8 sequence: wait for all of it unless the wait is over.
    std::size_t need = (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    if (buffer_.size() - at < need) {
        if (!final) return 0;
        need = 1;
    }
    char32_t cp;
    const std::size_t len = decodeUtf8(std::string_view(buffer_).substr(at, need), 0, &cp);
    const int byte = unicodeToCp866(cp);
    if (byte > 0) out->push_back(characterEvent(uint8_t(byte), extraModifiers));
    return int(len);
}

int KeyDecoder::decodeEscape(std::size_t at, bool final, uint8_t extraModifiers,
                             std::vector<ConsoleEvent>* out) {
    const std::size_t rest = buffer_.size() - at;
    // The terminal's own sequences first, longest match; wait while a longer one may follow.
    std::size_t best = 0;
    const Sequence* found = nullptr;
    bool couldGrow = false;
    for (const auto& s : extra_) {
        if (s.bytes.size() <= rest && buffer_.compare(at, s.bytes.size(), s.bytes) == 0) {
            if (s.bytes.size() > best) {
                best = s.bytes.size();
                found = &s;
            }
        } else if (s.bytes.size() > rest && s.bytes.compare(0, rest, buffer_, at, rest) == 0) {
            couldGrow = true;
        }
    }
    if (couldGrow && !final) return 0;
    if (found) {
        out->push_back(keyEvent(found->vk, 0, uint8_t(found->modifiers | extraModifiers)));
        return int(best);
    }
    auto loneEscape = [&] {
        out->push_back(keyEvent(VirtualKey::esc, 27, extraModifiers));
        return 1;
    };
    if (rest == 1) return final ? loneEscape() : 0;
    const char second = buffer_[at + 1];
    if (second == '[' || second == 'O') {
        const int used =
            second == '[' ? decodeCsi(at, extraModifiers, out) : decodeSs3(at, extraModifiers, out);
        if (used > 0) return used;
        if (used == 0 && !final) return 0;
        return loneEscape();  // not a sequence we know: the rest follows as characters
    }
    if (second == esc && extraModifiers == 0) {
        // ESC before a function key's whole sequence is that key with Alt (how rxvt and the
        // Linux console send Alt-F1..F10). Before anything else it is an Esc of its own that
        // came in one burst with what follows: Esc then Down, Esc then Esc.
        std::vector<ConsoleEvent> inner;
        const uint8_t buttons = buttons_;
        const int used = decodeEscape(at + 1, final, modAlt, &inner);
        buttons_ = buttons;  // a mouse report in there is decoded again, on its own
        if (used == 0) return 0;
        if (used > 1 && inner.size() == 1 && inner[0].kind == ConsoleEvent::Kind::key &&
            inner[0].vk >= VirtualKey::f1 && inner[0].vk <= VirtualKey::f10) {
            out->push_back(inner[0]);
            return used + 1;
        }
        return loneEscape();
    }
    if (second == '\r' || second == '\n') return loneEscape();  // Alt-Enter means nothing here
    // ESC before a character: Alt with that character.
    const int inner = decodeCharacter(at + 1, final, uint8_t(extraModifiers | modAlt), out);
    return inner == 0 ? 0 : inner + 1;
}

int KeyDecoder::decodeSs3(std::size_t at, uint8_t extraModifiers, std::vector<ConsoleEvent>* out) {
    // ESC O, possibly a modifier digit, then the final letter.
    std::size_t p = at + 2;
    if (p >= buffer_.size()) return 0;
    uint8_t mods = extraModifiers;
    if (buffer_[p] >= '1' && buffer_[p] <= '9') {
        mods |= modifiersOfParameter(buffer_[p] - '0');
        if (++p >= buffer_.size()) return 0;
    }
    const char f = buffer_[p];
    const VirtualKey vk = f == 'M' ? VirtualKey::enter : letterKey(f);
    if (vk == VirtualKey::none) return -1;
    out->push_back(keyEvent(vk, vk == VirtualKey::enter ? 13 : 0, mods));
    return int(p + 1 - at);
}

int KeyDecoder::decodeCsi(std::size_t at, uint8_t extraModifiers, std::vector<ConsoleEvent>* out) {
    // ESC [ [<] params final; the Linux console's function keys are ESC [ [ A..E.
    std::size_t p = at + 2;
    if (p >= buffer_.size()) return 0;
    if (buffer_[p] == '[') {
        if (p + 1 >= buffer_.size()) return 0;
        const char f = buffer_[p + 1];
        if (f >= 'A' && f <= 'E') {
            out->push_back(keyEvent(VirtualKey(int(VirtualKey::f1) + (f - 'A')), 0, extraModifiers));
            return int(p + 2 - at);
        }
        return -1;
    }
    const bool sgrMouse = buffer_[p] == '<';
    if (sgrMouse) ++p;
    if (!sgrMouse && buffer_[p] == 'M') {
        // Legacy mouse report: three bytes follow, each 32 + value.
        if (buffer_.size() < p + 4) return 0;
        const int cb = uint8_t(buffer_[p + 1]) - 32, cx = uint8_t(buffer_[p + 2]) - 33,
                  cy = uint8_t(buffer_[p + 3]) - 33;
        mouseEvent(cb, cx, cy, (cb & 3) == 3, out);
        return int(p + 4 - at);
    }
    int params[8] = {0};
    int count = 0;
    bool any = false;
    for (; p < buffer_.size(); ++p) {
        const char c = buffer_[p];
        if (c >= '0' && c <= '9') {
            if (count < 8 && params[count] < 100000) params[count] = params[count] * 10 + (c - '0');
            any = true;
        } else if (c == ';') {
            if (count < 7) ++count;
        } else if (uint8_t(c) >= 0x40 && uint8_t(c) <= 0x7E) {
            break;
        } else {
            return -1;
        }
    }
    if (p >= buffer_.size()) return 0;
    const char final = buffer_[p];
    const int used = int(p + 1 - at);
    if (sgrMouse) {
        if (final != 'M' && final != 'm') return -1;
        mouseEvent(params[0], params[1] - 1, params[2] - 1, final == 'm', out);
        return used;
    }
    const uint8_t mods = uint8_t(extraModifiers | modifiersOfParameter(count >= 1 ? params[1] : 0));
    if (final == '~') {
        const VirtualKey vk = tildeKey(any ? params[0] : 0);
        if (vk == VirtualKey::none) return used;  // a key we do not know is swallowed whole
        out->push_back(keyEvent(vk, 0, mods));
        return used;
    }
    const VirtualKey vk = letterKey(final);
    if (vk != VirtualKey::none) {
        out->push_back(keyEvent(vk, 0, mods));
        return used;
    }
    return used;  // focus reports and the like carry nothing for us
}

void KeyDecoder::mouseEvent(int code, int x, int y, bool release, std::vector<ConsoleEvent>* out) {
    if (code & 64) return;  // the wheel
    const int button = code & 3;
    const uint8_t bit = button == 0 ? 1 : button == 2 ? 2 : button == 1 ? 4 : 0;
    if (!(code & 32)) {  // not a motion report: a press or a release
        if (release) {
            buttons_ = bit ? uint8_t(buttons_ & ~bit) : 0;
        } else if (bit) {
            buttons_ |= bit;
        }
    }
    ConsoleEvent e;
    e.kind = ConsoleEvent::Kind::mouse;
    e.column = x < 0 ? 0 : x;
    e.row = y < 0 ? 0 : y;
    e.buttons = uint8_t(buttons_ & 3);
    out->push_back(e);
}

}  // namespace kvl
