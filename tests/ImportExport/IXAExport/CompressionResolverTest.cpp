/*
 * Checks how a writer's essence coding, format and rate turn into the compression id the engine
 * encodes with. The first half drives the resolvers from tables: format and rate give a project
 * type, coding label and bit depth pick a resolver family, and family and project type give the
 * id. The second half runs ResolveCompression of the behaviours over a scripted writer and reads
 * the result from the session's initial data. There ResolveTargetFormat normally runs first,
 * because it fills in the session fields the compression is worked out from. A refusal must be
 * reported once and leave the initial data empty.
 */
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/XError.h"
#include "engine/ProjectGlobals.h"
#include "ixa/IXAImageFormat.h"
#include "ixa/IXAPluginUIDDictionary.h"
#include "kov/KOVWrapper.h"
#include "qelsim/Console.h"
#include "qelsim/Dialog.h"
#include "qelsim/Engine.h"
#include "qelsim/Ftf.h"
#include "qelsim/IxaWriter.h"
#include "qelsim/ProjectType.h"

#include "BehaviorTestSupport.h"
#include "ImportExport/IXAExport/CompressionResolver.h"
#include "ImportExport/IXAExport/TargetFormat.h"
#include "support/SequenceBuilder.h"

namespace {

namespace P = IXAWriterParam;
using ixatest::Array;
using ixatest::SInt32;
using ixatest::Text;
using ixatest::UID;
using ixatest::UInt32;

// Essence codings in AAF order: label bytes 9-12, 13-14, 15-16, then 1-8.
constexpr _nuxUID kVC3_220 = NUXUIDFromString("04010202-7104-0000-060E-2B340401010A");
constexpr _nuxUID kVC3_145 = NUXUIDFromString("04010202-7103-0000-060E-2B340401010A");
// Shared by the AVCI100 and XAVC families. The label alone does not tell them apart, so the bit
// depth does: 10 gives the first, 8 the second, and 12 or 0 neither.
constexpr _nuxUID kAvcIntra100 = NUXUIDFromString("04010202-0132-3100-060E-2B340401010A");
constexpr _nuxUID kDvBased25 = NUXUIDFromString("04010202-0202-0100-060E-2B3404010101");
constexpr _nuxUID kIecDv25 = NUXUIDFromString("04010202-0201-0200-060E-2B3404010101");
// No resolver family takes this label, so a writer that names it as its coding is refused. The
// same label inside a format descriptor does resolve, to 4073.
constexpr _nuxUID kMpegHD = NUXUIDFromString("04010202-0104-0300-060E-2B3404010103");
// The toolkit's Hexon HQ and Hexon 444 codings.
constexpr _nuxUID kToolkitHQ = NUXUIDFromString("04010202-0301-0000-060E-2B340401010D");
constexpr _nuxUID kToolkit444 = NUXUIDFromString("04010202-0501-0000-060E-2B340401010D");

constexpr _nuxUID kWriter = NUXUIDFromString("1F2E3D4C-5B6A-7988-97A6-B5C4D3E2F100");

// The refusal texts are compared in full with the error text, the console line and the dialog,
// line breaks included, so a change of wording in the behaviours has to be made here too.
constexpr const char* kThinRaster =
    "Please go to the Format tab in the Project window and set the Raster Type to the full "
    "raster size before performing an IXA Export.";
// Expected when the family is known but has no id for the project type, as with DV-based 25 in
// NTSC, and also for a raster too large to store or a descriptor whose compression is unknown.
constexpr const char* kUnsupportedFormat = "Selected compression format is unsupported.";
// Expected when no family takes the coding at the writer's bit depth.
constexpr const char* kUnsupportedType = "Unsupported compression type";
// Expected when the writer's format and rate give another project type than the project's: 1080i
// at 30000/1001 is type 12, while a 1080i 50 project is type 11.
constexpr const char* kDifferentFormat =
    "The target volume has a different video format than the current project.\nPlease switch to "
    "a compatible project format in order to write back to this volume.";
// Expected when format and rate give no project type at all, which includes a zero or negative
// denominator.
constexpr const char* kIncompatible = "Incompatible video format or sample rate.";

// A raster and rate of each project type.
struct TypeRaster {
    projType_t type;
    videoFormat_t videoFormat;
    int32_t num, den;
    bool interlaced;
};
// Each row has to compute to its own type; the resolver test asserts this before it compares ids,
// so a wrong row stops the test instead of showing up as a misleading id. Interlaced rates count
// frames, not fields: 1080i 50 is listed at 25/1.
const std::vector<TypeRaster> kTypeRasters = {
    {kProjType_NTSC_23_976, kVideoFormat_NTSC, 24000, 1001, false},
    {kProjType_NTSC_24, kVideoFormat_NTSC, 24, 1, false},
    {kProjType_NTSC, kVideoFormat_NTSC, 30000, 1001, true},
    {kProjType_PAL_24, kVideoFormat_PAL, 24, 1, false},
    {kProjType_PAL_25P, kVideoFormat_PAL, 25, 1, false},
    {kProjType_PAL, kVideoFormat_PAL, 25, 1, true},
    {kProjType_720p_23_976, kVideoFormat_720p, 24000, 1001, false},
    {kProjType_720p_59_94, kVideoFormat_720p, 60000, 1001, false},
    {kProjType_1080p_23_976, kVideoFormat_1080p, 24000, 1001, false},
    {kProjType_1080p_24, kVideoFormat_1080p, 24, 1, false},
    {kProjType_1080i_50, kVideoFormat_1080i, 25, 1, true},
    {kProjType_1080i_59_94, kVideoFormat_1080i, 30000, 1001, true},
    {kProjType_1080p_25, kVideoFormat_1080p, 25, 1, false},
    {kProjType_720p_25, kVideoFormat_720p, 25, 1, false},
    {kProjType_720p_29_97, kVideoFormat_720p, 30000, 1001, false},
    {kProjType_1080p_29_97, kVideoFormat_1080p, 30000, 1001, false},
    {kProjType_720p_50, kVideoFormat_720p, 50, 1, false},
    {kProjType_Custom, kVideoFormat_Other, 30, 1, false},
};

// --- ComputeVideoFormat ---

struct ProjectTypeCase {
    int32_t videoFormat;
    int32_t num, den;
    bool interlaced;
    int32_t projType;
};

// 0 stands for no project type and 26 for the custom one. Rates are compared by value, so 50/2
// counts as 25. PAL at 25 is type 5 or 6 depending on the scan, while NTSC at 30000/1001 is type 3
// either way. Some 1080p rates without a type of their own, such as 30 and 60, become custom, but
// 48 does not. A denominator of zero or below gives 0, even in -30/-1, whose quotient is positive.
TEST(CompressionResolverProjectType, FollowsTheEnginesTable) {
    const std::vector<ProjectTypeCase> cases = {
        {1, 24000, 1001, false, 1},
        {1, 24, 1, false, 2},
        {1, 30000, 1001, false, 3},
        {1, 30000, 1001, true, 3},
        {1, 25, 1, true, 0},
        {2, 24, 1, false, 4},
        {2, 25, 1, false, 5},
        {2, 25, 1, true, 6},
        {2, 50, 2, true, 6},
        {2, 30000, 1001, true, 0},
        {3, 25, 1, true, 11},
        {3, 30000, 1001, true, 12},
        {3, 24, 1, true, 0},
        {4, 24000, 1001, false, 7},
        {4, 60000, 1001, false, 8},
        {4, 25, 1, false, 17},
        {4, 30000, 1001, false, 18},
        {4, 50, 1, false, 23},
        {4, 60, 1, false, 0},
        {5, 24000, 1001, false, 9},
        {5, 24, 1, false, 10},
        {5, 25, 1, false, 16},
        {5, 30000, 1001, false, 22},
        {5, 30, 1, false, 26},
        {5, 50, 1, false, 26},
        {5, 60, 1, false, 26},
        {5, 60000, 1001, false, 26},
        {5, 48, 1, false, 0},
        {6, 12345, 7, true, 26},
        {6, 1, 1, false, 26},
        {0, 25, 1, false, 0},
        {7, 25, 1, false, 0},
        // Not a rate: no project type, whatever the format.
        {6, 30, 0, false, 0},
        {2, 25, 0, true, 0},
        {6, 0, 0, false, 0},
        {5, -30, -1, false, 0},
    };
    for (const ProjectTypeCase& c : cases) {
        EXPECT_EQ(CompressionResolver::ComputeVideoFormat(videoFormat_t(c.videoFormat), c.num,
                                                          c.den, c.interlaced),
                  c.projType)
            << "video format " << c.videoFormat << " at " << c.num << "/" << c.den
            << (c.interlaced ? " interlaced" : "");
    }
}

// --- label to factory, and the ids each resolver answers ---

template <class T>
bool IsA(CompressionResolver* r) {
    return dynamic_cast<T*>(r) != nullptr;
}

struct ResolverCase {
    const char* name;
    std::function<bool(CompressionResolver*)> isResolver;
    std::vector<_nuxUID> codings;
    int32_t bitDepth;
    std::map<projType_t, uint32_t> ids;  // every other type: false
};

std::map<projType_t, uint32_t> Group(std::initializer_list<projType_t> types, uint32_t id) {
    std::map<projType_t, uint32_t> out;
    for (projType_t t : types) out[t] = id;
    return out;
}
std::map<projType_t, uint32_t> Merge(std::initializer_list<std::map<projType_t, uint32_t>> parts) {
    std::map<projType_t, uint32_t> out;
    // insert keeps an entry that is already there, so if two parts named the same type the earlier
    // one would win; the groups passed in this file do not overlap.
    for (const auto& p : parts) out.insert(p.begin(), p.end());
    return out;
}
const std::initializer_list<projType_t> k720p = {kProjType_720p_23_976, kProjType_720p_59_94,
                                                 kProjType_720p_25, kProjType_720p_29_97,
                                                 kProjType_720p_50};
const std::initializer_list<projType_t> k1080p = {kProjType_1080p_23_976, kProjType_1080p_24,
                                                  kProjType_1080p_25, kProjType_1080p_29_97};
const std::initializer_list<projType_t> k1080i = {kProjType_1080i_50, kProjType_1080i_59_94};

// HD(1250, 1235, 1241) gives 1250 to the five 720p types, 1235 to the four 1080p types and 1241 to
// the two 1080i types. The SD types and the custom type stay out and are therefore expected to be
// refused.
std::map<projType_t, uint32_t> HD(uint32_t p720, uint32_t p1080, uint32_t i1080) {
    return Merge({Group(k720p, p720), Group(k1080p, p1080), Group(k1080i, i1080)});
}

// 06.0E.2B.34.04.01.01.<v>.04.01.02.02.71.<nn>.00.00.
_nuxUID VC3(uint8_t version, uint8_t nn) {
    // A UID starts with the second half of the label and ends with the first, which is why
    // 04010202 comes before 060E2B34. VC3(0x0A, 0x04) thus equals kVC3_220, with 7104 as its
    // second field.
    return {
        0x04010202, uint16_t(0x7100 | nn), 0, {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, version}};
}
// 06.0E.2B.34.04.01.01.01.04.01.02.02.<b13>.<b14>.<b15>.<b16>.
_nuxUID V1(uint8_t b13, uint8_t b14, uint8_t b15, uint8_t b16) {
    // Bytes 13 to 16 are packed in pairs into the two 16-bit fields, high byte first: V1(0x02,
    // 0x02, 0x01, 0x00) gives 0202 and 0100, which is the value of kDvBased25.
    return {0x04010202,
            uint16_t(b13 << 8 | b14),
            uint16_t(b15 << 8 | b16),
            {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x01}};
}

// The label picks the family and the project type picks the id within it. The Hexor220 row, for
// instance, gives 1243 for 1080i whichever of its three labels is used. Types left out of a row's
// ids are expected to give false and id 0. AVCI100 and XAVC list the same label and are told apart
// by the depth of their rows.
std::vector<ResolverCase> ResolverCases() {
    using T = projType_t;
    return {
        {"Hexor220X",
         IsA<Hexor_220X_CompressionResolver>,
         {VC3(0x0A, 0x01), VC3(0x0A, 0x07), VC3(0x0A, 0x10)},
         10,
         HD(1250, 1235, 1241)},
        {"Hexor220",
         IsA<Hexor_220_CompressionResolver>,
         {VC3(0x0A, 0x04), VC3(0x0A, 0x09), VC3(0x0A, 0x11)},
         10,
         HD(1251, 1238, 1243)},
        {"Hexor145",
         IsA<Hexor_145_CompressionResolver>,
         {VC3(0x0A, 0x03), VC3(0x0A, 0x08), VC3(0x0A, 0x12)},
         10,
         HD(1252, 1237, 1242)},
        {"Hexor100",
         IsA<Hexor_100_CompressionResolver>,
         {VC3(0x0D, 0x19), VC3(0x0D, 0x1A), VC3(0x0D, 0x18)},
         10,
         HD(1258, 1259, 1260)},
        {"Hexor36", IsA<Hexor_36_CompressionResolver>, {VC3(0x0A, 0x13)}, 10, Group(k1080p, 1253)},
        {"Hexor440X",
         IsA<Hexor_440X_CompressionResolver>,
         {VC3(0x0D, 0x16)},
         10,
         Group(k1080p, 1256)},
        {"AVCI",
         IsA<AVCI_CompressionResolver>,
         {NUXUIDFromString("04010202-0132-2100-060E-2B340401010A")},
         10,
         {{T(7), 3403},
          {T(8), 3404},
          {T(9), 3409},
          {T(11), 3406},
          {T(12), 3405},
          {T(16), 3407},
          {T(17), 3402},
          {T(18), 3401},
          {T(22), 3408},
          {T(23), 3400}}},
        {"AVCI100",
         IsA<AVCI100_CompressionResolver>,
         {kAvcIntra100},
         10,
         {{T(7), 3413},
          {T(8), 3414},
          {T(9), 3419},
          {T(11), 3416},
          {T(12), 3415},
          {T(16), 3417},
          {T(17), 3412},
          {T(18), 3411},
          {T(22), 3418},
          {T(23), 3410}}},
        {"XAVC",
         IsA<XAVC_CompressionResolver>,
         {kAvcIntra100},
         8,
         {{T(9), 3427}, {T(11), 3425}, {T(12), 3426}, {T(16), 3428}, {T(22), 3429}}},
        {"IMX30",
         IsA<IMX30_CompressionResolver>,
         {V1(0x01, 0x02, 0x01, 0x05), V1(0x01, 0x02, 0x01, 0x06)},
         10,
         Group({T(3), T(6)}, 162)},
        {"IMX40",
         IsA<IMX40_CompressionResolver>,
         {V1(0x01, 0x02, 0x01, 0x03), V1(0x01, 0x02, 0x01, 0x04)},
         10,
         Group({T(3), T(6)}, 161)},
        {"IMX50",
         IsA<IMX50_CompressionResolver>,
         {V1(0x01, 0x02, 0x01, 0x01), V1(0x01, 0x02, 0x01, 0x02)},
         10,
         Group({T(3), T(6)}, 160)},
        {"IecDV25",
         IsA<IEC_DV25_CompressionResolver>,
         {V1(0x02, 0x01, 0x01, 0x00), kIecDv25},
         10,
         {{T(1), 143}, {T(2), 143}, {T(3), 140}, {T(4), 144}, {T(5), 144}, {T(6), 141}}},
        {"DvBasedDV25",
         IsA<DV_Based_DV25_CompressionResolver>,
         {kDvBased25, V1(0x02, 0x02, 0x02, 0x00)},
         10,
         {{T(4), 143}, {T(5), 143}, {T(6), 140}}},
        {"DV50",
         IsA<DV50_CompressionResolver>,
         {V1(0x02, 0x02, 0x03, 0x00), V1(0x02, 0x02, 0x04, 0x00)},
         10,
         Group({T(3), T(6)}, 142)},
        {"DV100",
         IsA<DV100_CompressionResolver>,
         {V1(0x02, 0x02, 0x05, 0x00), V1(0x02, 0x02, 0x06, 0x00), V1(0x02, 0x02, 0x07, 0x00),
          V1(0x02, 0x02, 0x08, 0x00)},
         10,
         {{T(8), 2402}, {T(11), 2400}, {T(12), 2401}, {T(23), 2403}}},
        {"J2K",
         IsA<J2K_CompressionResolver>,
         {NUXUIDFromString("04010202-0301-0100-060E-2B3404010107"),
          NUXUIDFromString("04010202-0301-0040-060E-2B340401010A")},
         10,
         {{T(1), 554},
          {T(2), 565},
          {T(3), 553},
          {T(4), 566},
          {T(5), 556},
          {T(6), 555},
          {T(7), 564},
          {T(8), 552},
          {T(9), 551},
          {T(10), 560},
          {T(11), 557},
          {T(12), 550},
          {T(16), 559},
          {T(17), 563},
          {T(18), 562},
          {T(22), 558},
          {T(23), 561}}},
    };
}

TEST(CompressionResolvers, EachCodingGetsItsFamilyAndEveryProjectTypeItsId) {
    for (const ResolverCase& c : ResolverCases()) {
        for (const _nuxUID& coding : c.codings) {
            SCOPED_TRACE(std::string(c.name) + " " + NUXUIDToString(coding));
            const auto factory = CreateCompressionResolverFactory(coding, c.bitDepth);
            ASSERT_TRUE(factory);
            for (const TypeRaster& t : kTypeRasters) {
                // The compressed families have to work without picture parameters, unlike the
                // uncompressed one, which raises a logic error when they are missing.
                const auto resolver =
                    factory->Create(t.videoFormat, t.interlaced, t.num, t.den, nullptr);
                ASSERT_TRUE(resolver);
                EXPECT_TRUE(c.isResolver(resolver.get()));
                ASSERT_EQ(resolver->GetProjectType(), t.type);
                // Both outs start with values that cannot be right, so the checks prove that
                // Resolve writes them: a refusal must set the id to 0 and not leave 99, and
                // canonical must be cleared on success and refusal alike.
                uint32_t id = 99;
                bool canonical = true;
                const auto it = c.ids.find(t.type);
                const uint32_t expected = it == c.ids.end() ? 0 : it->second;
                EXPECT_EQ(resolver->Resolve(&id, &canonical), expected != 0) << "type " << t.type;
                EXPECT_EQ(id, expected) << "type " << t.type;
                EXPECT_FALSE(canonical);
            }
        }
    }
}

TEST(CompressionResolvers, CodingsOutsideTheFamiliesGetNoFactory) {
    // Several cases are near misses. VC3(0x0D, 0x01) differs from a Hexor 220X label in the
    // version byte alone, VC3(0x0A, 0x16) likewise from the Hexor 440X one, and the label with
    // 2101 differs from AVCI's 2100 in its last byte. A lookup that matched just part of the label
    // would fail here.
    const std::vector<std::pair<_nuxUID, int32_t>> cases = {
        {kAvcIntra100, 12},  // AVC-Intra 4:2:2 at a depth of neither family
        {kAvcIntra100, 0},
        {VC3(0x0D, 0x01), 10},  // a Hexor label of the other version
        {VC3(0x0A, 0x16), 10},
        {kMpegHD, 8},
        {V1(0x02, 0x02, 0x09, 0x00), 10},
        {NUXUIDFromString("04010202-0132-2101-060E-2B340401010A"), 10},
        {_nuxUID{}, 10},
    };
    for (const auto& [coding, depth] : cases) {
        EXPECT_FALSE(CreateCompressionResolverFactory(coding, depth))
            << NUXUIDToString(coding) << " at " << depth;
    }
}

struct UncompressedCase {
    uint32_t pixelFormat;
    int32_t componentType;
    int32_t colorSpace;
    std::map<projType_t, uint32_t> ids;
};

TEST(CompressionResolvers, UncompressedPicturesByImageFormatAreAlwaysCanonical) {
    using T = projType_t;
    // The first two rows are exact combinations. The third changes the first one's component type
    // from 1024 to 2, the fourth changes the second one's colour space from 2 to 1, and both drop
    // to the same fallback ids, for example 2125 for 1080i in place of 2000 or 2500. The second
    // row has no SD or 720p ids, so those types must be refused even though the picture format is
    // known.
    const std::vector<UncompressedCase> cases = {
        {0x59343232, 1024, 0,
         Merge(
             {{{T(1), 2023}, {T(2), 2023}, {T(3), 2021}, {T(4), 2024}, {T(5), 2024}, {T(6), 2022}},
              HD(2004, 2003, 2000)})},
        {0x52474230, 2, 2, Merge({Group(k1080i, 2500), Group(k1080p, 2503)})},
        // Either value of the two named formats alone is "anything else".
        {0x59343232, 2, 0,
         Merge({{{T(1), 171}, {T(2), 171}, {T(4), 171}, {T(5), 171}, {T(3), 170}, {T(6), 170}},
                HD(2127, 2126, 2125)})},
        {0x52474230, 2, 1,
         Merge({{{T(1), 171}, {T(2), 171}, {T(4), 171}, {T(5), 171}, {T(3), 170}, {T(6), 170}},
                HD(2127, 2126, 2125)})},
    };
    const auto factory = CreateCompressionResolverFactory(kUncompressedCodingUID, 10);
    ASSERT_TRUE(factory);
    for (const UncompressedCase& c : cases) {
        PlayerUncompressedVideoParameters params;
        params.pixelFormat = c.pixelFormat;
        params.componentType = c.componentType;
        params.colorSpace = c.colorSpace;
        for (const TypeRaster& t : kTypeRasters) {
            const auto resolver =
                factory->Create(t.videoFormat, t.interlaced, t.num, t.den, &params);
            ASSERT_TRUE(IsA<Uncompressed_CompressionResolver>(resolver.get()));
            uint32_t id = 99;
            // Starts as the opposite of what is expected, as in the compressed test. Here
            // canonical must be set even when the project type is refused.
            bool canonical = false;
            const auto it = c.ids.find(t.type);
            const uint32_t expected = it == c.ids.end() ? 0 : it->second;
            EXPECT_EQ(resolver->Resolve(&id, &canonical), expected != 0)
                << std::hex << c.pixelFormat << std::dec << " type " << t.type;
            EXPECT_EQ(id, expected) << "type " << t.type;
            EXPECT_TRUE(canonical);
        }
    }
}

TEST(CompressionResolvers, NullOutsAndMissingParametersAreLogicErrors) {
    const auto factory = CreateCompressionResolverFactory(kUncompressedCodingUID, 10);
    // One resolver without parameters serves the three calls, which also fixes the order of the
    // checks: the first two calls lack the parameters as well, yet the error must name the null
    // out.
    const auto noParams = factory->Create(kVideoFormat_1080i, true, 25, 1, nullptr);
    uint32_t id = 0;
    bool canonical = false;
    const std::vector<std::pair<std::function<void()>, std::string>> cases = {
        {[&] { noParams->Resolve(nullptr, &canonical); }, "Assertion failed: compressionID"},
        {[&] { noParams->Resolve(&id, nullptr); }, "Assertion failed: exportCanonicalUncompressed"},
        {[&] { noParams->Resolve(&id, &canonical); },
         "Assertion failed: m_pUncompressedVideoParameters"},
    };
    for (const auto& [call, text] : cases) {
        try {
            call();
            ADD_FAILURE() << "no error: " << text;
        } catch (const std::logic_error& e) {
            EXPECT_EQ(e.what(), text);
        }
    }
}

// The label number is the id less 1234, placed in byte 14: 1235 gives 0x01 and 1260 gives 0x1A.
// The version byte does not follow from the number and is listed per id as 0x0A or 0x0D. The
// labels agree with those in the resolver table, such as 1253 with VC3(0x0A, 0x13).
TEST(HexorCompressionToVC3Label, GivesTheVC3LabelOfEachHexorId) {
    const std::vector<std::pair<uint32_t, uint8_t>> hexor = {
        {1235, 0x0A}, {1237, 0x0A}, {1238, 0x0A}, {1241, 0x0A}, {1242, 0x0A},
        {1243, 0x0A}, {1244, 0x0D}, {1250, 0x0A}, {1251, 0x0A}, {1252, 0x0A},
        {1253, 0x0A}, {1256, 0x0D}, {1258, 0x0D}, {1259, 0x0D}, {1260, 0x0D}};
    for (const auto& [id, version] : hexor) {
        NLEMXF_SMPTE_UL label{};
        ASSERT_TRUE(HexorCompressionToVC3Label(id, &label)) << id;
        const uint8_t expected[16] = {0x06,    0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01,
                                      version, 0x04, 0x01, 0x02, 0x02, 0x71, uint8_t(id - 1234),
                                      0,       0};
        EXPECT_EQ(std::memcmp(label.bytes, expected, 16), 0) << id;
    }
    // 1234 and 1261 lie just outside the range, those between are gaps in it where the subtraction
    // alone would still give a number, and 4073 is the id of a compression outside the Hexor
    // family.
    for (const uint32_t id : {0u, 1234u, 1236u, 1239u, 1240u, 1245u, 1254u, 1257u, 1261u, 4073u}) {
        NLEMXF_SMPTE_UL label{};
        EXPECT_FALSE(HexorCompressionToVC3Label(id, &label)) << id;
    }
}

// --- the behaviours' ResolveCompression over the scripted writer ---

class ResolveCompression : public testing::Test {
protected:
    void SetUp() override {
        // A fatal failure inside the helper ends the helper alone; the wrapper is what keeps SetUp
        // from going on to the project.
        ASSERT_NO_FATAL_FAILURE(ixatest::IxaUtilLibraryUp());
        Project(kProjType_1080i_59_94, 30000.0 / 1001.0, 1920, 1080, 2);
    }
    void TearDown() override { ixatest::IxaUtilLibraryDown(); }
    // Project type and target format are separate engine settings, and both have to be set to
    // describe one project. The video format normally follows from the type. Callers pass it
    // themselves where that would not do, as for the custom project with its 3840 by 2160 raster.
    static void Project(projType_t type, double rate, int32_t width, int32_t height,
                        int32_t scanKind, videoFormat_t videoFormat = kVideoFormat_None) {
        qelsim::SetProjectType(type);
        QelTargetFormat target;
        target.videoFormat = videoFormat != kVideoFormat_None
                                 ? videoFormat
                                 : Qel_ProjectTypeUtils::ProjectTypeToVideoFormat(type);
        target.trueRate = rate;
        target.rasterWidth = width;
        target.rasterHeight = height;
        target.scanKind = scanKind;
        qelsim::SetTargetFormat(target);
    }
    // A writer of the volume video format, coding and rate that takes no audio.
    void Writer(int32_t volumeFormat, const _nuxUID& coding, int32_t num, int32_t den,
                std::optional<uint32_t> bitDepth = std::nullopt, bool imageConsumer = false) {
        qelsim::IxaWriterScript script;
        script.writerCapabilities = IXA::kWriterCapNoAudioParameters;
        script.parameters = {{P::kVolumeVideoFormat, SInt32(volumeFormat)},
                             {P::kVideoEssenceCoding, UID(coding)},
                             {P::kVolumeVideoSampleRate, Array({num, den})}};
        // Left out instead of written as 0, so that a row can also cover a writer that states no
        // depth.
        if (bitDepth) script.parameters[P::kVideoBitDepth] = UInt32(*bitDepth);
        script.hasImageConsumer = imageConsumer;
        script.imageFormat = {IXA::kPixelFormat_YCbCr,
                              IXA::kChromaSubSampling_422,
                              IXA::kComponentType_10Bit,
                              0,
                              0,
                              0,
                              0,
                              0};
        m_session.mediaWriter = qelsim::MakeIxaWriter(script);
    }
    // A writer that describes its format with a descriptor.
    void DescriptorWriter(const std::string& json) {
        qelsim::IxaWriterScript script;
        script.writerCapabilities = IXA::kWriterCapNoAudioParameters;
        script.parameters = {{P::kFormatDescriptor, Text(json)}};
        m_session.mediaWriter = qelsim::MakeIxaWriter(script);
    }
    // The target format, then the compression.
    bool Resolve(WritebackBehavior& behavior, bool refusal = false) {
        // Must come first: it puts the writer's video format, scan, coding and edit rate into the
        // session, where ResolveCompression finds them. It is expected to succeed in the refusal
        // tests too, which pins the refusal to the second step.
        EXPECT_TRUE(behavior.ResolveTargetFormat(&m_session));
        // The answer to the message has to be waiting before the call that shows it, and it is
        // queued just for refusals, so a successful case has none to use up.
        if (refusal) qelsim::ScriptDialogAnswer(1);
        return behavior.ResolveCompression(&m_session);
    }
    void ExpectVideo(uint32_t id, videoFormat_t videoFormat, int32_t sourceFormat,
                     bool canonical = false) {
        const IXA::ExportInitialData& d = m_session.initialData;
        EXPECT_EQ(d.GetVideoVitals().compressionId, id);
        EXPECT_EQ(d.GetVideoVitals().videoFormat, videoFormat);
        EXPECT_EQ(d.GetSourceFormat(), sourceFormat);
        EXPECT_EQ(d.IsCanonical(), canonical);
    }
    // A refusal: reported once, and nothing in the initial data.
    void ExpectRefused(const WritebackBehavior& behavior, const std::string& message) {
        ixatest::ExpectReportedOnly(behavior, message);
        // The zeros are the untouched defaults of the initial data, so a refusal that had already
        // stored an id, a format or a width would be caught.
        ExpectVideo(0, kVideoFormat_None, 0);
        EXPECT_EQ(m_session.initialData.GetVideoVitals().width, 0);
    }

