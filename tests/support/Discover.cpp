/*
 * Runs the GStreamer command line tools as child processes and turns their printed text into
 * results a test can compare. Both entry points start a tool under the same time limit, then read
 * its standard output line by line and pick values out by wording, punctuation and, for the
 * discoverer, indentation. DiscoverMedia gives up on a failed exit, while DemuxToEnd still parses
 * what was printed, so its counts show how far a failed run came.
 */
#include "support/Discover.h"

#include <chrono>
#include <cstdlib>
#include <sstream>

#include "support/Process.h"

namespace qeltest {
namespace {

// DemuxToEnd's timeout message says "within a minute", so the two change together.
constexpr std::chrono::minutes kDemuxLimit{1};

std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Counts leading spaces; a line of spaces alone gives its full length.
size_t Indent(const std::string& line) {
    const size_t n = line.find_first_not_of(' ');
    return n == std::string::npos ? line.size() : n;
}

// "H:MM:SS.nnnnnnnnn" in seconds; -1 for anything else.
double ClockTime(const std::string& text) {
    int h = 0, m = 0;
    double s = 0;
    std::istringstream in(text);
    char c1 = 0, c2 = 0;
    // The separators are read as characters and checked afterwards: "0:01:02.5" gives 0 + 60 + 2.5
    // = 62.5, and "none" fails at the first number and gives -1.
    if (!(in >> h >> c1 >> m >> c2 >> s) || c1 != ':' || c2 != ':') return -1;
    return h * 3600.0 + m * 60.0 + s;
}

// The value of "name: value" within a line of gst-launch's buffer messages.
std::string MessageField(const std::string& line, const std::string& name) {
    const size_t at = line.find(name + ": ");
    if (at == std::string::npos) return {};
    const size_t from = at + name.size() + 2;
    // The value ends at a comma or closing parenthesis, not at a colon, because clock times
    // contain colons.
    const size_t to = line.find_first_of(",)", from);
    return line.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

}  // namespace

std::string DiscoveredStream::Field(const std::string& name) const {
    const auto it = fields.find(name);
    return it == fields.end() ? std::string() : it->second;
}

const DiscoveredStream* DiscoverResult::Stream(const std::string& type, int n) const {
    for (const auto& s : streams) {
        // The && leaves n alone on streams of another type, so for video, audio, audio a request
        // for audio 1 answers the third stream. The pointer refers into streams and lasts only as
        // long as that vector is unchanged.
        if (s.type == type && n-- == 0) return &s;
    }
    return nullptr;
}

int DiscoverResult::Count(const std::string& type) const {
    int n = 0;
    for (const auto& s : streams) n += s.type == type;
    return n;
}

DiscoverResult DiscoverMedia(const std::string& path) {
    DiscoverResult result;
    const auto p = RunProcess({"gst-discoverer-1.0", path}, kDemuxLimit);
    if (p.exitCode != 0) {
        result.error = p.timedOut ? "gst-discoverer-1.0 did not finish" : p.out + p.err;
        return result;
    }
    // Topology: "container #0: <name>" and, indented below it, "<type> #N:
    // <description>" with the stream's "Field: value" lines below that; a
    // nested container (DV in MXF) holds streams of its own.
    std::istringstream in(p.out);
    std::string line;
    size_t streamIndent = 0;
    while (std::getline(in, line)) {
        const std::string text = Trim(line);
        const size_t indent = Indent(line);
        const size_t colon = text.find(": ");
        if (colon == std::string::npos) continue;
        const std::string head = text.substr(0, colon);
        const size_t hash = head.find(" #");
        // The first space of the head must be the one before the #, so "audio #1" opens a stream
        // and a field name of several words does not.
        const bool topology = hash != std::string::npos && head.find(' ') == hash;
        // Taken only before the first container; a later "Duration" is treated like another field.
        if (head == "Duration" && result.container.empty()) {
            result.duration = ClockTime(text.substr(colon + 2));
        } else if (topology && head.rfind("container", 0) == 0) {
            if (result.container.empty()) result.container = text.substr(colon + 2);
            // The outer container is listed as a stream too, so Count("container") is at least 1
            // in a good result.
            result.streams.push_back({"container", text.substr(colon + 2), {}});
            streamIndent = indent;
        } else if (topology && !result.container.empty()) {
            result.streams.push_back({head.substr(0, hash), text.substr(colon + 2), {}});
            streamIndent = indent;
        } else if (!result.streams.empty() && indent > streamIndent) {
            // Only lines indented deeper than the latest stream's heading belong to it; with the
            // heading at 4, a field at 6 is kept and one at 4 is dropped. emplace keeps the first
            // value of a repeated name.
            result.streams.back().fields.emplace(head, text.substr(colon + 2));
        }
    }
    if (result.container.empty()) {
        result.error = "no container in the report:\n" + p.out;
        return result;
    }
    result.ok = true;
    return result;
}

DemuxRun DemuxToEnd(const std::string& path, const std::string& demuxer) {
    DemuxRun result;
    // Both -v and silent=false are needed: they make gst-launch print fakesink's message for each
    // buffer and event, which is the text counted below.
    const auto p = RunProcess({"gst-launch-1.0", "-v", "filesrc", "location=" + path, "!", demuxer,
                               "!", "fakesink", "silent=false"},
                              kDemuxLimit);
    result.timedOut = p.timedOut;
    std::istringstream in(p.out);
    std::string line;
    bool eos = false;
    while (std::getline(in, line)) {
        if (line.find("Got EOS from element") != std::string::npos) eos = true;
        if (line.find("last-message = chain") != std::string::npos) {
            ++result.buffers;
            const double pts = ClockTime(MessageField(line, "pts"));
            const double duration = ClockTime(MessageField(line, "duration"));
            // A buffer without a pts is counted but leaves end as it was, and an unknown duration
            // adds 0. The end follows the latest line, not the highest time.
            if (pts >= 0) result.end = pts + (duration > 0 ? duration : 0);
        } else if (line.find("GstEventGap") != std::string::npos) {
            ++result.gaps;
            // timestamp=(guint64)40000000, duration=(guint64)40000000 in nanoseconds
            const auto ns = [&](const std::string& name) {
                const size_t at = line.find(name + "=(guint64)");
                // The 10 is the length of "=(guint64)". With 40000000 for both fields the end
                // becomes 0.04 + 0.04 = 0.08 seconds.
                return at == std::string::npos
                           ? 0.0
                           : std::strtod(line.c_str() + at + name.size() + 10, nullptr) / 1e9;
            };
            result.end = ns("timestamp") + ns("duration");
        }
    }
    // A zero exit code is not enough: the end-of-stream message must have been seen as well.
    result.ok = p.exitCode == 0 && eos;
    if (!result.ok) {
        result.error = p.timedOut ? demuxer + " did not reach the end within a minute"
                                  : "gst-launch-1.0 exit " + std::to_string(p.exitCode) + ": " +
                                        p.err + (eos ? "" : " (no end of stream)");
    }
    return result;
}

}  // namespace qeltest
