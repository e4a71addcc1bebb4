/*
 * Turns a wanted essence coding into an engine compression id. CreateCompressionResolverFactory
 * matches the coding, as a UID or as a label, to a family and returns that family's factory. The
 * resolver it makes derives a project type from video format, rate and scan when constructed, and
 * Resolve looks that type up in the family's table. The uncompressed resolver picks its table by
 * pixel format first, while Custom asks the toolkit by raster and rate, then tries the Hexor
 * labels. A lookup result of 0 means that nothing matched.
 */
#include "ImportExport/IXAExport/CompressionResolver.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "core/FourCC.h"
#include "engine/VCInfo.h"
#include "kov/KOVWrapper.h"
#include "olk/OlkUID.h"

#include "ImportExport/IXAExport/TargetFormat.h"
#include "base/LogicAssert.h"

namespace {

// One pairing of video format and rate with its project type. Rows that give kProjType_Custom are
// valid rates without a fixed type; no family table lists that type, so the family resolvers
// answer 0 for them.
struct RateRow {
    videoFormat_t videoFormat;
    int32_t num;
    int32_t den;
    projType_t projType;
};

// The project types of the fixed video formats; PAL at 25 is told apart by
// its scan.
constexpr RateRow kRateRows[] = {
    {kVideoFormat_NTSC, 24000, 1001, kProjType_NTSC_23_976},
    {kVideoFormat_NTSC, 24, 1, kProjType_NTSC_24},
    {kVideoFormat_NTSC, 30000, 1001, kProjType_NTSC},
    {kVideoFormat_PAL, 24, 1, kProjType_PAL_24},
    {kVideoFormat_1080i, 25, 1, kProjType_1080i_50},
    {kVideoFormat_1080i, 30000, 1001, kProjType_1080i_59_94},
    {kVideoFormat_720p, 24000, 1001, kProjType_720p_23_976},
    {kVideoFormat_720p, 60000, 1001, kProjType_720p_59_94},
    {kVideoFormat_720p, 25, 1, kProjType_720p_25},
    {kVideoFormat_720p, 30000, 1001, kProjType_720p_29_97},
    {kVideoFormat_720p, 50, 1, kProjType_720p_50},
    {kVideoFormat_1080p, 24000, 1001, kProjType_1080p_23_976},
    {kVideoFormat_1080p, 24, 1, kProjType_1080p_24},
    {kVideoFormat_1080p, 25, 1, kProjType_1080p_25},
    {kVideoFormat_1080p, 30000, 1001, kProjType_1080p_29_97},
    {kVideoFormat_1080p, 30, 1, kProjType_Custom},
    {kVideoFormat_1080p, 50, 1, kProjType_Custom},
    {kVideoFormat_1080p, 60, 1, kProjType_Custom},
    {kVideoFormat_1080p, 60000, 1001, kProjType_Custom},
};

// Compared as fractions: no rate is divided.
bool SameRate(int32_t num, int32_t den, int32_t rowNum, int32_t rowDen) {
    // Cross-multiplied in 64 bits, so large terms do not overflow. 48000/2002 equals 24000/1001,
    // as both products are 48048000, but 2997/100 is not 30000/1001: 2999997 against 3000000. A
    // rate of 0/0 would equal every row, so callers must reject it first.
    return int64_t(num) * rowDen == int64_t(rowNum) * den;
}

// The groups are sets: Lookup tests membership, so the order within them has no effect. A type
// added to a group takes effect in every table row that uses it.
constexpr std::initializer_list<projType_t> k720p = {kProjType_720p_23_976, kProjType_720p_59_94,
                                                     kProjType_720p_25, kProjType_720p_29_97,
                                                     kProjType_720p_50};
constexpr std::initializer_list<projType_t> k1080p = {kProjType_1080p_23_976, kProjType_1080p_24,
                                                      kProjType_1080p_25, kProjType_1080p_29_97};
// PsF types are absent because ComputeVideoFormat does not produce them; the caller maps a PsF
// project to its interlaced type before comparing.
constexpr std::initializer_list<projType_t> k1080i = {kProjType_1080i_50, kProjType_1080i_59_94};

// Project types (one or a group) and the compression id that serves them.
struct TypesToID {
    // Holds a copy of the group. The two constructors let a table row name either a single type or
    // a braced group.
    std::vector<projType_t> types;
    uint32_t id;
    TypesToID(projType_t type, uint32_t id) : types{type}, id(id) {}
    TypesToID(std::initializer_list<projType_t> group, uint32_t id) : types(group), id(id) {}
};
using FamilyTable = std::vector<TypesToID>;

// The first row containing the type wins. 0 is free to mean "not served" because no table uses it
// as an id.
uint32_t Lookup(const FamilyTable& table, projType_t projType) {
    for (const TypesToID& row : table) {
        if (std::find(row.types.begin(), row.types.end(), projType) != row.types.end()) {
            return row.id;
        }
    }
    return 0;
}

// Maps a family to its rows. For instance Hexor_220X at 1080i_59_94 falls in the k1080i group and
// gives 1241, whereas Hexor_36 has a row for k1080p alone and gives 0 for the same type.
const FamilyTable& TableOf(CompressionFamily family) {
    using F = CompressionFamily;
    // Built on the first call and kept, so the returned reference stays valid.
    static const std::vector<std::pair<F, FamilyTable>> tables = {
        {F::Hexor_220X, {{k720p, 1250}, {k1080p, 1235}, {k1080i, 1241}}},
        {F::Hexor_220, {{k720p, 1251}, {k1080p, 1238}, {k1080i, 1243}}},
        {F::Hexor_145, {{k720p, 1252}, {k1080p, 1237}, {k1080i, 1242}}},
        {F::Hexor_100, {{k720p, 1258}, {k1080p, 1259}, {k1080i, 1260}}},
        {F::Hexor_36, {{k1080p, 1253}}},
        {F::Hexor_440X, {{k1080p, 1256}}},
        {F::AVCI,
         {{kProjType_720p_23_976, 3403},
          {kProjType_720p_59_94, 3404},
          {kProjType_1080p_23_976, 3409},
          {kProjType_1080i_50, 3406},
          {kProjType_1080i_59_94, 3405},
          {kProjType_1080p_25, 3407},
          {kProjType_720p_25, 3402},
          {kProjType_720p_29_97, 3401},
          {kProjType_1080p_29_97, 3408},
          {kProjType_720p_50, 3400}}},
        {F::AVCI100,
         {{kProjType_720p_23_976, 3413},
          {kProjType_720p_59_94, 3414},
          {kProjType_1080p_23_976, 3419},
          {kProjType_1080i_50, 3416},
          {kProjType_1080i_59_94, 3415},
          {kProjType_1080p_25, 3417},
          {kProjType_720p_25, 3412},
          {kProjType_720p_29_97, 3411},
          {kProjType_1080p_29_97, 3418},
          {kProjType_720p_50, 3410}}},
        {F::XAVC,
         {{kProjType_1080p_23_976, 3427},
          {kProjType_1080i_50, 3425},
          {kProjType_1080i_59_94, 3426},
          {kProjType_1080p_25, 3428},
          {kProjType_1080p_29_97, 3429}}},
        {F::IMX30, {{{kProjType_NTSC, kProjType_PAL}, 162}}},
        {F::IMX40, {{{kProjType_NTSC, kProjType_PAL}, 161}}},
        {F::IMX50, {{{kProjType_NTSC, kProjType_PAL}, 160}}},
        {F::IEC_DV25,
         {{{kProjType_NTSC_23_976, kProjType_NTSC_24}, 143},
          {kProjType_NTSC, 140},
          {{kProjType_PAL_24, kProjType_PAL_25P}, 144},
          {kProjType_PAL, 141}}},
        {F::DV_Based_DV25, {{{kProjType_PAL_24, kProjType_PAL_25P}, 143}, {kProjType_PAL, 140}}},
        {F::DV50, {{{kProjType_NTSC, kProjType_PAL}, 142}}},
        {F::DV100,
         {{kProjType_720p_59_94, 2402},
          {kProjType_1080i_50, 2400},
          {kProjType_1080i_59_94, 2401},
          {kProjType_720p_50, 2403}}},
        {F::J2K,
         {{kProjType_NTSC_23_976, 554},
          {kProjType_NTSC_24, 565},
          {kProjType_NTSC, 553},
          {kProjType_PAL_24, 566},
          {kProjType_PAL_25P, 556},
          {kProjType_PAL, 555},
          {kProjType_720p_23_976, 564},
          {kProjType_720p_59_94, 552},
          {kProjType_1080p_23_976, 551},
          {kProjType_1080p_24, 560},
          {kProjType_1080i_50, 557},
          {kProjType_1080i_59_94, 550},
          {kProjType_1080p_25, 559},
          {kProjType_720p_25, 563},
          {kProjType_720p_29_97, 562},
          {kProjType_1080p_29_97, 558},
          {kProjType_720p_50, 561}}},
    };
    for (const auto& [f, table] : tables) {
        if (f == family) return table;
    }
    // A family without an entry gets an empty table, so its lookups end in 0 rather than in an
    // error. It is static because a reference to it is returned.
    static const FamilyTable kNone;
    return kNone;
}

// Uncompressed 4:2:2 of 10-bit components, RGB of the engine's 2 component
// type and colour space, and every other image format.
const FamilyTable kUncompressedY422 = {{{kProjType_NTSC_23_976, kProjType_NTSC_24}, 2023},
                                       {kProjType_NTSC, 2021},
                                       {{kProjType_PAL_24, kProjType_PAL_25P}, 2024},
                                       {kProjType_PAL, 2022},
                                       {k1080p, 2003},
                                       {k1080i, 2000},
                                       {k720p, 2004}};
// Has no 720p or standard-definition rows, so RGB at those types resolves to 0.
const FamilyTable kUncompressedRGB = {{k1080i, 2500}, {k1080p, 2503}};
const FamilyTable kUncompressedOther = {
    {{kProjType_NTSC_23_976, kProjType_NTSC_24, kProjType_PAL_24, kProjType_PAL_25P}, 171},
    {{kProjType_NTSC, kProjType_PAL}, 170},
    {k1080p, 2126},
    {k1080i, 2125},
    {k720p, 2127}};

// Runs first in each Resolve, so that no value from an earlier attempt by the caller survives.
// WritebackBehavior relies on this when it passes the same two variables to Custom and then to a
// family resolver.
void ResetOuts(uint32_t* compressionID, bool* exportCanonicalUncompressed) {
    QEL_LOGIC_ASSERT(compressionID);
    QEL_LOGIC_ASSERT(exportCanonicalUncompressed);
    *compressionID = 0;
    *exportCanonicalUncompressed = false;
}

// Stores the id even when it is 0 and turns it into the success flag, so a failed lookup leaves 0
// in the output.
bool Answer(uint32_t id, uint32_t* compressionID) {
    *compressionID = id;
    return id != 0;
}

// Brings a coding UID into label form, so that it can be compared byte by byte with the labels
// built below.
NLEMXF_SMPTE_UL LabelOf(const _nuxUID& coding) {
    return AAF_SMPTE_UL_to_NLEMXF_SMPTE_UL(OlkConvertUIDtoSMPTEUL(coding));
}

// Compares all the bytes, version included. A caller that wants to ignore the version must clear
// byte 7 on both sides first.
bool SameLabel(const NLEMXF_SMPTE_UL& a, const NLEMXF_SMPTE_UL& b) {
    return std::memcmp(a.bytes, b.bytes, sizeof a.bytes) == 0;
}

// 06.0E.2B.34.04.01.01.<version>.04.01.02.<b12>.<b13-b16>.
NLEMXF_SMPTE_UL Label(uint8_t version, uint8_t b12, uint8_t b13, uint8_t b14, uint8_t b15,
                      uint8_t b16) {
    // The version is byte 7 counted from 0. VC3(0x0A, 0x01) gives
    // 06.0E.2B.34.04.01.01.0A.04.01.02.02.71.01.00.00.
    return {{0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, version, 0x04, 0x01, 0x02, b12, b13, b14,
             b15, b16}};
}
// For Hexor compressions b14 is the compression id less 1234, as HexorCompressionToVC3Label
// computes it: 0x10 belongs to 1250.
NLEMXF_SMPTE_UL VC3(uint8_t version, uint8_t b14) {
    return Label(version, 0x02, 0x71, b14, 0x00, 0x00);
}
NLEMXF_SMPTE_UL D10(uint8_t b16) { return Label(0x01, 0x02, 0x01, 0x02, 0x01, b16); }
// b14 is 0x01 in the IEC rows and 0x02 in the DV-based, DV50 and DV100 rows; b15 tells the members
// apart.
NLEMXF_SMPTE_UL DV(uint8_t b14, uint8_t b15) { return Label(0x01, 0x02, 0x02, b14, b15, 0x00); }

using MakeFactory = std::unique_ptr<CompressionResolverFactory> (*)();

// Gives each resolver type a plain function of one signature, so that a label row can store how to
// make its factory. Each call makes a new factory, owned by the caller.
template <class T>
std::unique_ptr<CompressionResolverFactory> Make() {
    return std::make_unique<CompressionResolverFactory_t<T>>();
}

// Any one of the labels selects the row. The label settles the family only; the compression id
// within it follows from the project type. The label of 1235 at a 720p type therefore gives 1250.
struct LabelRow {
    std::vector<NLEMXF_SMPTE_UL> labels;
    MakeFactory make;
};

// The families chosen by label, in the order they are tried.
const std::vector<LabelRow>& LabelRows() {
    // The labels of a row are those of the ids in that family's table. For Hexor_100, 0x19, 0x1A
    // and 0x18 stand for 1259, 1260 and 1258. The version must match too, since FromRows compares
    // whole labels.
    static const std::vector<LabelRow> rows = {
        {{VC3(0x0A, 0x01), VC3(0x0A, 0x07), VC3(0x0A, 0x10)}, Make<Hexor_220X_CompressionResolver>},
        {{VC3(0x0A, 0x04), VC3(0x0A, 0x09), VC3(0x0A, 0x11)}, Make<Hexor_220_CompressionResolver>},
        {{VC3(0x0A, 0x03), VC3(0x0A, 0x08), VC3(0x0A, 0x12)}, Make<Hexor_145_CompressionResolver>},
        {{VC3(0x0D, 0x19), VC3(0x0D, 0x1A), VC3(0x0D, 0x18)}, Make<Hexor_100_CompressionResolver>},
        {{VC3(0x0A, 0x13)}, Make<Hexor_36_CompressionResolver>},
        {{VC3(0x0D, 0x16)}, Make<Hexor_440X_CompressionResolver>},
    };
    return rows;
}

// The families after AVC-Intra, in the order they are tried.
const std::vector<LabelRow>& LaterLabelRows() {
    // Kept apart from LabelRows so that the AVC-Intra UIDs can be tested between the two lists.
    static const std::vector<LabelRow> rows = {
        {{D10(0x05), D10(0x06)}, Make<IMX30_CompressionResolver>},
        {{D10(0x03), D10(0x04)}, Make<IMX40_CompressionResolver>},
        {{D10(0x01), D10(0x02)}, Make<IMX50_CompressionResolver>},
        {{DV(0x01, 0x01), DV(0x01, 0x02)}, Make<IEC_DV25_CompressionResolver>},
        {{DV(0x02, 0x01), DV(0x02, 0x02)}, Make<DV_Based_DV25_CompressionResolver>},
        {{DV(0x02, 0x03), DV(0x02, 0x04)}, Make<DV50_CompressionResolver>},
        {{DV(0x02, 0x05), DV(0x02, 0x06), DV(0x02, 0x07), DV(0x02, 0x08)},
         Make<DV100_CompressionResolver>},
        {{Label(0x01, 0x01, 0x00, 0x00, 0x00, 0x00)}, Make<Uncompressed_CompressionResolver>},
    };
    return rows;
}

// Returns null when no label matches, which lets the caller go on to its next test.
std::unique_ptr<CompressionResolverFactory> FromRows(const std::vector<LabelRow>& rows,
                                                     const NLEMXF_SMPTE_UL& label) {
    for (const LabelRow& row : rows) {
        for (const NLEMXF_SMPTE_UL& l : row.labels) {
            if (SameLabel(l, label)) return row.make();
        }
    }
    return nullptr;
}

// The J2K and AVC-Intra codings are matched as whole UIDs, not through the label rows.
constexpr _nuxUID kJ2KCoding1 = NUXUIDFromString("04010202-0301-0100-060E-2B3404010107");
constexpr _nuxUID kJ2KCoding2 = NUXUIDFromString("04010202-0301-0040-060E-2B340401010A");
constexpr _nuxUID kAvcIntra50Coding = NUXUIDFromString("04010202-0132-2100-060E-2B340401010A");
constexpr _nuxUID kAvcIntra100Coding = NUXUIDFromString("04010202-0132-3100-060E-2B340401010A");

// The toolkit's colour spaces, in the order they are asked.
constexpr int32_t kQueryColorSpaces[] = {8, 2, 4, 1};

}  // namespace

