#pragma once

// Compressed pictures as the engine's player delivers them: one stream per
// play, encoding the sequence's frames (which the player renders through the
// `picture` callback) into the compression the consumer negotiated.
//
//   qelsim::CompressedStreamRequest request;
//   request.compressionId = 160;                  // IMX 50
//   request.videoFormat = kVideoFormat_PAL;
//   request.frameCount = frames;
//   request.picture = [&](int64_t f, const qelsim::PictureLayout& l, uint8_t* out) {...};
//   auto stream = qelsim::OpenCompressedStream(request);
//   for (qelsim::CodedPicture p; stream->Next(p);) Deliver(p);  // decode order

#include "StandIn.h"  // a stand-in header: not for module code

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "engine/ProjectType.h"
#include "qelsim/MediaEncode.h"

class SplicerSetting;

namespace qelsim {

// The encoder settings of a compression the engine makes: IMX 50/40/30
// (160/161/162) and DV 25 (140, 141) in the SD video format given, the
// long-GOP MPEG-2 and AVC compressions of the compression table (VCInfo), and the
// codec toolkit's dynamic MPEG-2, AVC and Hexor compressions (Hexon LB, SQ, HQ
// and HQX as VC-3). nullopt for any other.
std::optional<EncoderSettings> EncoderSettingsForCompression(uint32_t vcid,
                                                             videoFormat_t videoFormat);

// The encoder settings of a splicer setting: an MPEGExportSetting (its HDV
// format once SetParameters fixed one, else its compression id; its start
// time code; the process-wide options' VBV and scene detection) or an
// AVCLongExportSetting (its compression id). nullopt for any other.
std::optional<EncoderSettings> EncoderSettingsForSplicer(const SplicerSetting& setting);

// What the export settings answer of their pictures: the coded raster and
// field order (1 top field first or progressive, 2 bottom first); zeros when
// the setting names no stream.
struct CodedRaster {
    int16_t width = 0;
    int16_t height = 0;
    int16_t fieldOrder = 0;
};
CodedRaster CodedRasterOf(const SplicerSetting& setting);

struct CompressedStreamRequest {
    uint32_t compressionId = 0;  // the VCID to make
    videoFormat_t videoFormat = kVideoFormat_None;
    // Explicit settings (the splicer path: the export setting decides);
    // without them the compression id does.
    std::optional<EncoderSettings> settings{};
    int64_t frameCount = 0;
    // Frame f (0 .. frameCount - 1, display order) in `layout` into `out`
    // (PictureBytes(layout) bytes); called in frame order.
    std::function<void(int64_t frame, const PictureLayout& layout, uint8_t* out)> picture{};
};

class CompressedStream {
public:
    virtual ~CompressedStream() = default;
    // The next coded picture in decode order; false after the last.
    virtual bool Next(CodedPicture& out) = 0;
    virtual const EncoderSettings& Settings() const = 0;
};

// Raises the XError "CORE_UNABLE_TO_DO" (with "uint32 vcid") for a
// compression the stand-in cannot make, or when the request has no picture
// callback or a negative frame count.
std::unique_ptr<CompressedStream> OpenCompressedStream(const CompressedStreamRequest& request);

}  // namespace qelsim
