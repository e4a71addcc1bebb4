#pragma once

// Reference movies as the tests read them back: the edits of a track (filler
// as empty edits) and ffmpeg's per-frame MD5s of a stream, to compare a
// movie's samples with the source files' frames.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "qelsim/Qt.h"

namespace qeltest {

// An edit as the movie reader shows it: its start in the movie, its length
// and whether it plays media.
struct Edit {
    int64_t start;
    int64_t duration;
    bool media;
    friend bool operator==(const Edit&, const Edit&) = default;
};
std::ostream& operator<<(std::ostream& out, const Edit& e);
std::vector<Edit> EditsOf(const qelsim::QtReadTrack& track);

// ffmpeg's framemd5 of the stream `map` ("0:v:0") of the input arguments,
// copied as it is stored (an ffmpeg failure fails the test).
std::vector<std::string> FrameMd5s(const std::vector<std::string>& input, const std::string& map);

}  // namespace qeltest
