// Turns the bytes a terminal sends into key and mouse events: UTF-8 characters, control
// bytes, CSI and SS3 sequences of xterm, tmux and the Linux console (modifier parameters
// included), Alt through the ESC prefix, and xterm mouse reports (SGR and the legacy form).
#pragma once

#include <string>
#include <vector>

#include "terminal/console.h"

namespace kvl {

class KeyDecoder {
  public:
    // Adds a sequence the terminal's description names for a key (read from terminfo).
    void addSequence(const std::string& bytes, VirtualKey vk, uint8_t modifiers);

    // Appends raw bytes; complete events are appended to out.
    void feed(const char* bytes, std::size_t n, std::vector<ConsoleEvent>* out);
    // Called when no byte came for the escape delay: whatever is pending is decided as it stands
    // (a lone ESC is the Esc key, an ESC before a character is Alt with it).
    void timeout(std::vector<ConsoleEvent>* out);
    bool pending() const { return !buffer_.empty(); }

  private:
    // Decode the front of the buffer: the bytes used, or 0 when more are needed (never 0 when
    // final). The sequence parsers return -1 for bytes that are no sequence they know.
    int decodeFront(bool final, std::vector<ConsoleEvent>* out);
    int decodeEscape(std::size_t at, bool final, uint8_t extraModifiers, std::vector<ConsoleEvent>* out);
    int decodeCsi(std::size_t at, uint8_t extraModifiers, std::vector<ConsoleEvent>* out);
    int decodeSs3(std::size_t at, uint8_t extraModifiers, std::vector<ConsoleEvent>* out);
    int decodeCharacter(std::size_t at, bool final, uint8_t extraModifiers, std::vector<ConsoleEvent>* out);
    void mouseEvent(int code, int x, int y, bool release, std::vector<ConsoleEvent>* out);

    struct Sequence {
        std::string bytes;
        VirtualKey vk;
        uint8_t modifiers;
    };
    std::vector<Sequence> extra_;
    std::string buffer_;
    uint8_t buttons_ = 0;
};

}  // namespace kvl
