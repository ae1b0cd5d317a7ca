// Reading FACTS.B and writing FACTS.E.
#include "facts/facts_file.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "facts/fact_store.h"
#include "facts/text_lines.h"
#include "runtime/atomic_file.h"
#include "runtime/file_var.h"
#include "runtime/host.h"
#include "runtime/number_text.h"

namespace kvl {

namespace {

constexpr int siteOpenFacts = 1011, siteCloseFacts = 1012, siteSaveFacts = 1013;
// Room for "S=", a whole text and the blanks a hand-written file may put in front.
constexpr int longestLine = 1024;

bool isBlankChar(uint8_t ch) {
    return ch == ' ' || ch == '\t';
}

// Decimal digits only, blanks around them allowed, within min..max.
bool readDecimal(StrView s, int min, int max, int* out) {
    s = withoutBlanks(s);
    if (s.len == 0) return false;
    int64_t v = 0;
    for (int i = 0; i < s.len; ++i) {
        const uint8_t ch = s.data[i];
        if (ch < '0' || ch > '9') return false;
        v = v * 10 + (ch - '0');
        if (v > max) return false;
    }
    if (v < min) return false;
    *out = int(v);
    return true;
}

// Reads facts line by line; a fact with a bad line is left out after the line's message, and
// reading goes on with the next fact.
class FactsParser {
  public:
    void line(StrView s) {
        if (withoutBlanks(s).len == 0) {
            finish();
            return;
        }
        if (!inFact_) {
            inFact_ = true;
            skipping_ = false;
            count_ = 0;
            header(s);
            return;
        }
        if (skipping_) return;
        int at = 0;
        while (at < s.len && isBlankChar(s.data[at]))
            ++at;
        if (at + 1 >= s.len || s.data[at + 1] != '=') return;  // not a value line: ignored
        const uint8_t tag = s.data[at];
        if (tag != 'N' && tag != 'S') return;
        if (count_ == maxFactValues) return bad(factTooLongText);
        const StrView rest(s.data + at + 2, s.len - at - 2);
        if (tag == 'S') {
            values_[count_++] = FactValue::ofText(rest);
            return;
        }
        double x = 0;
        if (!readStoredNumber(rest, &x)) return bad(cp866("Ошибка в FACTS.B (d)"));
        values_[count_++] = FactValue::ofNumber(x);
    }

    // The end of a fact: an empty line or the end of the file.
    void finish() {
        if (inFact_ && !skipping_ && count_ > 0) appendFact(date_, values_, count_);
        inFact_ = false;
    }

    bool damaged() const { return damaged_; }

  private:
    void header(StrView s) {
        int dot1 = -1, dot2 = -1;
        for (int i = 0; i < s.len && dot2 < 0; ++i) {
            if (s.data[i] != '.') continue;
            if (dot1 < 0) {
                dot1 = i;
            } else {
                dot2 = i;
            }
        }
        int day = 0, month = 0, year = 0;
        if (!readDecimal(StrView(s.data, dot1 < 0 ? s.len : dot1), 1, 31, &day)) {
            return bad(cp866("Ошибка в FACTS.B (ddd)"));
        }
        const int monthEnd = dot2 < 0 ? s.len : dot2;
        if (dot1 < 0 || !readDecimal(StrView(s.data + dot1 + 1, monthEnd - dot1 - 1), 1, 12, &month)) {
            return bad(cp866("Ошибка в FACTS.B (mmm)"));
        }
        if (dot2 < 0 || !readDecimal(StrView(s.data + dot2 + 1, s.len - dot2 - 1), 0, INT16_MAX, &year)) {
            return bad(cp866("Ошибка в FACTS.B (yyy)"));
        }
        date_ = FactDate{int16_t(year), uint8_t(month), uint8_t(day)};
    }

    void bad(StrView text) {
        showMessageText(text);
        skipping_ = true;
        damaged_ = true;
    }

