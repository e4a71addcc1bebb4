#pragma once

// Compression resolvers: for one family of essence codings, which engine
// compression id serves each project type. A factory, chosen by the target
// essence coding, makes the resolver from the session's raster and rate; the
// resolver answers the compression id and whether the writer takes canonical
// uncompressed pictures.

#include <cstdint>
#include <memory>
#include <type_traits>

#include "engine/NLEMXFLabel.h"
#include "engine/PlayerUncompressedVideoParameters.h"
#include "engine/ProjectType.h"
#include "nux/NUXUID.h"

class CompressionResolver {
public:
    // The project type is computed from the video format, the rate and the
    // interlaced flag (ComputeVideoFormat).
    CompressionResolver(videoFormat_t videoFormat, bool interlaced, int32_t rateNum,
                        int32_t rateDen, const PlayerUncompressedVideoParameters* parameters);
    CompressionResolver(const CompressionResolver&) = delete;
    CompressionResolver& operator=(const CompressionResolver&) = delete;
    virtual ~CompressionResolver();

    // Both outs are reset first (id 0, not canonical). False: the resolver has
    // no compression for its project type.
    virtual bool Resolve(uint32_t* compressionID, bool* exportCanonicalUncompressed) = 0;

    projType_t GetProjectType() const { return m_projType; }

    // The project type of a video format at a rate; 0 for every pair the
    // engine has no type of, and for a rate that is not one (a numerator or a
    // denominator that is not positive). Only PAL looks at the scan.
    static projType_t ComputeVideoFormat(videoFormat_t videoFormat, int32_t rateNum,
                                         int32_t rateDen, bool interlaced);

protected:
    videoFormat_t m_videoFormat;
    int32_t m_rateNum;
    int32_t m_rateDen;
    projType_t m_projType;
    bool m_interlaced;
    const PlayerUncompressedVideoParameters* m_pUncompressedVideoParameters;
};

// The codec-toolkit compressions (by raster, rate and coding), the engine's
// Hexor compression of the coding, and uncompressed pictures of a raster
// beyond the fixed video formats (compression id 0, canonical).
class Custom_CompressionResolver : public CompressionResolver {
public:
    Custom_CompressionResolver(videoFormat_t videoFormat, bool interlaced, int32_t rateNum,
                               int32_t rateDen, const PlayerUncompressedVideoParameters* parameters,
                               const _nuxUID& targetEssenceCoding, int32_t rasterWidth,
                               int32_t rasterHeight);
    bool Resolve(uint32_t* compressionID, bool* exportCanonicalUncompressed) override;

protected:
    _nuxUID m_targetEssenceCoding;
    int32_t m_rasterWidth;
    int32_t m_rasterHeight;
};

// The families whose compression ids are fixed per project type.
enum class CompressionFamily {
    Hexor_220X,
    Hexor_220,
    Hexor_145,
    Hexor_100,
    Hexor_36,
    Hexor_440X,
    AVCI,
    AVCI100,
    XAVC,
    IMX30,
    IMX40,
    IMX50,
    IEC_DV25,
    DV_Based_DV25,
    DV50,
    DV100,
    J2K,
};

// The compression id of the family for the project type; 0: none.
uint32_t FamilyCompressionID(CompressionFamily family, projType_t projType);

template <CompressionFamily Family>
class FamilyCompressionResolver final : public CompressionResolver {
public:
    using CompressionResolver::CompressionResolver;
    bool Resolve(uint32_t* compressionID, bool* exportCanonicalUncompressed) override;
};

using Hexor_220X_CompressionResolver = FamilyCompressionResolver<CompressionFamily::Hexor_220X>;
using Hexor_220_CompressionResolver = FamilyCompressionResolver<CompressionFamily::Hexor_220>;
using Hexor_145_CompressionResolver = FamilyCompressionResolver<CompressionFamily::Hexor_145>;
using Hexor_100_CompressionResolver = FamilyCompressionResolver<CompressionFamily::Hexor_100>;
using Hexor_36_CompressionResolver = FamilyCompressionResolver<CompressionFamily::Hexor_36>;
using Hexor_440X_CompressionResolver = FamilyCompressionResolver<CompressionFamily::Hexor_440X>;
using AVCI_CompressionResolver = FamilyCompressionResolver<CompressionFamily::AVCI>;
using AVCI100_CompressionResolver = FamilyCompressionResolver<CompressionFamily::AVCI100>;
using XAVC_CompressionResolver = FamilyCompressionResolver<CompressionFamily::XAVC>;
using IMX30_CompressionResolver = FamilyCompressionResolver<CompressionFamily::IMX30>;
using IMX40_CompressionResolver = FamilyCompressionResolver<CompressionFamily::IMX40>;
using IMX50_CompressionResolver = FamilyCompressionResolver<CompressionFamily::IMX50>;
using IEC_DV25_CompressionResolver = FamilyCompressionResolver<CompressionFamily::IEC_DV25>;
using DV_Based_DV25_CompressionResolver =
    FamilyCompressionResolver<CompressionFamily::DV_Based_DV25>;
using DV50_CompressionResolver = FamilyCompressionResolver<CompressionFamily::DV50>;
using DV100_CompressionResolver = FamilyCompressionResolver<CompressionFamily::DV100>;
using J2K_CompressionResolver = FamilyCompressionResolver<CompressionFamily::J2K>;

// Uncompressed pictures, by the image format the writer asked for (pixel
// format, component type, colour space); always canonical.
class Uncompressed_CompressionResolver final : public CompressionResolver {
public:
    using CompressionResolver::CompressionResolver;
    bool Resolve(uint32_t* compressionID, bool* exportCanonicalUncompressed) override;
};

class CompressionResolverFactory {
public:
    virtual ~CompressionResolverFactory();
    // A new resolver; the parameters are kept only by the uncompressed one.
    virtual std::unique_ptr<CompressionResolver> Create(
        videoFormat_t videoFormat, bool interlaced, int32_t rateNum, int32_t rateDen,
        const PlayerUncompressedVideoParameters* parameters) = 0;
};

template <class T>
class CompressionResolverFactory_t final : public CompressionResolverFactory {
public:
    std::unique_ptr<CompressionResolver> Create(
        videoFormat_t videoFormat, bool interlaced, int32_t rateNum, int32_t rateDen,
        const PlayerUncompressedVideoParameters* parameters) override {
        constexpr bool kKeepsParameters = std::is_same_v<T, Uncompressed_CompressionResolver>;
        return std::make_unique<T>(videoFormat, interlaced, rateNum, rateDen,
                                   kKeepsParameters ? parameters : nullptr);
    }
};

// The factory of the target essence coding (AAF order) at the video bit
// depth; null when no family serves the coding.
std::unique_ptr<CompressionResolverFactory> CreateCompressionResolverFactory(
    const _nuxUID& targetEssenceCoding, int32_t videoBitDepth);

// The VC-3 essence coding label (byte order) of a Hexor compression id; false
// for any other id.
bool HexorCompressionToVC3Label(uint32_t compressionID, NLEMXF_SMPTE_UL* label);
