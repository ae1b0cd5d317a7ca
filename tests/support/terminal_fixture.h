// Test fixture with the scripted console attached through an inline driver on the virtual clock.
#pragma once

#include <memory>

#include "terminal/input.h"
#include "terminal/screen.h"
#include "terminal/terminal_driver.h"
#include "tests/support/host_capture.h"
#include "tests/support/scripted_console.h"

namespace kvl::test {

class TerminalTest : public HostTest {
  protected:
    void SetUp() override {
        HostTest::SetUp();
        resetTerminalInput();
        driver = std::make_unique<TerminalDriver>(console, TerminalDriver::Mode::inlined);
        driver->start();
    }
    void TearDown() override {
        driver.reset();
        HostTest::TearDown();
    }
    // Sends what was drawn, as the next refresh would.
    void refresh() { driver->refreshPass(); }

    ScriptedConsole console{50};
    std::unique_ptr<TerminalDriver> driver;
};

}  // namespace kvl::test
