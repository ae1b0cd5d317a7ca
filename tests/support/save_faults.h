// The steps of an atomic save at which the fault shim makes it fail, for the tables of the save
// tests. Only tests include this.
#pragma once

#include <cerrno>

#include "runtime/file_var.h"

namespace kvl::test {

struct SaveFault {
    const char* what;
    int IoFaults::*fault;
    int nth;
    int status;  // the error number the failed save reports
};

inline constexpr SaveFault everySaveStep[] = {
    {"the first write", &IoFaults::failWrite, 1, ENOSPC},
    {"the close", &IoFaults::failClose, 1, EIO},
    {"the flush to disk", &IoFaults::failSync, 1, EIO},
    {"the rename into place", &IoFaults::failRename, 1, EIO},
};

// Arms the one fault of c, clearing the others.
inline void injectFault(const SaveFault& c) {
    io.faults = IoFaults();
    io.faults.*c.fault = c.nth;
}

// The armed fault has been used up: the save really came to that step.
inline bool faultReached(const SaveFault& c) {
    return io.faults.*c.fault == 0;
}

}  // namespace kvl::test
