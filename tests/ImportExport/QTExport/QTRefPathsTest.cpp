// Data reference paths (local and through network shares), sound sample
// four-chars and target frames in movie time.

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "core/FileLocator.h"
#include "core/FourCC.h"
#include "engine/MSMLocator.h"
#include "qelsim/Engine.h"
#include "qelsim/Files.h"
#include "qelsim/Kit.h"
#include "qelsim/NetShares.h"
#include "qelsim/RefGraph.h"

#include "ImportExport/QTExport/QTRefPaths.h"
#include "support/RaisedCode.h"
#include "support/TempDir.h"

namespace {

// For 24 bits the byte order has no say: both flags give in24. For the other sizes listed,
// little-endian gives sowt and big-endian gives twos. The failure message prints bits and byte
// order, because the loop shares one expectation.
TEST(GetAudioSampleFourChar, TwentyFourBitsAreIn24EitherWayOtherSizesByByteOrder) {
    struct Case {
        int16_t bits;
        bool littleEndian;
        uint32_t fourChar;
    };
    for (const Case& c : {Case{24, true, FourCC("in24")}, Case{24, false, FourCC("in24")},
                          Case{16, true, FourCC("sowt")}, Case{16, false, FourCC("twos")},
                          Case{8, false, FourCC("twos")}, Case{32, true, FourCC("sowt")}}) {
        EXPECT_EQ(GetAudioSampleFourChar(c.bits, c.littleEndian), c.fourChar)
            << c.bits << (c.littleEndian ? " LE" : " BE");
    }
}

// One row: the frame rate, a time scale in units per second, and the units one frame should last.
// For 24.0 and 600 that is 600 / 24 = 25.
struct MovieTimeCase {
    double trueRate;
    int32_t value;
    int32_t movieTime;
};

class TargetUnits : public testing::TestWithParam<MovieTimeCase> {};

// Only the time scale is passed in. The rate comes from the engine's target format, so
// SetTargetFormat has to run before the conversion.
TEST_P(TargetUnits, AreOneTargetFrameOfTheTimeScaleRoundedToTheNearest) {
    const MovieTimeCase& c = GetParam();
    QelTargetFormat target;
    target.trueRate = c.trueRate;
    qelsim::SetTargetFormat(target);
    EXPECT_EQ(TargetUnitsToMovieTime(c.value), c.movieTime);
}

INSTANTIATE_TEST_SUITE_P(
    Rates, TargetUnits,
    testing::Values(
        // The time scales the reference export sets: one frame each.
        MovieTimeCase{25.0, 2500, 100}, MovieTimeCase{24.0, 600, 25},
        MovieTimeCase{30000.0 / 1001, 2997, 100}, MovieTimeCase{24000.0 / 1001, 23976, 1000},
        MovieTimeCase{30.0, 30, 1}, MovieTimeCase{50.0, 50, 1},
        // Other scales, exact or rounded to the nearest unit.
        MovieTimeCase{25.0, 0, 0}, MovieTimeCase{25.0, 600, 24}, MovieTimeCase{50.0, 2500, 50},
        MovieTimeCase{30.0, 3000, 100}, MovieTimeCase{30000.0 / 1001, 30000, 1001},
        MovieTimeCase{24000.0 / 1001, 24000, 1001}, MovieTimeCase{24.0, 2500, 104},
        MovieTimeCase{25.0, -2500, -100},
        // 64-bit inside: a scale near the top of 32 bits does not overflow.
        MovieTimeCase{24000.0 / 1001, INT32_MAX, 89568053},
        // A zero rate has no frame.
        MovieTimeCase{0.0, 2500, -1}));

// The A and W forms of the path function over a file locator.
struct Variant {
    // Becomes the suffix of the generated test names, so it must be unique and hold only
    // characters that GoogleTest accepts there.
    const char* name;
    // Arguments are the locator, whether to make a network path, whether a share may be created,
    // and the output buffer. The W entry passes null for its extra local path output, so that
    // argument has to stay optional.
    std::function<bool(AFileLocator*, bool, bool, char16_t*)> make;
};

const Variant kVariants[] = {
    {"A", [](AFileLocator* f, bool net, bool share,
             char16_t* out) { return MakeNetworkReferencePathA(f, net, share, out); }},
    {"W", [](AFileLocator* f, bool net, bool share,
             char16_t* out) { return MakeNetworkReferencePathW(f, net, share, out, nullptr); }},
};

// The tests expect no created shares and count calls from zero, so each one depends on starting
// with fresh simulator state.
class ReferencePath : public testing::TestWithParam<Variant> {
protected:
    void SetUp() override {
        qelsim::MountVolume({.drive = 'M', .posixRoot = m_dir.path(), .name = u"MEDIA"});
        std::ofstream(m_dir / "clip.mov") << "x";
        m_file.reset(AFileLocator::New());
        m_file->SetPath("M:\\clip.mov");
    }
    // What the variant writes, or the code it raises; `out` keeps "untouched"
    // when it writes nothing.
    std::string Run(bool makeNetwork, bool allowShare, bool* answer = nullptr) {
        char16_t out[kRefPathUnits] = u"untouched";
        std::string code = qeltest::RaisedCode([&] {
            const bool result = GetParam().make(m_file.get(), makeNetwork, allowShare, out);
            if (answer != nullptr) *answer = result;
        });
        return code.empty() ? Utf8(out) : code + " / " + Utf8(out);
    }
    // Narrows each UTF-16 unit to one byte and stops at the terminating zero, so the text has to
    // be ASCII.
    static std::string Utf8(const char16_t* text) {
        std::string out;
        for (; *text != 0; ++text) out += static_cast<char>(*text);
        return out;
    }

