// The PNG writer of MAKEPNG, through libpng, into a replacement file that is put in place only
// when the whole image went out.
#include "drawing/png_file.h"

#include <png.h>

#include <csetjmp>
#include <vector>

#include "drawing/picture.h"
#include "forms/run_fault.h"
#include "runtime/atomic_file.h"
#include "runtime/file_var.h"

namespace kvl {

namespace {

// Turns a picture's elements into RGB bytes and hands them to libpng row by row, into a
// replacement file. An element's text is tried as a hex colour, then as a console number, and is
// otherwise hashed. The size is checked before the file is opened, so a refused picture touches no
// file. After opening, a failure has to abandon the replacement before returning, and the commit
// comes last, once the libpng structures are gone.
constexpr int pngSite = 97;
constexpr auto cannotCreateText = cp866("Не могу создать файл ");
constexpr auto writeErrorText = cp866("Ошибка записи в файл ");

// The sixteen colours of the console.
constexpr Rgb consoleColours[16] = {
    {0, 0, 0},     {0, 0, 170},     {0, 170, 0},    {0, 170, 170},   {170, 0, 0},   {170, 0, 170},
    {170, 85, 0},  {170, 170, 170}, {85, 85, 85},   {85, 85, 255},   {85, 255, 85}, {85, 255, 255},
    {255, 85, 85}, {255, 85, 255},  {255, 255, 85}, {255, 255, 255},
};

int hexDigit(uint8_t ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
}

// Writes *c after the sixth digit has passed, so a failed try leaves it as it was. "#FF8000" gives
// the digits 15, 15, 8, 0, 0, 0 and so 255, 128, 0.
bool hexColour(StrView t, Rgb* c) {
    if (t.len != 7 || t.data[0] != '#') return false;
    int v[6];
    for (int i = 0; i < 6; ++i)
        if ((v[i] = hexDigit(t.data[i + 1])) < 0) return false;
    *c = Rgb{uint8_t(v[0] * 16 + v[1]), uint8_t(v[2] * 16 + v[3]), uint8_t(v[4] * 16 + v[5])};
    return true;
}

bool consoleColour(StrView t, Rgb* c) {
    if (t.len < 1 || t.len > 2) return false;
    int n = 0;
    for (int i = 0; i < t.len; ++i) {
        if (t.data[i] < '0' || t.data[i] > '9') return false;
        n = n * 10 + (t.data[i] - '0');
    }
    // Two digits reach up to 99 but the table ends at 15: "16" fails here and pixelColour hashes
    // it like other text.
    if (n > 15) return false;
    *c = consoleColours[n];
    return true;
}

struct PngWriter {
    png_structp png = nullptr;
    png_infop info = nullptr;
    ~PngWriter() { png_destroy_write_struct(&png, &info); }
};

}  // namespace

Rgb pixelColour(const ArrayValue& element) {
    if (!element.isText() || element.text.len == 0) return Rgb();
    Rgb c;
    if (hexColour(element.text, &c) || consoleColour(element.text, &c)) return c;
    // FNV-1a over the four characters the fill compares.
    const ShortString<4> id = fillColour(element.text);
    // The product wraps at 32 bits, as the hash needs, and the top byte of the result is dropped.
    uint32_t h = 2166136261u;
    for (int i = 1; i <= 4; ++i)
        h = (h ^ id.at(i)) * 16777619u;
    return Rgb{uint8_t(h), uint8_t(h >> 8), uint8_t(h >> 16)};
}

bool writePicturePng(const FormArray& a, double w, double h, StrView name, Str* error) {
    const int64_t width = pictureNumber(w), height = pictureNumber(h);
    if (width < 1 || height < 1) {
        *error = concat(cannotCreateText, name);
        return false;
    }
    // Both sides are bounded first, so the product cannot overflow 64 bits: 1e18 x 1e18 stops
    // before the multiplication.
    if (width > FormArray::maxElements || height > FormArray::maxElements ||
        width * height > FormArray::maxElements) {
        *error = runFaultText(RunFault::arrayIndexTooLarge);
        return false;
    }
    FileVar f;
    openReplacement(f, name, 1, pngSite);
    if (ioResult() != 0) {
        *error = concat(cannotCreateText, name);
        return false;
    }
    std::vector<png_byte> row(std::size_t(width) * 3);
    {
        PngWriter writer;
        writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        if (writer.png) writer.info = png_create_info_struct(writer.png);
        // info stays null when either creation failed, so one test covers both.
        if (!writer.info) {
            abandonReplacement(f);
            *error = concat(writeErrorText, name);
            return false;
        }
        // libpng reports an error by jumping back here. row is built before this point, so the
        // jump cannot skip its construction or clean-up.
        if (setjmp(png_jmpbuf(writer.png))) {
            abandonReplacement(f);
            *error = concat(writeErrorText, name);
            return false;
        }
        png_init_io(writer.png, f.stream);
        png_set_IHDR(writer.png, writer.info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(writer.png, writer.info);
        for (int64_t y = 1; y <= height; ++y) {
            for (int64_t x = 1; x <= width; ++x) {
                const Rgb c = pixelColour(a.get((y - 1) * width + x));
                png_byte* p = &row[std::size_t(x - 1) * 3];
                p[0] = c.r;
                p[1] = c.g;
                p[2] = c.b;
            }
            png_write_row(writer.png, row.data());
        }
        png_write_end(writer.png, writer.info);
    }
    // The file may already be closed when the commit fails, hence the isOpen test before
    // abandoning.
    if (std::ferror(f.stream) || !commitReplacement(f)) {
        if (f.isOpen()) abandonReplacement(f);
        *error = concat(writeErrorText, name);
        return false;
    }
    return true;
}

}  // namespace kvl
