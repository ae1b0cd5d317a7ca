// Path element kinds and the compact form of operations.
#include "journal/operation.h"

#include <cstddef>
#include <cstring>

namespace kvl {

// Tells what a path element holds from its first bytes, takes question answers and subaccount
// designations apart, and converts an operation between its fixed record and a shorter packed
// form. Length bytes can exceed their fields, so clampLengths puts those of a record in range in
// place, while questionKey and questionAnswer bound the ones they use. pack and unpack walk one
// layout in the same order and packedSize counts it, so a change of layout has to be made in all
// three.
ElementKind elementKind(const PathElement& e) {
    // The length goes first: the first character of an empty element means nothing, and a zero or
    // a '?' there would pass for a subaccount or a question below.
    if (e.length() == 0) return ElementKind::empty;
    if (e.chars[0] == '?') return ElementKind::question;
    if (e.chars[0] == 0) return ElementKind::subaccount;
    return ElementKind::branch;
}

ShortString<questionKeyLength> questionKey(const PathElement& e) {
    const uint8_t* b = elementBytes(e);
    const int n = b[0] <= questionKeyLength ? b[0] : questionKeyLength;
    return ShortString<questionKeyLength>(StrView(b + 1, n));
}

ShortString<questionAnswerLength> questionAnswer(const PathElement& e) {
    const uint8_t* b = elementBytes(e) + questionAnswerAt;
    const int n = b[0] <= questionAnswerLength ? b[0] : questionAnswerLength;
    return ShortString<questionAnswerLength>(StrView(b + 1, n));
}

Str subaccountDesignation(const PathElement& e) {
    Str out;
    // Position 1 holds the character 0, so the copy starts at 2; without a blank it runs to the
    // element's end.
    for (int i = 2; i <= e.length() && e.at(i) != ' '; ++i)
        out.push(e.at(i));
    return out;
}

namespace {

// Bit 8 of a byte plus this is set when the byte is over limit.
constexpr unsigned overBias(int limit) {
    // For limit 25 this is 230: a length of 25 gives 255 and leaves bit 8 clear, 26 gives 256 and
    // sets it.
    return 255u - unsigned(limit);
}

uint8_t atMost(uint8_t v, int limit) {
    return v > limit ? uint8_t(limit) : v;
}

}  // namespace

void clampLengths(Operation& op) {
    // Length bytes out of range are rare, and the records of a pass are read straight from the
    // ring of the file's blocks: look first, without a store, whether any byte is over its limit.
    uint8_t* b = reinterpret_cast<uint8_t*>(&op);
    uint8_t* const path = b + offsetof(Operation, path);
    unsigned over = b[offsetof(Operation, comment)] + overBias(commentLength);
#pragma GCC unroll 12
    for (int i = 0; i < pathLength; ++i) {
        const uint8_t* e = path + i * int(sizeof(PathElement));
        over |= e[0] + overBias(PathElement::capacity);
        // An empty element that starts with '?' is no question; it only takes the longer way.
        if (e[1] == '?')
            over |=
                (e[0] + overBias(questionKeyLength)) | (e[questionAnswerAt] + overBias(questionAnswerLength));
    }
    // The sums were joined by OR, so bit 8 is set here if a single one of them had it.
    if ((over & 256u) == 0) return;
    b[offsetof(Operation, comment)] = atMost(b[offsetof(Operation, comment)], commentLength);
    for (int i = 0; i < pathLength; ++i) {
        uint8_t* e = path + i * int(sizeof(PathElement));
        e[0] = atMost(e[0], PathElement::capacity);
        // Only in a question is byte 13 a length; in a branch or subaccount it is text and must
        // stay as it is.
        if (e[0] == 0 || e[1] != '?') continue;
        e[0] = atMost(e[0], questionKeyLength);
        e[questionAnswerAt] = atMost(e[questionAnswerAt], questionAnswerLength);
    }
}

int packedSize(const Operation& op) {
    // A blank operation takes 13 + 1 + 12 = 26 bytes, one length byte for each path element.
    int size = compactCommentAt + 1 + op.comment.length();
    for (const PathElement& e : op.path)
        size += elementKind(e) == ElementKind::question ? 1 + int(sizeof(PathElement)) : 1 + e.length();
    return size;
}

int pack(const Operation& op, uint8_t* out) {
    out[2] = op.documentNumber;
    out[compactDayAt] = op.day;
    out[compactPositionAt] = uint8_t(op.dayPosition);
    const double amount = op.amount;
    std::memcpy(out + 5, &amount, sizeof amount);
    int at = compactCommentAt;
    const int commentLen = op.comment.length();
    out[at++] = uint8_t(commentLen);
    std::memcpy(out + at, op.comment.chars, std::size_t(commentLen));
    at += commentLen;
    for (const PathElement& e : op.path) {
        if (elementKind(e) == ElementKind::question) {
            out[at++] = compactQuestionMark;
            std::memcpy(out + at, elementBytes(e), sizeof(PathElement));
            uint8_t* b = out + at;
            // The limits are applied to the copy in out, since op is const.
            if (b[0] > questionKeyLength) b[0] = questionKeyLength;
            if (b[questionAnswerAt] > questionAnswerLength) b[questionAnswerAt] = questionAnswerLength;
            at += int(sizeof(PathElement));
        } else {
            const int n = e.length();
            out[at++] = uint8_t(n);
            std::memcpy(out + at, e.chars, std::size_t(n));
            at += n;
        }
    }
    // The size is known only now, low byte first: 394, the largest, is stored as 138 and 1.
    out[0] = uint8_t(at & 0xFF);
    out[1] = uint8_t(at >> 8);
    return at;
}

bool unpack(const uint8_t* compact, int available, Operation& op) {
    op = Operation();
    if (available < compactCommentAt + 1) return false;
    const int size = compactSize(compact);
    if (size > available || size < compactCommentAt + 1) return false;
    // Filled apart from op, so that a failure halfway leaves op blank.
    Operation out;
    out.documentNumber = compact[2];
    out.day = compact[compactDayAt];
    out.dayPosition = int8_t(compact[compactPositionAt]);
    double amount;
    std::memcpy(&amount, compact + 5, sizeof amount);
    out.amount = amount;
    int at = compactCommentAt;
    const int commentLen = compact[at++];
    if (commentLen > commentLength || at + commentLen > size) return false;
    out.comment.assign(StrView(compact + at, commentLen));
    at += commentLen;
    for (PathElement& e : out.path) {
        if (at >= size) return false;
        const uint8_t head = compact[at++];
        // The mark 254 can't be mistaken for a length, as those end at 25; other heads above 25
        // are refused below.
        if (head == compactQuestionMark) {
            if (at + int(sizeof(PathElement)) > size) return false;
            std::memcpy(reinterpret_cast<uint8_t*>(&e), compact + at, sizeof(PathElement));
            at += int(sizeof(PathElement));
        } else {
            if (head > PathElement::capacity || at + head > size) return false;
            e.assign(StrView(compact + at, head));
            at += head;
        }
    }
    // Bytes left over after the twelfth element mean that the size and the contents disagree.
    if (at != size) return false;
    op = out;
    return true;
}

}  // namespace kvl
