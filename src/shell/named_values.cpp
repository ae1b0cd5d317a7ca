// Reading and writing the named-value file.
#include "shell/named_values.h"

#include <cstddef>

#include "runtime/file_names.h"
#include "runtime/file_var.h"
#include "runtime/host.h"
#include "runtime/number_text.h"
#include "shell/name_dictionary.h"

namespace kvl {

NamedValueState namedValues;

namespace {

constexpr int siteNamedValues = 4601;
constexpr auto fileName = cp866("extrd.dat");
constexpr auto ioErrorText = cp866("I/O error: EXTRD.DAT");

#pragma pack(push, 1)
struct NamedValueRecord {
    Str text;
};
#pragma pack(pop)
static_assert(sizeof(NamedValueRecord) == namedValueRecordSize);
static_assert(offsetof(NamedValueRecord, text) == 0);

Str keyOf(StrView name) {
    Str key(name);
    for (int i = 1; i <= key.length(); ++i)
        if (key.at(i) == ' ') key.set(i, '_');
    return key;
}

// The text before the first blank, and the position of that blank (0: none).
int firstBlank(StrView text) {
    for (int i = 1; i <= text.len; ++i)
        if (text.at(i) == ' ') return i;
    return 0;
}

bool openExisting(FileVar& f, const char* mode) {
    assignFile(f, fileName);
    openFile(f, mode, namedValueRecordSize, siteNamedValues);
    return ioResult() == 0;
}

bool closeChecked(FileVar& f) {
    closeFile(f, siteNamedValues);
    return ioResult() == 0;
}

bool failed() {
    showMessageText(ioErrorText);
    return false;
}

}  // namespace

void resetNamedValues() {
    namedValues = NamedValueState();
}

void loadNamedValues() {
    std::string path;
    const bool exists = resolveExisting(fileName, &path) == 0;
    FileVar f;
    // An existing file is never created anew: that would empty it.
    if (!openExisting(f, exists ? "rb+" : "wb+")) stopWithText(ioErrorText, exitFatal);
    const int64_t count = fileSize(f);
    if (ioResult() != 0) stopWithText(ioErrorText, exitFatal);
    NamedValueRecord record;
    for (int64_t i = 1; i <= count; ++i) {
        readRecord(f, &record);
        if (ioResult() != 0) stopWithText(ioErrorText, exitFatal);
        const int blank = firstBlank(record.text);
        if (blank > 1) setNamedNumber(StrView(record.text.chars, blank - 1), i);
    }
    if (!closeChecked(f)) stopWithText(ioErrorText, exitFatal);
}

namespace {

// The value of key into *value and its record into currentRecord; false when the file fails.
bool lookUp(const Str& key, NamedValue* value) {
    *value = NamedValue();
    namedValues.currentRecord = -1;
    const int64_t r = getNamedNumber(key);
    if (r <= 0) return true;
    FileVar f;
    if (!openExisting(f, "rb")) return false;
    NamedValueRecord record;
    bool found = false;
    if (r <= fileSize(f) && ioResult() == 0) {
        seekRecord(f, r - 1);
        if (ioResult() == 0) {
            readRecord(f, &record);
            found = ioResult() == 0;
        }
    }
    ioResult();
    if (!closeChecked(f)) return false;
    if (!found) return true;
    const StrView text = record.text;
    const int blank = firstBlank(text);
    // A record that names another key is not this name's, whatever the index says.
    if (blank == 0 || !equals(StrView(text.data, blank - 1), key)) return true;
    namedValues.currentRecord = int(r - 1);
    const Str rest = copySub(text, blank + 3, 255);
    if (text.at(blank + 1) == 'N' && text.at(blank + 2) == '=') {
        value->number = textToReal(completeDecimalPoint(rest)).value;
    } else {
        value->number = stringMarker;
        value->text = rest;
    }
    return true;
}

}  // namespace

NamedValue getNamedValue(StrView name) {
    NamedValue value;
    if (!lookUp(keyOf(name), &value)) failed();
    return value;
}

bool setNamedValue(StrView name, StrView text, double number) {
    // A name whose key and " N=" do not fit the record could never be found again: every store
    // would append another record, and records are never removed.
    if (name.len <= 0 || name.len + 3 > Str::capacity) return false;
    const Str key = keyOf(name);
    NamedValue old;
    if (!lookUp(key, &old)) return failed();
    NamedValueRecord record;  // zero after the text
    record.text =
        isStringMarker(number) ? key + cp866(" S=") + text : key + cp866(" N=") + realToText(number, 0, 0);
    FileVar f;
    if (!openExisting(f, "rb+")) return failed();
    int64_t at = namedValues.currentRecord;
    const bool append = at < 0;
    if (append) {
        at = fileSize(f);  // whole records: a torn tail is written over
        if (ioResult() != 0) {
            closeChecked(f);
            return failed();
        }
    }
    seekRecord(f, at);
    bool ok = ioResult() == 0;
    if (ok) {
        writeRecord(f, &record);
        ok = ioResult() == 0;
        if (!ok && append) {
            seekRecord(f, at);  // no half record is left at the end
            truncateFile(f);
            ioResult();
        }
    }
    if (!closeChecked(f) || !ok) return failed();
    if (append) {
        setNamedNumber(key, at + 1);
        namedValues.currentRecord = int(at);
    }
    return true;
}

}  // namespace kvl
