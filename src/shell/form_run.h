// Running a form into report.txt as the forms screen does: FIRST.RPT before it and LIBRARY.RPT
// behind it; with EVERY sections the PROLOG, then the EPILOG with the variables kept; without
// sections the whole form with fresh variables. (The balance pass between them joins with the
// balance engine.)
#pragma once

#include "forms/form_files.h"
#include "runtime/short_string.h"

namespace kvl {

enum class FormRun {
    done,          // report.txt written
    compileError,  // formError says where
    runError,      // formError says where
    reportFailed,  // report.txt could not be created or closed: runError.runErrorText
};

FormRun runFormToReport(StrView name, Form* form);

}  // namespace kvl
