// Running a form into report.txt as the forms screen does: FIRST.RPT before it and LIBRARY.RPT
// behind it; with EVERY sections the PROLOG, the balance pass of the period with the sections run
// as it goes, then the EPILOG with the variables kept; without sections the balance pass, then the
// whole form with fresh variables.
#pragma once

#include "forms/form_files.h"
#include "runtime/short_string.h"

namespace kvl {

enum class FormRun {
    done,            // report.txt written
    compileError,    // formError says where
    runError,        // formError says where
    reportFailed,    // report.txt could not be created or closed: runError.runErrorText
    balanceStopped,  // the balance pass stopped: runError.runErrorText
};

// showForm (may be null) shows the form's text after an error of a history section.
FormRun runFormToReport(StrView name, Form* form, void (*showForm)(StrView fileName) = nullptr);

}  // namespace kvl
