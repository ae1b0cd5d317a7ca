// kvelano: the interactive bookkeeping program, and with arguments a batch tool on the same books.
#include <malloc.h>

#include "app/command_line.h"

int main(int argc, char** argv) {
    // Blocks of up to 64 MB come from the heap and go back to it: a build's threads make and free
    // tables and read blocks of a megabyte or so, and mapping and unmapping each of them costs
    // more than the work in them once many cores take part (every unmapping stops them all). The
    // heap is not given back to the system as it shrinks, for the same reason.
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    return kvl::runCommandLine(argc, argv);
}
