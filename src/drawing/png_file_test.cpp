// MAKEPNG end to end: a picture drawn by the statements, written through libpng and read back.
#include "drawing/png_file.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <string>
#include <vector>

#include "drawing/drawing_hooks.h"
#include "forms/interpreter_fixture.h"

namespace kvl::test {
namespace {

// Assembles small programs, runs them through the interpreter with the drawing hooks installed,
// and checks what reached the disk. A written file is decoded by libpng's own reader into an
// Image, whose pixels are compared with the expected colours. The failing cases compare the error
// text and then look at the files left behind. The last test uses the same set-up for a matrix
// inversion.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    Rgb at(int x, int y) const {  // 1-based, as pictures count
        // Pixel (2, 3) of a picture 4 wide starts at byte (2 * 4 + 1) * 3 = 27.
        const std::size_t i = (std::size_t(y - 1) * std::size_t(width) + std::size_t(x - 1)) * 3;
        return Rgb{rgb[i], rgb[i + 1], rgb[i + 2]};
    }
};

bool readPng(const char* path, Image* out) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    // The format has to be set before PNG_IMAGE_SIZE, which works out the buffer size from it: 3
    // bytes a pixel here. The stride of 0 in the last call means rows without padding.
    image.format = PNG_FORMAT_RGB;
    out->width = int(image.width);
    out->height = int(image.height);
    out->rgb.resize(PNG_IMAGE_SIZE(image));
    return png_image_finish_read(&image, nullptr, out->rgb.data(), 0, nullptr) != 0;
}

class MakePngTest : public InterpreterTest {
  protected:
    void SetUp() override {
        // The base set-up runs first; the hooks must be in before a test body runs a drawing
        // statement.
        InterpreterTest::SetUp();
        installDrawingHooks();
    }
};

TEST_F(MakePngTest, ThePictureIsWrittenOnePixelPerElement) {
    ProgramAssembler p;
    // DRAWBAR A, 4, 3, 1, 1, 2, 3, '#FF8000'; DRAWPIXEL A, 4, 3, 4, 1, '12'; DRAWPIXEL A, 4, 3, 4, 2, 'x'
    p.string("A").number(4).number(3).number(1).number(1).number(2).number(3).string("#FF8000").op(opDrawBar);
    p.string("A").number(4).number(3).number(4).number(1).string("12").op(opDrawPixel);
    // This text and the next differ in length but share their first four characters, so both
    // pixels must get one hashed colour.
    p.string("A").number(4).number(3).number(4).number(2).string("xyzw-more").op(opDrawPixel);
    p.string("A").number(4).number(3).number(3).number(3).string("xyzw").op(opDrawPixel);
    p.string("A").number(4).number(3).string("pic.png").op(opMakePng);
    ASSERT_TRUE(run(p).ok) << errorText();
    Image image;
    ASSERT_TRUE(readPng("pic.png", &image));
    ASSERT_EQ(image.width, 4);
    ASSERT_EQ(image.height, 3);
    EXPECT_EQ(image.at(1, 1), (Rgb{255, 128, 0}));
    EXPECT_EQ(image.at(2, 3), (Rgb{255, 128, 0}));
    EXPECT_EQ(image.at(4, 1), (Rgb{255, 85, 85}));    // console colour 12
    EXPECT_EQ(image.at(3, 1), (Rgb{255, 255, 255}));  // never drawn: white
    EXPECT_EQ(image.at(4, 2), image.at(3, 3));        // the first four characters decide
    // Rules out that the two pixels agree just because both stayed white.
    EXPECT_NE(image.at(4, 2), (Rgb{255, 255, 255}));
}

// The sizes cover a zero side, a NaN side and 2000 * 2000 = 4,000,000 elements, which is over the
// limit. Nothing is drawn beforehand, so the refusal comes from the save itself.
TEST_F(MakePngTest, NamesAndSizesAreChecked) {
    const struct {
        const char* name;
        double w, h;
        const char* text;
    } cases[] = {
        {"../pic.png", 2, 2, "Не могу создать файл ../pic.png"},
        {"report.txt", 2, 2, "Не могу создать файл report.txt"},
        {"PRN", 2, 2, "Не могу создать файл PRN"},
        {"pic.png", 0, 2, "Не могу создать файл pic.png"},
        {"pic.png", 2000, 2000, " Индекс массива больше допустимого пpедела"},
        {"pic.png", std::nan(""), 2, "Не могу создать файл pic.png"},
    };
    for (const auto& c : cases) {
        ProgramAssembler p;
        p.string("A").number(c.w).number(c.h).string(c.name).op(opMakePng);
        EXPECT_FALSE(run(p).ok) << c.name;
        EXPECT_EQ(errorText(), c.text) << c.name;
    }
    EXPECT_FALSE(present("pic.png"));
}

TEST_F(MakePngTest, AFailedSaveLeavesTheOldPicture) {
    put("pic.png", "old");
    for (int IoFaults::*fault : {&IoFaults::failClose, &IoFaults::failSync, &IoFaults::failRename}) {
        // Clearing the faults first leaves a single one armed in each round.
        io.faults = IoFaults();
        io.faults.*fault = 1;
        ProgramAssembler p;
        p.string("A").number(2).number(2).string("pic.png").op(opMakePng);
        EXPECT_FALSE(run(p).ok);
        EXPECT_EQ(errorText(), "Ошибка записи в файл pic.png");
        EXPECT_EQ(get("pic.png"), "old");
        EXPECT_EQ(listing().size(), 2u);  // pic.png and report.txt: no temporary left
    }
}

TEST_F(MakePngTest, MatrixStatementsReachTheLinearAlgebra) {
    // A = [[2, 0], [0, 4]], INVERTM A, B, 2.
    ProgramAssembler p;
    // The index starts at 1 and stays on the stack through the four stores, which fill A row after
    // row; opPopStack then removes it.
    p.number(1);
    for (const double x : {2, 0, 0, 4})
        p.number(x).array(opSetArray, 'A');  // each store leaves the next index
    p.op(opPopStack);
    p.string("A").string("B").number(2).op(opInvertMatrix).number(4).array(opGetArray, 'B');
    const RunResult r = run(p);
    ASSERT_TRUE(r.ok) << errorText();
    // Element 4 of B is row 2, column 2 of the inverse: 1 / 4.
    EXPECT_EQ(r.number, 0.25);
}

}  // namespace
}  // namespace kvl::test
