#pragma once

#include <ostream>

#include "CommandLine.h"

namespace qelhost {

// qelhost ryd: a generated sequence (video, tones, captions) exported as a RYD
// file, with its video track copied out as an elementary stream to look at.
void RunRyd(const Options& options, std::ostream& out);

}  // namespace qelhost
