// The one set of user options.
#include "session/options.h"

#include "runtime/number_format.h"

namespace kvl {

Options options;

void resetOptions() {
    options = Options();
    applyNumberFormat();
}

void applyNumberFormat() {
    numberFormat.thousandsSeparators = options.thousandsSeparators;
    numberFormat.showKopecks = options.showKopecks;
}

}  // namespace kvl
