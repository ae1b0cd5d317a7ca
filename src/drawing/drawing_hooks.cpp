// The drawing part of the interpreter's entry points.
#include "drawing/drawing_hooks.h"

#include "drawing/matrix_ops.h"
#include "drawing/picture.h"
#include "drawing/png_file.h"
#include "forms/statement_hooks.h"

namespace kvl {

// Fills the drawing part of the shared statementHooks table, so it must run before statements use
// these hooks; a repeated call stores the same functions again.
void installDrawingHooks() {
    // Bound by reference: assignments to a copy would never reach statementHooks.
    DrawingHooks& d = statementHooks.drawing;
    d.drawPixel = drawPixel;
    d.drawBar = drawBar;
    d.drawLine = drawLine;
    d.drawText = drawText;
    d.fillArea = fillArea;
    d.solveLinear = solveLinear;
    d.invertMatrix = invertMatrix;
    d.writePng = writePicturePng;
}

}  // namespace kvl
