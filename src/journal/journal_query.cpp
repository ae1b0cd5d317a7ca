// The journal query: the argument parsed with the token scanner, then a key query (one record)
// or a range query (a pass over the month files of the chosen days).
#include "journal/journal_query.h"

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "journal/loaded_month.h"
#include "journal/month_file.h"
#include "journal/operation_codes.h"
#include "runtime/file_text.h"
#include "runtime/host.h"
#include "runtime/number_text.h"
#include "runtime/scanner.h"
#include "session/options.h"
#include "session/period.h"

namespace kvl {

// Answers a text query about the journal with finished lines handed to a sink. runJournalQuery
// lets QueryParser fill a QuerySettings; a KEY query then reads one record, while other queries
// resolve their path into kinds, settle the dates and pass over the month files. Records go
// through the date, user and filter checks before writeOperation prints them in the ordinary or
// the O form. The parser works on the global scanner, which is therefore saved before parsing and
// put back after it. Without a findKindChild hook in kindTree, path elements match as prefixes.
KindTreeHooks kindTree;

namespace {

constexpr uint8_t mark = 0xFA;             // the middle dot: separators and the comment line
constexpr uint8_t zeroStandIn = 254;       // the character 0 of a subaccount choice, in O-form
constexpr int pathColumns = 55;            // the width of the path on a line
constexpr int pathIndent = 21;             // day, month and amount before it
constexpr int maxWordLength = 80;
constexpr int periodNameLength = 7;        // what an operation keeps of a period branch's name

const auto errSyntax = cp866("E-29: ошибка синтаксиса команды J");
const auto errAmbiguous = cp866("E-29: неоднозначность PATH в команде J");
const auto errNoPath = cp866("E-29: нет такого пути (PATH) в команде J");
const auto errKeyCombined = cp866("E-29: сочетание KEY с дpугими уточнениями или повтоpное KEY");
const auto errUserTwice = cp866("E-32: имя пользователя в команде J указано более одного pаза");
const auto errNoKey = cp866("E-17: непpавильно указан ключ");
const auto errBadKey = cp866("E-18: ошибочный ключ ");
const auto errDates = cp866("E-30: ошибка интеpвала дат в команде J");

std::string bytes(StrView s) {
    return std::string(s.text());
}

// --- The settings -----------------------------------------------------------------------------

struct QuerySettings {
    bool daysGiven = false, twoDays = false;
    int day1 = 0, day2 = 0;
    bool monthsGiven = false;
    int month1 = 0, month2 = 0;
    bool sumsGiven = false;
    double sum1 = 0, sum2 = 0;
    bool wordGiven = false;
    Str word;
    bool pathGiven = false;
    std::vector<Str> pathTemplate;  // as typed; resolved into kinds
    PathElement kinds[pathLength];
    // Entries of kinds from this index on are unused; kinds[i] is compared with path[i] of an
    // operation.
    int kindCount = 0;
    bool usersGiven = false, allUsers = false;
    std::vector<Str> users;
    bool oForm = false, grouping = false;
    bool keyGiven = false;
    Str key;
    int otherItems = 0;  // items besides KEY and O
};

bool isPeriodName(StrView name) {
    return name.len > 0 && (name.data[0] == '<' || name.data[0] == '>');
}

// Reads the argument. The scanner's current token is the next item's first; raw items (the word,
// the users, the path) read the text directly from the character after their "=".
class QueryParser {
  public:
    explicit QueryParser(QuerySettings& s) : s_(s) {}

    // Empty, or the error line.
    std::string parse(StrView text) {
        // A blank argument is a valid query: the settings keep their defaults and settleDates()
        // later picks the working date.
        if (isBlank(text)) return {};
        text_ = Str(text);
        startScan(text_);
        more_ = true;
        while (more_) {
            // fail() leaves its own line in error_, while a plain false from an item stands for
            // the general syntax error.
            if (!item()) return error_.empty() ? bytes(errSyntax) : error_;
        }
        return {};
    }

  private:
    // This refers to the global scanner, so parsing overwrites whatever scan was in progress
    // there.
    ScannerState& sc = scanner;

