// The words of a posting line: the debit and credit designations (or the two words of a special
// line) and the amount part, and what the amount part names. The rules compiler and the forms
// list read posting lines the same way through here.
#pragma once

#include "runtime/short_string.h"

namespace kvl {

enum class PostingLineKind : uint8_t { posting, hotKey, createDocument, breakIf, continueIf };

struct PostingLine {
    ShortString<10> first, second;  // debit and credit, or the two words of a special line
    ShortString<51> amountPart;     // from the first non-blank after the second word
    PostingLineKind kind = PostingLineKind::posting;
};

// The word of text that starts at *at (0-based) after blanks; *at moves past it.
StrView nextWord(StrView text, int* at);

// Splits text at blanks and recognises the special lines by their two words.
PostingLine splitPostingLine(StrView text);

// The first character of an amount part that makes it an expression rather than the name of a
// coefficient file. "$" (the operation's amount) counts too: no coefficient file is named so.
bool startsExpression(StrView amountPart);

// The form a posting line names: the coefficient file of an ordinary posting, or the document
// form of a create-document line (*document set). Empty when it names none.
ShortString<15> postingFormName(const PostingLine& line, bool* document);

}  // namespace kvl
