// Out-of-memory handling shared by allocate() and operator new.
#include "runtime/memory.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#include "runtime/host.h"

namespace kvl {

void outOfMemoryStop() {
    terminalWrite(cp866("\n\nNOT ENOUGH MEMORY\n"));
    clock().sleepMs(20000);
    endAbnormally(exitFatal);
}

void* allocate(std::size_t n) {
    // No object can be larger than half the address space; refuse such sizes before the heap sees
    // them, so a size computed from damaged data stops the same way as real exhaustion.
    if (n > std::size_t(PTRDIFF_MAX)) outOfMemoryStop();
    void* p = std::malloc(n == 0 ? 1 : n);
    if (!p) outOfMemoryStop();
    return p;
}

namespace {
void newHandler() {
    outOfMemoryStop();
}
}  // namespace

void installOutOfMemoryStop() {
    std::set_new_handler(newHandler);
}

}  // namespace kvl
