#pragma once

// The export component's video coder: rendered frames (32-bit ARGB, as the
// data callback hands them) coded with libavcodec for the codecs FFmpeg has,
// or kept as 'raw ' samples.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qelsim::qtsim {

class FrameEncoder {
public:
    virtual ~FrameEncoder() = default;
    // A coder of width x height frames at timeScale / frameDuration frames
    // per second for the export codec: 'jpeg', the ProRes four-chars ('apcn',
    // 'apch', 'apcs', 'apco', 'ap4h'), 'dvc ' and 'dvcp', 'AVdn'; any other
    // codec keeps the frames as 'raw ' (32-bit). Null with *result set
    // (codecSizeErr -8963 when the coder refuses the raster) when it cannot
    // be opened.
    static std::unique_ptr<FrameEncoder> For(uint32_t codec, int32_t width, int32_t height,
                                             int32_t timeScale, int32_t frameDuration,
                                             int32_t* result);

    // The four-char and depth of the samples, the name of the compressor.
    virtual uint32_t FourChar() const = 0;
    virtual int16_t Depth() const = 0;
    virtual std::string CompressorName() const = 0;
    // The samples of one ARGB frame of width x 4 bytes per row (none or
    // more, as the coder gives them); then the rest at Flush.
    virtual std::vector<std::vector<uint8_t>> Encode(const uint8_t* argb) = 0;
    virtual std::vector<std::vector<uint8_t>> Flush() = 0;
};

}  // namespace qelsim::qtsim