// The project type is fixed here, from the arguments, and Resolve reads it later without
// recomputing it. The parameters are held by pointer, so they must outlive the resolver; a null is
// accepted here and matters only to the uncompressed Resolve.
CompressionResolver::CompressionResolver(videoFormat_t videoFormat, bool interlaced,
                                         int32_t rateNum, int32_t rateDen,
                                         const PlayerUncompressedVideoParameters* parameters)
    : m_videoFormat(videoFormat),
      m_rateNum(rateNum),
      m_rateDen(rateDen),
      m_projType(ComputeVideoFormat(videoFormat, rateNum, rateDen, interlaced)),
      m_interlaced(interlaced),
      m_pUncompressedVideoParameters(parameters) {}

CompressionResolver::~CompressionResolver() = default;

// Finds the project type for a format and rate. The scan matters for PAL at 25 alone: 50/2
// interlaced gives kProjType_PAL and progressive gives kProjType_PAL_25P. A pair without a row,
// such as 720p at 60/1, gives kProjType_None.
projType_t CompressionResolver::ComputeVideoFormat(videoFormat_t videoFormat, int32_t rateNum,
                                                   int32_t rateDen, bool interlaced) {
    // Must come before the comparisons, because SameRate multiplies by the denominators and needs
    // them positive.
    if (rateNum <= 0 || rateDen <= 0) return kProjType_None;
    // kVideoFormat_Other has no rows; with any positive rate it is a custom project type.
    if (videoFormat == kVideoFormat_Other) return kProjType_Custom;
    if (videoFormat == kVideoFormat_PAL && SameRate(rateNum, rateDen, 25, 1)) {
        return interlaced ? kProjType_PAL : kProjType_PAL_25P;
    }
    for (const RateRow& row : kRateRows) {
        if (row.videoFormat == videoFormat && SameRate(rateNum, rateDen, row.num, row.den)) {
            return row.projType;
        }
    }
    return kProjType_None;
}

