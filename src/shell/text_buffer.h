// The text the editor holds: its lines, the caret and the view, the block and the modes, and the
// edits on them. Nothing here draws; the editor screen calls these and redraws what they report.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/short_string.h"
#include "terminal/key_codes.h"

namespace kvl {

inline constexpr int maxTextLines = 16000;
inline constexpr int maxTextColumn = 255;
inline constexpr int clipboardCapacity = 32784;

struct TextState {
    std::vector<Str> textLines{Str()};  // line n is textLines[n - 1]; never empty
    int caretLine = 1, caretColumn = 1;
    int viewTop = 1, viewLeft = 1, viewRows = 1, viewColumns = 1;
    bool insertMode = true, lineDrawMode = false, editorModified = false;
    bool readOnly = false, profileMode = false;
    // 0 in blockFirstLine: no block.
    int blockFirstLine = 0, blockLastLine = 0, blockFromColumn = 0, blockToColumn = 0;
    // The profile shown beside the lines: per-line times in units of 16 time-stamp counts.
    double lineTimeTotal = 0;
    std::vector<double> lineTimes;  // lineTimes[n] for line n; index 0 unused
    bool savedWithChanges = false;

    int textLineCount() const { return int(textLines.size()); }
    Str& line(int n) { return textLines[std::size_t(n - 1)]; }
    const Str& line(int n) const { return textLines[std::size_t(n - 1)]; }
};

// What outlives one editor: the clipboard, the search sample, the last prototype chosen, and the
// request to show the next file's profile.
struct EditorState {
    std::string clipboardText;  // CP866 bytes, CR between lines; at most clipboardCapacity
    Str searchSample;
    int prototypeChoice = 1;
    bool editorShowsProfile = false;
};

extern TextState editorText;
extern EditorState editor;

void resetEditorText();
void resetEditor();

// How much of the screen an edit touched.
enum class Redraw : uint8_t { none, line, all };

// The edits. Each refuses (beeps, changes nothing) in a read-only text; the profile question is
// the screen's. They return what has to be drawn again.
Redraw typeChar(uint8_t ch);  // at the caret, the caret staying
Redraw splitLine();           // Enter
Redraw backspaceAtCaret();
Redraw deleteAtCaret();    // Del
Redraw deleteCaretLine();  // Ctrl-Y
// Down on the last line adds an empty line; false (with a beep) at the line limit or read-only.
bool appendEmptyLine();
// Inserts the clipboard as text at the caret: bytes are typed, CR splits the line.
Redraw pasteClipboard();

// Shift with an arrow: grows or shrinks the block before the caret moves.
void moveBlock(KeyCode arrow);
void clearBlock();
bool inBlock(int line, int column);
// The block's characters into the clipboard; false when it overflowed ("Clipboard overflow").
bool copyBlock();

// Line-draw mode: the stroke for the arrow written at the caret in overwrite mode and joined to
// its neighbours.
Redraw drawLineStroke(KeyCode arrow);
// The character that joins the stroke of arrow to the neighbours (left, right, above, below).
uint8_t lineJunction(KeyCode arrow, uint8_t left, uint8_t right, uint8_t above, uint8_t below);

// The sample from the column after the caret on, then the following lines: true and the caret on
// the hit, or false and the caret where it was.
bool findSample(StrView sample);

// The last line that is not blank (at least 1).
int lastNonBlankLine();

}  // namespace kvl
