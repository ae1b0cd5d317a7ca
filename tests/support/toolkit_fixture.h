// Test fixture for screens of the toolkit: the scripted console plus every toolkit state reset
// (palette set 3, boxes, input, menus, period, options, marks, hooks, editor, calendar,
// printing), the mouse on, and the message box and fatal-stop screen installed.
#pragma once

#include "session/rebuild_marks.h"
#include "session/options.h"
#include "session/period.h"
#include "tests/support/terminal_fixture.h"
#include "ui/box.h"
#include "ui/calendar.h"
#include "ui/input_routine.h"
#include "ui/line_input.h"
#include "ui/menu.h"
#include "ui/messages.h"
#include "ui/palette.h"
#include "ui/printing.h"
#include "ui/toolkit_hooks.h"

namespace kvl::test {

class ToolkitTest : public TerminalTest {
  protected:
    void SetUp() override {
        TerminalTest::SetUp();
        applyPalette(3);
        resetBoxes();
        resetInput();
        resetMenu();
        resetPeriod();
        resetOptions();
        resetRebuildMarks();
        resetToolkitHooks();
        calendar.reset();
        lineInput.reset();
        resetPrinting();
        input.mouseEnabled = true;
        installToolkitHooks();
    }
    void TearDown() override {
        resetToolkitHooks();
        TerminalTest::TearDown();
    }
};

}  // namespace kvl::test
