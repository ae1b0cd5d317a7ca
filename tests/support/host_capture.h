// Test fixture that installs capturing host hooks: messages and terminal texts are recorded,
// the clock is virtual, and a stop throws StopCalled out of the code under test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "runtime/host.h"
#include "tests/support/virtual_clock.h"

namespace kvl::test {

struct StopCalled {
    std::string text;  // UTF-8
    int status;
};

struct HostCapture {
    VirtualClock clock;
    std::vector<std::string> messages;  // UTF-8, in order
    std::string terminal;               // UTF-8 of everything written straight out
    void install();
    void uninstall();
};

extern HostCapture* activeCapture;

// Derive test fixtures from this to get the capture for every test.
class HostTest : public ::testing::Test {
  protected:
    void SetUp() override { capture.install(); }
    void TearDown() override { capture.uninstall(); }
    HostCapture capture;
};

// Runs the statement and expects it to stop the program; yields the stop.
#define KVL_EXPECT_STOP(statement, stopVar)                   \
    ::kvl::test::StopCalled stopVar{"", -1};                  \
    try {                                                     \
        statement;                                            \
        ADD_FAILURE() << "expected a stop from: " #statement; \
    } catch (const ::kvl::test::StopCalled& caught) {         \
        stopVar = caught;                                     \
    }

}  // namespace kvl::test