// Gives 0 for a type the family does not serve, for example XAVC at 1080p_24.
uint32_t FamilyCompressionID(CompressionFamily family, projType_t projType) {
    return Lookup(TableOf(family), projType);
}

template <CompressionFamily Family>
bool FamilyCompressionResolver<Family>::Resolve(uint32_t* compressionID,
                                                bool* exportCanonicalUncompressed) {
    // A family resolver leaves the canonical flag false; the lookup alone decides between success
    // and failure.
    ResetOuts(compressionID, exportCanonicalUncompressed);
    return Answer(FamilyCompressionID(Family, m_projType), compressionID);
}

// The template's Resolve is defined in this file, so these lines instantiate it for each family
// for use from other files. A new family needs a line here, a table in TableOf and a test or label
// row that selects it.
template class FamilyCompressionResolver<CompressionFamily::Hexor_220X>;
template class FamilyCompressionResolver<CompressionFamily::Hexor_220>;
template class FamilyCompressionResolver<CompressionFamily::Hexor_145>;
template class FamilyCompressionResolver<CompressionFamily::Hexor_100>;
template class FamilyCompressionResolver<CompressionFamily::Hexor_36>;
template class FamilyCompressionResolver<CompressionFamily::Hexor_440X>;
template class FamilyCompressionResolver<CompressionFamily::AVCI>;
template class FamilyCompressionResolver<CompressionFamily::AVCI100>;
template class FamilyCompressionResolver<CompressionFamily::XAVC>;
template class FamilyCompressionResolver<CompressionFamily::IMX30>;
template class FamilyCompressionResolver<CompressionFamily::IMX40>;
template class FamilyCompressionResolver<CompressionFamily::IMX50>;
template class FamilyCompressionResolver<CompressionFamily::IEC_DV25>;
template class FamilyCompressionResolver<CompressionFamily::DV_Based_DV25>;
template class FamilyCompressionResolver<CompressionFamily::DV50>;
template class FamilyCompressionResolver<CompressionFamily::DV100>;
template class FamilyCompressionResolver<CompressionFamily::J2K>;