    WriteSession m_session;
    ixatest::TestFileBehavior m_file = ixatest::MakeFileBehavior(nullptr, kWriter);
};

// Holds the project (type, raster width, toggle), the writer (volume format, coding, rate, depth,
// id) and the outcome. An id of 0 turns the row into a refusal, where message counts and
// sourceFormat is not read; otherwise it is the other way round.
struct WriterCase {
    const char* name;
    projType_t projType;
    int32_t rasterWidth;
    int32_t volumeFormat;  // of the writer
    _nuxUID coding;
    int32_t num, den;
    std::optional<uint32_t> bitDepth;
    _nuxUID writerUID;
    bool thinRasterToggle;
    uint32_t id;  // 0: refused with the message
    int32_t sourceFormat;
    std::string message;
};

// The file behaviour and the volume behaviour (the base operation both).
class WriterCompressions : public ResolveCompression,
                           public testing::WithParamInterface<std::tuple<WriterCase, bool>> {};

// Runs a row through the file or the volume behaviour, depending on the second parameter. In the
// Xavc row 1080i at 50/1 runs at 25/1, which is project type 11 and matches the project; the
// AVC-Intra label at depth 8 selects XAVC, and that family's id for type 11 is 3425.
TEST_P(WriterCompressions, ComeFromTheFamilyOfTheWritersCoding) {
    const WriterCase& c = std::get<0>(GetParam());
    const videoFormat_t projectFormat = Qel_ProjectTypeUtils::ProjectTypeToVideoFormat(c.projType);
    // The rate is fixed at 25.0 whatever the project type; the expected ids rest on the writer's
    // fraction. A project type without a video format is given 1080i, so that a target format is
    // still set.
    Project(c.projType, 25.0, c.rasterWidth,
            projectFormat == kVideoFormat_NTSC   ? 486
            : projectFormat == kVideoFormat_PAL  ? 576
            : projectFormat == kVideoFormat_720p ? 720
                                                 : 1080,
            projectFormat == kVideoFormat_1080i || c.projType == kProjType_PAL ||
                    c.projType == kProjType_NTSC
                ? 2
                : 1,
            projectFormat == kVideoFormat_None ? kVideoFormat_1080i : projectFormat);
    // Set in both directions for each row, so the result does not depend on which row ran before.
    qelsim::SetToggle("/Tessary/AllowThinRasterNabletExport", c.thinRasterToggle);
    Writer(c.volumeFormat, c.coding, c.num, c.den, c.bitDepth);
    // The id goes into the session as well as into the file behaviour, because the volume
    // behaviour is built without one. The exceptions for thin rasters depend on this id.
    m_session.writerUID = c.writerUID;
    ixatest::TestFileBehavior file = ixatest::MakeFileBehavior(nullptr, c.writerUID);
    ixatest::TestVolumeBehavior volume(nullptr);
    WritebackBehavior& behavior = std::get<1>(GetParam()) ? static_cast<WritebackBehavior&>(volume)
                                                          : static_cast<WritebackBehavior&>(file);
    if (c.id == 0) {
        EXPECT_FALSE(Resolve(behavior, true));
        ExpectRefused(behavior, c.message);
    } else {
        EXPECT_TRUE(Resolve(behavior));
        ExpectVideo(c.id, m_session.videoFormat, c.sourceFormat);
        EXPECT_TRUE(qelsim::Dialogs().empty());
    }
}

constexpr _nuxUID kNoWriter{};
using IXA::PluginUIDDictionary::Nablet_XAVC;
using IXA::PluginUIDDictionary::QRP;

// Combine runs each row twice, once per behaviour. An interlaced 60000/1001 counts fields and
// becomes 30000/1001, which finds Hexor id 1243. In HexorAtAnUnknownRate 48/1 finds no project
// type; even half of it, 24/1, gives 0 for 1080i in the project type table. The four rows that are
// 1440 wide show who may export a thin raster: kWriter is refused even with the toggle on, QRP
// passes with it off, and Nablet_XAVC passes with it on but not with it off.
INSTANTIATE_TEST_SUITE_P(
    Table, WriterCompressions,
    testing::Combine(testing::Values(
                         // 1080i at the field rate: the session runs at the frame rate.
                         WriterCase{"Hexor1080i",
                                    kProjType_1080i_59_94,
                                    1920,
                                    2,
                                    kVC3_220,
                                    60000,
                                    1001,
                                    {},
                                    kNoWriter,
                                    false,
                                    1243,
                                    1,
                                    ""},
                         WriterCase{"PsFTakenAsInterlaced",
                                    kProjType_1080PsF_29_97,
                                    1920,
                                    2,
                                    kVC3_220,
                                    30000,
                                    1001,
                                    {},
                                    kNoWriter,
                                    false,
                                    1243,
                                    1,
                                    ""},
                         WriterCase{"PsF25TakenAsInterlaced",
                                    kProjType_1080PsF_25,
                                    1920,
                                    2,
                                    kVC3_220,
                                    50,
                                    1,
                                    {},
                                    kNoWriter,
                                    false,
                                    1243,
                                    1,
                                    ""},
                         WriterCase{"Film1080p",
                                    kProjType_1080p_23_976,
                                    1920,
                                    1,
                                    kVC3_145,
                                    24000,
                                    1001,
                                    {},
                                    kNoWriter,
                                    false,
                                    1237,
                                    2,
                                    ""},
                         WriterCase{"IecDv25Pal",
                                    kProjType_PAL,
                                    720,
                                    5,
                                    kIecDv25,
                                    25,
                                    1,
                                    {},
                                    kNoWriter,
                                    false,
                                    141,
                                    1,
                                    ""},
                         WriterCase{"AvcIntra100", kProjType_1080i_50, 1920, 2, kAvcIntra100, 50, 1,
                                    10, kNoWriter, false, 3416, 1, ""},
                         WriterCase{"Xavc", kProjType_1080i_50, 1920, 2, kAvcIntra100, 50, 1, 8,
                                    kNoWriter, false, 3425, 1, ""},
                         WriterCase{"OtherProjectFormat",
                                    kProjType_1080i_50,
                                    1920,
                                    2,
                                    kVC3_220,
                                    30000,
                                    1001,
                                    {},
                                    kNoWriter,
                                    false,
                                    0,
                                    0,
                                    kDifferentFormat},
                         WriterCase{"DvBasedInNtsc",
                                    kProjType_NTSC,
                                    720,
                                    7,
                                    kDvBased25,
                                    30000,
                                    1001,
                                    {},
                                    kNoWriter,
                                    false,
                                    0,
                                    0,
                                    kUnsupportedFormat},
                         WriterCase{"HexorAtAnUnknownRate",
                                    kProjType_None,
                                    1920,
                                    2,
                                    kVC3_220,
                                    48,
                                    1,
                                    {},
                                    kNoWriter,
                                    false,
                                    0,
                                    0,
                                    kIncompatible},
                         WriterCase{"AvcIntraAtDepth12", kProjType_1080i_59_94, 1920, 2,
                                    kAvcIntra100, 30000, 1001, 12, kNoWriter, false, 0, 0,
                                    kUnsupportedType},
                         WriterCase{"MpegHasNoFamily",
                                    kProjType_1080i_59_94,
                                    1920,
                                    2,
                                    kMpegHD,
                                    30000,
                                    1001,
                                    {},
                                    kNoWriter,
                                    false,
                                    0,
                                    0,
                                    kUnsupportedType},
                         WriterCase{"ThinRaster",
                                    kProjType_1080i_59_94,
                                    1440,
                                    2,
                                    kVC3_220,
                                    30000,
                                    1001,
                                    {},
                                    kWriter,
                                    true,
                                    0,
                                    0,
                                    kThinRaster},
                         WriterCase{"ThinRasterQrp",
                                    kProjType_1080i_59_94,
                                    1440,
                                    2,
                                    kVC3_220,
                                    30000,
                                    1001,
                                    {},
                                    QRP,
                                    false,
                                    1243,
                                    1,
                                    ""},
                         WriterCase{"ThinRasterXavcToggleOn",
                                    kProjType_1080i_59_94,
                                    1440,
                                    2,
                                    kVC3_220,
                                    30000,
                                    1001,
                                    {},
                                    Nablet_XAVC,
                                    true,
                                    1243,
                                    1,
                                    ""},
                         WriterCase{"ThinRasterXavcToggleOff",
                                    kProjType_1080i_59_94,
                                    1440,
                                    2,
                                    kVC3_220,
                                    30000,
                                    1001,
                                    {},
                                    Nablet_XAVC,
                                    false,
                                    0,
                                    0,
                                    kThinRaster}),
                     testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<WriterCase, bool>>& info) {
        // Gives names such as Hexor1080i_File and Hexor1080i_Volume; the suffix keeps the two runs
        // of a row apart, as test names must be unique.
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) ? "_Volume" : "_File");
    });

