#pragma once

// Decoding with the independent peer (ffmpeg), so a test can tell which
// generated frames and samples a written file holds:
//
//   const auto tags = qeltest::ReadPictureTags(path);   // display order
//   ASSERT_TRUE(tags.ok) << tags.error;
//   EXPECT_EQ(tags.Frames(), (std::vector<int64_t>{0, 1, 2, 3}));
//
//   const auto audio = qeltest::DecodeAudio(path, {.stream = 0}, 3);  // 24-bit samples
//   EXPECT_EQ(qelsim::LocateTone(audio.Channel(0).data(), ..., 48000, 3)->first, 0);

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qelsim/Media.h"

namespace qeltest {

struct DecodeOptions {
    std::string inputFormat{};  // ffmpeg -f before -i; empty: guessed
    int stream = 0;             // the n-th video (or audio) stream of the file
};

struct DecodedPicture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> luma;  // width x height, 8 bits
    qelsim::LumaPlane Plane() const { return {luma.data(), width, height, width}; }
};

struct DecodedPictures {
    bool ok = false;
    std::string error;
    std::vector<DecodedPicture> pictures;  // display order, one per decoded frame
};

// Every picture of the stream as 8-bit luma (ffmpeg -pix_fmt gray, no frame
// rate conversion).
DecodedPictures DecodePictures(const std::string& path, const DecodeOptions& options = {});

struct PictureTags {
    bool ok = false;
    std::string error;
    std::vector<std::optional<qelsim::PictureTag>> tags;  // per decoded picture, display order
    // The frame of each picture, -1 where no tag was read.
    std::vector<int64_t> Frames() const;
};

// The tags of every decoded picture, read within the active lines
// [activeTop, activeTop + activeHeight) (activeHeight -1: to the bottom).
// D-10 decodes with its VBI: 720 x 608 with 32 black lines above the picture
// (625 lines), 720 x 512 with 26 (525 lines); pass those as activeTop.
PictureTags ReadPictureTags(const std::string& path, int32_t activeTop = 0,
                            int32_t activeHeight = -1, const DecodeOptions& options = {});

struct DecodedAudio {
    bool ok = false;
    std::string error;
    int sampleRate = 0;
    int channels = 0;
    int bytesPerSample = 0;
    std::vector<int32_t> samples;  // interleaved, signed values of bytesPerSample x 8 bits
    std::vector<int32_t> Channel(int channel) const;
    size_t FrameCount() const { return channels ? samples.size() / size_t(channels) : 0; }
};

// The n-th audio stream (options.stream) as signed PCM of bytesPerSample (2, 3 or 4) bytes, as
// ffmpeg converts it (exact for PCM of that size). Files with one stream per
// channel (XDCAM HD, DV MXF) are read stream by stream.
DecodedAudio DecodeAudio(const std::string& path, const DecodeOptions& options, int bytesPerSample);

}  // namespace qeltest