// Chooses the table from the pixel parameters first and then looks up the project type in that one
// table. Y422 with component type 1024 at 1080i_50 gives 2000.
bool Uncompressed_CompressionResolver::Resolve(uint32_t* compressionID,
                                               bool* exportCanonicalUncompressed) {
    // The canonical flag is set right after the reset, before the lookup, so it stays true even
    // when Resolve returns false. Callers should read it only after success.
    ResetOuts(compressionID, exportCanonicalUncompressed);
    *exportCanonicalUncompressed = true;
    // The constructor accepts null parameters, but this resolver cannot choose a table without
    // them.
    QEL_LOGIC_ASSERT(m_pUncompressedVideoParameters);
    const PlayerUncompressedVideoParameters& p = *m_pUncompressedVideoParameters;
    const FamilyTable* table = &kUncompressedOther;
    if (p.pixelFormat == FourCC("Y422") && p.componentType == 1024) {
        table = &kUncompressedY422;
    } else if (p.pixelFormat == FourCC("RGB0") && p.componentType == 2 && p.colorSpace == 2) {
        table = &kUncompressedRGB;
    }
    return Answer(Lookup(*table, m_projType), compressionID);
}

// Keeps the coding and the raster beside the base's format and rate, because the toolkit is asked
// by pixel size and not by project type.
Custom_CompressionResolver::Custom_CompressionResolver(
    videoFormat_t videoFormat, bool interlaced, int32_t rateNum, int32_t rateDen,
    const PlayerUncompressedVideoParameters* parameters, const _nuxUID& targetEssenceCoding,
    int32_t rasterWidth, int32_t rasterHeight)
    : CompressionResolver(videoFormat, interlaced, rateNum, rateDen, parameters),
      m_targetEssenceCoding(targetEssenceCoding),
      m_rasterWidth(rasterWidth),
      m_rasterHeight(rasterHeight) {}

