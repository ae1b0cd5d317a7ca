// Reading whole lines in blocks.
#include "facts/text_lines.h"

#include <locale.h>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/atomic_file.h"
#include "runtime/host.h"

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

bool readStoredNumber(StrView s, double* out) {
    s = withoutBlanks(s);
    const char* begin = reinterpret_cast<const char*>(s.data);
    const char* end = begin + s.len;
    if (begin != end && *begin == '+') ++begin;  // from_chars takes no plus sign
    const auto [ptr, ec] = std::from_chars(begin, end, *out);
    if (ptr != end) return false;
    if (ec == std::errc()) return true;
    if (ec != std::errc::result_out_of_range) return false;
    // Subnormal, as the smallest numbers are, or beyond the largest: 15 digits write DBL_MAX as
    // 1.79769313486232E+308, just above it, so a finite text reads as the nearest finite number.
    // The terminal sets the user's locale, whose decimal point may be a comma: read in C's.
    static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", locale_t(0));
    const std::string copy(begin, end);
    const double x = ::strtod_l(copy.c_str(), nullptr, cLocale);
    *out = std::isinf(x) ? std::copysign(DBL_MAX, x) : x;
    return true;
}

namespace {
bool saveFailed(StrView text, StrView name) {
    showMessageText(text + name);
    return false;
}
}  // namespace

bool saveTextBlocks(StrView fileName, int site, const std::function<bool(const TextBlockSink&)>& produce) {
    FileVar f;
    openReplacement(f, fileName, 1, site);
    if (ioResult() != 0) return saveFailed(cp866("Не могу создать файл "), fileName);
    const bool written = produce([&f](const std::string& block) {
        int n = 0;
        blockWrite(f, block.data(), int(block.size()), &n);
        return ioResult() == 0;
    });
    if (!written) {
        abandonReplacement(f);
        return saveFailed(cp866("Ошибка записи в файл "), fileName);
    }
    if (!commitReplacement(f)) {
        ioResult();
        return saveFailed(cp866("Ошибка записи в файл "), fileName);
    }
    return true;
}

}  // namespace kvl
