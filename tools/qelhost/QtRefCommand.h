#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace qelhost {

// qelhost qt-ref: source files (DV movies and WAVE files) cut one after
// another into a sequence, exported through QTCompExportTrackGroup as a
// QuickTime reference movie, with the sound mixed down into a file beside it
// or referenced track by track. `args` are the command's options and the
// source files.
void RunQtRef(const std::vector<std::string>& args, std::ostream& out);

}  // namespace qelhost