    // Moves to the next token; false when the last one was current.
    bool step() {
        if (sc.scanAtEnd) return false;
        nextToken();
        return true;
    }
    // After an item's last token: the next item's token, or the end.
    void after() { more_ = step(); }
    bool is(const char* ascii) const { return sc.token.text() == ascii; }
    bool fail(StrView line) {
        error_ = bytes(line);
        return false;
    }
    bool integer(int* v) const {
        // The limit of 1e6 keeps the conversion to int in range. Whether the number is a real day
        // or month is settled later, in settleDates().
        if (!sc.tokenIsNumber || sc.tokenNumber != std::trunc(sc.tokenNumber) ||
            std::fabs(sc.tokenNumber) > 1e6)
            return false;
        *v = int(sc.tokenNumber);
        return true;
    }
    // The current token is the item's name and "=" must follow.
    bool equalsFollows() { return step() && is("=") && step(); }
    // The same for a raw item: the position of the character after "=", or 0.
    int rawStart() const {
        if (sc.scanAtEnd || sc.scanChar != '=') return 0;
        return sc.scanPos;
    }
    // Goes on scanning at position p of the text (1-based).
    void resumeAt(int p) {
        // A raw item is read from the text without the scanner, so the scanner's position and end
        // flag are stale and have to be set again. If only blanks are left, more_ ends the loop in
        // parse().
        sc.scanAtEnd = false;
        sc.scanPos = p;
        nextChar();
        skipBlanks();
        if (sc.scanAtEnd) {
            more_ = false;
            return;
        }
        nextToken();
        more_ = true;
    }
    int skipRawBlanks(int p) const {
        while (text_.at(p) == ' ')
            ++p;
        return p;
    }

    bool item() {
        const bool keyItem = sc.tokenIsName && is("KEY");
        const bool oItem = sc.tokenIsName && is("O");
        // KEY may stand beside O but beside no other item, in either order: items after KEY fail
        // here, and items before it are counted so that keyQuery() can refuse.
        if (!keyItem && !oItem) {
            if (s_.keyGiven) return fail(errKeyCombined);
            ++s_.otherItems;
        }
        if (sc.tokenIsNumber) return days();
        if (is("{") || is("}")) {
            // Grouping and the O form exclude each other; the check in the O branch below covers
            // the opposite order.
            if (s_.grouping || s_.oForm) return false;
            s_.grouping = true;
            after();
            return true;
        }
        if (!sc.tokenIsName) return false;
        if (keyItem) return keyQuery();
        if (oItem) {
            if (s_.oForm || s_.grouping) return false;
            s_.oForm = true;
            after();
            return true;
        }
        if (is("MC")) return months();
        if (is("SUM")) return sums();
        if (is("ALL")) {
            if (s_.allUsers || s_.usersGiven) return false;
            s_.allUsers = true;
            after();
            return true;
        }
        if (is("WORD")) return word();
        if (is("USER")) return userList();
        if (is("PATH")) return path();
        return false;
    }

    bool days() {
        if (s_.daysGiven) return false;
        s_.daysGiven = true;
        if (!integer(&s_.day1)) return false;
        s_.day2 = s_.day1;
        if (!step()) return more_ = false, true;
        // The comma expression sets more_ and returns true. A token other than "," is already the
        // first one of the next item, so it must stay current and not be stepped over. "5,9" gives
        // days 5 and 9, while "5" leaves both at 5.
        if (!is(",")) return more_ = true, true;
        if (!step() || !integer(&s_.day2)) return false;
        s_.twoDays = true;
        after();
        return true;
    }

    bool months() {
        if (s_.monthsGiven || !equalsFollows() || !integer(&s_.month1)) return false;
        s_.monthsGiven = true;
        s_.month2 = s_.month1;
        if (!step()) return more_ = false, true;
        if (!is(",")) return more_ = true, true;
        if (!step() || !integer(&s_.month2)) return false;
        after();
        return true;
    }

    bool sums() {
        if (s_.sumsGiven || !equalsFollows() || !sc.tokenIsNumber) return false;
        s_.sumsGiven = true;
        // One amount serves as both bounds, so "SUM=100" looks for 100 and "SUM=100,200" for the
        // range between.
        s_.sum1 = s_.sum2 = sc.tokenNumber;
        if (!step()) return more_ = false, true;
        if (!is(",")) return more_ = true, true;
        if (!step() || !sc.tokenIsNumber) return false;
        s_.sum2 = sc.tokenNumber;
        after();
        return true;
    }

