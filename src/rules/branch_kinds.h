// The kinds of branches the first character of a name gives (question, cycle, period, ordinary)
// and the parsing of the names that carry more: a question's variable and key, a cycle's account,
// a period's month and year. Compilation, entry, generation and the sample company's reader read
// branch names through here.
#pragma once

#include <cstdint>

#include "journal/operation.h"
#include "rules/rule_node.h"
#include "runtime/short_string.h"

namespace kvl {

enum class BranchKind : uint8_t { ordinary, question, cycle, period };

BranchKind branchKindOfName(StrView name);
inline BranchKind branchKindOf(const RuleNode& n) {
    return n.isBranch() ? branchKindOfName(n.name) : BranchKind::ordinary;
}

// A question branch's name: "?", blanks, a variable name (a Latin letter, then optionally a Latin
// letter or a digit), a blank, the question text.
struct QuestionName {
    ShortString<questionKeyLength> key;  // "?" and the first 9 characters of the question
    uint8_t letter = 0;
    uint8_t second = '?';  // '?' for a one-letter name
};

// False with *error the program's message when the name is no question.
bool parseQuestionName(StrView name, QuestionName* q, Str* error);

// The path element of an answer: the key, the two name characters, the answer (cut to 11).
PathElement questionElement(const QuestionName& q, StrView answer);

// The account of a cycle branch: the first word after "#" and blanks, at most 10 characters;
// empty when there is none.
ShortString<10> cycleDesignation(StrView name);

// A period branch's name: the sign, an optional blank, two digits, ".", two digits.
bool isPeriodName(StrView name);
// The six characters after the sign and an optional blank (empty when the name is shorter).
ShortString<6> periodKey(StrView name);

// The child of branch n that a path element names, in slot order: by name under namesMatch
// (cycle and ordinary branches), by the month and year of a period branch, or the question
// branch whose key and variable a question element carries. Null when none is named.
RuleNode* childByElement(const RuleNode& n, const PathElement& e);

// True for "·s" or "·S" as the first letter of the value description in a question's note.
bool describesString(const Str* note);

inline constexpr auto textEmptyQuestion = cp866(" Пустая стpока вопpоса");
inline constexpr auto textQuestionLetter = cp866(" После ? должно идти имя пеpеменной (с латинской буквы)");
inline constexpr auto textQuestionSecond =
    cp866(" Втоpой символ пеpеменной должен быть латинской буквой или цифpой");
inline constexpr auto textQuestionBlank = cp866(" После имени пеpеменной должен идти пpобел");

}  // namespace kvl
