// The one allocation routine: no caller ever sees a failed allocation.
#pragma once

#include <cstddef>

namespace kvl {

// n bytes from the heap (free with std::free). When memory runs out the program writes
// "\n\nNOT ENOUGH MEMORY\n" straight to the terminal, pauses 20 seconds and ends abnormally.
void* allocate(std::size_t n);

// Routes failed operator new through the same stop, so containers end the program the same way.
void installOutOfMemoryStop();

[[noreturn]] void outOfMemoryStop();

}  // namespace kvl
