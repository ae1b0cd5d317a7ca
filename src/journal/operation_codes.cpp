// Stamps, the code counter and the code registry.
#include "journal/operation_codes.h"

#include "journal/month_file.h"
#include "runtime/host.h"
#include "session/options.h"

namespace kvl {

// Gives out operation codes, writes them into comments as part of a user stamp, and finds
// operations by them again. The counter and the registry in codes are shared state: checkStamp
// fills them from stamps already written, and nextCode and stampComment carry on from there.
// Existing stamps therefore have to be registered before a new one is made, or a code could be
// given twice. The registry remembers where a code was registered, and findOperationByCode
// confirms that against the month file.
OperationCodes codes;

namespace {

constexpr int codeSpace = 26 * 26 * 26 * 1000;

bool isCapital(uint8_t c) {
    return c >= 'A' && c <= 'Z';
}
bool isDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// The code as a number below codeSpace, or -1.
int32_t codeNumber(StrView code) {
    if (!isOperationCode(code)) return -1;
    const uint8_t* c = code.data;
    // AAB-012 gives 1 * 1000 + 12 = 1012, which is page 1, slot 12; ZZZ-999 gives 17575999, the
    // last number below codeSpace.
    return (((c[0] - 'A') * 26 + (c[1] - 'A')) * 26 + (c[2] - 'A')) * 1000 + (c[4] - '0') * 100 +
           (c[5] - '0') * 10 + (c[6] - '0');
}

// The seven characters where a stamp keeps its code, whatever they are.
StrView rawCode(StrView comment) {
    // Callers check isStamped first, which guarantees the 56 characters this reaches into.
    return StrView(comment.data + stampCodeAt - 1, 7);
}

// Null for a number of -1, for an empty registry and for a triple with no code yet, so callers
// need one test only.
CodePage* pageOf(const OperationCodes& r, int32_t code) {
    if (code < 0 || r.pages.empty()) return nullptr;
    return r.pages[std::size_t(code / 1000)].get();
}

bool registerIn(OperationCodes& r, StrView code, int month, int record) {
    const int32_t n = codeNumber(code);
    if (n < 0 || month < 1 || month > 12) return false;
    if (r.pages.empty()) r.pages.resize(codeSpace / 1000);
    std::unique_ptr<CodePage>& page = r.pages[std::size_t(n / 1000)];
    if (!page) page = std::make_unique<CodePage>();
    // Month 0 marks a free slot, which is why months outside 1..12 are refused above. A repeated
    // code leaves the first registration as it was.
    if (page->month[n % 1000] != 0) return false;
    page->month[n % 1000] = uint8_t(month);
    page->record[n % 1000] = record;
    ++r.used;
    return true;
}

[[noreturn]] void stopWith(StrView text) {
    showMessageText(text);
    stopWithText(text, exitFatal);
}

void appendTwoDigits(Str& s, int v) {
    // The result must be two characters wide, 7 as "07", or the marks of the stamp would move from
    // 37 and 48.
    v = v < 0 ? 0 : v % 100;
    s.push(uint8_t('0' + v / 10));
    s.push(uint8_t('0' + v % 10));
}

}  // namespace

void resetOperationCodes() {
    codes = OperationCodes();
}

bool stampsInUse() {
    return differs(options.userName, cp866("NOSTAMP"));
}

bool isStamped(StrView comment) {
    // The length is tested first, so that positions 37 and 48 exist when they are read.
    return comment.len == 56 && comment.at(stampUserEnd) == stampMark &&
           comment.at(stampLetterMark) == stampMark;
}

bool isOperationCode(StrView code) {
    if (code.len != 7) return false;
    const uint8_t* c = code.data;
    return isCapital(c[0]) && isCapital(c[1]) && isCapital(c[2]) && c[3] == '-' && isDigit(c[4]) &&
           isDigit(c[5]) && isDigit(c[6]);
}

ShortString<7> codeOf(StrView comment) {
    if (!isStamped(comment) || !isOperationCode(rawCode(comment))) return {};
    return ShortString<7>(rawCode(comment));
}

int freeCommentLength(StrView comment) {
    if (!isStamped(comment)) return 56;
    // The stamp is found from its fixed mark at 37 back to the mark before the user name, so a
    // mark typed into the free text of an old comment does not move it.
    for (int p = stampUserEnd - 1; p >= stampUserEnd - 1 - 12; --p)
        if (comment.at(p) == stampMark) return p - 1;
    return stampUserEnd - 1;
}

Str userOf(StrView comment) {
    if (!isStamped(comment)) return {};
    // Skips the mark before the name: with a four-letter name the free part is 31, the mark is at
    // 32 and the name runs from 33 to 36.
    const int from = freeCommentLength(comment) + 2;
    return copySub(comment, from, stampUserEnd - from);
}

ShortString<10> timeOf(StrView comment) {
    if (!isStamped(comment)) return {};
    return ShortString<10>(copySub(comment, stampUserEnd + 1, 10));
}

ShortString<1> monthLetterOf(StrView comment) {
    if (!isStamped(comment)) return {};
    return ShortString<1>(copySub(comment, stampLetterMark + 1, 1));
}

ShortString<8> operationKey(StrView comment, int month) {
    ShortString<8> key;
    // A month outside 1..12 gives '@', the character before 'A'.
    key.push(uint8_t(64 + (month >= 1 && month <= 12 ? month : 0)));
    key.append(codeOf(comment));
    return key;
}

ShortString<7> nextCode() {
    ShortString<7> c = codes.codeCounter;
    if (!isOperationCode(c)) c = cp866("AAA-000");
    // Counts like an odometer from the right: a 9 or Z turns to 0 or A and carries to the left, so
    // AAA-999 becomes AAB-000. The shared counter changes only once a position could be raised.
    for (int p = 7; p >= 1; --p) {
        if (p == 4) continue;  // the hyphen
        const uint8_t ch = c.at(p);
        const bool digit = p > 4;
        if (digit ? ch < '9' : ch < 'Z') {
            c.set(p, uint8_t(ch + 1));
            codes.codeCounter = c;
            return c;
        }
        c.set(p, digit ? '0' : 'A');
    }
    stopWith(cp866("не могу создать новый уникальный код опеpации"));
}

ShortString<56> stampComment(StrView comment, int month, int index) {
    const ShortString<7> code = nextCode();
    registerCode(code, month, index);
    Str user;
    // Marks are dropped from the name because freeCommentLength searches back for the nearest one,
    // and a mark inside the name would cut it short.
    for (int i = 1; i <= options.userName.length(); ++i)
        if (options.userName.at(i) != stampMark) user.push(options.userName.at(i));
    const CivilTime now = clock().localNow();
    Str stamp;
    stamp.push(stampMark);
    stamp.append(user);
    stamp.push(stampMark);
    appendTwoDigits(stamp, now.day);
    appendTwoDigits(stamp, now.month);
    appendTwoDigits(stamp, now.hour);
    appendTwoDigits(stamp, now.minute);
    appendTwoDigits(stamp, now.second);
    stamp.push(stampMark);
    stamp.push(uint8_t(64 + (month >= 1 && month <= 12 ? month : 0)));
    stamp.append(code);
    // The stamp takes 21 characters and the name, so a four-letter name leaves 31 and its closing
    // mark falls on 37.
    const int free = 56 - stamp.length();
    Str out = copySub(comment, 1, free);
    while (out.length() < free)
        out.push(' ');
    out.append(stamp);
    return ShortString<56>(out);
}

bool checkStamp(OperationCodes& registry, StrView comment, int index, int month, Str* message) {
    if (!isStamped(comment)) return true;
    const uint8_t letter = comment.at(stampLetterMark + 1);
    // A small letter is accepted too: 'c' is compared as 'C', 67, which is 64 + 3 for March.
    const uint8_t upper = letter >= 'a' && letter <= 'z' ? uint8_t(letter - 32) : letter;
    if (upper != 64 + month) {
        *message = cp866("Опеpация ") + charToString(letter) + rawCode(comment) + cp866(" встpетилась в ") +
                   monthNamePrepositional(month);
        return false;
    }
    const ShortString<7> code = codeOf(comment);
    // A stamp whose code is malformed passes, but is not registered and does not move the counter.
    if (code.empty()) return true;
    // Keeps the counter at the largest code met, in whatever order the records come, so that
    // nextCode continues beyond it.
    if (greater(code, registry.codeCounter)) registry.codeCounter = code;
    if (!registerIn(registry, code, month, index)) {
        *message = cp866("Код опеpации ") + charToString(letter) + code + cp866(" (") + code +
                   cp866(" не является уникальным");
        return false;
    }
    return true;
}

void registerStamp(StrView comment, int index, int month) {
    Str message;
    if (!checkStamp(codes, comment, index, month, &message)) stopWith(message);
}

bool registerCode(StrView code, int month, int record) {
    return registerIn(codes, code, month, record);
}

bool findRegisteredCode(StrView code, int* month, int* record) {
    const int32_t n = codeNumber(code);
    const CodePage* page = pageOf(codes, n);
    // A code that is not valid has n = -1, for which pageOf gives null before n is used as an
    // index. On false the outputs are left untouched.
    if (page == nullptr || page->month[n % 1000] == 0) return false;
    *month = page->month[n % 1000];
    *record = page->record[n % 1000];
    return true;
}

int findOperationByCode(int month, StrView code) {
    if (!isOperationCode(code) || month < 1 || month > 12) return 0;
    int registeredMonth = 0, registered = 0;
    const bool known = findRegisteredCode(code, &registeredMonth, &registered) && registeredMonth == month;
    MonthFileReader reader;
    if (!reader.open(month)) return 0;
    // Records move when the month is sorted or edited, so a registered number is only a hint.
    if (known && registered >= 1 && registered <= reader.recordCount) {
        FileVar& f = reader.file;
        seekRecord(f, registered - 1);
        Operation op;
        if (ioResult() == 0) {
            readRecord(f, &op);
            if (ioResult() == 0) {
                // The length byte is as the file holds it, so it is bounded before the comment is
                // read as text.
                op.comment.clampLength();
                if (equals(codeOf(op.comment), code)) return registered;
            }
        }
        // Back to the first record, since the attempt above moved the file and the search must
        // cover all of it.
        seekRecord(f, 0);
        ioResult();
    }
    // After next() the position counts the records read, so it is the number, from 1, of the one
    // in hand.
    while (const Operation* op = reader.next())
        if (equals(codeOf(op->comment), code)) return int(reader.position);
    return 0;
}

}  // namespace kvl
