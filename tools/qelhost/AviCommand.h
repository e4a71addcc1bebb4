#pragma once

#include <ostream>

#include "CommandLine.h"

namespace qelhost {

// qelhost avi: a generated sequence (video and tones) exported as an AVI file
// through binExportAVI1.
void RunAvi(const Options& options, std::ostream& out);

}  // namespace qelhost
