// Test fixture of the interpreter tests (included only by *_test.cpp): a fresh working folder
// with report.txt open as the output, the form language's state reset, and helpers that run a
// hand-assembled program and read what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "facts/fact_store.h"
#include "forms/form_arrays.h"
#include "forms/form_error.h"
#include "forms/interpreter.h"
#include "forms/program_assembler.h"
#include "forms/statement_hooks.h"
#include "runtime/file_text.h"
#include "runtime/number_format.h"
#include "session/run_error.h"
#include "tests/support/file_test_dir.h"

namespace kvl::test {

// The form language's state as at the start: variables, arrays, the interpreter, the error
// records, the hooks, the number format and the facts.
inline void resetFormLanguage() {
    resetFormVariables();
    resetFormArrays();
    resetInterpreter();
    resetFormError();
    resetStatementHooks();
    resetRunError();
    resetNumberFormat();
    resetFacts();
}

class InterpreterTest : public FileTest {
  protected:
    void SetUp() override {
        FileTest::SetUp();
        resetState();
        assignFile(report, StrView::of("report.txt"));
        openFile(report, "w", 1, 1);
        ASSERT_EQ(ioResult(), 0);
        formOutput.report = &report;
    }
    void TearDown() override {
        closeFile(report, 1);
        ioResult();
        resetState();
        FileTest::TearDown();
    }
    static void resetState() { resetFormLanguage(); }

    // What the run wrote to report.txt so far (closes it; the output is dropped after).
    std::string reportText() {
        closeFile(report, 1);
        ioResult();
        formOutput.report = nullptr;
        return get("report.txt");
    }
    std::string errorText() const { return toUtf8(formError.errorText); }
    RunResult run(ProgramAssembler& a, RunOptions options = RunOptions()) {
        return runProgram(a.finish(), options);
    }
    // The value of a variable of the report set as a test reads it.
    static const VariableSlot& variable(const char* name) {
        return formVariables.reportVariables
            .slots[variableSlot(uint8_t(name[0]), uint8_t(name[1] ? name[1] : ' '))];
    }

    FileVar report;
};

inline std::string u(StrView s) {
    return toUtf8(s);
}

}  // namespace kvl::test
