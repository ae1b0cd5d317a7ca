// What every fuzz target shares: a private working folder made once per process, quiet host hooks
// (messages dropped, stops thrown back to the target instead of ending the process, pauses
// skipped), and the bytes of an input laid down as a file of the books.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "runtime/file_var.h"
#include "runtime/host.h"

namespace kvl::fuzz {

// A stop of the program, thrown by the hooks so that the target goes on with the next input.
struct Stopped {
    int status;
};

class NoWaitClock final : public Clock {
  public:
    uint64_t monotonicMs() override { return nowMs_; }
    void sleepMs(uint32_t ms) override { nowMs_ += ms; }
    CivilTime localNow() override { return CivilTime{2031, 11, 14, 5, 10, 20, 30}; }

  private:
    uint64_t nowMs_ = 1000000;
};

inline void quietHooks() {
    static NoWaitClock clock;
    host.clock = &clock;
    host.writeTerminal = [](StrView) {};
    host.showMessage = [](StrView) {};
    host.fatalStop = [](StrView, int status) { throw Stopped{status}; };
    host.endProgram = [](int status) { throw Stopped{status}; };
}

// Once per process: a fresh folder under the temporary directory, removed when the process ends.
inline const std::string& fuzzFolder() {
    static std::string folder;
    if (!folder.empty()) return folder;
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != 0 ? tmp : "/tmp") + "/kvl-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    folder = pattern;
    std::atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    });
    return folder;
}

// One input's run, in the fuzz folder emptied of what the last input left, with quiet hooks and a
// fresh I/O state. The working directory goes back when it ends: libFuzzer reads and writes its
// corpus by the paths it was given, relative ones too.
class Input {
  public:
    Input() : home_(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        if (home_ < 0 || ::chdir(fuzzFolder().c_str()) != 0) std::abort();
        quietHooks();
        io.reset();
        std::error_code ignored;
        for (const auto& entry : std::filesystem::directory_iterator(".", ignored))
            std::filesystem::remove_all(entry.path(), ignored);
    }
    ~Input() {
        if (::fchdir(home_) != 0) std::abort();
        ::close(home_);
    }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

  private:
    int home_;
};

inline void putFile(const char* name, const uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(name, "wb");
    if (f == nullptr) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
}

// Runs a step that may stop the program; a stop is an answer of the program, not a fault.
template <class F>
void guarded(F&& step) {
    try {
        step();
    } catch (const Stopped&) {
    }
}

// Where the views print: nowhere, but through a real stream.
inline std::FILE* nullOutput() {
    static std::FILE* out = std::fopen("/dev/null", "w");
    if (out == nullptr) std::abort();
    return out;
}

}  // namespace kvl::fuzz
