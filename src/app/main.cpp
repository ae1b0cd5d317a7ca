// kvelano: the interactive bookkeeping program, and with arguments a batch tool on the same books.
#include "app/command_line.h"

int main(int argc, char** argv) {
    return kvl::runCommandLine(argc, argv);
}