    bool word() {
        const int p = rawStart();
        if (s_.wordGiven || p == 0) return false;
        s_.wordGiven = true;
        int end = p;
        // A word with blanks in it is put between middle dots. For "WORD=·ab cd·" p is 6 and end
        // stops at 12, so 5 characters are copied from position 7, "ab cd", and end then moves
        // past the closing dot.
        if (text_.at(p) == mark) {
            end = p + 1;
            while (end <= text_.length() && text_.at(end) != mark)
                ++end;
            if (end > text_.length()) return false;  // no closing dot
            s_.word = copySub(text_, p + 1, end - p - 1);
            ++end;
        } else {
            while (end <= text_.length() && text_.at(end) != ' ')
                ++end;
            s_.word = copySub(text_, p, end - p);
        }
        if (s_.word.empty()) return false;
        // Cutting the word does not move end, so the characters beyond the 80th are passed over
        // and not read as another item.
        s_.word.setLength(s_.word.length() > maxWordLength ? maxWordLength : s_.word.length());
        resumeAt(end);
        return true;
    }

    bool userList() {
        int p = rawStart();
        if (s_.usersGiven || s_.allUsers || p == 0) return false;
        s_.usersGiven = true;
        for (;;) {
            p = skipRawBlanks(p);
            const int from = p;
            while (p <= text_.length() && text_.at(p) != ' ' && text_.at(p) != ',')
                ++p;
            const Str name = copySub(text_, from, p - from);
            // Two commas in a row, or a comma with no name after it, make the item a syntax error.
            if (name.empty()) return false;
            for (const Str& seen : s_.users)
                if (namesMatch(seen, name) || equals(seen, name)) return fail(errUserTwice);
            s_.users.push_back(name);
            p = skipRawBlanks(p);
            if (text_.at(p) != ',') break;
            ++p;
        }
        resumeAt(p);
        return true;
    }

    // The rest of the text: elements separated by the middle dot; empty ones are passed over.
    bool path() {
        const int p = rawStart();
        if (p == 0) return false;
        s_.pathGiven = true;
        int from = p;
        // The loop runs one position past the text, so the last element is taken without a middle
        // dot after it. Refusing more than pathLength elements keeps resolvePath() inside the
        // kinds array.
        for (int i = p; i <= text_.length() + 1; ++i) {
            if (i <= text_.length() && text_.at(i) != mark) continue;
            const Str piece = copySub(text_, from, i - from);
            if (!isBlank(piece)) {
                const Str element = trimBlanks(piece);
                if (int(s_.pathTemplate.size()) == pathLength) return false;
                s_.pathTemplate.push_back(element);
            }
            from = i + 1;
        }
        if (s_.pathTemplate.empty()) return false;
        // The path takes the rest of the text, blanks included, so PATH has to be the last item.
        more_ = false;
        return true;
    }

    bool keyQuery() {
        if (s_.keyGiven || s_.otherItems > 0) return fail(errKeyCombined);
        s_.keyGiven = true;
        if (!step() || !is("=")) return false;
        // A key that does not scan as a name gets its own error line. Its letter, digits or code
        // are examined later, when the query runs.
        if (!step() || !sc.tokenIsName) return fail(errNoKey);
        s_.key = sc.token;
        after();
        return true;
    }

