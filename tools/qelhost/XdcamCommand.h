#pragma once

#include <ostream>
#include <string>

#include "CommandLine.h"

namespace qelhost {

// qelhost xdcam: a generated sequence exported as an XDCAM MXF file, into a
// file or as the next clip file of an XDCAM volume (a folder with
// MEDIAPRO.XML, mounted as the host's drive E:).
void RunXdcam(const Options& options, std::ostream& out);
// "imx50|imx40|...", for the usage.
std::string XdcamFormatNames();

}  // namespace qelhost
