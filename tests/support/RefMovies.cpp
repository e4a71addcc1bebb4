/*
 * Turns a track's edit list and ffmpeg's framemd5 output into plain vectors that tests can compare
 * and print.
 */
#include "support/RefMovies.h"

#include <sstream>

#include <gtest/gtest.h>

#include "support/Process.h"

namespace qeltest {

std::ostream& operator<<(std::ostream& out, const Edit& e) {
    return out << "{" << e.start << "," << e.duration << (e.media ? ",media}" : ",empty}");
}

std::vector<Edit> EditsOf(const qelsim::QtReadTrack& track) {
    std::vector<Edit> edits;
    int64_t start = 0;
    for (const auto& e : track.edits) {
        // A negative media time marks an empty edit. Lengths 100 (empty) and 50 (media) become
        // {0,100,empty} and {100,50,media}.
        edits.push_back({start, e.duration, e.mediaTime >= 0});
        start += e.duration;
    }
    return edits;
}

std::vector<std::string> FrameMd5s(const std::vector<std::string>& input, const std::string& map) {
    std::vector<std::string> args = {"ffmpeg", "-v", "error"};
    args.insert(args.end(), input.begin(), input.end());
    args.insert(args.end(), {"-map", map, "-c", "copy", "-f", "framemd5", "-"});
    const auto run = RunProcess(args);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> md5s;
    std::istringstream in(run.out);
    std::string line;
    while (std::getline(in, line)) {
        // The hash is the last column; + 2 skips the comma and the blank after it. Lines starting
        // with # are headers.
        if (!line.empty() && line[0] != '#') md5s.push_back(line.substr(line.rfind(',') + 2));
    }
    return md5s;
}

}  // namespace qeltest
