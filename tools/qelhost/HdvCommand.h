#pragma once

#include <ostream>
#include <string>

#include "CommandLine.h"

namespace qelhost {

// qelhost hdv: a generated sequence exported as HDV through ExportToMpegFile,
// the ".m2t" transport stream (or, with --elementary, the ".mpg" and ".mpa"
// files only).
void RunHdv(const Options& options, std::ostream& out);
// "1080i50|1080i5994|...", for the usage.
std::string HdvFormatNames();

}  // namespace qelhost