// The session fields are filled in by hand and ResolveTargetFormat is left out, so that
// ResolveCompression itself meets a denominator of 0 or -1. It must refuse before it divides by
// it, and each refusal brings up a dialog of its own.
TEST_F(ResolveCompression, ASessionWithoutARateIsIncompatibleAndNeverDivides) {
    for (const auto& [num, den] :
         std::vector<std::pair<int32_t, int32_t>>{{30000, 0}, {0, 0}, {25, -1}}) {
        WriteSession session;
        session.videoFormat = kVideoFormat_1080i;
        session.interlaced = true;
        session.codingUID = kVC3_220;
        session.editRateNum = num;
        session.editRateDen = den;
        ixatest::TestVolumeBehavior volume(nullptr);
        qelsim::ScriptDialogAnswer(1);
        EXPECT_FALSE(volume.ResolveCompression(&session)) << num << "/" << den;
        EXPECT_EQ(volume.GetErrorText(), kIncompatible);
        EXPECT_EQ(session.initialData.GetVideoVitals().compressionId, 0u);
    }
    const auto dialogs = qelsim::Dialogs();
    ASSERT_EQ(dialogs.size(), 3u);
    for (const auto& d : dialogs) EXPECT_EQ(d.text, kIncompatible);
}

// The id is made at run time and cannot be written into the table, so the test opens it again and
// checks family, scan and rate. The writer's 60000/1001 is the field rate of a 1080i picture and
// must end up as 30000/1001 with progressive 0.
TEST_F(ResolveCompression, AToolkitCodingIsForgedForTheTargetRasterAndRate) {
    const std::vector<std::pair<_nuxUID, std::string>> cases = {{kToolkitHQ, "Hexon HQ"},
                                                                {kToolkit444, "Hexon 444"}};
    for (const auto& [coding, family] : cases) {
        Writer(2, coding, 60000, 1001);
        ASSERT_TRUE(Resolve(m_file)) << family;
        const uint32_t id = m_session.initialData.GetVideoVitals().compressionId;
        ASSERT_TRUE(KOVWrapper::IsVCIDDynamic(id));
        const KOVWrapper::DynamicCompression compression(id);
        EXPECT_EQ(compression.GetFamilyName(), family);
        EXPECT_EQ(compression.GetProgressive(), 0);
        EXPECT_EQ(compression.GetSampleRateAsRational().num, 30000);
        ExpectVideo(id, kVideoFormat_1080i, 1);
    }
}