    bool inFact_ = false, skipping_ = false, damaged_ = false;
    FactDate date_;
    FactValue values_[maxFactValues];
    int count_ = 0;
};

FactsLoad readAll(TextLines& lines, bool* readFailed) {
    FactsParser parser;
    StrView line;
    while (lines.next(&line))
        parser.line(line);
    *readFailed = lines.failed();
    if (!*readFailed) parser.finish();  // a fact cut off by a failed read is not stored
    facts.loadedCount = uint32_t(facts.list.size());
    return parser.damaged() ? FactsLoad::damaged : FactsLoad::loaded;
}

}  // namespace

FactsLoad readFactsText(std::string_view bytes) {
    clearStoredFacts();
    TextLines lines(bytes, longestLine);
    bool readFailed = false;
    return readAll(lines, &readFailed);
}

FactsLoad loadFacts(StrView fileName) {
    clearStoredFacts();
    FileVar f;
    assignFile(f, fileName);
    openFile(f, "rb", 1, siteOpenFacts);
    const int opened = ioResult();
    if (opened == ENOENT) return FactsLoad::loaded;
    const Str unreadable = cp866("Ошибка чтения файла ") + fileName;
    if (opened != 0) {
        showMessageText(unreadable);
        return FactsLoad::failed;
    }
    TextLines lines(f, longestLine);
    bool readFailed = false;
    const FactsLoad result = readAll(lines, &readFailed);
    closeFile(f, siteCloseFacts);
    ioResult();
    if (readFailed) {
        showMessageText(unreadable);
        return FactsLoad::failed;
    }
    return result;
}

// --- FACTS.E ------------------------------------------------------------------------------------

Str factNumberText(double x) {
    char buf[64];
    const int n = std::snprintf(buf, sizeof buf, "%14.14E", x);
    std::string text(buf, n > 0 ? std::size_t(n) : 0);
    const std::size_t e = text.find('E');
    if (e != std::string::npos && e + 2 < text.size()) {
        const std::size_t digits = text.size() - (e + 2);
        if (digits < 3) text.insert(e + 2, 3 - digits, '0');
    }
    return Str::fromBytes(text);
}

namespace {

void appendDecimal(std::string& out, int v) {
    const Str t = intToText(v, 0);
    out.append(t.text());
}

// One fact as its lines; a line end inside a text would break the file, so it is written as a
// blank.
void appendFactText(std::string& out, uint32_t j) {
    const Fact& f = facts.list[j];
    appendDecimal(out, f.date.day);
    out.push_back('.');
    appendDecimal(out, f.date.month);
    out.push_back('.');
    appendDecimal(out, f.date.year);
    out.push_back('\n');
    for (int k = 1; k <= f.count; ++k) {
        const FactValue v = factValue(j, k);
        if (v.isText()) {
            out.append("S=");
            for (const char ch : v.text.text())
                out.push_back(ch == '\n' || ch == '\r' ? ' ' : ch);
        } else {
            out.append("N=");
            out.append(factNumberText(v.number).text());
        }
        out.push_back('\n');
    }
    out.push_back('\n');
}

// Calls emit with the text of every open fact, in pieces of about 64 KB, while it returns true.
template <typename Emit>
bool forEachBlock(Emit emit) {
    std::string block;
    for (uint32_t j = 0; j < facts.list.size(); ++j) {
        if (facts.list[j].open == 0) continue;
        appendFactText(block, j);
        if (block.size() < 1 << 16) continue;
        if (!emit(block)) return false;
        block.clear();
    }
    return block.empty() || emit(block);
}

}  // namespace

std::string factsEndText() {
    std::string text;
    forEachBlock([&text](const std::string& block) {
        text += block;
        return true;
    });
    return text;
}

bool saveFinalFacts(StrView fileName) {
    return saveTextBlocks(fileName, siteSaveFacts,
                          [](const TextBlockSink& sink) { return forEachBlock(sink); });
}

}  // namespace kvl
