#pragma once

#include <ostream>

#include "CommandLine.h"

namespace qelhost {

// qelhost qt: a generated sequence (video, tones and a start timecode)
// exported as a QuickTime movie, rendered through binExportQT1 (the export on
// a worker thread, the progress bar on this one) or same as source.
void RunQt(const Options& options, std::ostream& out);

}  // namespace qelhost
