#pragma once

#include <ostream>
#include <string>

#include "CommandLine.h"

namespace qelhost {

// qelhost mpeg-es: a generated sequence played through the MPEG-2 long-GOP
// strategy into an MPEG-2 video elementary stream file.
void RunMpegEs(const Options& options, std::ostream& out);
// "hdv1080i25|hdv1080i2997|...", for the usage.
std::string MpegEsFormatNames();

}  // namespace qelhost
