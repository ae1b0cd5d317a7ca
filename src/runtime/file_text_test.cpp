// Text lines: pieces of 255, line ends of the text and binary modes, padded writes.
#include "runtime/file_text.h"

#include <cerrno>
#include <cstdio>

#include "tests/support/file_test_dir.h"

namespace kvl {
namespace {

using test::FileTest;

// The tests check line reading, padded writing and the record and block calls by comparing exact
// bytes of small real files. readAll stores given bytes, opens them in a mode and collects lines
// until atEof; written goes the other way and returns what reached the disk. The tables rest on
// these two, while other tests work directly on file variables or on standard input. The rules
// under test are the piece of 255 characters, the CR LF translation of the text modes and the CR
// carried from one piece to the next.
class FileTextTest : public FileTest {
  protected:
    // Every line readLine gives until atEof, as raw bytes.
    std::vector<std::string> readAll(const std::string& bytes, const char* mode, int max = 255) {
        put("T.TXT", bytes);
        FileVar f;
        assignFile(f, cp866("T.TXT"));
        openFile(f, mode, 1, 1);
        EXPECT_EQ(ioResult(), 0);
        std::vector<std::string> lines;
        // The limit of 1000 lines ends the loop if atEof never turns true; the longest input here
        // gives 394.
        while (!atEof(f) && lines.size() < 1000) {
            Str line;
            readLine(f, line, max);
            EXPECT_EQ(ioResult(), 0);
            lines.emplace_back(line.text());
        }
        return lines;
    }

    std::string written(const char* mode, StrView s, int width) {
        ::unlink("W.TXT");
        FileVar f;
        assignFile(f, cp866("W.TXT"));
        openFile(f, mode, 1, 2);
        writeText(f, s, width);
        EXPECT_EQ(ioResult(), 0);
        // Closing flushes the stream's buffer, so it must come before get reads the file.
        closeFile(f, 2);
        return get("W.TXT");
    }
};

std::string chars(int n, char c = 'a') {
    return std::string(std::size_t(n), c);
}
// A line whose characters tell their position: the k-th (1-based) is 'A' + k % 26.
std::string counted(int n) {
    std::string s;
    // Position 1 gives B, 26 gives A and 256 gives W (256 % 26 = 22), so a lost or repeated
    // character shifts everything after it and shows up in the comparison.
    for (int k = 1; k <= n; ++k)
        s.push_back(char('A' + k % 26));
    return s;
}

TEST_F(FileTextTest, LinesAndTheirEnds) {
    using V = std::vector<std::string>;
    // The bytes are std::string because some cases hold NULs: the explicit lengths 7, 3 and 1 keep
    // what a C string would cut at its first NUL.
    struct Case {
        const char* what;
        std::string bytes;
        const char* mode;
        V lines;
    } cases[] = {
        {"CR LF in text mode", "ab\r\ncd\r\n", "r", {"ab", "cd"}},
        {"CR kept in binary mode", "ab\r\ncd\r\n", "rb", {"ab\r", "cd\r"}},
        {"bare LF", "ab\ncd\n", "r", {"ab", "cd"}},
        {"last line without end", "ab\r\ncd", "r", {"ab", "cd"}},
        {"only a line without end", "xyz", "rb", {"xyz"}},
        {"a lone CR is a character", "a\rb\r\n", "r", {"a\rb"}},
        {"CR at the very end", "ab\r", "r", {"ab\r"}},
        {"empty lines", "\r\n\n\r\n", "r", {"", "", ""}},
        {"NUL bytes", std::string("a\0b\r\n\0\n", 7), "r", {std::string("a\0b", 3), std::string("\0", 1)}},
        {"empty file", "", "r", {}},
        {"255 and CR LF: no empty line after", chars(255) + "\r\nx\r\n", "r", {chars(255), "x"}},
        {"255 and LF in binary mode", chars(255) + "\nx\n", "rb", {chars(255), "x"}},
        {"255 and CR LF in binary mode", chars(255) + "\r\nx", "rb", {chars(255), "\r", "x"}},
        {"255 at the end", chars(255) + "\r\n", "r", {chars(255)}},
        {"255, then a lone CR", chars(255) + "\ry\r\n", "r", {chars(255), "\ry"}},
        {"255, then a CR at the end", chars(255) + "\r", "r", {chars(255), "\r"}},
        {"254 and CR LF", chars(254) + "\r\nx", "r", {chars(254), "x"}},
        {"256 splits", chars(256, 'b') + "\r\n", "r", {chars(255, 'b'), "b"}},
        {"510 is two pieces", chars(510) + "\r\nz", "r", {chars(255), chars(255), "z"}},
    };
    // The cases around 255 test the look past a full piece. In text mode a CR there needs one more
    // character: before LF it ends the line, before y it goes into the carry and the next line is
    // CR y. In binary mode the CR is pushed back as data and forms a line of its own.
    for (const auto& c : cases)
        EXPECT_EQ(readAll(c.bytes, c.mode), c.lines) << c.what;
}

TEST_F(FileTextTest, ALongLineIsCutToMaxAndContinuesAt256) {
    const std::string line = counted(300);
    // max limits what is stored, not what is consumed: the first read takes 255 characters and
    // keeps 80, so 81 to 255 are dropped and the second line holds the remaining 45.
    const auto lines = readAll(line + "\r\nnext\r\n", "r", 80);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], line.substr(0, 80));
    EXPECT_EQ(lines[1], line.substr(255));  // characters 256..300
    EXPECT_EQ(lines[2], "next");
    // A max of 0 or less stores nothing but still consumes the line, and one above the piece
    // length changes nothing.
    EXPECT_EQ(readAll("abc\n", "r", 0), std::vector<std::string>{""});
    EXPECT_EQ(readAll("abc\n", "r", -5), std::vector<std::string>{""});
    EXPECT_EQ(readAll("abc\n", "r", 1000), std::vector<std::string>{"abc"});
}

