// The journal view of the command line: the month files read directly, as tab-separated UTF-8.
#include "journal/journal_view.h"

#include <string>

#include "journal/month_file.h"
#include "journal/operation_codes.h"
#include "runtime/code_page.h"
#include "runtime/host.h"
#include "runtime/number_text.h"
#include "session/period.h"

namespace kvl {

namespace {

// Control bytes become their console glyphs, so a tab or a line end inside a text cannot break
// the columns.
void appendText(std::string& line, StrView s) {
    for (int i = 0; i < s.len; ++i)
        appendUtf8(&line, cp866Glyphs[s.data[i]]);
}

void appendNumber(std::string& line, long long v) {
    line += std::to_string(v);
}

// An empty element adds nothing here. appendRow has already written its tab, so the later columns
// keep their places. A question with key "?Количеств" and answer "12.5  " comes out as
// ?Количеств=12.5.
void appendElement(std::string& line, const PathElement& e) {
    switch (elementKind(e)) {
        case ElementKind::empty:
            break;
        case ElementKind::question:
            appendText(line, stripTrailingBlanks(questionKey(e)));
            line += '=';
            appendText(line, stripTrailingBlanks(questionAnswer(e)));
            break;
        case ElementKind::subaccount:
            line += '@';
            appendText(line, subaccountDesignation(e));
            break;
        case ElementKind::branch:
            appendText(line, stripTrailingBlanks(e));
            break;
    }
}

// The caller passes the same string for each row, and clearing it first drops the previous row.
// The fields must stay in the order of the header that printJournalView writes: seven fixed
// columns, then one for each path element.
void appendRow(std::string& line, int month, int64_t n, const Operation& op) {
    line.clear();
    appendNumber(line, month);
    line += '\t';
    appendNumber(line, n);
    line += '\t';
    appendNumber(line, op.day);
    line += '\t';
    appendNumber(line, op.dayPosition);
    line += '\t';
    appendNumber(line, op.documentNumber);
    line += '\t';
    line += fixedText(op.amount, 2);  // whole: a Str would cut a huge amount at 255 characters
    line += '\t';
    appendText(line, stripTrailingBlanks(op.comment));
    for (const PathElement& e : op.path) {
        line += '\t';
        appendElement(line, e);
    }
    line += '\n';
}

// Shows a message of the program; the view then ends with status 1.
void report(StrView text, int* status) {
    showMessageText(text);
    *status = 1;
}

}  // namespace

int printJournalView(std::FILE* out, int month) {
    // Checked before anything goes to out, so a wrong month leaves the output empty, without even
    // a header. 0 passes and stands for the whole year.
    if (month < 0 || month > 12) {
        std::fprintf(stderr, "kvelano journal: the month is 1..12\n");
        return 2;
    }
    // Must come before the first reader.open, because the month files are looked up by the working
    // year. Whatever year was set before is overwritten.
    period.workingYear = findWorkingYear();
    std::fputs("month\tn\tday\tposition\tdocument\tamount\tcomment", out);
    for (int i = 1; i <= pathLength; ++i)
        std::fprintf(out, "\te%d", i);
    std::fputc('\n', out);

    int status = 0;
    // Declared outside the month loop, so the codes gathered in one month are still there when the
    // later ones are checked.
    OperationCodes seen;  // the start-up checks of the stamps, reported instead of stopping
    Str problem;
    std::string line;
    MonthFileReader reader;
    // Month 0 runs from 1 to 12. Month 3 runs from 3 to 3, a single pass.
    for (int m = month == 0 ? 1 : month; m <= (month == 0 ? 12 : month); ++m) {
        const ShortString<10> name = monthFileName(m);
        if (!reader.open(m)) {
            // A month without a file is simply empty: no rows, no message, status unchanged. Other
            // failures to open are reported, and the view still goes on to the next month.
            if (reader.status == MonthFileReader::Status::missing) continue;
            report(cp866("Ошибка чтения файла ") + name, &status);
            continue;
        }
        // Tested on the count alone, before any record is read. The continue skips the close at
        // the end of the loop, so this branch closes the reader itself.
        if (reader.recordCount > operationLimit) {
            report(cp866(" Не могу загpузить слишком большой файл"), &status);
            reader.close();
            continue;
        }
        // Collected over the month so that days 0 and 45 in one file give one message, not two.
        // Their rows are printed all the same.
        bool dayOutOfRange = false;
        while (const Operation* op = reader.next()) {
            appendRow(line, m, reader.position, *op);
            std::fwrite(line.data(), 1, line.size(), out);
            if (op->day < 1 || op->day > 31) dayOutOfRange = true;
            if (!checkStamp(seen, op->comment, int(reader.position), m, &problem)) report(problem, &status);
        }
        // next() returns null both at the end and on a read error, so the two are told apart only
        // here, after the whole records have been printed.
        if (reader.partialTail || reader.status == MonthFileReader::Status::readError)
            report(cp866("Ошибка чтения файла ") + name, &status);
        if (dayOutOfRange) report(cp866(" Дата опеpации выходит за диапазон 1..31"), &status);
        reader.close();
    }
    // Rows still in the stream's buffer may fail to be written only now, so a failed flush also
    // makes the status 1.
    if (std::fflush(out) != 0) status = 1;
    return status;
}

}  // namespace kvl