    QuerySettings& s_;
    Str text_;
    bool more_ = false;
    std::string error_;
};

// Resolves the template against the tree: each element becomes its child's full name.
std::string resolvePath(QuerySettings& s) {
    // An element is looked up below the kinds found so far, so the elements must come in tree
    // order, and kindCount grows only after a hit. An element too long for a PathElement is
    // answered as a path that does not exist.
    for (const Str& element : s.pathTemplate) {
        PathElement full;
        if (element.length() > PathElement::capacity) return bytes(errNoPath);
        if (kindTree.findKindChild == nullptr) {
            full = element;  // no tree: the elements match as prefixes
        } else {
            switch (kindTree.findKindChild(s.kinds, s.kindCount, element, &full)) {
                case KindMatch::found:
                    break;
                case KindMatch::none:
                    return bytes(errNoPath);
                case KindMatch::ambiguous:
                    return bytes(errAmbiguous);
            }
        }
        s.kinds[s.kindCount++] = full;
    }
    return {};
}

// Fills the defaults and checks the dates.
bool settleDates(QuerySettings& s) {
    const int year = period.workingYear;
    // With nothing given the working date is used, and days alone refer to the working month.
    // Months alone cover whole months: "MC=2,3" runs from 1 February to 31 March. When both are
    // given they are taken as they stand.
    if (!s.monthsGiven) {
        s.month1 = s.month2 = workingDate.month;
        if (!s.daysGiven) s.day1 = s.day2 = workingDate.day;
    } else if (!s.daysGiven) {
        s.day1 = 1;
        s.day2 = s.month2 >= 1 && s.month2 <= 12 ? daysInMonth(s.month2, year) : 0;
    }
    // The months are checked first, because the calls of daysInMonth below need a month from 1 to
    // 12.
    if (s.month1 < 1 || s.month1 > 12 || s.month2 < s.month1 || s.month2 > 12) return false;
    if (s.day1 < 1 || s.day1 > daysInMonth(s.month1, year)) return false;
    if (s.day2 < 1 || s.day2 > daysInMonth(s.month2, year)) return false;
    // The days are compared only within one month: from 20 to 5 is a valid span for February to
    // March but not inside February.
    return s.month1 != s.month2 || s.day2 >= s.day1;
}

// --- Matching ---------------------------------------------------------------------------------

bool matchesKind(const PathElement& kind, const PathElement& e, bool prefixOnly) {
    // Both sides are cut to the same 7 characters, because a name from the tree can be longer than
    // what the operation holds.
    if (isPeriodName(kind))
        return namesMatch(copySub(kind, 1, periodNameLength), copySub(e, 1, periodNameLength));
    if (kind.at(1) == '?') {
        if (elementKind(e) != ElementKind::question) return false;
        // "?X text": the operation keeps "?" and the text's first 9 characters as the key.
        const StrView name = kind;
        int p = 2;
        while (p <= name.len && name.at(p) != ' ')
            ++p;
        const Str stored = cp866("?") + copySub(name, p + 1, questionKeyLength - 1);
        // A kind without a blank has no text to compare and accepts any question. For "?1 Rate" p
        // stops at 3, and "?Rate" is compared with the operation's key.
        return p > name.len || namesMatch(stored, questionKey(e));
    }
    if (elementKind(e) != ElementKind::branch) return false;
    // A name found in the tree is complete and has to match as a whole; the prefix test is for
    // elements taken as typed.
    return prefixOnly ? nameBegins(e, kind) : namesMatch(kind, e);
}

// The comment is searched whole, stamp included, so a user's name in it counts as a hit. In the
// path the leading sign of a question or subaccount is left out, and a question's key and answer
// are searched separately, so a word running across the two is not found.
bool containsWord(const Operation& op, StrView word) {
    if (pos(word, op.comment) > 0) return true;
    for (const PathElement& e : op.path) {
        switch (elementKind(e)) {
            case ElementKind::empty:
                break;
            case ElementKind::question:
                if (pos(word, copySub(questionKey(e), 2, questionKeyLength)) > 0 ||
                    pos(word, questionAnswer(e)) > 0)
                    return true;
                break;
            case ElementKind::subaccount:
                if (pos(word, copySub(e, 2, PathElement::capacity)) > 0) return true;
                break;
            case ElementKind::branch:
                if (pos(word, e) > 0) return true;
                break;
        }
    }
    return false;
}

bool isMarker(const Operation& op, uint8_t brace) {
    const Str first = trimBlanks(op.path[0]);
    return first.length() == 1 && first.at(1) == brace;
}

// --- Writing ----------------------------------------------------------------------------------

using LineSink = std::function<void(std::string_view)>;

// An element as the operations screen shows it; empty for a period branch.
std::string screenText(const PathElement& e) {
    std::string out;
    switch (elementKind(e)) {
        case ElementKind::empty:
            break;
        case ElementKind::question:
            out = bytes(stripTrailingBlanks(copySub(questionKey(e), 2, questionKeyLength)));
            out += ' ';
            out += bytes(stripTrailingBlanks(questionAnswer(e)));
            break;
        case ElementKind::subaccount:
        case ElementKind::branch:
            if (isPeriodName(e)) break;
            for (int i = 1; i <= e.length(); ++i)
                if (e.at(i) != '\\' && e.at(i) != 0) out += char(e.at(i));
            break;
    }
    return out;
}

// An operation takes exactly the set number of lines, with 2 as the least: up to lines - 1 rows of
// path, the comment line, then empty lines. With 4 lines and one row of path, two empty lines
// follow.
void writeOrdinary(const Operation& op, int month, const LineSink& sink) {
    const int lines = options.linesPerOperation < 2 ? 2 : options.linesPerOperation;
    std::string line = bytes(intToText(op.day, 2));
    char monthText[8];
    std::snprintf(monthText, sizeof monthText, ".%02d", month);
    line += monthText;
    // Two columns for the day, three for the month, fifteen for the amount and one blank make the
    // 21 of pathIndent, so wrapped rows start right below the path.
    line += bytes(realToText(op.amount, 15, 2));
    line += ' ';
    int rows = 1, used = 0;
    for (const PathElement& e : op.path) {
        const std::string text = screenText(e);
        if (text.empty()) continue;
        const int width = int(text.size()) + 1;
        // Testing used lets a text wider than the row start on it; otherwise a row without any
        // path would be written first. On the last permitted row the text is cut: with 40 columns
        // used, 15 characters of a longer text still fit.
        if (used + width > pathColumns && used > 0) {
            if (rows >= lines - 1) {
                line.append(text, 0, std::size_t(pathColumns - used > 0 ? pathColumns - used : 0));
                used = pathColumns;
                break;
            }
            sink(line);
            line.assign(pathIndent, ' ');
            ++rows;
            used = 0;
        }
        line += text;
        line += ' ';
        used += width;
    }
    sink(line);
    line.assign(1, char(mark));
    line.append(pathIndent, ' ');
    line += bytes(op.comment);
    sink(line);
    for (int r = rows + 1; r < lines; ++r)
        sink("");
}

void writeOForm(const Operation& op, int month, const LineSink& sink) {
    std::string line = "O MC=" + std::to_string(month) + ' ';
    if (op.dayPosition != 0) line += "PD=" + std::to_string(op.dayPosition) + ' ';
    line += "DC=" + std::to_string(op.day) + ' ';
    line += fixedText(op.amount, 2);
    line += " ";
    line += char(mark);
    for (const PathElement& e : op.path) {
        const ElementKind kind = elementKind(e);
        if (kind == ElementKind::empty) continue;
        StrView text = e;
        Str question;
        if (kind == ElementKind::question) {  // the key, "=" and the answer
            question = questionKey(e) + cp866("=") + questionAnswer(e);
            text = question;
        }
        for (int i = 0; i < text.len; ++i)
            line += char(text.data[i] == 0 ? zeroStandIn : text.data[i]);
        line += char(mark);
    }
    // Together with the dot before them these two make three in a row, which separates the path
    // from the comment. An operation without path elements gives the same three dots.
    line += char(mark);
    line += char(mark);
    const int free = freeCommentLength(op.comment);
    // The blanks that fill up the free part of the comment are dropped, so the remaining part
    // follows the text directly.
    line += bytes(stripTrailingBlanks(copySub(op.comment, 1, free)));
    line += bytes(copySub(op.comment, free + 1, commentLength));
    line += char(mark);
    sink(line);
}

void writeOperation(const QuerySettings& s, const Operation& op, int month, const LineSink& sink) {
    if (s.oForm) writeOForm(op, month, sink);
    else writeOrdinary(op, month, sink);
}

std::string linesDigit() {
    return std::to_string(options.linesPerOperation);
}

// --- Key query --------------------------------------------------------------------------------

[[noreturn]] void cannotRead(int month) {
    stopWithText(cp866("не могу читать ") + monthFileName(month), exitFatal);
}

void keyQuery(const QuerySettings& s, const LineSink& sink) {
    const StrView key = s.key;
    const uint8_t letter = key.at(1);
    const Str rest = copySub(key, 2, 255);
    // After the month letter come either one to six digits, a record number, or an operation code.
    // "C15" is record 15 of March.
    bool digits = rest.length() >= 1 && rest.length() <= 6;
    for (int i = 1; i <= rest.length() && digits; ++i)
        digits = rest.at(i) >= '0' && rest.at(i) <= '9';
    if (letter < 'A' || letter > 'L' || (!digits && !isOperationCode(rest))) {
        sink(bytes(errBadKey + key));
        return;
    }
    const int month = letter - 'A' + 1;
    const std::string noOperation = bytes(cp866("E-25: нет опеpации с ключом ") + key);
    MonthFileReader reader;
    if (!reader.open(month)) {
        sink(noOperation);
        return;
    }
    int64_t record = 0;
    if (digits) {
        record = textToInt(rest).value;
        if (record < 1 || record > reader.recordCount) {
            sink(bytes(cp866("E-25: номеp записи ") + intToText(record, 0) +
                       cp866(" выходит за гpаницы файла")));
            return;
        }
    } else {
        reader.close();  // the lookup reads the file itself
        record = findOperationByCode(month, rest);
        // The order matters: recordCount is compared only after the file has been opened again,
        // and a code that was not found skips the opening.
        if (record == 0 || !reader.open(month) || record > reader.recordCount) {
            sink(noOperation);
            return;
        }
    }
    // Keys number the records from 1 and seek() from 0, so record 15 is reached with 14.
    if (!reader.seek(record - 1)) stopWithText(cp866("ошибка поиска 15"), exitFatal);
    const Operation* op = reader.next();
    if (op == nullptr) {
        // ENODATA means the file ended before a whole record, which is answered as an operation
        // that does not exist. Other errors end the program in cannotRead().
        if (reader.error != ENODATA) cannotRead(month);
        sink(noOperation);
        return;
    }
    if (!s.oForm)
        sink(char(mark) + linesDigit() + bytes(cp866(" Дата          Сумма Опеpация ")) + bytes(key) +
             bytes(cp866(" в ")) + bytes(monthNamePrepositional(month)));
    writeOperation(s, *op, month, sink);
}

// --- Range query ------------------------------------------------------------------------------

bool userPasses(const QuerySettings& s, const Operation& op) {
    // ALL lets every operation through. Without ALL or USER the current user's operations are
    // chosen, but if stamps are not in use there is no such choice and everything passes.
    if (s.allUsers || (!s.usersGiven && !stampsInUse())) return true;
    const Str user = userOf(op.comment);
    if (!s.usersGiven) return namesMatch(user, options.userName);
    for (const Str& name : s.users)
        if (namesMatch(user, name)) return true;
    return false;
}

bool passesFilters(const QuerySettings& s, const Operation& op) {
    // The margin of 1e-6 lets an amount on the bound pass despite binary rounding, as when 0.1 +
    // 0.2 is compared with 0.3.
    if (s.sumsGiven && (op.amount < s.sum1 - 1e-6 || op.amount > s.sum2 + 1e-6)) return false;
    // Only the kinds named in the query are compared, so an operation whose path goes deeper still
    // matches.
    for (int i = 0; i < s.kindCount; ++i)
        if (!matchesKind(s.kinds[i], op.path[i], kindTree.findKindChild == nullptr)) return false;
    return !s.wordGiven || containsWord(op, s.word);
}

std::string title(const QuerySettings& s) {
    std::string t;
    if (s.allUsers) {
        t = bytes(cp866("всех пользователей "));
    } else {
        const bool several = s.usersGiven && s.users.size() > 1;
        t = bytes(several ? StrView(cp866("пользователей ")) : StrView(cp866("пользователя ")));
    }
    if (s.grouping) t += "{} ";
    if (!s.allUsers) {
        if (!s.usersGiven) {
            t += bytes(options.userName);
        } else {
            for (std::size_t i = 0; i < s.users.size(); ++i) {
                if (i > 0) t += ", ";
                t += bytes(s.users[i]);
            }
        }
        t += ' ';
    }
    const std::string d1 = std::to_string(s.day1), d2 = std::to_string(s.day2);
    const std::string m1 = bytes(monthNameGenitive(s.month1)), m2 = bytes(monthNameGenitive(s.month2));
    const std::string from = bytes(cp866("с ")), to = bytes(cp866(" по "));
    // A single day is shown once, a span inside one month names the month once at its end, and a
    // longer span names both months.
    if (s.month1 == s.month2 && s.day1 == s.day2) t += d1 + ' ' + m1;
    else if (s.month1 == s.month2) t += from + d1 + to + d2 + ' ' + m1;
    else t += from + d1 + ' ' + m1 + to + d2 + ' ' + m2;
    return t;
}

// A group of the grouping mode: from an operation whose kind is "{" to one whose kind is "}".
struct OpenGroup {
    bool open = false;
    Operation opening;
    int openingMonth = 0;
    std::vector<std::pair<Operation, int>> inside;  // with their months, written if never closed
    // Adds up the operations inside that passed the filters; the amounts of the two brace
    // operations are left out.
    double sum = 0;
};

ShortString<1> monthLetter(int month) {
    ShortString<1> letter;
    // Month 3 gives 'C', the letter that keyQuery() turns back into month 3.
    letter.push(uint8_t('A' + month - 1));
    return letter;
}

// The closing operation in place of the group: the sum, the last inside operation's kind with
// the group mark, its comment beside the stamp parts of the two ends.
void writeGroup(const QuerySettings& s, OpenGroup& g, const Operation& closing, int month,
                const LineSink& sink) {
    // This may refer to an element of g.inside, so g must not be reset before the last use of it
    // at the end. An empty group takes the closing operation in its place.
    const Operation& last = g.inside.empty() ? closing : g.inside.back().first;
    Operation w = closing;
    w.amount = g.sum;
    int k = 0;
    for (const PathElement& e : last.path) {
        const ElementKind kind = elementKind(e);
        // Branches move up to the front and the other elements are dropped. The group mark then
        // takes the next place, or replaces the last branch when the path is full.
        if (kind == ElementKind::branch) w.path[k++] = e;
    }
    for (int i = k; i < pathLength; ++i)
        w.path[i] = PathElement();
    const Str groupMark = cp866(" - ГРУППА ") + cp866("{ ") + intToText(int64_t(g.inside.size()), 0) +
                          cp866(" оп. фиг. скоб. ");
    w.path[k < pathLength ? k : pathLength - 1] = PathElement(groupMark);  // cut to 25
    const Str stamp = charToString(mark) + userOf(closing.comment) + charToString(mark) +
                      timeOf(closing.comment) + charToString(mark) + monthLetter(g.openingMonth) +
                      codeOf(g.opening.comment) + cp866("··") + monthLetter(month) + codeOf(closing.comment);
    // The stamp is kept whole at the right end of the comment. The free text is cut to what is
    // left, or padded with blanks, so that the stamp ends at commentLength.
    const int free = commentLength - stamp.length();
    const int lastFree = freeCommentLength(last.comment);
    Str comment = copySub(last.comment, 1, lastFree < free ? lastFree : free);
    while (comment.length() < free)
        comment.push(' ');
    w.comment = comment + stamp;
    writeOperation(s, w, month, sink);
    g = OpenGroup();
}

// A group never closed: its operations are written as they are, the opening one first.
void flushGroup(const QuerySettings& s, OpenGroup& g, int64_t* count, const LineSink& sink) {
    writeOperation(s, g.opening, g.openingMonth, sink);
    // The operations inside were counted as they passed the filters, so just the opening one is
    // added. Three operations in a group count as 3 if it is closed and as 4 if it is not.
    ++*count;
    for (const auto& [op, month] : g.inside)
        writeOperation(s, op, month, sink);
    g = OpenGroup();
}

void rangeQuery(const QuerySettings& s, const LineSink& sink) {
    if (s.oForm) sink(bytes(cp866("  Опеpации ")) + title(s) + bytes(cp866(" (O-фоpма)")));
    else sink(char(mark) + linesDigit() + bytes(cp866(" Дата          Сумма Опеpации ")) + title(s));
    int64_t count = 0;
    // The group lives outside the month loop, so one opened in one month can be closed in a later
    // one.
    OpenGroup group;
    MonthFileReader reader;
    bool stop = false;
    for (int m = s.month1; m <= s.month2 && !stop; ++m) {
        if (!reader.open(m)) {
            // A month without a file simply has no operations; failing to open an existing one
            // ends the program.
            if (reader.status == MonthFileReader::Status::missing) continue;
            cannotRead(m);
        }
        if (m == s.month1) {
            // The index may be older than the file: it only ever moves the start forward.
            int64_t first = journal.dayIndex[m][s.day1];
            if (first < 0) first = 0;
            if (first > reader.recordCount) first = reader.recordCount;
            if (first > 0 && !reader.seek(first)) stopWithText(cp866("ошибка поиска 15"), exitFatal);
        }
        while (const Operation* op = reader.next()) {
            // Leaving at the first later day relies on the records of a month being in day order.
            // The flag ends the month loop as well.
            if (m == s.month2 && op->day > s.day2) {
                stop = true;
                break;
            }
            // The index may point to a record before the first day, so earlier days still have to
            // be passed over here.
            if (m == s.month1 && op->day < s.day1) continue;
            if (stripTrailingBlanks(op->path[0]).text() == "null") continue;
            if (!userPasses(s, *op)) continue;
            // Braces are handled before passesFilters(), so a sum, word or path filter does not
            // hide the ends of a group; the date and user checks still apply to them. A second "{"
            // writes out the group still open before starting its own.
            if (s.grouping && isMarker(*op, '{')) {
                if (group.open) flushGroup(s, group, &count, sink);
                group.open = true;
                group.opening = *op;
                group.openingMonth = m;
                continue;
            }
            // A "}" with no group open goes on through the filters like an ordinary operation.
            if (s.grouping && group.open && isMarker(*op, '}')) {
                writeGroup(s, group, *op, m, sink);
                continue;
            }
            if (!passesFilters(s, *op)) continue;
            ++count;
            if (group.open) {
                // The group keeps copies, because it is written only after further records have
                // been read.
                group.inside.emplace_back(*op, m);
                group.sum += op->amount;
                continue;
            }
            writeOperation(s, *op, m, sink);
        }
        // A torn or short file ends its month; only a failing read stops.
        if (reader.status == MonthFileReader::Status::readError && reader.error != ENODATA) cannotRead(m);
        reader.close();
    }
    if (group.open) flushGroup(s, group, &count, sink);
    if (count == 0) sink(bytes(cp866("                     Нет опеpаций в указанном интеpвале")));
    else if (!s.oForm) sink(bytes(cp866("■ Найдено опеpаций: ")) + std::to_string(count));
}

}  // namespace

void runJournalQuery(StrView query, const LineSink& line) {
    const ScannerState saved = scanner;  // the caller may be scanning too
    QuerySettings s;
    std::string error = QueryParser(s).parse(query);
    // The scanner is put back before the sink is first called, so a sink working for a scanning
    // caller finds that scan intact.
    scanner = saved;
    // A key names its month and record by itself, so neither path nor dates are settled for it.
    if (error.empty() && !s.keyGiven) {
        error = resolvePath(s);
        if (error.empty() && !settleDates(s)) error = bytes(errDates);
    }
    if (!error.empty()) line(error);
    else if (s.keyGiven) keyQuery(s, line);
    else rangeQuery(s, line);
}

std::vector<std::string> journalQueryLines(StrView query) {
    std::vector<std::string> lines;
    runJournalQuery(query, [&](std::string_view l) { lines.emplace_back(l); });
    return lines;
}

bool writeJournalQuery(StrView query, std::FILE* out) {
    bool ok = true;
    runJournalQuery(query, [&](std::string_view l) {
        // After the first failure ok stays false and the short circuit skips further writes,
        // though the query still runs to its end.
        ok = ok && std::fwrite(l.data(), 1, l.size(), out) == l.size() && std::fputc('\n', out) != EOF;
    });
    // The flush comes before the test of ok, so it is done after a failure too, and an error held
    // back by buffering still counts.
    return std::fflush(out) == 0 && ok;
}

bool writeJournalQuery(StrView query, FileVar& out) {
    bool ok = true;
    runJournalQuery(query, [&](std::string_view l) {
        // A line goes out in pieces of at most 255 characters: 600 become 255, 255 and 90. An
        // empty line skips the loop and writes just its line end.
        for (std::size_t at = 0; ok && at < l.size(); at += 255) {
            writeText(out, StrView::of(l.substr(at, 255)));
            ok = ioResult() == 0;
        }
        if (ok) {
            writeText(out, cp866("\n"));
            ok = ioResult() == 0;
        }
    });
    return ok;
}

bool nameBegins(StrView name, StrView prefix) {
    int i = 0, j = 0;
    bool any = false;
    for (;;) {
        while (i < name.len && name.data[i] == '\\')
            ++i;
        while (j < prefix.len && prefix.data[j] == '\\')
            ++j;
        // The prefix's end is tested before the name's end, so equal names match. Backslashes are
        // passed over on both sides: "a\b" begins "ab\c". An empty prefix, or one of backslashes
        // alone, gives false.
        if (j >= prefix.len) return any;
        if (i >= name.len) return false;
        if (foldChar(name.data[i]) != foldChar(prefix.data[j])) return false;
        any = true;
        ++i;
        ++j;
    }
}

}  // namespace kvl