// Answers in three steps: uncompressed essence of a custom type, a toolkit query, then the
// engine's Hexor ids. False sends WritebackBehavior on to the family resolvers.
bool Custom_CompressionResolver::Resolve(uint32_t* compressionID,
                                         bool* exportCanonicalUncompressed) {
    ResetOuts(compressionID, exportCanonicalUncompressed);
    if (m_targetEssenceCoding == kUncompressedCodingUID && m_projType == kProjType_Custom) {
        *exportCanonicalUncompressed = true;
        // Returns true with the id still 0, which is the caller's sign to record an uncompressed
        // raster. Going through Answer would turn this into a failure.
        return true;
    }
    // Without a rate there is nothing to ask the toolkit for.
    if (m_rateNum <= 0 || m_rateDen <= 0) return false;

    // The first colour space with a result ends the search, so the order of kQueryColorSpaces is a
    // ranking: 4 is asked only when 8 and 2 have returned nothing.
    for (const int32_t colorSpace : kQueryColorSpaces) {
        const std::vector<uint32_t> ids = KOVWrapper::QueryBuilder()
                                              .width(static_cast<uint32_t>(m_rasterWidth))
                                              .height(static_cast<uint32_t>(m_rasterHeight))
                                              .interlaced(m_interlaced)
                                              .frameRate(Rational{m_rateNum, m_rateDen})
                                              .essenceCoding(m_targetEssenceCoding)
                                              .forResListHR()
                                              .colorSpace(colorSpace)
                                              .queryVcidsByRasterFPS();
        // The toolkit's order is kept and its first id taken; the rest of the list is not
        // examined.
        if (!ids.empty()) return Answer(ids.front(), compressionID);
    }

    // The engine's own Hexor compression of the coding, whatever the label's
    // version.
    NLEMXF_SMPTE_UL target = LabelOf(m_targetEssenceCoding);
    // Byte 7 is the version. With it cleared on both sides, a coding that differs from the
    // engine's label in the version alone, 0x0A against 0x0D, still matches.
    target.bytes[7] = 0;
    const videoFormat_t videoFormat =
        GetCompatibleVideoFormat(m_rasterWidth, m_rasterHeight, !m_interlaced);
    // Runs from the last registered compression to the first, so the one with the higher index
    // would win if two matched.
    for (int32_t i = vcNum() - 1; i >= 0; --i) {
        const uint32_t id = vcGetOneID(i);
        NLEMXF_SMPTE_UL label{};
        // Skips ids the engine does not offer in this video format and ids that have no VC-3
        // label. The label is filled in only when the second call succeeds, so it must not be used
        // before this test.
        if (VCInfo::Get(id, videoFormat) == nullptr || !HexorCompressionToVC3Label(id, &label)) {
            continue;
        }
        label.bytes[7] = 0;
        // Unlike the family tables, this match is for one exact compression: b14 of 0x01 finds
        // 1235 and no other id of Hexor_220X.
        if (SameLabel(label, target)) return Answer(id, compressionID);
    }
    return false;
}

