// The operation and the user (CO, RE, USER, STAMP), the clock (TM, SF, UNICFILE), posting facts
// (TA), files (FE, DIR) and the fixed answers and stubs of the system functions.
#include <sys/stat.h>

#include <string>

#include "forms/opcodes.h"
#include "forms/operation_context.h"
#include "journal/operation_codes.h"
#include "runtime/file_names.h"
#include "runtime/host.h"
#include "runtime/number_text.h"
#include "session/options.h"
#include "shell/builtin_call.h"

namespace kvl {

namespace {

constexpr auto noStampText = cp866("* * * STAMP * * *");

// The comment of the operation being processed, or the text the operation screens keep.
StrView operationComment() {
    return operationContext.operation != nullptr ? StrView(operationContext.operation->comment)
                                                 : StrView(operationContext.operationText);
}

bool comment(FunctionCall& f) {
    return f.resultText(0, operationComment());
}

bool operationKind(FunctionCall& f) {
    if (coefficientRun()) return f.result(0, 0);
    return f.result(0, equals(operationContext.operationText, noOperationText) ? 1 : 2);
}

bool user(FunctionCall& f) {
    return f.resultText(0, options.userName.empty() ? StrView(cp866("NOSTAMP")) : StrView(options.userName));
}

// The part of the comment after its k-th stamp mark, up to the next one.
Str stampPart(StrView s, int k) {
    int at = 0;
    for (int seen = 0; seen < k; ++at) {
        if (at >= s.len) return Str();
        if (s.data[at] == stampMark) ++seen;
    }
    int end = at;
    while (end < s.len && s.data[end] != stampMark)
        ++end;
    return StrView(s.data + at, end - at);
}

bool stamp(FunctionCall& f) {
    int k;
    if (!f.has(1) || !f.whole(0, &k)) return false;
    if (operationContext.operation == nullptr || k < 1 || k > 3) return f.resultText(1, noStampText);
    const StrView s = operationContext.operation->comment;
    Str part = stampPart(s, k);
    if (k == 3 && part.len > 0) {
        const StrView rest(part.chars + 1, part.len - 1);
        if (!isOperationCode(rest)) part.setLength(1);
    }
    return f.resultText(1, part);
}

Str twoDigits(int n) {
    n = n < 0 ? 0 : n % 100;
    Str s;
    s.push(uint8_t('0' + n / 10));
    s.push(uint8_t('0' + n % 10));
    return s;
}

bool timeText(FunctionCall& f) {
    const CivilTime now = clock().localNow();
    Str out = twoDigits(now.hour);
    out.push(':');
    out.append(twoDigits(now.minute));
    return f.resultText(0, out);
}

// TA m1, m2: the postings of every month are recorded as facts.
bool postingFacts(FunctionCall& f) {
    int a, b;
    if (!f.has(2) || !f.whole(1, &a) || !f.whole(0, &b)) return false;
    if (a < 1 || a > 12 || b < 1 || b > 12) return f.fail(monthRangeText);
    if (a > b) return f.fail(cp866("Пеpвый месяц больше втоpого"));
    for (int m = a; m <= b; ++m)
        if (!options.monthFacts[m]) return f.result(2, 0);
    return f.result(2, 1);
}

bool fileSize(FunctionCall& f) {
    StrView name;
    if (!f.has(1) || !f.text(0, &name)) return false;
    std::string path;
    struct stat st;
    if (resolveExisting(trimRight(name), &path) != 0 || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return f.result(1, -1);
    return f.result(1, double(st.st_size));
}

bool directory(FunctionCall& f) {
    return f.has(1) && f.resultText(1, StrView::of(".\\"));
}

// Base-37 digits: 0-9, A-Z and the minus.
void appendBase37(Str& out, uint64_t n, int digits) {
    constexpr char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-";
    char buf[16];
    for (int i = digits - 1; i >= 0; --i) {
        buf[i] = alphabet[n % 37];
        n /= 37;
    }
    out.append(StrView::of(std::string_view(buf, std::size_t(digits))));
}

// Seconds since 2000 of the clock's civil time (months counted as 31 days: only growth matters).
uint64_t clockSeconds(const CivilTime& t) {
    const uint64_t days = uint64_t(t.year > 2000 ? t.year - 2000 : 0) * 372 + uint64_t(t.month) * 31 + uint64_t(t.day);
    return ((days * 24 + uint64_t(t.hour)) * 60 + uint64_t(t.minute)) * 60 + uint64_t(t.second);
}

// Different for calls in different seconds, and never the same twice in one session: a second
// call within the same second takes the next value.
struct UniqueNames {
    uint64_t last = 0;
} uniqueNames;

bool uniqueFileName(FunctionCall& f) {
    uint64_t n = clockSeconds(clock().localNow());
    if (n <= uniqueNames.last) n = uniqueNames.last + 1;
    uniqueNames.last = n;
    Str out;
    appendBase37(out, n, 8);
    clock().sleepMs(50);
    return f.resultText(0, out);
}

constexpr const char* weekdayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* monthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

bool systemText(FunctionCall& f) {
    int k;
    if (!f.has(2) || !f.whole(0, &k)) return false;
    const CivilTime t = clock().localNow();
    Str out;
    if (k == 9) {
        // Twelve digits: the year's last, month, day, weekday, hour, minute and second (the
        // clock has no hundredths).
        out.push(uint8_t('0' + (t.year < 0 ? 0 : t.year % 10)));
        out.append(twoDigits(t.month));
        out.append(twoDigits(t.day));
        out.push(uint8_t('0' + (t.weekday >= 0 && t.weekday < 7 ? t.weekday : 0)));
        out.append(twoDigits(t.hour));
        out.append(twoDigits(t.minute));
        out.append(twoDigits(t.second));
        return f.resultText(2, out);
    }
    if (k == 99) {
        out.append(StrView::of(weekdayNames[t.weekday >= 0 && t.weekday < 7 ? t.weekday : 0]));
        out.append(StrView::of(", "));
        out.append(twoDigits(t.day));
        out.push(' ');
        out.append(StrView::of(monthNames[t.month >= 1 && t.month <= 12 ? t.month - 1 : 0]));
        out.push(' ');
        out.append(intToText(t.year, 0));
        out.push(' ');
        out.append(twoDigits(t.hour));
        out.push(':');
        out.append(twoDigits(t.minute));
        out.push(':');
        out.append(twoDigits(t.second));
        out.push(' ');
        return f.resultText(2, out);
    }
    if (k == 98) return f.resultText(2, StrView::of("000000"));
    return f.result(2, 0);
}

template <int argc>
bool textAnswer(FunctionCall& f, const char* text) {
    return f.has(argc) && f.resultText(argc, StrView::of(text));
}

bool hostAddress(FunctionCall& f) {
    return textAnswer<0>(f, "127_0_0_1");
}
bool version(FunctionCall& f) {
    return f.result(0, 4);
}
bool zeroText(FunctionCall& f) {
    return textAnswer<0>(f, "0");
}
bool userFunction(FunctionCall& f) {
    return f.has(1) && f.result(1, 0);
}
bool password(FunctionCall& f) {
    return f.has(2) && f.result(2, 1);
}
bool checksum(FunctionCall& f) {
    return textAnswer<1>(f, "crc is not implemented");
}

// HZ frequency, ms: no sound, only the wait.
bool tone(FunctionCall& f) {
    double hz, ms;
    if (!f.has(2) || !f.number(1, &hz) || !f.number(0, &ms)) return false;
    if (ms > 0) clock().sleepMs(ms > 3600000 ? 3600000u : uint32_t(ms));
    return f.result(2, 0);
}

}  // namespace

void addSystemFunctions(FunctionTable& t) {
    t.add(fnCO, comment);
    t.add(fnRE, operationKind);
    t.add(fnUser, user);
    t.add(fnStamp, stamp);
    t.add(fnTM, timeText);
    t.add(fnTA, postingFacts);
    t.add(fnFE, fileSize);
    t.add(fnDir, directory);
    t.add(fnUnicFile, uniqueFileName);
    t.add(fnSF, systemText);
    t.add(fnHA, hostAddress);
    t.add(fnVer, version);
    t.add(fnF1, zeroText);
    t.add(fnF2, zeroText);
    t.add(fnUF, userFunction);
    t.add(fnPW, password);
    t.add(fnCrc, checksum);
    t.add(fnHZ, tone);
}

}  // namespace kvl
