// allocate() either gives memory or stops the program the one way: the terminal text, the pause,
// a non-zero status.
#include "runtime/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include "tests/support/host_capture.h"

namespace kvl {
namespace {

class Allocate : public test::HostTest {};

TEST_F(Allocate, GivesUsableMemory) {
    for (std::size_t n : {std::size_t(0), std::size_t(1), std::size_t(100000)}) {
        auto* p = static_cast<unsigned char*>(allocate(n));
        ASSERT_NE(p, nullptr) << n;
        std::memset(p, 0xAB, n);
        if (n > 0) {
            EXPECT_EQ(p[n - 1], 0xAB);
        }
        std::free(p);
    }
    EXPECT_EQ(capture.terminal, "");
    EXPECT_EQ(capture.clock.sleptMs, 0u);
}

TEST_F(Allocate, ExhaustionStopsWithTheTextAndThePause) {
    // SIZE_MAX is refused before the heap sees it; PTRDIFF_MAX reaches the heap and fails there.
    for (std::size_t n : {SIZE_MAX, std::size_t(PTRDIFF_MAX)}) {
        capture.terminal.clear();
        capture.clock.sleptMs = 0;
        KVL_EXPECT_STOP(allocate(n), stop);
        EXPECT_EQ(capture.terminal, "\n\nNOT ENOUGH MEMORY\n") << n;
        EXPECT_EQ(capture.clock.sleptMs, 20000u) << n;
        EXPECT_NE(stop.status, 0) << n;
    }
}

TEST_F(Allocate, FailedNewTakesTheSameStop) {
    const std::new_handler before = std::get_new_handler();
    installOutOfMemoryStop();
    const std::new_handler installed = std::get_new_handler();
    std::set_new_handler(before);
    ASSERT_NE(installed, nullptr);
    // Called as operator new would call it when the heap refuses.
    KVL_EXPECT_STOP(installed(), stop);
    EXPECT_EQ(capture.terminal, "\n\nNOT ENOUGH MEMORY\n");
    EXPECT_EQ(capture.clock.sleptMs, 20000u);
    EXPECT_NE(stop.status, 0);
}

}  // namespace
}  // namespace kvl