CompressionResolverFactory::~CompressionResolverFactory() = default;

// Tests the J2K UIDs, the Hexor labels, the AVC-Intra UIDs and the remaining labels in turn; the
// first match decides. Null means that no family serves the coding, and the caller must check for
// it.
std::unique_ptr<CompressionResolverFactory> CreateCompressionResolverFactory(
    const _nuxUID& targetEssenceCoding, int32_t videoBitDepth) {
    if (targetEssenceCoding == kJ2KCoding1 || targetEssenceCoding == kJ2KCoding2) {
        return Make<J2K_CompressionResolver>();
    }
    const NLEMXF_SMPTE_UL label = LabelOf(targetEssenceCoding);
    if (auto factory = FromRows(LabelRows(), label)) return factory;
    if (targetEssenceCoding == kAvcIntra50Coding) return Make<AVCI_CompressionResolver>();
    // One coding UID is shared by two families, and the bit depth separates them: 10 gives AVCI100
    // and 8 gives XAVC. Another depth is refused here without trying the later rows.
    if (targetEssenceCoding == kAvcIntra100Coding) {
        if (videoBitDepth == 10) return Make<AVCI100_CompressionResolver>();
        if (videoBitDepth == 8) return Make<XAVC_CompressionResolver>();
        return nullptr;
    }
    return FromRows(LaterLabelRows(), label);
}

