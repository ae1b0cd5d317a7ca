// The batch commands of the command line: name, help, and the function that runs one.
#pragma once

namespace kvl {

struct BatchCommand {
    const char* name;
    const char* summary;  // one line for the usage text
    const char* usage;    // the arguments after the name
    const char* help;     // what it prints
    // Runs with the arguments after the name; returns the exit status (2 for bad arguments).
    int (*run)(int argc, char** argv);
};

int batchCommandCount();
const BatchCommand& batchCommand(int i);
const BatchCommand* findBatchCommand(const char* name);

}  // namespace kvl
