// Branch kinds and the names of question, cycle and period branches.
#include "rules/branch_kinds.h"

#include <cstring>

namespace kvl {

namespace {

// Sorts branch names into kinds by their first character, parses the names that carry more, and
// finds the child branch a stored path element refers to. childByElement picks one of three
// matchers by that character. A question is matched by parsing the branch name again with
// parseQuestionName and comparing the result with the bytes questionElement lays down, so those
// two have to agree on key and variable.
bool latin(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool digit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// Position (1-based) after the sign and an optional blank.
int afterSign(StrView name) {
    return name.at(2) == ' ' ? 3 : 2;
}

RuleNode* firstChild(const RuleNode& n) {
    for (int s = 1; s <= ruleSlots; ++s)
        if (RuleNode* c = n.child(s)) return c;
    return nullptr;
}

RuleNode* matchingBranch(const RuleNode& n, StrView element) {
    for (int s = 1; s <= ruleSlots; ++s) {
        RuleNode* c = n.child(s);
        if (c != nullptr && c->isBranch() && namesMatch(c->name, element)) return c;
    }
    return nullptr;
}

// The first branch child with the element's sign decides: if its key differs, the search ends with
// null.
RuleNode* matchingPeriod(const RuleNode& n, StrView element) {
    for (int s = 1; s <= ruleSlots; ++s) {
        RuleNode* c = n.child(s);
        if (c == nullptr || !c->isBranch() || c->name.at(1) != element.at(1)) continue;
        // periodKey is empty for names under 6 characters, so without the length tests two short
        // names would count as equal.
        const bool same =
            c->name.length() >= 6 && element.len >= 6 && equals(periodKey(c->name), periodKey(element));
        return same ? c : nullptr;
    }
    return nullptr;
}

RuleNode* matchingQuestion(const RuleNode& n, const PathElement& e) {
    // Only the child in the first occupied slot can be the question; one in a later slot is not
    // found.
    RuleNode* q = firstChild(n);
    if (q == nullptr || branchKindOf(*q) != BranchKind::question) return nullptr;
    QuestionName name;
    Str ignored;
    if (!parseQuestionName(q->name, &name, &ignored)) return nullptr;
    const uint8_t* b = elementBytes(e);
    if (!namesMatch(questionKey(e), name.key) || b[questionLetterAt] != name.letter ||
        b[questionSecondAt] != name.second)
        return nullptr;
    return q;
}

}  // namespace

BranchKind branchKindOfName(StrView name) {
    switch (name.at(1)) {
        case '?':
            return BranchKind::question;
        case '#':
            return BranchKind::cycle;
        case '<':
        case '>':
            return BranchKind::period;
        default:
            return BranchKind::ordinary;
    }
}

// "?K1 Сколько" gives letter K, second 1 and key "?Сколько". On failure q may already be partly
// filled, so use it only after true.
bool parseQuestionName(StrView name, QuestionName* q, Str* error) {
    int i = 2;
    while (name.at(i) == ' ')
        ++i;
    if (i > name.len) {
        *error = textEmptyQuestion;
        return false;
    }
    if (!latin(name.at(i))) {
        *error = textQuestionLetter;
        return false;
    }
    q->letter = name.at(i++);
    q->second = '?';
    const uint8_t c = name.at(i);
    if (i <= name.len && c != ' ') {
        if (!latin(c) && !digit(c)) {
            *error = textQuestionSecond;
            return false;
        }
        q->second = c;
        ++i;
    }
    // The length test also refuses a name that ends right after its variable, such as "?K".
    if (name.at(i) != ' ' || i > name.len) {
        *error = textQuestionBlank;
        return false;
    }
    while (name.at(i) == ' ')
        ++i;
    Str key = cp866("?");
    // Nine characters after the sign: "Количество" is kept as "?Количеств".
    key.append(copySub(name, i, questionKeyLength - 1));
    q->key = key;
    return true;
}

PathElement questionElement(const QuestionName& q, StrView answer) {
    PathElement e;
    uint8_t* b = reinterpret_cast<uint8_t*>(&e);
    // The compact record keeps all bytes of a question element, so those after the texts need a
    // defined value.
    std::memset(b, 0, sizeof e);
    b[0] = uint8_t(q.key.length());
    std::memcpy(b + 1, q.key.chars, std::size_t(q.key.length()));
    b[questionLetterAt] = q.letter;
    b[questionSecondAt] = q.second;
    const int n = answer.len < questionAnswerLength ? answer.len : questionAnswerLength;
    b[questionAnswerAt] = uint8_t(n);
    if (n > 0) std::memcpy(b + questionAnswerAt + 1, answer.data, std::size_t(n));
    return e;
}

ShortString<10> cycleDesignation(StrView name) {
    int i = 2;
    while (name.at(i) == ' ')
        ++i;
    const int start = i;
    while (i <= name.len && name.at(i) != ' ')
        ++i;
    // Positions count from 1 but data from 0, hence the -1. "#  51 Касса" has start 4 and ends
    // with i at 6, giving "51".
    return ShortString<10>(StrView(name.data + start - 1, i - start));
}

bool isPeriodName(StrView name) {
    if (name.len <= 5 || branchKindOfName(name) != BranchKind::period) return false;
    const int i = afterSign(name);
    return digit(name.at(i)) && digit(name.at(i + 1)) && name.at(i + 2) == '.' && digit(name.at(i + 3)) &&
           digit(name.at(i + 4));
}

ShortString<6> periodKey(StrView name) {
    if (name.len < 6) return {};
    // "< 01.06.0" is copied from position 3 and gives "01.06.", the same key as "<01.06.0".
    return ShortString<6>(copySub(name, afterSign(name), 6));
}

RuleNode* childByElement(const RuleNode& n, const PathElement& e) {
    const StrView element = e;
    switch (element.at(1)) {
        case '<':
        case '>':
            return matchingPeriod(n, element);
        case '?':
            // Takes the raw element, because the variable's two characters lie outside the key
            // text that the view covers.
            return matchingQuestion(n, e);
        default:
            return matchingBranch(n, element);
    }
}

bool describesString(const Str* note) {
    if (note == nullptr) return false;
    const int dot = pos(charToString(0xFA), *note);
    // Without a dot c stays 0 and the answer is false.
    const uint8_t c = dot > 0 ? note->at(dot + 1) : 0;
    return c == 's' || c == 'S';
}

}  // namespace kvl