// Builds the label of a Hexor id by arithmetic: 1256 less 1234 is 22, or 0x16, with version 0x0D,
// which is the Hexor_440X entry in LabelRows.
bool HexorCompressionToVC3Label(uint32_t compressionID, NLEMXF_SMPTE_UL* label) {
    // The list is needed because the ids have gaps: 1236 would yield a well-formed label with 0x02
    // although it is not among them.
    static constexpr std::array<uint32_t, 15> kIDs = {
        1235, 1237, 1238, 1241, 1242, 1243, 1244, 1250, 1251, 1252, 1253, 1256, 1258, 1259, 1260};
    // These ids carry version 0x0D, the others 0x0A. An id added here must be in kIDs as well, or
    // the test below rejects it first.
    static constexpr std::array<uint32_t, 5> kVersion0D = {1244, 1256, 1258, 1259, 1260};
    // On a null label or an unlisted id nothing is written, so the caller's label keeps its former
    // content.
    if (label == nullptr || std::find(kIDs.begin(), kIDs.end(), compressionID) == kIDs.end()) {
        return false;
    }
    const bool v0D =
        std::find(kVersion0D.begin(), kVersion0D.end(), compressionID) != kVersion0D.end();
    *label = VC3(v0D ? 0x0D : 0x0A, static_cast<uint8_t>(compressionID - 1234));
    return true;
}
