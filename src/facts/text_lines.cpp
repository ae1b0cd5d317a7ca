// Reading whole lines in blocks.
#include "facts/text_lines.h"

#include <cstdio>

namespace kvl {

namespace {
constexpr int blockSize = 1 << 16;
}

TextLines::TextLines(FileVar& f, int maxLength)
    : file_(&f), block_(blockSize), maxLength_(std::size_t(maxLength > 0 ? maxLength : 1)) {}

TextLines::TextLines(std::string_view bytes, int maxLength)
    : bytes_(bytes), maxLength_(std::size_t(maxLength > 0 ? maxLength : 1)) {}

// Refills the block from the file; false when nothing more is there.
bool TextLines::fill() {
    if (file_ == nullptr || ended_) return false;
    int got = 0;
    blockRead(*file_, block_.data(), blockSize, &got);
    if (got < blockSize) {
        ended_ = true;
        if (file_->stream != nullptr && std::ferror(file_->stream)) failed_ = true;
    }
    bytes_ = std::string_view(reinterpret_cast<const char*>(block_.data()), std::size_t(got));
    at_ = 0;
    return got > 0;
}

bool TextLines::next(StrView* line) {
    if (failed_) return false;
    line_.clear();
    bool any = false;
    bool pendingCr = false;  // a CR held back until we know whether LF follows
    const auto keep = [this](uint8_t ch) {
        if (line_.size() < maxLength_) line_.push_back(ch);
    };
    for (;;) {
        if (at_ == bytes_.size() && !fill()) break;
        if (failed_) return false;
        any = true;
        const auto ch = uint8_t(bytes_[at_++]);
        if (ch == '\n') {
            pendingCr = false;
            break;
        }
        if (pendingCr) keep('\r');
        pendingCr = ch == '\r';
        if (!pendingCr) keep(ch);
    }
    // The last line may lack its line end; a lone CR at the very end counts as one.
    if (failed_ || !any) return false;
    ++lineNumber_;
    *line = StrView(line_.data(), int(line_.size()));
    return true;
}

StrView withoutBlanks(StrView s) {
    const auto blank = [](uint8_t ch) { return ch == ' ' || ch == '\t'; };
    int start = 0, end = s.len;
    while (start < end && blank(s.data[start]))
        ++start;
    while (end > start && blank(s.data[end - 1]))
        --end;
    return StrView(s.data + start, end - start);
}

}  // namespace kvl