TEST_F(FileTextTest, AHundredThousandCharacterLineComesInPiecesOf255) {
    const std::string line = counted(100000);
    const auto lines = readAll(line + "\r\nend", "r");
    ASSERT_EQ(lines.size(), 394u);  // 392 full pieces, the last 40 characters, "end"
    std::string joined;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        // The condition holds for i from 0 to 391, the full pieces. At i = 392 the remainder is
        // due, 100000 - 392 * 255 = 40, and the loop stops before the last entry, "end".
        EXPECT_EQ(lines[i].size(), i + 2 < lines.size() ? 255u : 100000u % 255u) << i;
        joined += lines[i];
    }
    EXPECT_EQ(joined, line);
    EXPECT_EQ(lines.back(), "end");
}

TEST_F(FileTextTest, SkipLineDiscardsOneLine) {
    put("S.TXT", "one\r\ntwo\r\n");
    FileVar f;
    assignFile(f, cp866("S.TXT"));
    openFile(f, "r", 1, 3);
    skipLine(f);
    Str line;
    readLine(f, line);
    EXPECT_EQ(line.text(), "two");
    // Reading at the end gives an empty line with status 0, just as an empty line in the file
    // would; atEof is what tells them apart.
    readLine(f, line);
    EXPECT_TRUE(line.empty());
    EXPECT_TRUE(atEof(f));
    closeFile(f, 3);
    // On a closed variable readLine empties the line and sets EBADF before it touches the stream.
    readLine(f, line);
    EXPECT_EQ(ioResult(), EBADF);
}

TEST_F(FileTextTest, StandardInputIsReadAsText) {
    put("IN.TXT", "first\r\n" + chars(255) + "\r\nlast");
    // The stream is opened as binary because the reader itself handles CR LF; the stdin form of
    // readLine has its text flag set.
    ASSERT_NE(std::freopen("IN.TXT", "rb", stdin), nullptr);
    Str line;
    readLine(line);
    EXPECT_EQ(line.text(), "first");
    // Ten characters are kept, but the whole piece of 255 and its CR LF are consumed, so the next
    // read gives "last".
    readLine(line, 10);
    EXPECT_EQ(line.text(), chars(10));
    readLine(line);
    EXPECT_EQ(line.text(), "last");
    readLine(line);
    EXPECT_TRUE(line.empty());
}