// An id of 0 is not a refusal here: ResolveCompression returns true, and the picture is described
// by its raster and the canonical flag in place of an id. fieldHeight is the full 2160 because the
// project is progressive.
TEST_F(ResolveCompression, UncompressedPicturesBeyondTheFixedRastersKeepTheTargetRaster) {
    Project(kProjType_Custom, 30.0, 3840, 2160, 1, kVideoFormat_Other);
    Writer(1, kUncompressedCodingUID, 30, 1, std::nullopt, true);
    ASSERT_TRUE(Resolve(m_file));
    const videoVitals_t& v = m_session.initialData.GetVideoVitals();
    EXPECT_EQ(v.compressionId, 0u);
    EXPECT_EQ(v.width, 3840);
    EXPECT_EQ(v.fieldHeight, 2160);
    EXPECT_EQ(v.videoFormat, kVideoFormat_Other);
    EXPECT_TRUE(m_session.initialData.IsCanonical());
}

// 40000 would fit an unsigned 16-bit number but is above 32767, the largest signed one. Apart from
// the width the set-up is that of the previous test, so the width alone causes the refusal.
TEST_F(ResolveCompression, ARasterBeyondSixteenBitsIsRefused) {
    Project(kProjType_Custom, 30.0, 40000, 2160, 1, kVideoFormat_Other);
    Writer(1, kUncompressedCodingUID, 30, 1, std::nullopt, true);
    EXPECT_FALSE(Resolve(m_file, true));
    ExpectRefused(m_file, kUnsupportedFormat);
}

