// Splitting posting lines.
#include "rules/posting_line.h"

namespace kvl {

// Cuts a posting line into two words and a remainder, classifies it by those words, and takes a
// form name from the remainder. The two nextWord calls in splitPostingLine share one position, so
// their order decides which word is first. postingFormName works on the line already split and
// relies on its kind. Only the space character separates words, and at the end of the text
// nextWord gives an empty view.
StrView nextWord(StrView text, int* at) {
    while (*at < text.len && text.data[*at] == ' ')
        ++*at;
    const int start = *at;
    while (*at < text.len && text.data[*at] != ' ')
        ++*at;
    return StrView(text.data + start, *at - start);
}

namespace {

bool either(StrView word, const char* a, StrView b) {
    return namesMatch(word, StrView::of(a)) || namesMatch(word, b);
}

}  // namespace

PostingLine splitPostingLine(StrView text) {
    PostingLine line;
    int at = 0;
    line.first = nextWord(text, &at);
    line.second = nextWord(text, &at);
    // Only leading blanks go: "  62   90   RATE  60  " leaves "RATE  60  ".
    while (at < text.len && text.data[at] == ' ')
        ++at;
    line.amountPart = StrView(text.data + at, text.len - at);
    const StrView a = line.first, b = line.second;
    // Each word may be in either language on its own; unless both match, the kind stays posting.
    if (either(a, "hot", cp866("гоpячая")) && either(b, "key", cp866("клавиша"))) {
        line.kind = PostingLineKind::hotKey;
    } else if (either(a, "create", cp866("создать")) && either(b, "document", cp866("документ"))) {
        line.kind = PostingLineKind::createDocument;
    } else if (either(a, "break", cp866("выход")) && either(b, "if", cp866("если"))) {
        line.kind = PostingLineKind::breakIf;
    } else if (either(a, "continue", cp866("следующий")) && either(b, "if", cp866("если"))) {
        line.kind = PostingLineKind::continueIf;
    }
    return line;
}

bool startsExpression(StrView amountPart) {
    if (amountPart.len == 0) return false;
    const uint8_t c = amountPart.data[0];
    return (c >= '0' && c <= '9') || c == '(' || c == '[' || c == '-' || c == '+' || c == '$';
}

ShortString<15> postingFormName(const PostingLine& line, bool* document) {
    *document = line.kind == PostingLineKind::createDocument;
    if (line.kind != PostingLineKind::posting && !*document) return {};
    const StrView part = line.amountPart;
    // A document name skips the expression test, so it may start with a digit, while "0.1" in an
    // ordinary posting names nothing.
    if (part.len == 0 || (!*document && startsExpression(part))) return {};
    int at = 0;
    return ShortString<15>(nextWord(part, &at));
}

}  // namespace kvl
