// A program for the tests of RU: writes its arguments, each in square brackets, as the first line
// of RU.TXT in the working directory. With the one argument --none it writes nothing.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--none") == 0) return 0;
    std::FILE* f = std::fopen("RU.TXT", "wb");
    if (f == nullptr) return 1;
    for (int i = 1; i < argc; ++i)
        std::fprintf(f, "[%s]", argv[i]);
    std::fprintf(f, "\r\nsecond line\r\n");
    return std::fclose(f) == 0 ? 0 : 1;
}