// 2125 is the fallback for 1080i in the uncompressed table above: the image format that Writer
// scripts is not one of the two with ids of their own.
TEST_F(ResolveCompression, UncompressedPicturesOfTheProjectComeFromTheWritersImageFormat) {
    Writer(2, kUncompressedCodingUID, 30000, 1001, std::nullopt, true);
    ASSERT_TRUE(Resolve(m_file));
    ExpectVideo(2125, kVideoFormat_1080i, 1, true);
}

TEST_F(ResolveCompression, AWritersDescriptorNamesTheEnginesCompression) {
    // The label is that of kMpegHD, which has no resolver family, so the id 4073 has to come from
    // the engine's compressions. The descriptor gives neither height nor frame layout, and the
    // result is still expected to be 1080i like the project.
    DescriptorWriter(
        R"({"descriptor": {"compression": "urn:smpte:ul:060e2b34.04010103.04010202.01040300",
                         "sampledwidth": 1920, "samplerate": "30000/1001"}})");
    ASSERT_TRUE(Resolve(m_file));
    ExpectVideo(4073, kVideoFormat_1080i, 1);
}

TEST_F(ResolveCompression, ADescriptorOfAToolkitCompressionGivesItsVideoFormat) {
    // A 1080i project; the descriptor's compression is progressive.
    DescriptorWriter(
        R"({"descriptor": {"compression": "urn:smpte:ul:060e2b34.0401010d.04010202.03010000",
                         "sampledwidth": 1920, "sampledheight": 1080, "framelayout": 0,
                         "samplerate": "25/1"}})");
    ASSERT_TRUE(Resolve(m_file));
    const uint32_t id = m_session.initialData.GetVideoVitals().compressionId;
    ASSERT_TRUE(KOVWrapper::IsVCIDDynamic(id));
    EXPECT_EQ(KOVWrapper::DynamicCompression(id).GetFamilyName(), "Hexon HQ");
    ExpectVideo(id, kVideoFormat_1080p, 1);
}

