// The number format in force.
#include "runtime/number_format.h"

namespace kvl {

NumberFormat numberFormat;

void resetNumberFormat() {
    numberFormat = NumberFormat();
}

}  // namespace kvl
