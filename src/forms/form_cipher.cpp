// The scrambler of enciphered forms. Layout after the two plain lines: four hexadecimal digits
// of the start key (lowest digit first), two digits per payload byte (low digit first), then a
// trailer of 59 characters that the payload count leaves out.
#include "forms/form_cipher.h"

#include <cstdint>

namespace kvl {

namespace {

// Turns form text into hexadecimal digits and back by XOR with a fixed table of 30000 bytes and a
// mask. Both directions step through the table in the same way, from a position taken from a
// 16-bit start key that encipherForm computes from the text and writes ahead of the payload for
// decipherForm to read. A change to the table, the mask, the layout or the stepping makes files
// already written unreadable.
constexpr int keyLength = 30000;
constexpr int trailerLength = 59;
constexpr uint8_t mask = 0xA7;
constexpr uint8_t lineEndByte = 0x0A;
constexpr uint8_t fillerByte = 0x0D;
constexpr std::string_view marker = "EN..";

struct KeyTable {
    uint8_t entry[keyLength + 1] = {};  // 1-based
    constexpr KeyTable() {
        uint32_t x = 0x4B564C31u;
        for (int i = 1; i <= keyLength; ++i) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            entry[i] = uint8_t(x >> 11);
        }
    }
};
constexpr KeyTable keyTable;

// Takes upper-case digits only, as encipherForm writes them; a lower-case digit gives -1 and so
// makes decipherForm fail.
int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The offset just after the line end of the line starting at from (at most 255 characters and a
// CR before the LF), or npos.
std::size_t afterLine(std::string_view file, std::size_t from) {
    for (std::size_t i = from; i < file.size() && i <= from + 256; ++i)
        if (file[i] == '\n') return i + 1;
    return std::string_view::npos;
}

// Maps a position from 1 up into 1..30000: 30000 stays, 30001 becomes 1. The largest start key,
// 65535, gives 32768 and so position 2768.
int wrapKey(int p) {
    return (p - 1) % keyLength + 1;
}

}  // namespace

bool isEncipheredForm(std::string_view file) {
    const std::size_t second = afterLine(file, 0);
    return second != std::string_view::npos && file.substr(second, marker.size()) == marker;
}

// After false, *lines may still hold the lines completed before the bad digit.
bool decipherForm(std::string_view file, std::vector<Str>* lines) {
    lines->clear();
    const std::size_t second = afterLine(file, 0);
    if (second == std::string_view::npos) return false;
    const std::size_t payload = afterLine(file, second);
    if (payload == std::string_view::npos || file.size() < payload + 4 + trailerLength) return false;
    int v = 0;
    // The lowest digit is stored first, so v is built from the last one back: "D1F2" gives 0x2F1D.
    for (int k = 3; k >= 0; --k) {
        const int d = hexValue(file[payload + std::size_t(k)]);
        if (d < 0) return false;
        v = v * 16 + d;
    }
    int p = wrapKey((v >> 1) + 1);
    const std::size_t start = payload + 4;
    const std::size_t count = (file.size() - start - trailerLength) / 2;
    Str line;
    bool pending = false;
    for (std::size_t i = 0; i < count; ++i) {
        const int low = hexValue(file[start + 2 * i]), high = hexValue(file[start + 2 * i + 1]);
        if (low < 0 || high < 0) return false;
        const uint8_t b = uint8_t((high << 4 | low) ^ keyTable.entry[p] ^ mask);
        p = p == keyLength ? 1 : p + 1;
        // Skipped only after the key has moved on, since each payload byte uses up one table
        // entry.
        if (b == fillerByte) continue;
        if (b == lineEndByte) {
            lines->push_back(line);
            line = Str();
            pending = false;
            continue;
        }
        line.push(b);
        pending = true;
    }
    // Keeps a last line without a line end; text ending in one gets no extra empty line.
    if (pending) lines->push_back(line);
    return true;
}

std::string encipherForm(std::string_view plain) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::size_t end = plain.find('\n');
    std::string_view title = plain.substr(0, end);
    if (!title.empty() && title.back() == '\r') title.remove_suffix(1);
    if (title.size() > 255) title = title.substr(0, 255);
    std::string out(title);
    out += "\r\n";
    out += marker;
    out += " enciphered form\r\n";
    uint16_t v = 0x2F1D;
    for (const char c : plain)
        v = uint16_t(v * 31 + uint8_t(c));
    for (int k = 0; k < 4; ++k)
        out += digits[(v >> (4 * k)) & 0xF];
    int p = wrapKey((v >> 1) + 1);
    // XOR undoes itself, so the same entry and mask decipher the byte. The low digit goes first:
    // 0x3C becomes "C3".
    auto put = [&](uint8_t b) {
        const uint8_t e = uint8_t(b ^ keyTable.entry[p] ^ mask);
        p = p == keyLength ? 1 : p + 1;
        out += digits[e & 0xF];
        out += digits[e >> 4];
    };
    std::size_t at = 0;
    while (at < plain.size()) {
        end = plain.find('\n', at);
        std::string_view line = plain.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        at = end == std::string_view::npos ? plain.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        for (const char c : line)
            if (uint8_t(c) != lineEndByte && uint8_t(c) != fillerByte) put(uint8_t(c));
        // Written even for a last line that had no line end.
        put(lineEndByte);
    }
    out += "\r\n";
    out.append(trailerLength - 2, '0');
    return out;
}

}  // namespace kvl