    TempDir m_dir;
    // Declared after m_dir, so it is destroyed first, while the directory object still exists.
    std::unique_ptr<AFileLocator> m_file;
};

TEST_P(ReferencePath, LocalWithoutNetworkAndThroughAnExistingShare) {
    bool answer = false;
    EXPECT_EQ(Run(false, false, &answer), "M:\\clip.mov");
    EXPECT_TRUE(answer);
    // The share is registered under a lower-case letter and must still match the path's upper-case
    // M.
    qelsim::AddNetworkShare('m', "\\\\SRV\\media");
    EXPECT_EQ(Run(true, false, &answer), "\\\\SRV\\media\\clip.mov");
    EXPECT_TRUE(answer);
    EXPECT_TRUE(qelsim::CreatedNetworkShares().empty());
}

// The order matters: the refusal needs a drive with no share, and the last call needs the share
// made by the one before it. The new share is named after the drive letter M, not the volume name
// MEDIA.
TEST_P(ReferencePath, AnUnsharedDriveIsSharedOnlyWhenTheCallerAllowsIt) {
    EXPECT_EQ(Run(true, false), "MEDIA_DRIVE_NOT_SHARED / untouched");
    EXPECT_TRUE(qelsim::CreatedNetworkShares().empty());
    EXPECT_EQ(qelsim::CallCount("core", "AddShareForLocalPath"), 0u);

    EXPECT_EQ(Run(true, true), "\\\\QELHOST\\M\\clip.mov");
    EXPECT_EQ(qelsim::CreatedNetworkShares(), std::vector<std::string>{"\\\\QELHOST\\M"});
    ASSERT_EQ(qelsim::CallLogOf("core").back().Text(), "AddShareForLocalPath(M, M)");
    // Shared now: no second share.
    EXPECT_EQ(Run(true, true), "\\\\QELHOST\\M\\clip.mov");
    EXPECT_EQ(qelsim::CallCount("core", "AddShareForLocalPath"), 1u);
}

TEST_P(ReferencePath, AFailedShareCreationRaisesAndWritesNothing) {
    qelsim::PlanFault("core", "AddShareForLocalPath", 1, qelsim::FaultAction::Answer(5));
    EXPECT_EQ(Run(true, true), "ADD_MEDIA_SHARE_FAILED / untouched");
    EXPECT_TRUE(qelsim::CreatedNetworkShares().empty());
}

TEST_P(ReferencePath, ANetworkPathTooLongForAReferenceIsRefusedNotCut) {
    // The share root has 6 + 250 = 256 characters and \clip.mov adds 9, giving 265. The local path
    // has only 11, so the length check must apply to the finished network path.
    qelsim::AddNetworkShare('M', "\\\\SRV\\" + std::string(250, 's'));
    EXPECT_EQ(Run(true, false), "CORE_PATH_TOO_LONG / untouched");
}

// A path with no drive letter is returned unchanged even with both flags set, and no share is
// made. A missing file is no error: it raises nothing, and answer starts as true so that the false
// must come from the call.
TEST_P(ReferencePath, PathsWithoutADriveStayAsTheyAreAndMissingFilesAnswerFalse) {
    std::ofstream(m_dir / "posix.mov") << "x";
    m_file->SetPath((m_dir / "posix.mov").c_str());
    EXPECT_EQ(Run(true, true), m_dir / "posix.mov");
    EXPECT_TRUE(qelsim::CreatedNetworkShares().empty());

    m_file->SetPath("M:\\missing.mov");
    bool answer = true;
    EXPECT_EQ(Run(true, true, &answer), "untouched");
    EXPECT_FALSE(answer);
}

INSTANTIATE_TEST_SUITE_P(Variants, ReferencePath, testing::ValuesIn(kVariants),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReferencePathA, AnEightBitPathOverTheBufferIsRefusedWhereTheWideOneFits) {
    TempDir dir;
    // Two-byte characters: 288 bytes of path, 148 units as UTF-16.
    std::string folder, name;
    // Each pair of bytes is one character and one UTF-16 unit, so the folder takes 140 bytes but
    // 70 units. The whole path is 3 + 140 + 1 + 144 = 288 bytes against 3 + 70 + 1 + 74 = 148
    // units.
    for (int i = 0; i < 70; ++i) folder += "\xC3\xA9";
    name = folder + ".mov";
    // The folder must exist first, since opening an ofstream creates the file but no directories.
    std::filesystem::create_directory(dir / folder);
    std::ofstream(dir / (folder + "/" + name)) << "x";
    qelsim::MountVolume({.drive = 'N', .posixRoot = dir.path(), .name = u"N"});
    std::unique_ptr<AFileLocator> file(AFileLocator::New());
    file->SetPath(("N:\\" + folder + "\\" + name).c_str());
    char16_t out[kRefPathUnits] = u"untouched";
    EXPECT_EQ(qeltest::RaisedCode([&] { MakeNetworkReferencePathA(file.get(), false, false, out); }),
              "CORE_PATH_TOO_LONG");
    EXPECT_EQ(std::u16string(out), u"untouched");
    EXPECT_TRUE(MakeNetworkReferencePathW(file.get(), false, false, out, nullptr));
}

// The same locator is used before and after its id gets a path, so the lookup has to happen at
// each call and not when the locator is made. An id without a path answers false and leaves the
// output alone.
TEST(ReferencePathW, MediaIdLocatorsAreResolvedAndTheLocalPathIsReported) {
    TempDir dir;
    qelsim::MountVolume({.drive = 'M', .posixRoot = dir.path(), .name = u"M"});
    std::ofstream(dir / "a.mov") << "x";
    qelsim::AddNetworkShare('M', "\\\\SRV\\m");
    MobID_t id{};
    id[31] = 9;
    std::unique_ptr<MSMLocator> byId(MSMLocator::New(id));
    char16_t out[kRefPathUnits] = u"untouched";
    char16_t local[kRefPathUnits] = u"";
    EXPECT_FALSE(MakeNetworkReferencePathW(byId.get(), true, false, out, local));
    EXPECT_EQ(std::u16string(out), u"untouched");

    qelsim::SetMediaFilePath(id, "M:\\a.mov");
    ASSERT_TRUE(MakeNetworkReferencePathW(byId.get(), true, false, out, local));
    EXPECT_EQ(std::u16string(out), u"\\\\SRV\\m\\a.mov");
    // The local output keeps the drive path even though the main output was turned into a network
    // path.
    EXPECT_EQ(std::u16string(local), u"M:\\a.mov");
}

}  // namespace
