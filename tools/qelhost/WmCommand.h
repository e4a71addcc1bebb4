#pragma once

#include <ostream>

#include "CommandLine.h"

namespace qelhost {

// qelhost wm: a generated sequence exported as a Windows Media file through
// binExportWM1, with a custom profile (WMV 9 video, WMA stereo), a system
// profile or a PRX file.
void RunWm(const Options& options, std::ostream& out);

}  // namespace qelhost
