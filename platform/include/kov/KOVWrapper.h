#pragma once

// The engine's wrapper of the codec toolkit: dynamic compressions, whose ids
// (dynamic VCIDs) the toolkit forges at run time from a preset path and a
// parameter node, and the toolkit's configuration.
//
// Toolkit failures leave these calls as a thrown int32_t result code.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ExactEditRate.h"
#include "engine/ProjectType.h"
#include "kov/CTNode.h"
#include "nux/INUXComponentFactory.h"

namespace FormatDescriptor {
class Wrapper;
}

namespace KOVWrapper {

class Config {
public:
    static Config& Instance();

    // The toolkit's component factory (not referenced), or null when the
    // toolkit has none.
    INUXComponentFactory* GetComponentFactory();

    // Describes what `preset` leaves open once the values set in `node` are
    // fixed: *operatingPoint receives the operating point reached so far and
    // *description a node whose string values, queried by parameter key, list
    // the permitted values of that key separated by blanks. Both are
    // referenced; *description is null when the node's values fit no
    // operating point of the preset.
    void DfmForgeEncodeOP(const char* preset, codecs::ICTNode* node, INUXUnknown** operatingPoint,
                          codecs::ICTNode** description);

private:
    Config() = default;
};

// The dynamic VCID of the operating point that `preset` reaches with the
// values of `node` ("image_width", "image_height", "interlaced",
// "frame_rate", optionally "min_gop_size" and "max_gop_size", each as a
// string or as its typed value); 0 when they fit none. The same preset and
// values give the same id for the life of the process. GOP limits must be
// given both or neither, with 1 <= min <= max <= the format's GOP length.
uint32_t ForgeEncodeOP(const char* preset, codecs::ICTNode* node);

// The dynamic VCID of the operating point that a picture descriptor (data
// definition type 1) describes: a preset whose essence coding label is
// "descriptor.compression" and one of its operating points with the
// descriptor's raster ("descriptor.sampledwidth", "descriptor.sampledheight"
// of a frame, or of a field when "descriptor.framelayout" is 1 or 3), scan
// (frame layout 0 progressive, 1 or 3 interlaced) and frame or field rate
// ("descriptor.samplerate"); a field that is not given does not narrow the
// choice. 0 when no operating point, or more than one, fits.
uint32_t ForgeEncodeOP(const FormatDescriptor::Wrapper& fd);

// Whether the id lies in the range of dynamic VCIDs (forged or not).
bool IsVCIDDynamic(uint32_t vcid);

// A dynamic compression opened by its id; not valid for a legacy id or a
// dynamic id that was never forged. Every query but IsValid and GetVCID
// answers zero or empty on an invalid compression.
class DynamicCompression {
public:
    explicit DynamicCompression(uint32_t vcid);

    bool IsValid() const { return m_op != nullptr; }
    uint32_t GetVCID() const { return m_vcid; }
    // The engine's fixed VCID of the same format, or 0.
    uint32_t GetLegacyVCID() const;
    std::string GetPreset() const;
    bool IsLongGOP() const;
    bool IsAVC() const;
    int32_t GetProfile() const;
    uint64_t GetMaxBitRate() const;   // bits per second
    uint32_t GetAspectRatio() const;  // 1 = 4:3, 2 = 16:9
    // 1 progressive, 0 interlaced.
    int32_t GetProgressive() const;
    // The engine's video format of the compression's raster and scan
    // (GetCompatibleVideoFormat); kVideoFormat_None on an invalid compression.
    videoFormat_t GetVideoFormat() const;
    double GetSampleRate() const;
    codecs::rational_t GetSampleRateAsRational() const;
    // The coding family's name ("Hexon HQ", "MPEG-2", ...) and whether it is
    // of the Hexor family.
    std::string GetFamilyName() const;
    bool IsHexor() const;
    // 1 progressive, 2 interlaced.
    uint32_t GetNumFields() const;
    int32_t GetBitDepth() const;  // bits per component
    // 1 YCbCr, 2 RGB.
    int32_t GetColorSpace() const;
    // 0 4:2:2, 1 4:2:0, 2 4:4:4 (-1 on an invalid compression).
    int32_t GetChromaSampling() const;
    // The essence coding label, in the framework's field form (AAF order:
    // label bytes 9-12, 13-14, 15-16, then 1-8).
    _nuxUID GetEssenceCodingLabel() const;
    _nuxUID GetEssenceCodingAAFOrder() const { return GetEssenceCodingLabel(); }
    // The stored raster of one picture: the coded lines (MPEG-2 and AVC code
    // 1080 lines as 1088), those of a field when interlaced.
    uint64_t GetSampledWidth() const;
    uint64_t GetSampledHeight() const;
    // A layout of engine/FrameLayout.h: whole frames, of interleaved fields
    // when interlaced (kFrameLayout_MixedFields).
    uint32_t GetFrameLayout() const;
    // 1 when every picture is coded as one item of its own (intra-frame
    // codings), 0 for long GOP.
    uint8_t GetPictureItemPattern() const;
    uint8_t GetBitsPerComponent() const;
    // Chroma subsampling factors (2 and 1 for 4:2:2).
    uint64_t GetHorizontalSubsampling() const;
    uint64_t GetVerticalSubsampling() const;
    // Display raster of one picture: a field when interlaced, the frame when
    // progressive.
    uint32_t GetDisplayWidth() const;
    uint32_t GetDisplayHeight() const;
    // A value of the operating point by key ("min_gop_size_limit"), as text;
    // with `fromPreset` also the preset's values for what the operating point
    // does not set. Empty when there is none.
    std::string GetValue(const std::string& key, bool fromPreset) const;

    struct OperatingPoint;

private:
    uint32_t m_vcid;
    const OperatingPoint* m_op;
};

// A query of the toolkit's compressions by raster and rate: every operating
// point of a preset whose essence coding label is the coding, whose colour
// space is the one asked for (1 YCbCr, 2 RGB; the stand-in's presets have no
// other) and whose raster, scan and frame rate are the ones given, each
// forged as by ForgeEncodeOP. forResListHR keeps the intra-frame presets
// only (the resolution list of high-resolution codings).
class QueryBuilder {
public:
    QueryBuilder& width(uint32_t value);
    QueryBuilder& height(uint32_t value);  // lines of the frame
    QueryBuilder& interlaced(bool value);
    QueryBuilder& frameRate(Rational value);
    QueryBuilder& essenceCoding(const _nuxUID& coding);  // AAF order
    QueryBuilder& forResListHR();
    QueryBuilder& colorSpace(int32_t value);
    // The ids in the order of the presets; empty when nothing fits, and for a
    // rate whose denominator is not positive.
    std::vector<uint32_t> queryVcidsByRasterFPS() const;

private:
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    bool m_interlaced = false;
    Rational m_rate;
    _nuxUID m_coding{};
    bool m_intraOnly = false;
    int32_t m_colorSpace = 0;
};

}  // namespace KOVWrapper
