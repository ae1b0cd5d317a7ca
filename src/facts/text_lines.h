// Whole lines of the facts' text files, read from an open file in blocks or from bytes in memory.
// LF ends a line and a CR before it is dropped, so files with CR LF ends read alike; a line longer
// than the reader's limit gives its first characters and the rest of it is skipped, never read as
// a line of its own.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/file_var.h"

namespace kvl {

class TextLines {
  public:
    // f must be open for reading with record size 1. Lines are cut to maxLength characters.
    explicit TextLines(FileVar& f, int maxLength = 255);
    explicit TextLines(std::string_view bytes, int maxLength = 255);

    // The next line into *line (valid until the next call; it may be longer than 255) and true;
    // false at the end or after a failed read (failed() tells which).
    bool next(StrView* line);
    bool failed() const { return failed_; }
    // 1 for the first line, counting every line given.
    int64_t lineNumber() const { return lineNumber_; }

  private:
    bool fill();

    FileVar* file_ = nullptr;
    std::vector<uint8_t> block_;
    std::string_view bytes_;
    std::size_t at_ = 0;
    bool ended_ = false;
    bool failed_ = false;
    int64_t lineNumber_ = 0;
    std::size_t maxLength_;
    std::vector<uint8_t> line_;
};

// s without the blanks and tabs around it.
StrView withoutBlanks(StrView s);

// A stored number: C's notation with blanks around it, "INF" and "NAN" as the end-of-period files
// write them included; a finite text beyond the largest number reads as the largest. The C
// locale's decimal point, whatever the program's locale. False when s is not such a number.
bool readStoredNumber(StrView s, double* out);

// Takes one block of a text being written; false when it could not be written.
using TextBlockSink = std::function<bool(const std::string& block)>;

// Writes a text file through the atomic replacement: produce hands the sink the text in blocks,
// stops at the first that fails and returns false then. A failure is a message, "Не могу создать
// файл " or "Ошибка записи в файл " with the name, and leaves an old file as it was; true when the
// file was put in place.
bool saveTextBlocks(StrView fileName, int site, const std::function<bool(const TextBlockSink&)>& produce);

}  // namespace kvl