TEST_F(FileTextTest, WritingPadsAndTurnsLineFeedsIntoCrLfInTextModes) {
    struct Case {
        const char* mode;
        const char* text;
        int width;
        std::string bytes;
    } cases[] = {
        {"w", "ab", 5, "   ab"},
        {"w", "ab", 0, "ab"},
        {"w", "abcdef", 3, "abcdef"},
        {"w", "ab", -5, "ab   "},
        {"w", "", 3, "   "},
        {"w", "", 0, ""},
        {"w", "a\nb\n", 0, "a\r\nb\r\n"},
        {"wb+", "a\nb\n", 0, "a\nb\n"},
        {"w", "\n", 3, "  \r\n"},
        {"w", "x", 100000, chars(254, ' ') + "x"},
        {"w", "x", -100000, "x" + chars(254, ' ')},
    };
    // Padding is counted before line ends are translated: "\n" in width 3 gets two spaces and then
    // leaves as four bytes. A width of 100000 is capped at 255, so x gets 254 spaces.
    for (const auto& c : cases)
        EXPECT_EQ(written(c.mode, Str::fromBytes(c.text), c.width), c.bytes)
            << c.mode << " [" << c.text << "] " << c.width;
}

TEST_F(FileTextTest, AppendKeepsWhatIsThereAndReadsBackAsWritten) {
    put("A.TXT", "x\r\n");
    FileVar f;
    // The lower-case name must find A.TXT, or the append would start a second file and get would
    // show only the old line.
    assignFile(f, cp866("a.txt"));
    openFile(f, "a+", 1, 4);
    writeText(f, fromUtf8("Итого\n"));
    // The text has 5 characters, so width 8 puts three spaces before it.
    writeText(f, cp866("12.50"), 8);
    writeText(f, cp866("\n"));
    closeFile(f, 4);
    EXPECT_EQ(ioResult(), 0);
    EXPECT_EQ(get("A.TXT"), "x\r\n" + utf8ToCp866("Итого") + "\r\n   12.50\r\n");
    EXPECT_EQ(readAll(get("A.TXT"), "r"), (std::vector<std::string>{"x", utf8ToCp866("Итого"), "   12.50"}));
}

TEST_F(FileTextTest, RecordsAndBlocksInTextModesTranslateLineEndsToo) {
    put("R.TXT", "a\r\nb\rc\r\n\r");
    FileVar f;
    assignFile(f, cp866("R.TXT"));
    openFile(f, "r", 1, 6);
    char buf[16] = {};
    int n = 0;
    // The nine bytes hold two CR LF pairs, each read as one LF, so n is 7; the CRs before c and at
    // the end stay.
    blockRead(f, buf, 16, &n);
    EXPECT_EQ(std::string(buf, std::size_t(n)), "a\nb\rc\n\r");
    EXPECT_EQ(fileSize(f), 9);  // sizes count the bytes on disk
    closeFile(f, 6);

    openFile(f, "w", 1, 7);
    const std::string lines(2000, '\n');  // more than one chunk of the translation
    // A chunk of 1024 output bytes holds 512 translated line feeds, so 2000 take four rounds. n
    // counts input records, not the 4000 bytes written.
    blockWrite(f, lines.data(), 2000, &n);
    EXPECT_EQ(n, 2000);
    writeRecord(f, "z");
    EXPECT_EQ(ioResult(), 0);
    closeFile(f, 7);
    std::string expected;
    for (int i = 0; i < 2000; ++i)
        expected += "\r\n";
    EXPECT_EQ(get("R.TXT"), expected + "z");

    openFile(f, "wb+", 1, 8);
    writeRecord(f, "\n");
    closeFile(f, 8);
    EXPECT_EQ(get("R.TXT"), "\n");
}

TEST_F(FileTextTest, AFailedTextWriteSetsTheErrorNumber) {
    FileVar f;
    assignFile(f, cp866("F.TXT"));
    openFile(f, "w", 1, 5);
    // The fault fires on the next write before a byte goes out and is then used up, so "lost"
    // leaves no trace and "kept" is written normally.
    io.faults.failWrite = 1;
    writeText(f, cp866("lost\n"));
    EXPECT_EQ(ioResult(), ENOSPC);
    writeText(f, cp866("kept\n"));
    EXPECT_EQ(ioResult(), 0);
    closeFile(f, 5);
    EXPECT_EQ(get("F.TXT"), "kept\r\n");
    writeText(f, cp866("closed"));
    EXPECT_EQ(ioResult(), EBADF);
}

}  // namespace
}  // namespace kvl
