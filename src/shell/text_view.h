// Drawing the editor's text: plain text with its print-layout marks hidden, form files coloured by
// the compiler's verdict on each line, the profile column, the block, and the indicators.
#pragma once

#include <cstdint>

#include "runtime/short_string.h"

namespace kvl {

struct Box;

// What the form compiler makes of one line compiled alone, its side effects suppressed.
struct FormLineCheck {
    enum class Kind : uint8_t { none, error, statement, printLine };
    Kind kind = Kind::none;  // none: the compiler gave no statement at all
    // error: the error's column; statement: the column where the scan of it ended; printLine:
    // where its output redirection ('>' or '>>' and a file name) starts, 0 without one.
    int column = 0;
};

// The entry points the form language fills; until then form files are drawn as plain text.
struct EditorHooks {
    void (*checkFormLine)(StrView line, FormLineCheck& result) = nullptr;
};

extern EditorHooks editorHooks;

void resetEditorHooks();

// The editor's box edges and how it draws.
struct EditorFrame {
    int left = 1, top = 2, right = 80, bottom = 24;
    bool formMode = false;
};

// Columns the profile takes before the text.
inline constexpr int profileColumns = 16;
int textColumnsShown();

// Text line n on its row of the text area (blanked when n is past the end or off the view).
void drawTextLine(const EditorFrame& frame, int n);
void drawTextArea(const EditorFrame& frame);
// Line, column, modes and the modified mark on the bottom edge, and the scroll thumb.
void drawIndicators(const EditorFrame& frame, Box& box);

// The attributes of a line as drawn, one per column 1..255, and its characters as shown.
struct LinePaint {
    uint8_t ch[255];
    uint8_t attr[255];
};
void paintLine(const EditorFrame& frame, int n, LinePaint& out);

}  // namespace kvl
