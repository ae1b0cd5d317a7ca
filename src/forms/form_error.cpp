// The error record and the output of the running program.
#include "forms/form_error.h"

namespace kvl {

FormError formError;
FormOutput formOutput;

void resetFormError() {
    formError = FormError();
}

}  // namespace kvl
