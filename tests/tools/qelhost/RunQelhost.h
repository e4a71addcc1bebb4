#pragma once

// Runs the example host (QELHOST_PATH, set by the build) with the given
// arguments and collects what it printed.

#include <string>
#include <vector>

#include "support/Process.h"

namespace qeltest {

inline ProcessResult RunQelhost(std::vector<std::string> args) {
    args.insert(args.begin(), QELHOST_PATH);
    return RunProcess(args);
}

}  // namespace qeltest
