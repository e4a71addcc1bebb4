#pragma once

// FFmpeg's own reading of an MPEG-2 elementary stream, picture by picture:
// the packets its parser cuts the stream into and what its bitstream tracer
// (trace_headers) reads from each picture header.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct TracedPicture {
    size_t bytes = 0;
    uint32_t temporalReference = 0;
    uint32_t type = 0;  // picture_coding_type
};

// In stream order; a failing ffmpeg fails the test.
std::vector<TracedPicture> TracePictures(const std::string& file);

// The stream cut as FFmpeg's parser cut it; fails the test when the sizes do
// not add up to the stream.
std::vector<std::vector<uint8_t>> SplitAsTraced(const std::vector<uint8_t>& stream,
                                                const std::vector<TracedPicture>& traced);

// Expects GetMpeg2PictureInfo of each picture (read from a buffer of exactly
// its size, so a read past it is caught) to be what FFmpeg traced of it.
// Answers the coding types read.
std::vector<uint32_t> ExpectPictureInfoAsTraced(const std::vector<std::vector<uint8_t>>& pictures,
                                                const std::vector<TracedPicture>& traced);
