// Test fixture for the file layer: each test runs in a fresh temporary working directory, with the
// I/O state reset and the host hooks captured. Only tests include this.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "runtime/file_var.h"
#include "tests/support/host_capture.h"
#include "tests/support/work_dir.h"

namespace kvl::test {

class FileTest : public HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        io.reset();
        workDir_.enter("kvl-files");
    }
    void TearDown() override {
        workDir_.leave();
        io.reset();
        HostTest::TearDown();
    }

    // Files are named in UTF-8 here, as the OS sees them.
    static void put(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
        ASSERT_TRUE(out.good()) << path;
    }
    static std::string get(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static bool present(const std::string& path) {
        std::error_code ignored;
        return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
    }
    // Every entry of the working directory, sorted.
    static std::vector<std::string> listing() {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator("."))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    static bool runningAsRoot() { return ::geteuid() == 0; }

  private:
    WorkDir workDir_;
};

}  // namespace kvl::test
