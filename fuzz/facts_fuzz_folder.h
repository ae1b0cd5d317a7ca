// The private folder of the facts' fuzz targets: made once per process and named in full, so the
// fuzzer's own relative paths keep working; messages are dropped.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "runtime/host.h"

namespace kvl::fuzz {

inline void quiet(StrView) {}

// Writes the bytes to the file name in the private folder and gives its full path.
inline const std::string& writePrivateFile(const char* name, const uint8_t* data, size_t size) {
    static std::string folder;
    static std::string path;
    if (folder.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvl-fuzz-facts-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        folder = pattern;
        host.showMessage = quiet;
    }
    path = folder + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
    return path;
}

}  // namespace kvl::fuzz
