#pragma once

#include <ostream>

#include "CommandLine.h"

namespace qelhost {

// qelhost l1: a generated HDR sequence played through the Dolby Vision
// analysis, its per-frame level-1 values printed as CSV.
void RunL1(const Options& options, std::ostream& out);

}  // namespace qelhost