// The label differs from the Hexon HQ one in byte 13, 7f in place of 03, and names no compression.
// The message is the one for an unsupported format, whereas an unknown coding parameter gives the
// one for an unsupported type.
TEST_F(ResolveCompression, ADescriptorOfNoCompressionIsRefused) {
    DescriptorWriter(
        R"({"descriptor": {"compression": "urn:smpte:ul:060e2b34.0401010d.04010202.7f010000",
                         "samplerate": "25/1"}})");
    EXPECT_FALSE(Resolve(m_file, true));
    ExpectRefused(m_file, kUnsupportedFormat);
}

TEST_F(ResolveCompression, APartialReplacementEncodesIntoTheDestinationsCompression) {
    // Asks for a progressive 1920 by 1080 Hexon HQ compression at 25. at(0) throws if the query
    // finds none, so the test ends there instead of going on without an id.
    const uint32_t dynamic = KOVWrapper::QueryBuilder()
                                 .width(1920)
                                 .height(1080)
                                 .interlaced(false)
                                 .frameRate({25, 1})
                                 .essenceCoding(kToolkitHQ)
                                 .colorSpace(1)
                                 .queryVcidsByRasterFPS()
                                 .at(0);
    struct Case {
        projType_t projType;
        uint32_t vcid;
        videoFormat_t videoFormat;
        int32_t sourceFormat;
    };
    // The third case pairs an interlaced project with a progressive destination, and the video
    // format must follow the destination. The source format stays with the project: 2 for the
    // 23.976 one and 1 for those at 25.
    for (const Case& c : {Case{kProjType_1080i_50, 4074, kVideoFormat_1080i, 1},
                          Case{kProjType_1080p_23_976, 4077, kVideoFormat_1080p, 2},
                          Case{kProjType_1080i_50, dynamic, kVideoFormat_1080p, 1}}) {
        Project(c.projType, 25.0, 1920, 1080, 2);
        PartialReplacementSettings settings;
        settings.compressionID = c.vcid;
        ixatest::TestFileBehavior file = ixatest::MakeFileBehavior(nullptr, kWriter, &settings);
        // The session has no writer and ResolveTargetFormat is not called: the compression id of
        // the settings is enough on its own. The empty call list checked after the loop confirms
        // it.
        WriteSession session;
        EXPECT_TRUE(file.ResolveCompression(&session));
        EXPECT_EQ(session.initialData.GetVideoVitals().compressionId, c.vcid);
        EXPECT_EQ(session.initialData.GetVideoVitals().videoFormat, c.videoFormat);
        EXPECT_EQ(session.initialData.GetSourceFormat(), c.sourceFormat);
        EXPECT_FALSE(session.initialData.IsCanonical());
    }
    EXPECT_TRUE(qelsim::IxaCalls().empty());
    EXPECT_TRUE(qelsim::Dialogs().empty());
}

