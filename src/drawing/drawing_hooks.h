// Puts the drawing layer's picture and matrix operations behind the interpreter's statements.
#pragma once

namespace kvl {

// Called by the start-up and by tests that run picture statements.
void installDrawingHooks();

}  // namespace kvl
