#pragma once

#include <ostream>

#include "CommandLine.h"

namespace qelhost {

// qelhost ixa-export: a generated sequence exported through the media-access
// writer stand-in, whose sample consumer writes each track as a file.
void RunIxaExport(const Options& options, std::ostream& out);

}  // namespace qelhost
