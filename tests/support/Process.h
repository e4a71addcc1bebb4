#pragma once

// Runs a program of the test peers (ffmpeg, ffprobe, mediainfo) without a
// shell and collects what it printed.

#include <chrono>
#include <string>
#include <vector>

namespace qeltest {

struct ProcessResult {
    int exitCode = -1;  // the program's exit status; -1 when it could not run or was killed
    std::string out;    // everything written to standard output
    std::string err;    // everything written to standard error
    bool timedOut = false;  // killed at the time limit
    bool interrupted = false;  // sent SIGINT (RunProcessInterrupted)
};

// argv[0] is looked up in PATH; standard input is /dev/null.
ProcessResult RunProcess(const std::vector<std::string>& argv);
// The same, killing the program once it has run `limit` (a reader that loops
// on a file fails the test instead of hanging it).
ProcessResult RunProcess(const std::vector<std::string>& argv, std::chrono::milliseconds limit);
// The same, sending SIGINT once what the program wrote to standard error
// holds `when`, as a user pressing Ctrl-C at its progress line.
ProcessResult RunProcessInterrupted(const std::vector<std::string>& argv, const std::string& when,
                                    std::chrono::milliseconds limit);

// Runs ffmpeg quietly, overwriting its outputs, with the given arguments:
// "" when it succeeded, else what it printed on standard error.
//   ASSERT_EQ(qeltest::RunFfmpeg({"-f", "lavfi", "-i", "testsrc", "-frames:v", "3", path}), "");
std::string RunFfmpeg(const std::vector<std::string>& args);

}  // namespace qeltest
