// Text lines of forms: fields filled from variables, texts wrapped into the next line, the
// backslash that keeps a line open, redirection of a line into a file; PRINTSTR and SHOWIMG.
#include <cstring>

#include "forms/file_statements.h"
#include "forms/form_error.h"
#include "forms/interpreter_run.h"
#include "forms/statement_hooks.h"
#include "runtime/file_text.h"
#include "runtime/number_format.h"
#include "runtime/number_text.h"

namespace kvl {

namespace {

constexpr auto redirectUnassignedText = cp866(" Пеpеменная не имеет значения");
// The last letter is a Latin e, as the message has always been.
constexpr auto redirectNumberText = cp866(" Пеpеменная должна иметь не числовое, а стpоковое значениe");
constexpr auto redirectOpenText = cp866(" Не могу откpыть файл \"");
constexpr auto fieldVariableText = cp866(" Пеpеменная ");
constexpr auto fieldUnassignedText = cp866(" еще не имеет значения");
constexpr auto showImageText = cp866("---showimg ");

bool isLetter(uint8_t ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}
bool isDigit(uint8_t ch) {
    return ch >= '0' && ch <= '9';
}

// A laid-out line: a field is as wide as its characters, only the printer's highlight texts
// make a line longer than its source.
struct LineBuffer {
    static constexpr int capacity = 255 * (1 + int(sizeof(PrintControls::highlightOn.chars)));
    uint8_t bytes[capacity];
    int len = 0;
    void add(uint8_t ch) {
        if (len < capacity) bytes[len++] = ch;
    }
    void add(StrView s) {
        for (int i = 0; i < s.len; ++i)
            add(s.data[i]);
    }
    void blanks(int n) {
        for (int i = 0; i < n; ++i)
            add(' ');
    }
};

void writeTo(FileVar* f, const uint8_t* data, int n) {
    if (f == nullptr || !f->isOpen()) return;  // no report open: the output is dropped
    for (int at = 0; at < n; at += maxLineLength)
        writeText(*f, StrView(data + at, n - at < maxLineLength ? n - at : maxLineLength));
    ioResult();
}

// Commas between the thousands of the integer part of a formatted number.
Str withThousands(StrView s) {
    int start = 0;
    while (start < s.len && !isDigit(s.data[start]))
        ++start;
    int end = start;
    while (end < s.len && isDigit(s.data[end]))
        ++end;
    Str out = StrView(s.data, start);
    for (int i = start; i < end; ++i) {
        out.push(s.data[i]);
        const int left = end - i - 1;
        if (left > 0 && left % 3 == 0) out.push(',');
    }
    out.append(StrView(s.data + end, s.len - end));
    return out;
}

// A number right-aligned in width with decimals; one that does not fit fills it with asterisks.
void numberField(LineBuffer& out, double x, int width, int decimals) {
    Str text = realToText(x, 1, decimals);
    if (numberFormat.thousandsSeparators) text = withThousands(text);
    if (text.length() > width) {
        for (int i = 0; i < width; ++i)
            out.add('*');
        return;
    }
    out.blanks(width - text.length());
    out.add(text);
}

// A text left-aligned in width; a longer one is cut after its last blank within the width and
// the rest is carried to the next line.
void textField(Run& run, LineBuffer& out, StrView text, int width) {
    if (text.len <= width) {
        out.add(text);
        out.blanks(width - text.len);
        return;
    }
    int cut = -1;
    for (int i = width - 1; i >= 0; --i)
        if (text.data[i] == ' ') {
            cut = i;
            break;
        }
    const int shown = cut + 1;
    out.add(StrView(text.data, shown));
    out.blanks(width - shown);
    run.pending = StrView(text.data + shown, text.len - shown);
    run.hasPending = true;
}

// The redirection at the end of a line: "> FILE V" or ">> FILE V", V holding the file's name.
// On a match *bodyLength is where the line ends without it.
bool findRedirection(StrView line, int* bodyLength, bool* append, uint32_t* slot) {
    int gt = -1;
    for (int i = line.len - 1; i >= 0; --i)
        if (line.data[i] == '>') {
            gt = i;
            break;
        }
    if (gt < 0) return false;
    int i = gt + 1;
    const auto skipBlanks = [&] {
        int n = 0;
        while (i < line.len && line.data[i] == ' ') {
            ++i;
            ++n;
        }
        return n;
    };
    skipBlanks();
    static constexpr char file[] = "FILE";
    for (int k = 0; k < 4; ++k, ++i)
        if (i >= line.len || (line.data[i] & 0xDF) != uint8_t(file[k])) return false;
    if (skipBlanks() == 0 || i >= line.len) return false;
    const uint8_t c1 = line.data[i++];
    uint8_t c2 = ' ';
    if (!isLetter(c1) && c1 != '$') return false;
    if (c1 != '$' && i < line.len && (isLetter(line.data[i]) || isDigit(line.data[i]))) c2 = line.data[i++];
    skipBlanks();
    if (i != line.len) return false;
    *slot = variableSlot(c1, c2);
    *append = gt > 0 && line.data[gt - 1] == '>';
    *bodyLength = *append ? gt - 1 : gt;
    return *slot != noSlot;
}

bool onlyBlanksAndCarets(StrView s) {
    bool caret = false;
    for (int i = 0; i < s.len; ++i) {
        if (s.data[i] == '^')
            caret = true;
        else if (s.data[i] != ' ')
            return false;
    }
    return caret;
}

bool layOut(Run& run, StrView body, LineBuffer& out) {
    // The text carried from the line before fills this line's carets first.
    Str carried;
    int carriedAt = 0;
    bool continuation = run.hasPending;
    if (continuation) {
        carried = run.pending;
        run.hasPending = false;
        run.pending = Str();
    }
    bool usedUpInRun = false;  // the carried text ran out inside this run of carets
    int i = 0;
    while (i < body.len) {
        const uint8_t ch = body.data[i];
        if (ch != '^') {
            usedUpInRun = false;
            if (ch == '{')
                out.add(printControls.highlightOn);
            else if (ch == '}')
                out.add(printControls.highlightOff);
            else
                out.add(ch);
            ++i;
            continue;
        }
        if (continuation) {
            out.add(carried.at(++carriedAt));
            if (carriedAt >= carried.length()) {
                continuation = false;
                usedUpInRun = true;
            }
            ++i;
            continue;
        }
        if (usedUpInRun) {
            out.add(' ');
            ++i;
            continue;
        }
        int j = i;
        while (j < body.len && body.data[j] == '^')
            ++j;
        if (j >= body.len || !(isLetter(body.data[j]) || body.data[j] == '$')) {
            out.blanks(j - i);  // carets that name no variable
            i = j;
            continue;
        }
        const uint8_t c1 = body.data[j];
        uint8_t c2 = ' ';
        int k = j + 1;
        if (c1 != '$' && k < body.len && (isLetter(body.data[k]) || isDigit(body.data[k])))
            c2 = body.data[k++];
        int decimals = 0;
        while (k < body.len && body.data[k] == '^') {
            ++k;
            ++decimals;
        }
        const int width = k - i;
        const uint32_t slot = variableSlot(c1, c2);
        const VariableSlot& v = run.c.variable(slot);
        if (!v.assigned && slot != dollarSlot) {
            ShortString<2> name;
            name.push(c1);
            name.push(c2 == ' ' ? ' ' : c2);
            return run.fail(concat(concat(fieldVariableText, name), fieldUnassignedText));
        }
        if (v.isText())
            textField(run, out, formTexts.view(v.text), width);
        else
            numberField(out, v.value, width, decimals);
        i = k;
    }
    return true;
}

}  // namespace

void writeOutput(StrView text) {
    writeTo(formOutput.report, text.data, text.len);
}

void writeOutputLineEnd() {
    writeOutput(StrView::of("\n"));
}

bool printLine(Run& run, StrView line) {
    int bodyLength = line.len;
    bool append = false;
    uint32_t slot = noSlot;
    FileVar redirected;
    FileVar* target = formOutput.report;
    if (findRedirection(line, &bodyLength, &append, &slot)) {
        const VariableSlot& v = run.c.variable(slot);
        if (!v.assigned && slot != dollarSlot) return run.fail(redirectUnassignedText);
        if (!v.isText()) return run.fail(redirectNumberText);
        const Str name = formFileName(formTexts.view(v.text));
        if (!openFormOutputFile(redirected, name, append))
            return run.fail(concat(concat(redirectOpenText, name), StrView::of("\"")));
        target = &redirected;
    }
    StrView body(line.data, bodyLength);
    bool lineEnd = true;
    if (body.len > 0 && body.data[body.len - 1] == '\\') {
        --body.len;
        lineEnd = false;
    }
    if (!run.hasPending && onlyBlanksAndCarets(body)) return true;
    LineBuffer out;
    if (!layOut(run, body, out)) return false;
    if (lineEnd) out.add('\n');
    writeTo(target, out.bytes, out.len);
    if (target == &redirected) {
        closeFile(redirected, 96);
        ioResult();
    } else {
        run.noLineEnd = !lineEnd;
    }
    return true;
}

bool printString(Run& run) {
    Str text;
    if (!run.popText(&text)) return false;
    writeOutput(text);
    return true;
}

bool showImage(Run& run) {
    double h, w, y, x;
    if (!run.popNumber(&h) || !run.popNumber(&w) || !run.popNumber(&y) || !run.popNumber(&x)) return false;
    // The array's letter, as the statement names it.
    if (!run.c.values.has(1)) return run.fail(RunFault::valueStackUnderflow);
    const StackValue letter = run.c.values.take();
    const StrView name = formTexts.view(letter.text);
    const uint8_t ch = name.len > 0 ? name.data[0] : ' ';
    formTexts.release(letter.text);
    if (run.noLineEnd) writeOutputLineEnd();
    Str out = showImageText;
    out.push(ch);
    for (const double v : {x, y, w, h}) {
        out.push(' ');
        out.append(intToText(roundHalfAway(v), 0));
    }
    out.push('\n');
    writeOutput(out);
    run.noLineEnd = false;
    return true;
}

}  // namespace kvl
