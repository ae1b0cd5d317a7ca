// The layout of an operation's line.
#include "shell/operation_line.h"

namespace kvl {

Str elementDisplay(const PathElement& e) {
    Str out;
    switch (elementKind(e)) {
        case ElementKind::empty:
            break;
        case ElementKind::question: {
            const auto key = questionKey(e);
            out = copySub(key, 2, key.length() - 1);
            out.push(' ');
            out.append(questionAnswer(e));
            break;
        }
        case ElementKind::subaccount:
            out = copySub(e, 2, e.length() - 1);
            break;
        case ElementKind::branch:
            if (e.at(1) == '<' || e.at(1) == '>') break;
            for (int i = 1; i <= e.length(); ++i)
                if (e.at(i) != '\\') out.push(e.at(i));
            break;
    }
    return out;
}

namespace {

// Walks the elements before k; returns the place of k and the rows used.
ElementPlace walk(const Operation& op, int k, int lines, int* rowsUsed) {
    ElementPlace at;
    int used = 1;
    for (int i = 1; i < k && i <= pathLength; ++i) {
        const Str text = elementDisplay(op.path[i - 1]);
        if (text.empty()) continue;
        if (at.column + text.length() - 1 > pathLastColumn && at.column > pathColumn && used < lines - 1) {
            ++at.rowOffset;
            ++used;
            at.column = pathColumn;
        }
        at.column += text.length() + 1;
    }
    if (k <= pathLength) {
        // The element about to be placed wraps by the same rule once its text is known; the
        // caller places a new element at the current column.
        const Str text = elementDisplay(op.path[k - 1]);
        if (!text.empty() && at.column + text.length() - 1 > pathLastColumn && at.column > pathColumn &&
            used < lines - 1) {
            ++at.rowOffset;
            ++used;
            at.column = pathColumn;
        }
    }
    if (k <= pathLength && at.column > pathLastColumn && used < lines - 1) {
        ++at.rowOffset;
        ++used;
        at.column = pathColumn;
    }
    *rowsUsed = used;
    return at;
}

}  // namespace

ElementPlace elementPlace(const Operation& op, int k, int lines) {
    int used = 0;
    return walk(op, k, lines, &used);
}

int pathRows(const Operation& op, int lines) {
    int used = 0;
    walk(op, pathLength + 1, lines, &used);
    return used;
}

}  // namespace kvl
