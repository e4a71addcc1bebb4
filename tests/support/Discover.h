#pragma once

// Peer checks through GStreamer: what gst-discoverer-1.0 reports of a file,
// and whether a GStreamer demuxer plays it to its end. Use them beside
// Probe.h for every exported MXF, TS, MOV and AVI:
//
//   const auto found = qeltest::DiscoverMedia(path);
//   ASSERT_TRUE(found.ok) << found.error;
//   EXPECT_EQ(found.container, "Material eXchange Format (MXF)");
//   EXPECT_EQ(found.Count("audio"), 4);
//   EXPECT_EQ(found.Stream("video")->Field("Width"), "1920");
//
//   const auto run = qeltest::DemuxToEnd(path, "mxfdemux");
//   EXPECT_TRUE(run.ok) << run.error;                 // EOS, no error, no hang
//   EXPECT_EQ(run.buffers, frames);

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qeltest {

struct DiscoveredStream {
    std::string type;         // "video", "audio", "subtitles", "unknown", ...
    std::string description;  // "MPEG-2 Video (Main Profile)", "Raw 24-bit PCM audio", ...
    std::map<std::string, std::string> fields;  // "Width", "Frame rate", "Channels", ...
    std::string Field(const std::string& name) const;  // "" when absent
};

struct DiscoverResult {
    bool ok = false;
    std::string error;      // the discoverer's complaint when not ok
    double duration = 0;    // seconds
    std::string container;  // the outer one: "Material eXchange Format (MXF)", ...
    // The streams in the report's order, nested containers among them (type
    // "container": the DV system stream of a DV file in MXF).
    std::vector<DiscoveredStream> streams;

    // The n-th stream (from 0) of a type, or null.
    const DiscoveredStream* Stream(const std::string& type, int n = 0) const;
    int Count(const std::string& type) const;
};

// Runs gst-discoverer-1.0 on the file (missing decoders do not count as a
// failure: the container and its streams are what it reports).
DiscoverResult DiscoverMedia(const std::string& path);

struct DemuxRun {
    bool ok = false;        // the pipeline reached the end of the stream without an error
    bool timedOut = false;  // still running at the time limit (a demuxer looping on the file)
    std::string error;
    // What reached the sink of the demuxer's first pad: buffers, and gaps
    // (a frame without data on a sparse stream such as captions).
    int64_t buffers = 0;
    int64_t gaps = 0;
    double end = 0;  // seconds: the end of the last buffer or gap
};

// Plays the file through `filesrc ! <demuxer> ! fakesink` with gst-launch-1.0,
// for at most a minute.
DemuxRun DemuxToEnd(const std::string& path, const std::string& demuxer);

}  // namespace qeltest
