// PRINTSTR to files, RENAMEFILE, DELETEFILE, LOADDIR, LOADTXT, LOADBIN and MAKEPNG, and the
// rules every name a form gives must pass.
#include "forms/file_statements.h"

#include <string>

#include "forms/form_arrays.h"
#include "forms/form_error.h"
#include "forms/interpreter_run.h"
#include "forms/statement_hooks.h"
#include "runtime/atomic_file.h"
#include "runtime/dir_search.h"
#include "runtime/file_names.h"
#include "runtime/file_ops.h"
#include "runtime/file_text.h"
#include "runtime/number_text.h"
#include "ui/printing.h"
#include "ui/toolkit_hooks.h"

namespace kvl {

namespace {

// Turns a form's file statements into file operations and named values. fileStatement selects a
// handler by opcode; the handler pops its operands, trims names with formFileName and has
// classifyFormFile approve them for the intended use before it touches the disk. I/O steps report
// through ioResult, which is read right after the step so that the message names what failed. The
// loaders pass their results to statementHooks.setNamedValue under numbered keys such as lt.1, and
// store the total under a key ending in N last.
constexpr int fileSite = 95;

constexpr auto cannotCreateText = cp866("Не могу создать файл ");
constexpr auto writeErrorText = cp866("Ошибка записи в файл ");
constexpr auto cannotCloseText = cp866("Не могу закpыть файл ");
constexpr auto cannotOpenText = cp866("Не могу откpыть файл ");
constexpr auto seekErrorText = cp866("Ошибка SEEK в файле ");
constexpr auto cannotRenameText = cp866("Не могу пеpеименовать файл ");
constexpr auto renameToText = cp866(" в ");
constexpr auto cannotDeleteText = cp866("Не могу удалить файл ");
constexpr auto readErrorText = cp866("Ошибка чтения файла ");
constexpr auto closeErrorText = cp866("Ошибка закpытия файла ");
constexpr auto namedValuesFile = cp866("extrd.dat");

// Bytes per named value in loadBinary: a file of 200 bytes gives one value of 192 bytes and one of
// 8.
constexpr int loadBinaryPiece = 192;

bool sameName(StrView a, StrView b) {
    return sameNameNoCase(a, b);
}

// DOS device names other than the printer's; with any extension they are still the device.
bool isOtherDevice(StrView name) {
    // Only the part before the first dot is compared, in upper case, so con.txt is still CON.
    int stem = 0;
    while (stem < name.len && name.data[stem] != '.')
        ++stem;
    const Str base = upperAscii(StrView(name.data, stem));
    static constexpr const char* devices[] = {"CON",    "AUX",    "NUL",     "PRN",
                                              "CLOCK$", "CONIN$", "CONOUT$", "LPT0"};
    for (const char* d : devices)
        if (base.text() == d) return true;
    // Exactly three letters and one digit: COM1 matches, COM10 does not.
    if (base.length() == 4 && (base.text().substr(0, 3) == "COM" || base.text().substr(0, 3) == "LPT") &&
        base.at(4) >= '0' && base.at(4) <= '9')
        return true;
    return false;
}

// Two different outcomes: a false result means there is no hook and the run has failed, while a
// value the hook turned down is told only through *stored.
bool setNamed(Run& run, StrView key, StrView text, double number, bool* stored) {
    if (statementHooks.setNamedValue == nullptr) return run.fail(notReadyText);
    *stored = statementHooks.setNamedValue(key, text, number);
    return true;
}

Str keyOf(const char* prefix, int64_t n) {
    return concat(StrView::of(prefix), intToText(n, 0));
}

bool setNamedNumber(Run& run, const char* prefix, int64_t n, double value) {
    // The hook's refusal of a number is dropped here; only a missing hook stops the caller.
    bool stored = true;
    return setNamed(run, keyOf(prefix, n), StrView(), value, &stored);
}

bool setNamedText(Run& run, Str key, StrView text, bool* stored) {
    // stringMarker in the number's place tells the hook that the value is a text.
    return setNamed(run, key, text, stringMarker, stored);
}

// Writes the text to a file the form names: replaced (197) or appended (198).
bool writeToFile(Run& run, StrView text, StrView rawName, bool append) {
    const Str name = formFileName(rawName);
    FileVar f;
    const FormFileKind kind = classifyFormFile(name, FormFileUse::write);
    if (kind == FormFileKind::refused)
        return run.fail2(append ? StrView(cannotOpenText) : StrView(cannotCreateText), name);
    assignFile(f, name);
    // The printer and append branches only open and position f; they share the write and close
    // below. Replacement has its own ending, because its file must be committed.
    if (kind == FormFileKind::printer) {
        openPrinterDevice(f);
        if (ioResult() != 0) return run.fail2(cannotOpenText, name);
    } else if (!append) {
        // The new contents replace the file whole, or the old file stays.
        openReplacement(f, name, 1, fileSite);
        if (ioResult() != 0) return run.fail2(cannotCreateText, name);
        writeText(f, text);
        // The write result is taken before the commit, so that a failed commit can be reported as
        // a write error or as a close error.
        const bool written = ioResult() == 0;
        if (!commitReplacement(f))
            return run.fail2(written ? StrView(cannotCloseText) : StrView(writeErrorText), name);
        return true;
    } else {
        std::string path;
        if (resolveExisting(name, &path) == 0) {
            // An existing file is only ever opened for update: appending never truncates.
            openFile(f, "rb+", 1, fileSite);
            if (ioResult() != 0) return run.fail2(cannotOpenText, name);
            const int64_t size = fileSize(f);
            if (ioResult() != 0) return run.fail2(seekErrorText, name);
            // Mode rb+ starts at the beginning of the file, so without this seek the text would
            // overwrite the old bytes. With record size 1 the size is also the end position:
            // appending to "one" starts at 3.
            seekRecord(f, size);
            if (ioResult() != 0) return run.fail2(seekErrorText, name);
        } else {
            openFile(f, "wb+", 1, fileSite);
            if (ioResult() != 0) return run.fail2(cannotOpenText, name);
        }
    }
    writeText(f, text);
    const bool written = ioResult() == 0;
    // The file is closed even when the write failed, and the write error is the one reported if
    // both steps fail.
    closeFile(f, fileSite);
    const bool closed = ioResult() == 0;
    if (!written) return run.fail2(writeErrorText, name);
    if (!closed) return run.fail2(cannotCloseText, name);
    return true;
}

bool renameStatement(Run& run) {
    Str to, from;
    // The new name is on top of the stack, so it is popped before the old one.
    if (!run.popText(&to) || !run.popText(&from)) return false;
    const Str s = formFileName(from), t = formFileName(to);
    // The disk is asked about the source only after both names have passed the rules. A refused
    // name, a missing source and a failed rename all end in the same message.
    bool ok = classifyFormFile(s, FormFileUse::change) == FormFileKind::file &&
              classifyFormFile(t, FormFileUse::change) == FormFileKind::file && fileExists(s);
    if (ok) {
        FileVar f;
        assignFile(f, s);
        renameFile(f, t);  // fails when a file of the new name exists
        ok = ioResult() == 0;
    }
    return ok || run.fail(concat(concat(concat(cannotRenameText, s), renameToText), t));
}

bool deleteStatement(Run& run) {
    Str raw;
    if (!run.popText(&raw)) return false;
    const Str name = formFileName(raw);
    std::string path;
    // A missing file is an error here, with the same message as a refused name or a failed erase.
    // The resolved path is not used further; the erase goes by the name.
    bool ok = classifyFormFile(name, FormFileUse::change) == FormFileKind::file &&
              resolveExisting(name, &path) == 0;
    if (ok) {
        FileVar f;
        assignFile(f, name);
        eraseFile(f);
        ok = ioResult() == 0;
    }
    return ok || run.fail2(cannotDeleteText, name);
}

bool loadDirectory(Run& run) {
    Str raw;
    if (!run.popText(&raw)) return false;
    const Str mask = formFileName(raw);
    int64_t j = 0;
    // A refused mask is not an error: the search is skipped and ld.N becomes 0.
    if (classifyFormFile(mask, FormFileUse::read) != FormFileKind::refused) {
        SearchRec rec;
        for (findFirst(mask, 0, rec); !rec.done; findNext(rec)) {
            ++j;
            bool stored = true;
            // Four values share the number j: name, attributes, size and time stamp. The stamp
            // holds the date in its upper 16 bits and the time in the lower 16, so date 1 and time
            // 2 give 65538. A name the hook turns down still uses up its number.
            if (!setNamedText(run, keyOf("ld.", j), rec.fullName, &stored) ||
                !setNamedNumber(run, "lda.", j, rec.attributes) ||
                !setNamedNumber(run, "lds.", j, rec.size) ||
                !setNamedNumber(run, "ldt.", j, double(uint32_t(rec.date) << 16 | rec.time)))
                return false;
        }
        // Takes the status the search left and drops it, so that the end of the search does not
        // count as a failure of the statement.
        ioResult();
    }
    bool stored = true;
    return setNamed(run, StrView::of("ld.N"), StrView(), double(j), &stored);
}

// Opens a file a form reads: only regular files of the working folder.
bool openForReading(Run& run, FileVar& f, StrView name, const char* mode) {
    // Requiring the kind to be file also keeps printer names out, since they are refused for
    // reading.
    if (classifyFormFile(name, FormFileUse::read) != FormFileKind::file)
        return run.fail2(cannotOpenText, name);
    assignFile(f, name);
    openFile(f, mode, 1, fileSite);
    return ioResult() == 0 || run.fail2(cannotOpenText, name);
}

bool finishReading(Run& run, FileVar& f, StrView name, bool readOk) {
    // The file is closed before the read result is judged, so a failed read closes it too; the
    // read error then takes precedence over a close error.
    closeFile(f, fileSite);
    const bool closed = ioResult() == 0;
    if (!readOk) return run.fail2(readErrorText, name);
    return closed || run.fail2(closeErrorText, name);
}

bool loadText(Run& run) {
    Str raw;
    if (!run.popText(&raw)) return false;
    const Str name = formFileName(raw);
    FileVar f;
    if (!openForReading(run, f, name, "r")) return false;
    bool overflow = false, readOk = true;
    int64_t k = 0;
    bool stored = true;
    // Reset before the first line, or a 1 from an earlier load would remain after a load in which
    // everything fits.
    if (!setNamed(run, StrView::of("lt.overflow"), StrView(), 0, &stored)) return false;
    while (!atEof(f)) {
        Str line;
        readLine(f, line);
        if (ioResult() != 0) {
            readOk = false;
            break;
        }
        ++k;
        if (!setNamedText(run, keyOf("lt.", k), line, &stored)) return false;
        // A line the store turned down still counts in k, and reading goes on, so the later lines
        // keep their true numbers.
        if (!stored) overflow = true;
    }
    if (!finishReading(run, f, name, readOk)) return false;
    if (overflow && !setNamed(run, StrView::of("lt.overflow"), StrView(), 1, &stored)) return false;
    // Stored only after reading and closing succeeded. After a failure the lines already stored
    // remain, but lt.N has not been updated.
    return setNamed(run, StrView::of("lt.N"), StrView(), double(k), &stored);
}

bool loadBinary(Run& run) {
    Str raw;
    if (!run.popText(&raw)) return false;
    const Str name = formFileName(raw);
    FileVar f;
    if (!openForReading(run, f, name, "rb")) return false;
    int64_t k = 0;
    bool readOk = true;
    for (;;) {
        uint8_t piece[loadBinaryPiece];
        int n = 0;
        blockRead(f, piece, loadBinaryPiece, &n);
        // No bytes means either the end of the file or an error, and ferror tells the two apart.
        if (n <= 0) {
            readOk = std::ferror(f.stream) == 0;
            break;
        }
        ++k;
        bool stored = true;
        if (!setNamedText(run, keyOf("lb.", k), StrView(piece, n), &stored)) return false;
        // A short piece ends the loop at once. A file of exactly 192 bytes needs a second read,
        // which returns nothing and leaves k at 1.
        if (n < loadBinaryPiece) break;
    }
    if (!finishReading(run, f, name, readOk)) return false;
    bool stored = true;
    return setNamed(run, StrView::of("lb.N"), StrView(), double(k), &stored);
}

bool makePng(Run& run) {
    Str raw;
    double h, w;
    FormArray* array;
    // Popped in reverse of the pushing order: the name first, then the two numbers, then the
    // array.
    if (!run.popText(&raw) || !run.popNumber(&h) || !run.popNumber(&w) || !run.popArray(&array)) return false;
    const Str name = formFileName(raw);
    // A printer name passes the rules for writing, but a picture needs a real file, so every kind
    // except file is refused.
    if (classifyFormFile(name, FormFileUse::write) != FormFileKind::file)
        return run.fail2(cannotCreateText, name);
    if (statementHooks.drawing.writePng == nullptr) return run.fail(notReadyText);
    Str error;
    if (!statementHooks.drawing.writePng(*array, w, h, name, &error))
        return run.fail(error.empty() ? concat(cannotCreateText, name) : error);
    return true;
}

}  // namespace

Str formFileName(StrView name) {
    // trimBlanks keeps one blank of a blank text; a name of blanks is no name.
    return isBlank(name) ? Str() : trimBlanks(name);
}

FormFileKind classifyFormFile(StrView name, FormFileUse use) {
    if (name.len == 0) return FormFileKind::refused;
    // These characters are refused anywhere in the name. A zero byte matters because C file calls
    // stop at it, and would open a different name from the one checked here.
    for (int i = 0; i < name.len; ++i) {
        const uint8_t ch = name.data[i];
        if (ch == '/' || ch == '\\' || ch == ':' || ch == 0) return FormFileKind::refused;
    }
    if (equals(name, StrView::of(".")) || equals(name, StrView::of(".."))) return FormFileKind::refused;
    // Must come before isOtherDevice, whose digit test also matches LPT1 and would refuse the
    // printer.
    if (isPrinterName(name)) return use == FormFileUse::write ? FormFileKind::printer : FormFileKind::refused;
    if (isOtherDevice(name)) return FormFileKind::refused;
    // The names below are withheld only from writing, renaming and deleting; reading them is
    // allowed.
    if (use != FormFileUse::read) {
        if (sameName(name, namedValuesFile)) return FormFileKind::refused;
        const FileVar* report = formOutput.report;
        // The report is protected only while it is open, under the name it was opened with as well
        // as under reportFileName.
        if (report && report->isOpen() && (sameName(name, report->name) || sameName(name, reportFileName)))
            return FormFileKind::refused;
    }
    return FormFileKind::file;
}

// On success f stays open and the caller must close it. Mode w empties an existing file on
// opening, unlike writeToFile, which keeps the old file until the replacement is committed.
bool openFormOutputFile(FileVar& f, StrView name, bool append) {
    const FormFileKind kind = classifyFormFile(name, FormFileUse::write);
    if (kind == FormFileKind::refused) return false;
    assignFile(f, name);
    if (kind == FormFileKind::printer)
        openPrinterDevice(f);
    else
        openFile(f, append ? "a+" : "w", 1, fileSite);
    return ioResult() == 0;
}

bool fileStatement(Run& run, uint8_t opcode) {
    switch (opcode) {
        case opPrintStringToFile:
        case opPrintStringAppend: {
            Str name, text;
            // The name is on top and the text below it. Both are popped before any file is opened,
            // so an operand of the wrong type changes nothing on disk.
            if (!run.popText(&name) || !run.popText(&text)) return false;
            return writeToFile(run, text, name, opcode == opPrintStringAppend);
        }
        case opRenameFile:
            return renameStatement(run);
        case opDeleteFile:
            return deleteStatement(run);
        case opLoadDir:
            return loadDirectory(run);
        case opLoadText:
            return loadText(run);
        case opLoadBinary:
            return loadBinary(run);
        case opMakePng:
            return makePng(run);
        default:
            return true;
    }
}

}  // namespace kvl
