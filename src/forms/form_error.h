// The one error record of the form language, shared by compiling and running, and what a run
// started inside another must leave as it found it.
#pragma once

#include <cstdint>

#include "forms/program.h"
#include "runtime/file_var.h"
#include "runtime/short_string.h"
#include "session/run_error.h"

namespace kvl {

struct FormError {
    Str errorText;  // empty: no error
    int16_t errorLine = 0;
    int16_t errorColumn = 0;
    SourceKind errorSource = sourceForm;
};

extern FormError formError;

inline constexpr auto reportFileName = cp866("report.txt");

// The file the running program prints into: report.txt, or null when no report is open (the
// output of such a run is dropped).
struct FormOutput {
    FileVar* report = nullptr;
};

extern FormOutput formOutput;

// Clears the error record. The output stays: a compile in the middle of a report (the rules
// compiled for its balance pass, say) must not cut the report off.
void resetFormError();

// For the length of a nested run (the calculator in a question field, a coefficient file inside
// a report, a computed column): the error record, the run error with its abort request, and the
// output are kept and put back, so the outer run goes on as if nothing had run.
class NestedRunState {
  public:
    NestedRunState() : error_(formError), runError_(runError), output_(formOutput) {}
    ~NestedRunState() {
        formError = error_;
        runError = runError_;
        formOutput = output_;
    }
    NestedRunState(const NestedRunState&) = delete;
    NestedRunState& operator=(const NestedRunState&) = delete;

  private:
    FormError error_;
    RunErrorState runError_;
    FormOutput output_;
};

}  // namespace kvl
