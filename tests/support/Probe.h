#pragma once

// Peer checks: what the independent readers (ffprobe, mediainfo) report of a
// file the code wrote. Use them for every exported MXF, TS, ES, MOV, AVI and
// WAV:
//
//   const auto probe = qeltest::ProbeMedia(path, {.frames = true});
//   ASSERT_TRUE(probe.ok) << probe.error;            // the reader accepted the file
//   const auto* video = probe.Stream("video");
//   EXPECT_EQ(video->codecName, "mpeg2video");
//   EXPECT_EQ(video->PictureTypes(), "IBBPBBPBBPBB");  // display order
//   EXPECT_EQ(probe.Stream("audio", 1)->sampleRate, 48000);
//
//   const auto info = qeltest::RunMediaInfo(path);
//   EXPECT_EQ(info.Get("General", "Format"), "MXF");
//   EXPECT_EQ(info.Get("Video", "Format_Settings_GOP"), "M=3, N=12");

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qeltest {

struct ProbeOptions {
    std::string inputFormat{};  // ffprobe -f (e.g. "mpegvideo", "h264", "dv"); empty: guessed
    bool countFrames = true;    // decode to count frames and packets (frameCount, packetCount)
    bool frames = false;        // per-frame entries (ProbedStream::frames)
    bool packets = false;       // per-packet entries (ProbedStream::packets)
};

struct ProbedFrame {
    char pictureType = '?';  // 'I', 'P', 'B' (video); '?' otherwise
    bool keyFrame = false;
    bool interlaced = false;
    bool topFieldFirst = false;
    int64_t pts = 0;
    int64_t samples = 0;  // audio frames: nb_samples
};

struct ProbedPacket {
    int64_t size = 0;
    bool keyFrame = false;
    int64_t pts = 0;
    int64_t dts = 0;
};

struct ProbedStream {
    int index = -1;
    std::string codecType;  // "video", "audio", "data", ...
    std::string codecName;  // "mpeg2video", "dvvideo", "h264", "pcm_s24le", "mp2", ...
    std::string codecTag;   // codec_tag_string
    std::string profile;    // "4:2:2", "Main", "High", ...
    int level =
        -1;  // ffprobe's level number (MPEG-2: 4 high, 6 high-1440, 8 main; 4:2:2 5 main, 2 high)
    // video
    int width = 0, height = 0;
    std::string pixFmt, fieldOrder, sampleAspect, displayAspect;
    std::string frameRate;  // r_frame_rate, "30000/1001"
    // audio
    int sampleRate = 0, channels = 0, bitsPerSample = 0, bitsPerRawSample = 0;
    std::string sampleFmt;
    // both
    double duration = 0;      // seconds; 0 when not reported
    int64_t bitRate = 0;      // 0 when not reported
    int64_t frameCount = -1;  // frames decoded (countFrames)
    int64_t packetCount = -1;
    std::map<std::string, std::string> fields;  // every field ffprobe gave ("tags.timecode", ...)
    std::vector<ProbedFrame> frames;            // display order (frames option)
    std::vector<ProbedPacket> packets;          // file order (packets option)

    std::string Field(const std::string& name) const;  // "" when absent
    std::string PictureTypes() const;                  // "IBBP..." of frames
    int64_t SampleCount() const;                       // sum of the audio frames' samples
};

struct ProbeResult {
    bool ok = false;
    std::string error;  // ffprobe's complaint when not ok
    std::string formatName;
    double duration = 0;
    int64_t size = 0;
    int64_t bitRate = 0;
    std::map<std::string, std::string> format;  // every format field ("tags.company_name", ...)
    std::vector<ProbedStream> streams;

    // The n-th stream (from 0) of a type, or null.
    const ProbedStream* Stream(const std::string& codecType, int n = 0) const;
    int Count(const std::string& codecType) const;
};

// Runs ffprobe on the file.
ProbeResult ProbeMedia(const std::string& path, const ProbeOptions& options = {});

struct MediaInfoSection {
    std::string name;  // "General", "Video", "Audio", "Audio #2", "Other #1", ...
    std::vector<std::pair<std::string, std::string>> fields;  // in mediainfo's order
    std::string Get(const std::string& field) const;          // first value; "" when absent
};

struct MediaInfoReport {
    bool ok = false;
    std::string error;
    std::vector<MediaInfoSection> sections;

    const MediaInfoSection* Section(const std::string& name) const;
    std::string Get(const std::string& section, const std::string& field) const;
};

// Runs mediainfo with every field under its internal names (--Full
// --Language=raw: "Format", "Format_Settings_Wrapping", "Duration" in ms, ...).
MediaInfoReport RunMediaInfo(const std::string& path);

}  // namespace qeltest
