// Argument handling of kvelano. With no arguments the interactive program runs in the current
// directory; batch commands print UTF-8 and exit non-zero with the program's message on error.
#include "app/command_line.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/batch_commands.h"
#include "app/interactive.h"
#include "runtime/memory.h"

namespace kvl {

namespace {

// The stream is a parameter because --help prints this text to stdout, while usageError sends it
// to stderr.
void printUsage(std::FILE* out) {
    std::fputs(
        "Usage: kvelano [-C DIR] [COMMAND [ARGS]]\n"
        "\n"
        "Kvelano keeps the books of a small business in the current directory.\n"
        "Without a command it starts the interactive program.\n"
        "\n"
        "Options:\n"
        "  -C DIR       work in DIR instead of the current directory\n"
        "  --help       show this text and exit\n"
        "  --version    show the version and exit\n",
        out);
    if (batchCommandCount() > 0) {
        std::fputs("\nCommands (each prints UTF-8, tab-separated; COMMAND --help for more):\n", out);
        for (int i = 0; i < batchCommandCount(); ++i) {
            const BatchCommand& c = batchCommand(i);
            // Names are padded to 12 columns, not cut: a longer one pushes its summary to the
            // right.
            std::fprintf(out, "  %-12s %s\n", c.name, c.summary);
        }
    }
}

// Returns the status for bad arguments, so a caller can report and leave in one return statement.
int usageError(const std::string& problem) {
    std::fprintf(stderr, "kvelano: %s\n\n", problem.c_str());
    printUsage(stderr);
    return 2;
}

}  // namespace

int runCommandLine(int argc, char** argv) {
    installOutOfMemoryStop();
    int i = 1;
    // Only -C goes round again; any other argument returns from inside the loop. The end is
    // reached with no arguments or with nothing but -C pairs.
    while (i < argc) {
        const char* arg = argv[i];
        const bool help = std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0;
        const bool version = std::strcmp(arg, "--version") == 0;
        // Both options must come last: "--help x" is an error with status 2, not a help request.
        if ((help || version) && i + 1 < argc)
            return usageError(std::string("unexpected argument after ") + arg + ": " + argv[i + 1]);
        if (help) {
            printUsage(stdout);
            return 0;
        }
        if (version) {
            std::printf("kvelano %s\n", KVL_VERSION);
            return 0;
        }
        if (std::strcmp(arg, "-C") == 0) {
            if (i + 1 >= argc) return usageError("-C needs a directory");
            // The change takes effect at once, so in "-C a -C b" a relative b is looked up inside
            // a. A failure here gives 1, not the 2 of a usage error.
            if (::chdir(argv[i + 1]) != 0) {
                std::fprintf(stderr, "kvelano: cannot work in %s: %s\n", argv[i + 1], std::strerror(errno));
                return 1;
            }
            i += 2;
            continue;
        }
        if (const BatchCommand* command = findBatchCommand(arg)) {
            // For "kvelano -C books NAME x", argc is 5 and i is 3, so rest is 1 and args[0] is
            // "x".
            const int rest = argc - i - 1;
            char** args = argv + i + 1;
            // Only the first argument after the name is tested; a later --help reaches the command
            // as an ordinary argument.
            if (rest >= 1 && (std::strcmp(args[0], "--help") == 0 || std::strcmp(args[0], "-h") == 0)) {
                std::printf("Usage: kvelano [-C DIR] %s\n\n%s\n", command->usage, command->help);
                return 0;
            }
            return command->run(rest, args);
        }
        return usageError(std::string("unknown argument: ") + arg);
    }
    return runInteractive();
}

}  // namespace kvl
