// The editor's reader and writer.
#include "shell/text_file.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "facts/text_lines.h"
#include "runtime/atomic_file.h"
#include "runtime/file_ops.h"
#include "runtime/file_text.h"
#include "runtime/file_var.h"
#include "runtime/host.h"
#include "runtime/number_text.h"
#include "shell/text_buffer.h"
#include "ui/messages.h"

namespace kvl {

namespace {

constexpr int siteOpenText = 4401, siteCloseText = 4402, siteSaveText = 4403, siteProfile = 4404;

TextState& t = editorText;

// Strips the blank character alone, so tabs stay; a line of nothing but blanks becomes empty.
Str withoutTrailingBlanks(StrView s) {
    int len = s.len;
    while (len > 0 && s.data[len - 1] == ' ')
        --len;
    return Str(StrView(s.data, len));
}

// Reads f's lines into editorText in blocks: LF ends a line and a CR before it is dropped, a
// line is cut to 255 characters, a last line without LF counts. False on a read error;
// *tooMany when the file has more lines than the editor holds (the first maxTextLines are kept).
bool readTextLines(FileVar& f, bool* tooMany) {
    std::vector<uint8_t> block(1 << 16);
    uint8_t line[maxTextColumn + 1];  // one more, to see a CR that ends a line of 255
    // kept counts the bytes stored in line, length the bytes the line really has. Both live
    // outside the block loop because a line may run on into the next block.
    int kept = 0, length = 0;
    const auto endLine = [&] {
        if (t.textLineCount() == maxTextLines) {
            *tooMany = true;
            return false;
        }
        int n = kept;
        // A CR counts as part of the line end if the whole line was kept. With 255 characters and
        // CR, both counters are 256 and the CR goes; with 300 characters, byte 256 is ordinary
        // text and the cut below removes it.
        if (n == length && n > 0 && line[n - 1] == '\r') --n;
        if (n > maxTextColumn) n = maxTextColumn;
        t.textLines.push_back(withoutTrailingBlanks(StrView(line, n)));
        kept = length = 0;
        return true;
    };
    for (;;) {
        int got = 0;
        blockRead(f, block.data(), int(block.size()), &got);
        const uint8_t* p = block.data();
        const uint8_t* const end = p + got;
        while (p < end) {
            const auto* lf = static_cast<const uint8_t*>(std::memchr(p, '\n', std::size_t(end - p)));
            const uint8_t* stop = lf ? lf : end;
            // Once 256 bytes are kept this is 0: nothing more is copied, but p still moves on to
            // the LF.
            const int n = int(std::min<std::ptrdiff_t>(stop - p, std::ptrdiff_t(maxTextColumn + 1 - kept)));
            std::memcpy(line + kept, p, std::size_t(n));
            kept += n;
            // The cap keeps the counter from overflowing on a huge line and is far above 256, so
            // it still differs from kept.
            length = int(std::min<std::ptrdiff_t>(length + (stop - p), 1 << 20));
            p = stop;
            if (lf) {
                ++p;
                // Too many lines is no read error: the answer is true and *tooMany carries the
                // news.
                if (!endLine()) return true;
            }
        }
        // A short block means the end of the file or an error; ferror tells the two apart below.
        if (got < int(block.size())) break;
    }
    if (f.stream != nullptr && std::ferror(f.stream)) return false;
    if (length > 0) endLine();
    return true;
}

}  // namespace

Str profileFileName(StrView fileName) {
    return copySub(fileName, 1, fileName.len - 4) + cp866(".PRF");
}

void loadProfile(StrView fileName) {
    // One element more than there are lines, so that a line number is the index; element 0 stays
    // 0.
    t.lineTimes.assign(std::size_t(maxTextLines) + 1, 0);
    t.lineTimeTotal = 0;
    FileVar f;
    assignFile(f, profileFileName(fileName));
    openFile(f, "rb", 1, siteProfile);
    // A missing profile is no error: nothing is shown, and profileMode stays false as loadText set
    // it.
    if (ioResult() != 0) return;
    t.profileMode = true;
    TextLines lines(f, 255);
    StrView s;
    if (lines.next(&s)) {
        const RealParse total = textToReal(withoutBlanks(copySub(s, 1, 20)));
        // A total that does not parse, is not positive or is out of range leaves 0, which the next
        // test takes as no ticks at all.
        if (total.error == 0 && total.value > 0 && total.value < 1e300) t.lineTimeTotal = total.value;
    }
    if (t.lineTimeTotal == 0) {
        showMessageText(cp866("Не могу показать пpофиль, не было ни одного тика"));
        t.profileMode = false;
    } else {
        while (lines.next(&s)) {
            const StrView text = withoutBlanks(s);
            const int blank = pos(cp866(" "), text);
            if (blank == 0) continue;
            const IntParse number = textToInt(copySub(text, 1, blank - 1));
            const RealParse time = textToReal(withoutBlanks(copySub(text, blank + 1, 255)));
            if (number.error != 0 || time.error != 0 || number.value < 1 || number.value > maxTextLines)
                continue;
            // Put as a negation so that a NaN, for which both comparisons are false, is skipped
            // too.
            if (!(time.value >= 0 && time.value < 1e300)) continue;
            // A line whose instructions lie in two places of the program (a loop's head) comes
            // twice: its share is the sum.
            t.lineTimes[std::size_t(number.value)] += time.value;
        }
    }
    closeFile(f, siteProfile);
    ioResult();
}

void loadText(StrView fileName) {
    t.readOnly = false;
    t.profileMode = false;
    t.lineTimes.clear();
    if (editor.editorShowsProfile) loadProfile(fileName);
    t.textLines.clear();
    FileVar f;
    assignFile(f, fileName);
    openFile(f, "rb", 1, siteOpenText);
    if (ioResult() != 0) {
        // The buffer is given one empty line and readOnly stays false, so the user can type and a
        // save creates the file.
        t.textLines.emplace_back();
        showMessageText(cp866("Не найден файл ") + fileName);
        return;
    }
    bool tooMany = false;
    const bool failed = !readTextLines(f, &tooMany);
    closeFile(f, siteCloseText);
    ioResult();
    // An empty file has no lines, but the editor needs one for the caret to stand on.
    if (t.textLines.empty()) t.textLines.emplace_back();
    if (t.textLineCount() >= 2 && copySub(t.line(2), 1, 4) == cp866("EN..")) t.readOnly = true;
    if (failed) {
        t.readOnly = true;
        showMessageText(cp866("Read error"));
    } else if (tooMany) {
        t.readOnly = true;
        showMessageText(cp866(" Слишком много стpок в файле"));
    }
}

bool saveText(StrView fileName) {
    if (t.readOnly) {
        beep();
        return false;
    }
    showStatus(cp866(" Запись ") + fileName + cp866("..."));
    FileVar f;
    openReplacement(f, fileName, 1, siteSaveText, "w");
    bool ok = ioResult() == 0;
    if (ok) {
        // Blank lines at the end of the text are left out, those between other lines are written.
        const int last = lastNonBlankLine();
        for (int n = 1; n <= last; ++n) {
            writeText(f, t.line(n));
            writeText(f, cp866("\n"));
        }
        // The old file is replaced at this step, after all lines have been written; its result
        // decides whether the save counts.
        ok = commitReplacement(f);
    }
    ioResult();
    showStatus(StrView());
    if (!ok) {
        showMessageText(cp866(" Ошибка записи файла ") + fileName);
        return false;
    }
    // Set here but never cleared, so a later save without changes does not hide that an earlier
    // one wrote some.
    if (t.editorModified) t.savedWithChanges = true;
    t.editorModified = false;
    return true;
}

}  // namespace kvl
