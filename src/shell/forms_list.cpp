// Building the forms list and the quick list, and keeping KVL.AFM.
#include "shell/forms_list.h"

#include <algorithm>

#include "forms/form_files.h"
#include "runtime/atomic_file.h"
#include "runtime/dir_search.h"
#include "runtime/file_names.h"
#include "runtime/file_text.h"
#include "runtime/file_var.h"
#include "ui/messages.h"

namespace kvl {

FormsListState formsList;

void resetFormsList() {
    formsList = FormsListState();
}

namespace {

constexpr int siteQuickRead = 9801, siteQuickWrite = 9802, siteTitle = 9803;

struct FixedLine {
    float group;
    bool header;
    Cp866Text<32> title;
};

// The group numbers make the sort lay out the screen: a file of kind 3 lands after the header of
// group 2 and before the spacer of group 4. Within one group the spacer's empty name goes ahead of
// the header's single blank.
constexpr FixedLine fixedLines[] = {
    {0, true, cp866("Отчетные фоpмы")},
    {2, false, cp866("")},
    {2, true, cp866("Файлы-коэффициенты")},
    {4, false, cp866("")},
    {4, true, cp866("Фоpмы пеpвичных документов")},
    {6, false, cp866("")},
    {6, true, cp866("Истоpии")},
    {8, false, cp866("")},
    {8, true, cp866("Общие опpеделения")},
};

Str upperName(StrView s) {
    Str out;
    for (int i = 1; i <= s.len; ++i)
        out.push(foldNameChar(s.at(i)));
    return out;
}

// The name without its extension ".RPT" (any case).
Str stemOf(StrView fileName) {
    // Four characters are cut without a look at them, so the name must end in an extension of that
    // length: "Form.rpt" gives "FORM".
    const Str upper = upperName(fileName);
    return copySub(upper, 1, upper.length() - 4);
}

std::vector<Str> readQuickNames() {
    std::vector<Str> names;
    FileVar f;
    assignFile(f, quickFormsFileName);
    openFile(f, "r", 1, siteQuickRead);
    if (ioResult() != 0) return names;
    for (int n = 0; n < maxQuickForms; ++n) {
        Str line;
        readLine(f, line);
        // An empty line ends the reading at the end of the file; further up it is kept as an empty
        // name and counts towards the limit.
        if (ioResult() != 0 || (line.length() == 0 && atEof(f))) break;
        names.push_back(trimBlanks(line));
    }
    closeFile(f, siteQuickRead);
    ioResult();
    return names;
}

// A file that cannot be opened or read gets an empty title and stays in the list.
ShortString<40> firstLineOf(StrView fileName) {
    FileVar f;
    assignFile(f, fileName);
    openFile(f, "r", 1, siteTitle);
    if (ioResult() != 0) return {};
    Str line;
    readLine(f, line, 40);
    const bool ok = ioResult() == 0;
    closeFile(f, siteTitle);
    ioResult();
    return ok ? ShortString<40>(line) : ShortString<40>();
}

bool isHeader(const FormListEntry& e) {
    return !e.isForm() && e.name.length() > 0;
}

// A title as the quick list shows it: without leading blanks and asterisks, "  ?  " when nothing
// is left.
ShortString<37> quickTitle(StrView title) {
    int from = 1;
    while (from <= title.len && (title.at(from) == ' ' || title.at(from) == '*'))
        ++from;
    // For "* Stock" the scan stops at position 3 and "Stock" is copied.
    const Str rest = copySub(title, from, 37);
    return isBlank(rest) ? ShortString<37>(cp866("  ?  ")) : ShortString<37>(rest);
}

}  // namespace

void buildQuickForms() {
    formsList.quickForms.clear();
    for (const FormListEntry& e : formsList.entries) {
        if (!e.quick || !e.isForm()) continue;
        // A thirteenth marked entry keeps its flag but is not saved, so the mark is gone after the
        // next save and rebuild.
        if (int(formsList.quickForms.size()) == maxQuickForms) break;
        formsList.quickForms.push_back({int(e.group), e.name, e.fileName, quickTitle(e.title)});
    }
}

void buildFormsList() {
    showStatus(cp866(" Постpоение списка фоpм..."));
    std::vector<FormListEntry>& list = formsList.entries;
    list.clear();
    for (const FixedLine& f : fixedLines) {
        FormListEntry e;
        e.group = f.group;
        if (f.header) e.name = cp866(" ");
        e.title = StrView(f.title);
        list.push_back(e);
    }
    const std::vector<Str> quick = readQuickNames();
    SearchRec rec;
    // The limit counts the nine fixed lines too, which leaves room for 1991 files.
    for (findFirst(cp866("*.RPT"), 0, rec); !rec.done && int(list.size()) < maxFormListLines; findNext(rec)) {
        FormListEntry e;
        e.fileName = rec.fullName;
        e.name = stemOf(rec.fullName);
        e.quick =
            std::any_of(quick.begin(), quick.end(), [&](const Str& q) { return namesMatch(q, e.name); });
        e.group = float(formKind(rec.fullName));
        e.title = firstLineOf(rec.fullName);
        list.push_back(e);
    }
    closeSearch(rec);
    ioResult();
    // Exchanges of neighbours keep equal entries in their order; so does a stable sort.
    std::stable_sort(list.begin(), list.end(), [](const FormListEntry& a, const FormListEntry& b) {
        if (a.group != b.group) return a.group < b.group;
        return compareBytes(a.name, b.name) < 0;
    });
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (!isHeader(list[i])) continue;
        // Relies on the sort: a header with no files is followed by the next spacer, or by nothing
        // if it is the last line.
        const bool empty = i + 1 == list.size() || !list[i + 1].isForm();
        list[i].title = list[i].title + (empty ? StrView(cp866(" отсутствуют")) : StrView(cp866(":")));
    }
    buildQuickForms();
    showStatus(StrView());
}

bool writeQuickForms() {
    FileVar f;
    openReplacement(f, quickFormsFileName, 1, siteQuickWrite, "w");
    bool ok = ioResult() == 0;
    if (ok) {
        for (const QuickForm& q : formsList.quickForms) {
            // The name without its extension is written, since readQuickNames feeds the comparison
            // with the stems of the files found.
            writeText(f, q.name);
            writeText(f, cp866("\n"));
        }
        ok = commitReplacement(f);
    }
    ioResult();
    if (!ok) beep();
    return ok;
}

int findFormEntry(StrView fileName) {
    for (std::size_t i = 0; i < formsList.entries.size(); ++i)
        if (formsList.entries[i].isForm() && sameNameNoCase(formsList.entries[i].fileName, fileName))
            return int(i);
    return -1;
}

}  // namespace kvl
