// Reading PROTO.RPT and looking prototypes up.
#include "facts/prototypes.h"

#include <cerrno>

#include "facts/fact_store.h"
#include "facts/text_lines.h"
#include "runtime/file_var.h"
#include "runtime/host.h"
#include "runtime/number_text.h"

namespace kvl {

namespace {

// Keeps the prototypes in facts.prototypes.list: the built-in one goes in first, then takeLine
// adds an entry for each accepted line, from a file or from bytes in memory. A refused line clears
// the list, the built-in entry included, shows a message and ends the reading. Look-ups by number
// count from 1 and go through prototypeAt, which gives null outside the table. loadPrototypes
// reads only while reloadPending is set, so a load that must see a changed file needs
// markPrototypesForReload before it.
constexpr int siteOpenPrototypes = 1001, siteClosePrototypes = 1002;
constexpr auto missingText = cp866("???");

// Each "%" closes the word begun after the previous one: "x%y%" gives "x" and "y", and "a%%" gives
// "a" and an empty word. A line without "%" gives no words, and takeLine must refuse it because
// the look-ups read words[0] unchecked.
Prototype prototypeOf(StrView line) {
    Prototype p;
    p.text = line;
    int wordStart = 0;
    for (int i = 0; i < p.text.length(); ++i) {
        if (p.text.chars[i] != '%') continue;
        p.words.emplace_back(withoutBlanks(StrView(p.text.chars + wordStart, i - wordStart)));
        wordStart = i + 1;
    }
    return p;
}

bool isPrefix(StrView prefix, StrView text) {
    return prefix.len <= text.len && equals(prefix, StrView(text.data, prefix.len));
}

// The pointer goes into the vector, so it holds only until the list is next changed.
const Prototype* prototypeAt(int n) {
    const auto& list = facts.prototypes.list;
    return n >= 1 && n <= int(list.size()) ? &list[std::size_t(n - 1)] : nullptr;
}

// A bad line: its message, and no prototypes at all.
bool rejectLine(StrView text) {
    facts.prototypes.list.clear();
    showMessageText(text);
    return false;
}

Str lineText(int64_t line, StrView rest) {
    return cp866(" Стpока ") + intToText(line, 0) + cp866(" в PROTO.RPT ") + rest;
}

// Takes one line of the file; false when it emptied the table and reading stops.
bool takeLine(StrView line, int64_t number) {
    // Skipped lines still count in the number used by messages. A star marks a comment only in the
    // first column.
    if (line.len == 0 || isBlank(line) || line.data[0] == '*') return true;
    auto& list = facts.prototypes.list;
    // The built-in entry counts too, so 59 lines of the file fit.
    if (int(list.size()) >= maxPrototypes) {
        return rejectLine(cp866("слишком много пpототипов фактов в PROTO.RPT"));
    }
    Prototype p = prototypeOf(line.len > 255 ? StrView(line.data, 255) : line);
    constexpr auto ignored = cp866(" :пpототипы фактов игноpиpуются");
    if (p.words.empty()) return rejectLine(lineText(number, cp866("не содеpжит %") + ignored));
    if (int(p.words.size()) > maxPrototypeWords) {
        return rejectLine(lineText(number, cp866("содеpжит много %") + ignored));
    }
    // Only equal names clash. "опл" and "оплата" may both stand, and then findPrototype takes
    // whichever comes first in the table.
    for (std::size_t k = 0; k < list.size(); ++k) {
        if (!equals(list[k].words[0], p.words[0])) continue;
        return rejectLine(
            lineText(number, cp866("начинается так же как и ") + intToText(int64_t(k) + 1, 0) + ignored));
    }
    list.push_back(std::move(p));
    return true;
}

}  // namespace

PrototypeTable builtInPrototypes() {
    PrototypeTable table;
    table.list.push_back(prototypeOf(cp866("ta %, %, %, %, %, %")));
    return table;
}

bool readPrototypesText(std::string_view bytes) {
    // The pending flag is left alone, so a load still pending will later replace this table.
    facts.prototypes.list = builtInPrototypes().list;
    TextLines lines(bytes, 255);
    StrView line;
    while (lines.next(&line))
        if (!takeLine(line, lines.lineNumber())) return false;
    return true;
}

bool loadPrototypes(StrView fileName) {
    PrototypeTable& table = facts.prototypes;
    if (!table.reloadPending) return true;
    // Cleared before the file is touched, so a missing or bad file is not tried again until the
    // next mark.
    table.reloadPending = false;
    table.list = builtInPrototypes().list;
    FileVar f;
    assignFile(f, fileName);
    openFile(f, "rb", 1, siteOpenPrototypes);
    const int opened = ioResult();
    if (opened == ENOENT) return true;
    if (opened != 0) return rejectLine(cp866("Ошибка чтения файла ") + fileName);
    TextLines lines(f, 255);
    StrView line;
    bool ok = true;
    // Testing ok first stops at a refused line, yet the file is still closed below.
    while (ok && lines.next(&line))
        ok = takeLine(line, lines.lineNumber());
    closeFile(f, siteClosePrototypes);
    ioResult();
    // A failed read ends the loop just as the end of the file does; failed() tells them apart, and
    // the lines already taken are dropped.
    if (ok && lines.failed()) return rejectLine(cp866("Ошибка чтения файла ") + fileName);
    return ok;
}

void markPrototypesForReload() {
    facts.prototypes.reloadPending = true;
}

int findPrototype(StrView text, int* nameLength) {
    const auto& list = facts.prototypes.list;
    for (std::size_t k = 0; k < list.size(); ++k) {
        const StrView name = list[k].words[0];
        // A line starting with "%" has an empty name, which would be a prefix of every text.
        if (name.len == 0 || !isPrefix(name, text)) continue;
        *nameLength = name.len;
        return int(k) + 1;
    }
    *nameLength = 0;
    return 0;
}

bool matchSeparator(StrView text, int n, int word, int* length) {
    *length = 0;
    const Prototype* p = prototypeAt(n);
    if (p == nullptr || word < 1 || word > int(p->words.size())) return false;
    const StrView w = p->words[std::size_t(word - 1)];
    // An empty word, from two "%" side by side, matches any text with length 0.
    if (!isPrefix(w, text)) return false;
    *length = w.len;
    return true;
}

StrView prototypeName(int n) {
    const Prototype* p = prototypeAt(n);
    return p != nullptr ? p->words[0].view() : StrView(missingText);
}

StrView prototypeText(int n) {
    const Prototype* p = prototypeAt(n);
    return p != nullptr ? p->text.view() : StrView(missingText);
}

int prototypeCount() {
    return int(facts.prototypes.list.size());
}

int prototypeWordCount(int n) {
    const Prototype* p = prototypeAt(n);
    return p != nullptr ? int(p->words.size()) : 0;
}

}  // namespace kvl
