#pragma once

#include <ostream>

#include "CommandLine.h"

namespace qelhost {

// qelhost captions: a generated clip of CEA-608/708 captions exported as a
// QEL caption file through CaptionExport, and imported back as an ANC data
// clip through AncDataImporter, frame for frame compared with the original.
void RunCaptions(const Options& options, std::ostream& out);

}  // namespace qelhost
