// The table of batch commands.
#include "app/batch_commands.h"

#include <cstring>

namespace kvl {

namespace {

const BatchCommand commands[] = {
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

constexpr int commandCount = int(sizeof commands / sizeof commands[0]) - 1;

}  // namespace

int batchCommandCount() { return commandCount; }

const BatchCommand& batchCommand(int i) { return commands[i]; }

const BatchCommand* findBatchCommand(const char* name) {
    for (int i = 0; i < commandCount; ++i)
        if (std::strcmp(commands[i].name, name) == 0) return &commands[i];
    return nullptr;
}

}  // namespace kvl
