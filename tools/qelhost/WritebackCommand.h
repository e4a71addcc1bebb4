#pragma once

#include <ostream>

#include "CommandLine.h"

namespace qelhost {

// qelhost writeback: a generated composition written back through
// IXA_Exporter::DoFileWriteback into the media-access writer stand-in, whose
// sample consumer writes each track as a file.
void RunWriteback(const Options& options, std::ostream& out);

}  // namespace qelhost
