// Reading form files and putting one compilation together.
#include "forms/form_files.h"

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "facts/prototypes.h"
#include "facts/text_lines.h"
#include "forms/form_cipher.h"
#include "forms/opcodes.h"
#include "forms/statement_compiler.h"
#include "runtime/atomic_file.h"
#include "runtime/file_var.h"

namespace kvl {

using namespace lex;

// Compiles a form by running up to three files through one shared compiler state, and also names,
// classifies and enciphers form files. compileForm resets formCompiler and formError, points the
// state at its own section lists and has readFormLines feed the lines of each file to the
// statement compiler. Only when the files have passed are open blocks checked, user labels
// entered, and the lists moved into the Form and linked. A failure travels up as false, with the
// details in formError.
FormKindHooks formKindHooks;

namespace {

constexpr int siteOpenForm = 901, siteCloseForm = 902, siteSaveEnciphered = 903;
// A form larger than this is taken for damage, not read into memory.
constexpr std::size_t maxFormBytes = std::size_t(64) << 20;

// CP866 keeps the small Cyrillic letters in two separate ranges, each with its own distance to the
// capitals: 0xA0 becomes 0x80, but 0xE0 becomes 0x90. Bytes outside the ranges pass unchanged.
uint8_t upperCp866(uint8_t c) {
    if (c >= 'a' && c <= 'z') return uint8_t(c - 'a' + 'A');
    if (c >= 0xA0 && c <= 0xAF) return uint8_t(c - 0x20);  // а..п
    if (c >= 0xE0 && c <= 0xEF) return uint8_t(c - 0x50);  // р..я
    if (c == 0xF1) return 0xF0;                             // ё
    return c;
}

// missing stands for any failed open. compileForm skips FIRST.RPT or LIBRARY.RPT on it, while
// failed is reported as an error.
enum class FileRead { ok, missing, failed };

FileRead readWholeFile(StrView name, std::string* bytes) {
    bytes->clear();
    FileVar f;
    assignFile(f, trimRight(name));
    openFile(f, "rb", 1, siteOpenForm);
    if (ioResult() != 0) return FileRead::missing;
    bool failed = false;
    char block[65536];
    for (;;) {
        int got = 0;
        blockRead(f, block, int(sizeof block), &got);
        bytes->append(block, std::size_t(got));
        if (bytes->size() > maxFormBytes) {
            failed = true;
            break;
        }
        // A short block means the end of the file or a read error, and ferror tells them apart. A
        // file of exactly 65536 bytes takes a second pass that gets 0.
        if (got < int(sizeof block)) {
            failed = f.stream != nullptr && std::ferror(f.stream);
            break;
        }
    }
    closeFile(f, siteCloseForm);
    ioResult();
    return failed ? FileRead::failed : FileRead::ok;
}

bool readError(StrView name, SourceKind source) {
    formCompiler.source = source;
    formCompiler.lineNumber = 0;
    return failAt(cp866("Ошибка чтения файла ") + trimRight(name), 0);
}

bool compileNumberedLine(StrView line, bool includeFirst) {
    ++formCompiler.lineNumber;
    return compileStatementLine(line, includeFirst);
}

}  // namespace

ShortString<25> normalizeFormName(StrView name) {
    Str upper;
    for (int i = 1; i <= name.len; ++i)
        upper.push(upperCp866(name.at(i)));
    const Str trimmed = trimRight(upper);
    const StrView ext = StrView::of(".RPT");
    const bool hasExtension = trimmed.length() > 4 && equals(copySub(trimmed, trimmed.length() - 3, 4), ext);
    // Returns upper, not trimmed, so a name that has its extension keeps its trailing blanks; code
    // that compares names has to trim them.
    if (hasExtension && upper.length() <= 25) return ShortString<25>(upper);
    const int stem = hasExtension ? trimmed.length() - 4 : trimmed.length();
    // 21 characters of stem and 4 of extension make the 25 allowed, so a stem of 26 letters loses
    // its last five.
    return ShortString<25>(copySub(trimmed, 1, stem > 21 ? 21 : stem) + ext);
}

Str errorFileName(SourceKind source, StrView formName) {
    if (source == sourceFirst) return Str(firstFormName);
    if (source == sourceLibrary) return Str(libraryFormName);
    return trimRight(formName);
}

bool readFormLines(StrView name, bool includeFirst, SourceKind source) {
    std::string bytes;
    const FileRead read = readWholeFile(name, &bytes);
    formCompiler.source = source;
    formCompiler.lineNumber = 0;
    if (read == FileRead::missing) return failAt(cp866("Нет файла ") + trimRight(name), 0);
    if (read == FileRead::failed) return readError(name, source);
    if (isEncipheredForm(bytes)) {
        std::vector<Str> lines;
        // The whole payload is deciphered before its first line is compiled, so a damaged file
        // adds nothing to the lists.
        if (!decipherForm(bytes, &lines)) return readError(name, source);
        for (const Str& line : lines)
            if (!compileNumberedLine(line, includeFirst)) return false;
        return true;
    }
    TextLines lines{std::string_view(bytes), 255};
    StrView line;
    while (lines.next(&line))
        if (!compileNumberedLine(line, includeFirst)) return false;
    return true;
}

bool compileForm(StrView name, bool includeFirst, Form* form) {
    *form = Form();
    form->name = normalizeFormName(name);
    resetFormCompiler();
    resetFormError();
    markPrototypesForReload();
    loadPrototypes();
    SectionLists lists;
    CompilerState& s = formCompiler;
    s.lists = &lists;
    s.list = &lists.mainList;
    s.fullCompilation = true;

    std::string probe;
    bool ok = true;
    // The probe only tells whether the file is there. One that opens but cannot be read goes on to
    // readFormLines, which reports it.
    if (includeFirst && readWholeFile(firstFormName, &probe) != FileRead::missing)
        ok = readFormLines(firstFormName, includeFirst, sourceFirst);
    if (ok) {
        // Statements in FIRST.RPT must not count against the rule that none may stand before
        // PROLOG.
        s.prologDeclared = false;
        s.statementsSeen = false;
        ok = readFormLines(form->name, includeFirst, sourceForm);
    }
    if (ok && readWholeFile(libraryFormName, &probe) != FileRead::missing) {
        // Library code is reached only by CALL or GOTO.
        s.list->append(opStop, {}, SourcePosition{uint16_t(s.lineNumber), 1, sourceForm});
        ok = readFormLines(libraryFormName, includeFirst, sourceLibrary);
    }
    if (ok) {
        // The depths are checked once, after the last file, so the error names the last line read.
        // With both IF and FOR open, IF is reported.
        if (s.ifDepth > 0) ok = failAt(cp866("Тpебуется ENDIF чтобы завеpшить IF"), 1);
        else if (s.forDepth > 0)
            ok = failAt(cp866("Тpебуется ENDFOR чтобы завеpшить FOR"), 1);
        else if (s.whileDepth > 0)
            ok = failAt(cp866("Тpебуется ENDWHILE чтобы завеpшить WHILE"), 1);
    }
    if (ok) {
        Str error;
        uint32_t at = 0;
        if (!enterUserLabels(lists.mainList, form->labels, &error, &at)) {
            const SourcePosition p = lists.mainList.position(at);
            formError.errorText = error;
            formError.errorLine = int16_t(p.line);
            formError.errorColumn = p.column;
            formError.errorSource = p.source;
            ok = false;
        }
    }
    // The state points at the local lists, so it is reset before they go out of scope; the depths
    // above have to be read first.
    resetFormCompiler();
    if (!ok) {
        // The name outlives the clearing, as errorFileName needs it to say which form failed.
        const ShortString<25> keep = form->name;
        *form = Form();
        form->name = keep;
        return false;
    }
    form->mainList = std::move(lists.mainList);
    form->everyDayList = std::move(lists.everyDayList);
    form->everyDebitList = std::move(lists.everyDebitList);
    form->everyOperationList = std::move(lists.everyOperationList);
    form->epilogList = std::move(lists.epilogList);
    for (std::optional<Program>* list :
         {&form->everyDayList, &form->everyDebitList, &form->everyOperationList, &form->epilogList})
        if (*list) (*list)->link();
    form->mainList.link();
    return true;
}

bool encipherFormFile(StrView inName, StrView outName, Str* message) {
    std::string plain;
    const FileRead read = readWholeFile(inName, &plain);
    if (read != FileRead::ok) {
        *message = (read == FileRead::missing ? Str(cp866("Нет файла ")) : Str(cp866("Ошибка чтения файла "))) +
                   trimRight(inName);
        return false;
    }
    // decipherForm takes off one layer only, so a form enciphered twice would come back as another
    // enciphered file and not as its text.
    if (isEncipheredForm(plain)) {
        *message = cp866("Файл уже зашифрован: ") + trimRight(inName);
        return false;
    }
    const std::string out = encipherForm(plain);
    FileVar f;
    openReplacement(f, trimRight(outName), 1, siteSaveEnciphered);
    if (ioResult() == 0) {
        int written = 0;
        blockWrite(f, out.data(), int(out.size()), &written);
        if (ioResult() == 0 && written == int(out.size()) && commitReplacement(f)) return true;
        abandonReplacement(f);
    }
    ioResult();
    *message = cp866("Ошибка записи файла ") + trimRight(outName);
    return false;
}

int formKind(StrView name) {
    const Str n = trimRight(normalizeFormName(name));
    int kind = formKindReport;
    if (namesMatch(n, firstFormName) || namesMatch(n, StrView::of("PROTO.RPT")) || namesMatch(n, libraryFormName))
        kind = formKindCommon;
    else if (namesMatch(n, StrView::of("NONAME.RPT")))
        kind = formKindNew;
    else if (n.length() >= 2 && n.at(1) == 'H' && n.at(2) == '-')
        kind = formKindHistory;
    // A nonzero answer overrides the kind found by name, even that of FIRST.RPT.
    if (formKindHooks.postingFormKind != nullptr) {
        const int byPosting = formKindHooks.postingFormKind(n);
        if (byPosting != 0) kind = byPosting;
    }
    return kind;
}

}  // namespace kvl
