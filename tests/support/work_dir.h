// A fresh temporary working directory for one test: entered on enter(), left and removed on
// leave() (or when the object goes away).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

namespace kvl::test {

class WorkDir {
  public:
    ~WorkDir() { leave(); }
    void enter(const char* tag = "kvl") {
        char cwd[PATH_MAX];
        ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
        home_ = cwd;
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(tag) + "-XXXXXX")).string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        ASSERT_EQ(::chdir(dir_.c_str()), 0);
    }
    void leave() {
        if (dir_.empty()) return;
        EXPECT_EQ(::chdir(home_.c_str()), 0);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
        dir_.clear();
    }
    const std::string& path() const { return dir_; }

  private:
    std::string home_, dir_;
};

}  // namespace kvl::test
