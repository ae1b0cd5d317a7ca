// The calculator on the scripted console, with a stand-in evaluator that reads plain numbers.
#include "ui/calculator.h"

#include <gtest/gtest.h>

#include "runtime/code_page.h"
#include "runtime/number_text.h"
#include "tests/support/toolkit_fixture.h"
#include "ui/input_routine.h"
#include "ui/toolkit_hooks.h"

namespace kvl {
namespace {

bool readNumber(StrView text, double* value, Str* error) {
    const RealParse r = textToReal(trimBlanks(text));
    if (r.error != 0) {
        *error = cp866("'") + trimBlanks(text) + cp866("'");
        return false;
    }
    *value = r.value;
    return true;
}

class Calculator : public test::ToolkitTest {
  protected:
    void SetUp() override {
        ToolkitTest::SetUp();
        resetCalculator();
        calculatorHooks.evaluate = readNumber;
    }
    void TearDown() override {
        resetCalculator();
        ToolkitTest::TearDown();
    }

  public:
    // Row y inside the box whose frame is at row top, as the screen shows it now.
    std::string boxRow(int top, int y) {
        refresh();
        return console.row(top + y);
    }
};

// The expression line as the screen shows it when the first evaluation is asked for.
std::string seenExpression;
test::ToolkitTest* fixture = nullptr;

TEST_F(Calculator, TheStartingValueShowsOnBothLinesAndEscKeepsIt) {
    fixture = this;
    seenExpression.clear();
    calculatorHooks.evaluate = [](StrView text, double* value, Str* error) {
        if (seenExpression.empty()) seenExpression = static_cast<Calculator*>(fixture)->boxRow(11, 1);
        return readNumber(text, value, error);
    };
    console.key(VirtualKey::esc);
    EXPECT_EQ(calculator(12.5), 12.5);
    // Width 33 with 22 decimals ("12.5" and 21 zeros after 8 blanks), the trailing zeros blanked.
    const std::string value = std::string(8, ' ') + "12.5";
    EXPECT_NE(seenExpression.find("│" + value + std::string(21, ' ')), std::string::npos) << seenExpression;
    EXPECT_EQ(calculatorState.calculatorText.text(), value);
}

TEST_F(Calculator, AnOverflowIsShownAndF10DoesNotTakeIt) {
    console.text("1e19");
    console.key(VirtualKey::f10);
    console.key(VirtualKey::esc);
    EXPECT_EQ(calculator(3), 3);
    EXPECT_EQ(toUtf8(calculatorState.calculatorText), "пеpеполнение");
}

TEST_F(Calculator, F10TakesTheValueAndUpMovesTheBoxForTheNextCall) {
    console.text("42.25");
    console.key(VirtualKey::up);
    console.key(VirtualKey::up);
    console.key(VirtualKey::f10);
    EXPECT_EQ(calculator(0), 42.25);
    EXPECT_EQ(uiInput.lastKey, keyF10) << "the caller sees the value was taken";
    EXPECT_EQ(calculatorState.calculatorRow, 9);
}

TEST_F(Calculator, AnUnknownNameIsShownInQuotesAndAFieldTakesTheResult) {
    installCalculator();
    console.text("ИТОГО");
    console.key(VirtualKey::f10);  // an error: not taken
    console.key(VirtualKey::esc);
    uiInput.calculatorValue = 7;
    callCalculator();
    EXPECT_EQ(uiInput.calculatorValue, 7);
    EXPECT_EQ(toUtf8(calculatorState.calculatorText), "'ИТОГО'");
}

}  // namespace
}  // namespace kvl
