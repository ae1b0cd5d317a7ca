// Line reading and padded text writing with the CR LF line ends of the text modes.
#include "runtime/file_text.h"

#include <cerrno>
#include <cstring>

namespace kvl {

namespace {

class LineReader {
  public:
    LineReader(std::FILE* stream, bool text, int* carry) : s_(stream), text_(text), carry_(carry) {}

    // One piece of at most maxLineLength characters into out; returns its length.
    int readPiece(uint8_t* out) {
        int n = 0;
        while (n < maxLineLength) {
            const int c = next();
            if (c == EOF || c == '\n') return n;
            if (c == '\r' && crThenLf()) return n;
            out[n++] = uint8_t(c);
        }
        // A full piece: the line end right after it belongs to it, not to an empty line after.
        const int c = next();
        if (c == '\r' && text_) {
            const int d = getc_unlocked(s_);
            if (d == '\n') return n;
            if (d != EOF) std::ungetc(d, s_);
            *carry_ = '\r';  // a lone CR starts the next piece; ungetc holds only one byte
        } else if (c != '\n' && c != EOF) {
            std::ungetc(c, s_);
        }
        return n;
    }

  private:
    int next() {
        if (*carry_ >= 0) {
            const int c = *carry_;
            *carry_ = -1;
            return c;
        }
        return getc_unlocked(s_);
    }
    // In text mode a CR followed by LF is the line end; a lone CR is a character.
    bool crThenLf() {
        if (!text_) return false;
        const int d = getc_unlocked(s_);
        if (d == '\n') return true;
        if (d != EOF) std::ungetc(d, s_);
        return false;
    }

    std::FILE* s_;
    bool text_;
    int* carry_;
};

void readLineFrom(std::FILE* stream, bool text, int* carry, Str& dst, int max) {
    uint8_t piece[maxLineLength];
    errno = 0;
    const int n = LineReader(stream, text, carry).readPiece(piece);
    const int keep = max < 0 ? 0 : n < max ? n : max;
    dst.assign(StrView(piece, keep));
    io.status = std::ferror(stream) ? (errno != 0 ? errno : EIO) : 0;
}

}  // namespace

void readLine(FileVar& f, Str& dst, int max) {
    if (!f.isOpen()) {
        dst.setLength(0);
        io.status = EBADF;
        return;
    }
    detail::beginRead(f);
    readLineFrom(f.stream, f.textMode, &f.carry, dst, max);
}

void readLine(Str& dst, int max) {
    readLineFrom(stdin, true, &io.stdinCarry, dst, max);
}

void skipLine(FileVar& f) {
    Str scratch;
    readLine(f, scratch, 0);
}

void writeText(FileVar& f, StrView s, int width) {
    const int capped = width > maxLineLength    ? maxLineLength
                       : width < -maxLineLength ? -maxLineLength
                                                : width;
    const int field = capped < 0 ? -capped : capped;
    const int len = s.len < 0 ? 0 : s.len > 255 ? 255 : s.len;  // every text is a ShortString
    const int pad = field > len ? field - len : 0;
    uint8_t out[maxLineLength + 255];
    std::size_t n = 0;
    if (capped > 0) {
        std::memset(out, ' ', std::size_t(pad));
        n = std::size_t(pad);
    }
    if (len > 0) std::memcpy(out + n, s.data, std::size_t(len));
    n += std::size_t(len);
    if (capped < 0) {
        std::memset(out + n, ' ', std::size_t(pad));
        n += std::size_t(pad);
    }
    if (n == 0) {
        io.status = f.isOpen() ? 0 : EBADF;
        return;
    }
    int error = 0;
    io.status = detail::writeBytes(f, out, n, &error) == n ? 0 : error;
}

}  // namespace kvl
