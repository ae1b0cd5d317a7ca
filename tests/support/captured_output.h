// Runs a function that prints to a stream and returns what it printed, for the batch views.
#pragma once

#include <cstdio>
#include <string>

namespace kvl::test {

// print(FILE*) returns an exit status, stored in *status.
template <typename Print>
std::string capturedOutput(Print print, int* status) {
    std::FILE* out = std::tmpfile();
    *status = print(out);
    std::rewind(out);
    std::string text;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;)
        text.append(buf, n);
    std::fclose(out);
    return text;
}

}  // namespace kvl::test