// The compression comes from the setting and the rate from the sequence. 4077 therefore serves
// 23.976 as well as 24, and both are expected as source format 2, against 1 for the 25 of the
// first case.
TEST_F(ResolveCompression, XdcamEncodesIntoTheSettingsCompressionAtTheSequencesRate) {
    struct Case {
        projType_t projType;
        uint32_t vcid;
        ExactEditRate_t rate;
        int32_t sourceFormat;
    };
    for (const Case& c : {Case{kProjType_1080i_50, 4074, ER_25, 1},
                          Case{kProjType_1080p_23_976, 4077, ER_23_976, 2},
                          Case{kProjType_1080p_24, 4077, ER_24, 2}}) {
        Project(c.projType, EditRateFromExactEditRate(c.rate), 1920, 1080, 2);
        WriteSession session;
        // With an empty script the writer states no format, coding or rate, which leaves the
        // sequence and the setting as the sources.
        session.mediaWriter = qelsim::MakeIxaWriter(qelsim::IxaWriterScript{});
        const qeltest::Sequence sequence = qeltest::SequenceBuilder::Simple(5, 1, false, c.rate);
        session.exportMobs->Append(sequence.get());
        const XdcamExportSetting setting(c.vcid, 24, false, false, false, false, 0, false, false,
                                         false, 0, 0);
        ixatest::TestXdcamBehavior xdcam(nullptr, u"/f", u"n", setting, u"", false, false);
        ASSERT_TRUE(xdcam.ResolveTargetFormat(&session));
        EXPECT_TRUE(xdcam.ResolveCompression(&session));
        EXPECT_EQ(session.initialData.GetVideoVitals().compressionId, c.vcid);
        EXPECT_EQ(session.initialData.GetVideoVitals().videoFormat, session.videoFormat);
        EXPECT_EQ(session.initialData.GetSourceFormat(), c.sourceFormat);
    }
}

TEST_F(ResolveCompression, XdcamWithoutASequenceIsAMissingObject) {
    const XdcamExportSetting setting(4074, 24, false, false, false, false, 0, false, false, false,
                                     0, 0);
    ixatest::TestXdcamBehavior xdcam(nullptr, u"/f", u"n", setting, u"", false, false);
    try {
        // Called without ResolveTargetFormat on a session to which no mob was appended. A missing
        // sequence is raised as an XError and not returned as false like a refusal, and it must
        // leave before an id is stored.
        xdcam.ResolveCompression(&m_session);
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), "AOBJSMARTPTR_POINTEE_NULL");
    }
    EXPECT_EQ(m_session.initialData.GetVideoVitals().compressionId, 0u);
}

}  // namespace
