// The one set of user options.
#include "shell/options.h"

namespace kvl {

Options options;

void resetOptions() {
    options = Options();
}

}  // namespace kvl
