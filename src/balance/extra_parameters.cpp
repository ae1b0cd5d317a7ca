// The extra parameters' store, EXTRA.B and EXTRA.E.
#include "balance/extra_parameters.h"

#include <cerrno>

#include "facts/facts_file.h"
#include "facts/text_lines.h"
#include "forms/form_value.h"
#include "runtime/atomic_file.h"
#include "runtime/file_var.h"
#include "runtime/host.h"
#include "runtime/number_text.h"
#include "session/period.h"

namespace kvl {

ExtraParameterState extraParameters;

namespace {

constexpr int siteOpenExtra = 641, siteCloseExtra = 642, siteSaveExtra = 643;
// Room for a whole key, "S=", a whole text and the blanks a hand-written file may add.
constexpr int longestLine = 1024;
constexpr int lastDay = 31;

int clampMonth(int month) {
    return month < 0 ? 0 : month > 12 ? 12 : month;
}

// Keys are held to 255 characters, as every text.
StrView held(StrView s) {
    return StrView(s.data, s.len > 255 ? 255 : s.len);
}

ExtraKey* findKey(StrView key) {
    return extraParameters.index.find(held(key));
}

ExtraKey* enterKey(StrView key) {
    if (ExtraKey* found = findKey(key)) return found;
    auto made = std::make_unique<ExtraKey>();
    made->key = key;
    ExtraKey* k = made.get();
    extraParameters.keys.push_back(std::move(made));
    extraParameters.index.enter(k->key, k);
    return k;
}

// What GET finds for (month, day): the entry and its slot, or none.
struct Found {
    const ExtraSlot* slot = nullptr;
    const ExtraEntry* entry = nullptr;
};

Found entryAt(const ExtraKey& k, int month, int day) {
    for (int m = clampMonth(month); m >= 0; --m) {
        const std::vector<ExtraEntry>& entries = k.slots[m].entries;
        for (auto e = entries.rbegin(); e != entries.rend(); ++e) {
            if (e->day <= day) return {&k.slots[m], &*e};
        }
        day = lastDay;
    }
    return {};
}

Found entryAt(StrView key, int month, int day) {
    const ExtraKey* k = findKey(key);
    return k == nullptr ? Found() : entryAt(*k, month, day);
}

ExtraValue valueOf(Found f) {
    ExtraValue v;
    v.number = f.entry->number;
    v.text = StrView::of(f.slot->textOf(*f.entry));
    return v;
}

// A line end cannot stand in a key, which is one line of EXTRA.E: it becomes "_".
uint8_t keyChar(uint8_t ch) {
    return ch == '\n' || ch == '\r' ? uint8_t('_') : ch;
}

// The account part of a key: what follows its last blank.
StrView designationOf(StrView key) {
    int at = key.len;
    while (at > 0 && key.data[at - 1] != ' ')
        --at;
    return StrView(key.data + at, key.len - at);
}

// --- EXTRA.B ------------------------------------------------------------------------------------

// One line: the name up to the first blank, the designation up to the next, then (after blanks)
// "S=" and a text, or any two characters and a number. False for a line with no designation, no
// value or a number that cannot be read: it is left out.
bool readLine(StrView s) {
    int at = 0;
    while (at < s.len && s.data[at] != ' ')
        ++at;
    const int designationStart = at + 1;
    at = designationStart;
    while (at < s.len && s.data[at] != ' ')
        ++at;
    if (at <= designationStart || at > 255) return false;  // no designation, or a key no text holds
    Str key;
    for (int i = 0; i < at; ++i)
        key.push(keyChar(s.data[i]));  // a CR inside the line: written back as "_", so read as one
    while (at < s.len && s.data[at] == ' ')
        ++at;
    if (at + 2 > s.len) return false;
    const StrView rest(s.data + at + 2, s.len - at - 2);
    if (s.data[at] == 'S' && s.data[at + 1] == '=') {
        setExtra(key, rest, stringMarker, 0, 0);
        return true;
    }
    double x = 0;
    if (!readStoredNumber(rest, &x)) return false;
    setExtra(key, StrView(), x, 0, 0);
    return true;
}

ExtraLoad readAll(TextLines& lines, StrView fileName) {
    bool damaged = false;
    StrView line;
    while (lines.next(&line)) {
        if (line.len < 2 || withoutBlanks(line).len == 0) continue;
        if (readLine(line)) continue;
        damaged = true;
        showMessageText(cp866(" Ошибка в файле ") + fileName + cp866(" в строке ") +
                        intToText(lines.lineNumber(), 0));
    }
    return damaged ? ExtraLoad::damaged : ExtraLoad::loaded;
}

// --- EXTRA.E ------------------------------------------------------------------------------------

// A line end inside a key or a text would break the file (a CR before the LF is dropped on
// reading): a text has a blank in its place, a key "_", which keeps its two words.
void appendLineText(std::string& out, std::string_view text, char lineEnd) {
    for (const char ch : text)
        out.push_back(ch == '\n' || ch == '\r' ? lineEnd : ch);
}

void appendValueLine(std::string& out, const ExtraKey& k, Found f) {
    appendLineText(out, k.key.text(), '_');
    if (isStringMarker(f.entry->number)) {
        out.append(" S=");
        appendLineText(out, f.slot->textOf(*f.entry), ' ');
    } else {
        out.append(" N=");
        const Str number = factNumberText(f.entry->number);
        if (number.len < 22) out.append(std::size_t(22 - number.len), ' ');
        out.append(number.text());
    }
    out.push_back('\n');
}

// Calls emit with the lines of EXTRA.E, in pieces of about 64 KB, while it returns true.
template <typename Emit>
bool forEachBlock(int month, int day, Emit emit) {
    std::string block;
    for (const auto& k : extraParameters.keys) {
        const Found f = entryAt(*k, month, day);
        if (f.entry == nullptr) continue;  // set only after the period's end, or dropped
        appendValueLine(block, *k, f);
        if (block.size() < 1 << 16) continue;
        if (!emit(block)) return false;
        block.clear();
    }
    return block.empty() || emit(block);
}

}  // namespace

bool ExtraValue::isText() const {
    return isStringMarker(number);
}

std::string_view ExtraSlot::textOf(const ExtraEntry& e) const {
    return e.text == 0 || e.text > texts.size() ? std::string_view() : std::string_view(texts[e.text - 1]);
}

void resetExtraParameters() {
    extraParameters.keys.clear();
    extraParameters.index.clear();
}

Str extraKey(StrView name, StrView designation) {
    Str key;
    const int room = 255 - 1 - designation.len;  // a long name is cut, never the designation
    for (int i = 0; i < name.len && i < room; ++i) {
        const uint8_t ch = name.data[i];
        key.push(ch == ' ' || ch == '\t' ? uint8_t('_') : keyChar(ch));
    }
    key.push(' ');
    key.append(designation);
    return key;
}

void setExtra(StrView key, StrView text, double number, int month, int day) {
    ExtraKey* k = enterKey(key);
    if (k == nullptr) return;  // the empty key
    ExtraSlot& slot = k->slots[clampMonth(month)];
    const int16_t d = int16_t(day < 0 ? 0 : day > lastDay ? lastDay : day);
    if (slot.entries.empty() || slot.entries.back().day != d) slot.entries.emplace_back();
    ExtraEntry& e = slot.entries.back();
    e.day = d;
    e.number = number;
    if (held(text).len == 0) {
        if (e.text != 0) slot.texts[e.text - 1].clear();  // kept for the entry's next text
        return;
    }
    if (e.text == 0) {
        slot.texts.emplace_back();
        e.text = uint32_t(slot.texts.size());
    }
    slot.texts[e.text - 1].assign(held(text).text());
}

ExtraValue getExtra(StrView key, int month, int day) {
    const Found f = entryAt(key, month, day);
    return f.entry == nullptr ? ExtraValue() : valueOf(f);
}

bool plusExtra(StrView key, StrView text, double number, int month, int day) {
    const Found f = entryAt(key, month, day);
    if (f.entry == nullptr) {
        setExtra(key, text, number, month, day);
        return true;
    }
    const ExtraValue now = valueOf(f);
    if (now.isText() != isStringMarker(number)) return false;
    if (now.isText()) {
        setExtra(key, now.text + text, stringMarker, month, day);
    } else {
        setExtra(key, StrView(), now.number + number, month, day);
    }
    return true;
}

void dropMonth(int month) {
    if (month < 1 || month > 12) return;  // slot 0 holds EXTRA.B: no month rebuilds it
    for (const auto& k : extraParameters.keys)
        k->slots[month].clear();
}

void dropTemporaries() {
    std::vector<std::unique_ptr<ExtraKey>>& keys = extraParameters.keys;
    std::erase_if(
        keys, [](const std::unique_ptr<ExtraKey>& k) { return designationOf(k->key) == temporaryAccount; });
    extraParameters.index.clear();
    for (const auto& k : keys)
        extraParameters.index.enter(k->key, k.get());
}

ExtraLoad readExtraText(std::string_view bytes, StrView fileName) {
    resetExtraParameters();
    TextLines lines(bytes, longestLine);
    return readAll(lines, fileName);
}

ExtraLoad loadExtra(StrView fileName) {
    resetExtraParameters();
    FileVar f;
    assignFile(f, fileName);
    openFile(f, "rb", 1, siteOpenExtra);
    const int opened = ioResult();
    if (opened == ENOENT) return ExtraLoad::loaded;
    const Str unreadable = cp866("Ошибка чтения файла ") + fileName;
    if (opened != 0) {
        showMessageText(unreadable);
        return ExtraLoad::failed;
    }
    TextLines lines(f, longestLine);
    const ExtraLoad result = readAll(lines, fileName);
    closeFile(f, siteCloseExtra);
    ioResult();
    if (lines.failed()) {
        showMessageText(unreadable);
        return ExtraLoad::failed;
    }
    return result;
}

std::string extraEndText(int month, int day) {
    std::string text;
    forEachBlock(month, day, [&text](const std::string& block) {
        text += block;
        return true;
    });
    return text;
}

bool saveFinalExtra(StrView fileName) {
    return saveTextBlocks(fileName, siteSaveExtra, [](const TextBlockSink& sink) {
        return forEachBlock(period.periodEndMonth, period.periodEndDay, sink);
    });
}

int64_t extraMemory() {
    int64_t bytes = int64_t(extraParameters.index.nodeCount()) * 25;
    for (const auto& k : extraParameters.keys) {
        bytes += int64_t(sizeof(ExtraKey));
        for (const ExtraSlot& slot : k->slots) {
            bytes += int64_t(slot.entries.capacity() * sizeof(ExtraEntry));
            bytes += int64_t(slot.texts.capacity() * sizeof(std::string));
            for (const std::string& t : slot.texts)
                if (t.capacity() > 15) bytes += int64_t(t.capacity()) + 1;
        }
    }
    return bytes;
}

}  // namespace kvl
