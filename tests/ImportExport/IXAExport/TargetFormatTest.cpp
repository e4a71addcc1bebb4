/*
 * Checks how an export session's target format is resolved: from the parameters a scripted writer
 * answers, from partial-replacement settings, and from XDCAM settings with the project. The base
 * fixture puts a complete writer into the session; a test swaps in a changed one, resolves, and
 * compares the fields left in m_session. Project type, target format, toggles, dialogs and the log
 * of writer calls are simulator state outside the session, so tests set them before resolving and
 * read them afterwards. Image format negotiation runs inside resolving for uncompressed codings,
 * and is also called directly where a test needs the error it throws.
 */
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/XError.h"
#include "engine/ProjectGlobals.h"
#include "ixa/IXAImageFormat.h"
#include "kov/KOVWrapper.h"
#include "nux/NUXPluginHost.h"
#include "qelsim/Assert.h"
#include "qelsim/Console.h"
#include "qelsim/Dialog.h"
#include "qelsim/Engine.h"
#include "qelsim/Ftf.h"
#include "qelsim/IxaWriter.h"
#include "qelsim/Nux.h"
#include "qelsim/ProjectType.h"

#include "BehaviorTestSupport.h"
#include "ImportExport/IXAExport/TargetFormat.h"
#include "ImportExport/XdcamExport/XdcamVCIDs.h"
#include "componentbase/NUXCall.h"
#include "ixautil/IXAUtilLib.h"
#include "ixautil/IXAUtilLibState.h"
#include "support/SequenceBuilder.h"

namespace {

using qelsim::IxaCall;
using qelsim::IxaParameter;
namespace P = IXAWriterParam;

constexpr _nuxUID kWriter = NUXUIDFromString("0F0E0D0C-0B0A-0908-0706-050403020100");
// Coding ids are written with the two eight-byte halves of the label swapped, so the part starting
// 060E2B34 comes second. The D-10 case in the XDCAM tests shows one label in both spellings.
constexpr _nuxUID kMpegCoding = NUXUIDFromString("04010202-0104-0300-060E-2B3404010103");
constexpr _nuxUID kAvcIntraCoding = NUXUIDFromString("04010202-0132-2101-060E-2B340401010A");
constexpr _nuxUID kPcmCoding = NUXUIDFromString("04020201-0000-0000-060E-2B3404010101");
// With this toggle off, the channel grouping text has no say and the audio comes out as single
// channel; see ChannelGroupings.
constexpr const char* kInterleavedToggle = "/Tessary/AS02InterleavedAudio";

using ixatest::Array;
using ixatest::Bool;
using ixatest::SInt32;
using ixatest::Text;
using ixatest::UID;
using ixatest::UInt32;

using Parameters = std::map<_nuxUID, IxaParameter, qelsim::UIDOrder>;

// An MPEG HD writer at 1080i 29.97 with 24-bit PCM, mixed one channel per track.
Parameters FullWriter() {
    // Two parameters are left out on purpose. A format descriptor would displace the video format,
    // coding and rate given here, and a video bit depth is read only for an AVC-Intra coding.
    // Tests that need either one add it.
    return {
        {P::kVolumeVideoFormat, SInt32(2)},
        {P::kVideoEssenceCoding, UID(kMpegCoding)},
        {P::kVolumeVideoSampleRate, Array({30000, 1001})},
        {P::kFlatteningOption, Bool(true)},
        {P::kVolumeAudioSampleRate, SInt32(48000)},
        {P::kVolumeAudioBitDepth, SInt32(24)},
        {P::kAudioWrapping, UID(P::kAudioWrappingKind2)},
        {P::kVolumeAudioMixFormat, UInt32(1)},
        {P::kVolumeAudioCoding, UID(kPcmCoding)},
        {P::kAudioChannelGrouping, Text("two channel")},
        {P::kProxy, Bool(true)},
    };
}

// Each test gets a fresh session, but within a test only the writer is replaced by Open. Fields
// filled by an earlier Resolve stay in m_session, so a test that resolves twice must reset a field
// whose old value could hide the result.
class TargetFormat : public testing::Test {
protected:
    // Texts of the writers' values become IXA strings: the utility library is up.
    void SetUp() override {
        // A fatal failure inside a helper ends only that helper. The wrapper makes SetUp stop here
        // too, and the test body is then skipped.
        ASSERT_NO_FATAL_FAILURE(ixatest::IxaUtilLibraryUp());
        qelsim::SetProjectType(kProjType_1080i_59_94);
        Open(FullWriter());
    }
    void TearDown() override { ixatest::IxaUtilLibraryDown(); }
    // Replaces the session's writer with one that answers just these parameters. The default of 0
    // stands for a writer that declares no capabilities.
    void Open(const Parameters& parameters, uint32_t capabilities = 0) {
        qelsim::IxaWriterScript script;
        script.parameters = parameters;
        script.writerCapabilities = capabilities;
        m_session.mediaWriter = qelsim::MakeIxaWriter(script);
    }
    // Starts from a new FullWriter each time, so changes from successive calls do not add up.
    void OpenWithout(const _nuxUID& parameter) {
        Parameters p = FullWriter();
        p.erase(parameter);
        Open(p);
    }
    // The index operator replaces an entry or adds it, which is how a parameter that FullWriter
    // lacks, such as the format descriptor, gets in.
    void OpenWith(const _nuxUID& parameter, const IxaParameter& value) {
        Parameters p = FullWriter();
        p[parameter] = value;
        Open(p);
    }
    bool Resolve() { return m_file.ResolveTargetFormat(&m_session); }
    // The failed call that NegotiateImageFormat raised, if any.
    std::optional<NUXCallError> NegotiationFailure() {
        // Only NUXCallError is turned into a value; another exception leaves the helper and fails
        // the test. The error is returned by copy because the caught object ends with the handler,
        // and an empty result means that the call did not throw.
        try {
            m_file.NegotiateImageFormat(&m_session);
        } catch (const NUXCallError& e) {
            return e;
        }
        return std::nullopt;
    }
    // The parameters asked for, in order.
    static std::vector<std::string> Asked() {
        // Reads the simulator's log of GetParameter calls, whose detail is the parameter id in the
        // text form of NUXUIDToString. The log covers the whole test, so ids from two Resolve
        // calls would run together.
        std::vector<std::string> ids;
        for (const auto& c : qelsim::IxaCallsOf(IxaCall::GetParameter)) ids.push_back(c.detail);
        return ids;
    }

    WriteSession m_session;
    // Built without partial-replacement settings, so it resolves from the writer. The
    // partial-replacement test makes its own behavior.
    ixatest::TestFileBehavior m_file = ixatest::MakeFileBehavior(nullptr, kWriter);
};

TEST_F(TargetFormat, AWritersParametersFillTheSession) {
    EXPECT_TRUE(Resolve());
    EXPECT_EQ(m_session.videoFormat, kVideoFormat_1080i);
    EXPECT_TRUE(m_session.interlaced);
    EXPECT_EQ(m_session.codingUID, kMpegCoding);
    // FullWriter gives no video bit depth, so this 10 does not come from the writer.
    EXPECT_EQ(m_session.bitDepth, 10);
    EXPECT_EQ(m_session.editRateNum, 30000);
    EXPECT_EQ(m_session.editRateDen, 1001);
    EXPECT_TRUE(m_session.flatteningOption);
    EXPECT_EQ(m_session.audioSampleRate, 48000);
    EXPECT_EQ(m_session.audioBitDepth, 24);
    EXPECT_EQ(m_session.audioWrapping, IXA::ExportInitialData::kWrappingKind2);
    EXPECT_EQ(m_session.audioMixMode, kAudioMixMode_DirectOut);
    EXPECT_EQ(m_session.audioCodingUID, kPcmCoding);
    // The writer asks for "two channel", yet the result is single channel.
    EXPECT_EQ(m_session.audioPackageFormat, kAudioPackage_SingleChannel);  // toggle off
    EXPECT_TRUE(m_session.proxy);
    EXPECT_FALSE(m_session.overrideFlag);
    EXPECT_TRUE(m_session.formatDescriptorText.empty());
    EXPECT_FALSE(m_session.uncompressedParams.IsValid());
    EXPECT_TRUE(qelsim::Dialogs().empty());
    EXPECT_EQ(m_file.GetErrorText(), "");
}

// One row of the volume format table. The accepted codes run from 1 to 7; TargetFailures covers 0
// and 8, just outside that range.
struct VolumeFormatCase {
    int32_t volumeFormat;
    videoFormat_t videoFormat;
    bool interlaced;
};

class VolumeVideoFormats : public TargetFormat,
                           public testing::WithParamInterface<VolumeFormatCase> {};

// Only the format code changes; the rate stays 30000/1001 even in the PAL rows. Resolving still
// succeeds, so format and rate are not checked against each other here.
TEST_P(VolumeVideoFormats, GiveTheirVideoFormatAndScan) {
    OpenWith(P::kVolumeVideoFormat, SInt32(GetParam().volumeFormat));
    ASSERT_TRUE(Resolve());
    EXPECT_EQ(m_session.videoFormat, GetParam().videoFormat);
    EXPECT_EQ(m_session.interlaced, GetParam().interlaced);
}

// Codes 4 and 5 are both PAL and 6 and 7 both NTSC, the lower code being progressive and the
// higher interlaced. Among the HD codes only 2 is interlaced.
INSTANTIATE_TEST_SUITE_P(Table, VolumeVideoFormats,
                         testing::Values(VolumeFormatCase{1, kVideoFormat_1080p, false},
                                         VolumeFormatCase{2, kVideoFormat_1080i, true},
                                         VolumeFormatCase{3, kVideoFormat_720p, false},
                                         VolumeFormatCase{4, kVideoFormat_PAL, false},
                                         VolumeFormatCase{5, kVideoFormat_PAL, true},
                                         VolumeFormatCase{6, kVideoFormat_NTSC, false},
                                         VolumeFormatCase{7, kVideoFormat_NTSC, true}));

struct RateCase {
    int32_t volumeFormat;
    int32_t num, den;
    int32_t editNum, editDen;
};

class OutputRates : public TargetFormat, public testing::WithParamInterface<RateCase> {};

// Format and rate have to change together, so the parameters are edited here instead of through
// OpenWith, which changes one entry of a fresh set.
TEST_P(OutputRates, Are1080iFieldRatesHalvedToFrameRates) {
    const RateCase& c = GetParam();
    Parameters p = FullWriter();
    p[P::kVolumeVideoFormat] = SInt32(c.volumeFormat);
    p[P::kVolumeVideoSampleRate] = Array({c.num, c.den});
    Open(p);
    ASSERT_TRUE(Resolve());
    EXPECT_EQ(m_session.editRateNum, c.editNum);
    EXPECT_EQ(m_session.editRateDen, c.editDen);
}

// Halving divides the numerator and keeps the denominator: 1080i at 60000/1001 gives 30000/1001,
// and 50/1 gives 25/1. Interlacing alone is not enough, since code 5 (interlaced PAL) keeps 50/1.
// Nor is 1080i alone, since 24000/1001 is already a frame rate and stays as it is.
INSTANTIATE_TEST_SUITE_P(Table, OutputRates,
                         testing::Values(RateCase{2, 60000, 1001, 30000, 1001},
                                         RateCase{2, 50, 1, 25, 1}, RateCase{5, 50, 1, 50, 1},
                                         RateCase{1, 60000, 1001, 60000, 1001},
                                         RateCase{2, 24000, 1001, 24000, 1001}));

// A writer whose parameters fail the session, and the message reported.
struct FailureCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores.
    const char* name;
    _nuxUID parameter;
    std::optional<IxaParameter> value;  // none: the writer lacks it
    std::string message;
};

class TargetFailures : public TargetFormat, public testing::WithParamInterface<FailureCase> {};

// Each row spoils exactly one parameter of an otherwise complete writer, so the message can only
// stem from that one.
TEST_P(TargetFailures, AreReportedOnceAndStopTheSession) {
    const FailureCase& c = GetParam();
    c.value ? OpenWith(c.parameter, *c.value) : OpenWithout(c.parameter);
    // The answer must be waiting before Resolve runs, because the failure is reported from inside
    // that call.
    qelsim::ScriptDialogAnswer(1);
    EXPECT_FALSE(Resolve());
    ixatest::ExpectReportedOnly(m_file, c.message);
}

// The rate needs exactly two values, both above zero. The cast of 0x80000000 to int32_t gives the
// lowest negative number, so a numerator that needs the 32nd bit is refused. In the two descriptor
// rows the writer still offers a valid 30000/1001, which shows that a bad descriptor rate is
// reported and not replaced by the separate parameter.
INSTANTIATE_TEST_SUITE_P(
    Cases, TargetFailures,
    testing::Values(
        FailureCase{
            "NoVideoFormat", P::kVolumeVideoFormat, {}, "Failed to get volume video format"},
        FailureCase{"VideoFormat0", P::kVolumeVideoFormat, SInt32(0),
                    "Incorrect volume video format"},
        FailureCase{"VideoFormat8", P::kVolumeVideoFormat, SInt32(8),
                    "Incorrect volume video format"},
        FailureCase{"NoCoding",
                    P::kVideoEssenceCoding,
                    {},
                    "IXA file export from the current project type is not supported by the "
                    "selected plug-in."},
        FailureCase{"NoSampleRate",
                    P::kVolumeVideoSampleRate,
                    {},
                    "Failed to get volume video sample rate"},
        FailureCase{"ThreeRateValues", P::kVolumeVideoSampleRate, Array({25, 1, 1}),
                    "Volume sample rate parameter is incorrect"},
        FailureCase{"ZeroDenominator", P::kVolumeVideoSampleRate, Array({25, 0}),
                    "Volume sample rate parameter is incorrect"},
        FailureCase{"DescriptorRateOfZero", P::kFormatDescriptor,
                    Text(R"({"descriptor": {"samplerate": "0/1"}})"),
                    "Volume sample rate parameter is incorrect"},
        FailureCase{"NegativeDescriptorRate", P::kFormatDescriptor,
                    Text(R"({"descriptor": {"samplerate": "-25/1"}})"),
                    "Volume sample rate parameter is incorrect"},
        FailureCase{"NumeratorBeyond31Bits", P::kVolumeVideoSampleRate,
                    Array({int32_t(0x80000000u), 1}), "Volume sample rate parameter is incorrect"},
        FailureCase{
            "NoAudioRate", P::kVolumeAudioSampleRate, {}, "Failed to get volume audio sample rate"},
        FailureCase{
            "NoAudioBitDepth", P::kVolumeAudioBitDepth, {}, "Failed to get volume audio bit depth"},
        FailureCase{"UnknownWrapping", P::kAudioWrapping, UID(kPcmCoding),
                    "Unexpected audio wrapping"},
        FailureCase{
            "NoMixFormat", P::kVolumeAudioMixFormat, {}, "Failed to get volume audio mix format"},
        FailureCase{
            "NoAudioCoding", P::kVolumeAudioCoding, {}, "Failed to get volume audio coding"}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(TargetFormat, OptionalParametersThatAreMissingLeaveTheDefaults) {
    Parameters p = FullWriter();
    for (const _nuxUID& id :
         {P::kFlatteningOption, P::kAudioWrapping, P::kAudioChannelGrouping, P::kProxy}) {
        p.erase(id);
    }
    Open(p);
    // Set to a value that differs from the single channel a present grouping would give with the
    // toggle off. Finding it unchanged shows that a missing grouping leaves the field alone.
    m_session.audioPackageFormat = kAudioPackage_TwoChannel;
    ASSERT_TRUE(Resolve());
    EXPECT_FALSE(m_session.flatteningOption);
    EXPECT_EQ(m_session.audioWrapping, IXA::ExportInitialData::kWrappingNone);
    EXPECT_EQ(m_session.audioPackageFormat, kAudioPackage_TwoChannel);
    EXPECT_FALSE(m_session.proxy);
}

// Three passes over one session: the 12 is ignored for MPEG, taken for AVC-Intra, and its absence
// under AVC-Intra is no failure.
TEST_F(TargetFormat, OnlyAnAvcIntraCodingReadsTheVideoBitDepth) {
    Parameters p = FullWriter();
    p[P::kVideoBitDepth] = UInt32(12);
    Open(p);
    ASSERT_TRUE(Resolve());
    EXPECT_EQ(m_session.bitDepth, 10);

    p[P::kVideoEssenceCoding] = UID(kAvcIntraCoding);
    Open(p);
    ASSERT_TRUE(Resolve());
    EXPECT_EQ(m_session.bitDepth, 12);

    p.erase(P::kVideoBitDepth);
    Open(p);
    // The session still holds 12 from the pass before. Putting 10 back lets the last check show
    // that a missing bit depth keeps whatever the session had.
    m_session.bitDepth = 10;
    EXPECT_TRUE(Resolve());
    EXPECT_EQ(m_session.bitDepth, 10);
}

TEST_F(TargetFormat, ACustomProjectNeedsNoVolumeVideoFormat) {
    // Replaces the 1080i project type from SetUp, under which the same missing parameter fails
    // with "Failed to get volume video format".
    qelsim::SetProjectType(kProjType_Custom);
    OpenWithout(P::kVolumeVideoFormat);
    ASSERT_TRUE(Resolve());
    EXPECT_EQ(m_session.videoFormat, kVideoFormat_Other);
    EXPECT_FALSE(m_session.interlaced);
}

struct MixCase {
    uint32_t mixFormat;
    asAudioMixMode_t mixMode;
};

class MixFormats : public TargetFormat, public testing::WithParamInterface<MixCase> {};

TEST_P(MixFormats, MapToTheEnginesMixModes) {
    OpenWith(P::kVolumeAudioMixFormat, UInt32(GetParam().mixFormat));
    ASSERT_TRUE(Resolve());
    EXPECT_EQ(m_session.audioMixMode, GetParam().mixMode);
}

// Codes outside 1 to 5 give the mode None and resolving goes on, unlike an unknown volume video
// format, which stops the session.
INSTANTIATE_TEST_SUITE_P(Table, MixFormats,
                         testing::Values(MixCase{1, kAudioMixMode_DirectOut},
                                         MixCase{2, kAudioMixMode_Mono},
                                         MixCase{3, kAudioMixMode_Stereo},
                                         MixCase{4, kAudioMixMode_51}, MixCase{5, kAudioMixMode_71},
                                         MixCase{0, kAudioMixMode_None},
                                         MixCase{9, kAudioMixMode_None}));

struct GroupingCase {
    bool toggle;
    const char* text;
    AudioMixdownPackageFormat_t packageFormat;
};

class ChannelGroupings : public TargetFormat, public testing::WithParamInterface<GroupingCase> {};

TEST_P(ChannelGroupings, PackTheAudioOnlyWithInterleavedAudioOn) {
    qelsim::SetToggle(kInterleavedToggle, GetParam().toggle);
    OpenWith(P::kAudioChannelGrouping, Text(GetParam().text));
    // Starts from the group format so that a single or two channel result must have been written
    // by Resolve.
    m_session.audioPackageFormat = kAudioPackage_MultiChannelGroup;
    ASSERT_TRUE(Resolve());
    EXPECT_EQ(m_session.audioPackageFormat, GetParam().packageFormat);
}

// With the toggle on, an unknown text such as "eight channel" falls back to single channel. With
// it off, the text makes no difference.
INSTANTIATE_TEST_SUITE_P(
    Table, ChannelGroupings,
    testing::Values(GroupingCase{true, "single channel", kAudioPackage_SingleChannel},
                    GroupingCase{true, "two channel", kAudioPackage_TwoChannel},
                    GroupingCase{true, "multi-channel group", kAudioPackage_MultiChannelGroup},
                    GroupingCase{true, "eight channel", kAudioPackage_SingleChannel},
                    GroupingCase{false, "two channel", kAudioPackage_SingleChannel},
                    GroupingCase{false, "multi-channel group", kAudioPackage_SingleChannel}));

TEST_F(TargetFormat, AWriterThatTakesNoAudioIsAskedOnlyForVideoAndProxy) {
    Parameters p = FullWriter();
    // Four of these five make the session fail when a writer that takes audio lacks them, so the
    // success below already shows that they are not needed. The channel grouping stays in the
    // script, and the list of calls shows that it is not asked for either.
    for (const _nuxUID& id : {P::kVolumeAudioSampleRate, P::kVolumeAudioBitDepth, P::kAudioWrapping,
                              P::kVolumeAudioMixFormat, P::kVolumeAudioCoding}) {
        p.erase(id);
    }
    Open(p, IXA::kWriterCapNoAudioParameters | IXA::kWriterCapTrackExport);
    ASSERT_TRUE(Resolve());
    EXPECT_EQ(m_session.audioSampleRate, 0);
    EXPECT_TRUE(m_session.proxy);
    // The first test, whose writer declares no capabilities, expects this flag to be false.
    EXPECT_TRUE(m_session.overrideFlag);
    // The comparison covers order as well as content: the format descriptor is asked for first and
    // the proxy last.
    EXPECT_EQ(Asked(),
              (std::vector<std::string>{
                  NUXUIDToString(P::kFormatDescriptor), NUXUIDToString(P::kVolumeVideoFormat),
                  NUXUIDToString(P::kVideoEssenceCoding), NUXUIDToString(P::kVolumeVideoSampleRate),
                  NUXUIDToString(P::kFlatteningOption), NUXUIDToString(P::kProxy)}));
}

TEST_F(TargetFormat, AFormatDescriptorGivesTheRateAndNoVideoFormatOrCoding) {
    QelTargetFormat target;
    // Differs from the descriptor's 50/1, so the checks can tell which of the two sources gave the
    // rate.
    target.trueRate = 25.0;
    qelsim::SetTargetFormat(target);
    const std::string descriptor = R"({"descriptor": {"samplerate": "50/1"}})";
    OpenWith(P::kFormatDescriptor, Text(descriptor));
    ASSERT_TRUE(Resolve());
    // Widening the text char by char is exact here because the descriptor is plain ASCII.
    EXPECT_EQ(m_session.formatDescriptorText, std::u16string(descriptor.begin(), descriptor.end()));
    // The rate is not halved although the project is 1080i: this descriptor has no frame layout to
    // mark 50/1 as a field rate.
    EXPECT_EQ(m_session.editRateNum, 50);
    EXPECT_EQ(m_session.editRateDen, 1);
    EXPECT_EQ(m_session.videoFormat, kVideoFormat_None);
    EXPECT_FALSE(m_session.interlaced);
    // The writer still offers the MPEG coding, but with a descriptor present the coding stays
    // empty.
    EXPECT_EQ(m_session.codingUID, _nuxUID{});
    EXPECT_EQ(m_session.audioSampleRate, 48000);

    // Without the field, and with a text that is no descriptor: the project's rate.
    for (const char* text : {R"({"descriptor": {"compression": "x"}})", "not json"}) {
        OpenWith(P::kFormatDescriptor, Text(text));
        ASSERT_TRUE(Resolve());
        EXPECT_EQ(m_session.editRateNum, 25);
        EXPECT_EQ(m_session.editRateDen, 1);
    }
    // The writer from the loop's last round, with the text "not json", is still in place, so only
    // the project's rate changes. The floating-point 29.97 must come back as the exact pair
    // 30000/1001.
    target.trueRate = 30000.0 / 1001.0;
    qelsim::SetTargetFormat(target);
    ASSERT_TRUE(Resolve());
    EXPECT_EQ(m_session.editRateNum, 30000);
    EXPECT_EQ(m_session.editRateDen, 1001);
}

TEST_F(TargetFormat, AFormatDescriptorOfSeparateFieldsGivesItsFieldRateHalved) {
    struct Case {
        const char* fields;
        int32_t num;
        int32_t den;
    };
    // With a descriptor the session has no video format, so a frame layout of 1 takes the part
    // that 1080i plays in OutputRates. 60000/1001 becomes 30000/1001 and 50/1 becomes 25/1; layout
    // 0 keeps 50/1, and 24000/1001 is kept even with layout 1.
    for (const Case& c : {Case{R"("samplerate": "60000/1001", "framelayout": 1)", 30000, 1001},
                          Case{R"("samplerate": "50/1", "framelayout": 1)", 25, 1},
                          Case{R"("samplerate": "50/1", "framelayout": 0)", 50, 1},
                          Case{R"("samplerate": "24000/1001", "framelayout": 1)", 24000, 1001}}) {
        SCOPED_TRACE(c.fields);
        // For the second case this builds {"descriptor": {"samplerate": "50/1", "framelayout":
        // 1}}.
        OpenWith(P::kFormatDescriptor, Text(std::string(R"({"descriptor": {)") + c.fields + "}}"));
        ASSERT_TRUE(Resolve());
        EXPECT_EQ(m_session.editRateNum, c.num);
        EXPECT_EQ(m_session.editRateDen, c.den);
    }
}

TEST_F(TargetFormat, AFixedSizeValueOfAnotherSizeFailsItsAssertion) {
    // A 32-bit number stands where a 16-byte id is read, so the sizes cannot match. The assertion
    // has to be announced before Resolve triggers it.
    OpenWith(P::kVideoEssenceCoding, UInt32(7));
    qelsim::ExpectAssertion("sizeof(T) == m_pValue->GetSize()");
    EXPECT_THROW(Resolve(), std::logic_error);
}

TEST_F(TargetFormat, ASessionWithoutAWriterThrowsTheMissingObjectCode) {
    m_session.mediaWriter = nullptr;
    try {
        // The code is thrown as a bare int32_t and not as an exception class. Without a throw, the
        // next line fails the test; a throw of another type passes this handler and fails it as
        // well.
        Resolve();
        ADD_FAILURE() << "no error";
    } catch (int32_t code) {
        EXPECT_EQ(code, NUX_E_NULLOBJECT);
    }
}

TEST_F(TargetFormat, APartialReplacementTakesTheDestinationsRateAndAudio) {
    PartialReplacementSettings settings;
    settings.videoEditRate = ER_29_97;
    settings.audioEditRate = {48000, 0};
    settings.audioBitDepth = 16;
    settings.audioMixMode = kAudioMixMode_Stereo;
    // The behavior gets the address of settings, which is declared first and so outlives it.
    auto behavior = ixatest::MakeFileBehavior(nullptr, kWriter, &settings);
    // Filled beforehand so that the empty id expected below proves that resolving clears it.
    m_session.audioCodingUID = kPcmCoding;

    EXPECT_TRUE(behavior.ResolveTargetFormat(&m_session));
    EXPECT_EQ(m_session.editRateNum, 30000);
    EXPECT_EQ(m_session.editRateDen, 1001);
    EXPECT_EQ(m_session.audioSampleRate, 48000);
    EXPECT_EQ(m_session.audioBitDepth, 16);
    EXPECT_EQ(m_session.audioMixMode, kAudioMixMode_Stereo);
    EXPECT_EQ(m_session.audioCodingUID, _nuxUID{});
    EXPECT_EQ(m_session.videoFormat, kVideoFormat_None);
    EXPECT_EQ(m_session.codingUID, _nuxUID{});
    EXPECT_FALSE(m_session.uncompressedParams.IsValid());
    // SetUp installed a complete writer, yet not one call reaches it: rate and audio come from the
    // settings alone.
    EXPECT_TRUE(qelsim::IxaCalls().empty());
}

// --- image format negotiation -------------------------------------------------

struct ImageCase {
    const char* name;
    qelsim::IxaImageFormat format;
    // The expected player parameters; the table fills them by position, so a reordered field would
    // silently shift the values.
    struct {
        uint32_t pixelFormat;
        int32_t componentType;
        int32_t colorSpace;
        int32_t fieldTopness;
        uint32_t frameLayout;
        int32_t bufferFieldOrder;
        bool bufferFieldOrderSet;
    } want;
};

class ImageFormats : public TargetFormat, public testing::WithParamInterface<ImageCase> {};

TEST_P(ImageFormats, OfAnUncompressedWriterBecomeThePlayersParameters) {
    const ImageCase& c = GetParam();
    qelsim::IxaWriterScript script;
    script.parameters = FullWriter();
    // Negotiation needs both this coding and a writer with an image consumer. With a compressed
    // coding it would succeed without asking, and without a consumer it would throw.
    script.parameters[P::kVideoEssenceCoding] = UID(kUncompressedCodingUID);
    script.hasImageConsumer = true;
    script.imageFormat = c.format;
    m_session.mediaWriter = qelsim::MakeIxaWriter(script);

    ASSERT_TRUE(Resolve());
    const PlayerUncompressedVideoParameters& u = m_session.uncompressedParams;
    EXPECT_EQ(u.pixelFormat, c.want.pixelFormat);
    EXPECT_EQ(u.componentType, c.want.componentType);
    EXPECT_EQ(u.colorSpace, c.want.colorSpace);
    EXPECT_EQ(u.fieldTopness, c.want.fieldTopness);
    EXPECT_EQ(u.frameLayout.code, c.want.frameLayout);
    EXPECT_EQ(u.bufferFieldOrder, c.want.bufferFieldOrder);
    EXPECT_EQ(u.bufferFieldOrderSet, c.want.bufferFieldOrderSet);
    EXPECT_EQ(qelsim::IxaCallsOf(IxaCall::GetImageFormat).size(), 1u);
}

// A progressive image expects field topness 0 and no buffer field order. Upper field first gives 1
// and lower field first gives 2, for both the topness and the buffer order, which is then marked
// as set. The layout depends on two inputs: fields sharing one frame buffer become interleaved,
// while separate field buffers become separated. In these rows Rec601, Rec709 and Rec2020 give
// color spaces 0, 1 and 2.
INSTANTIATE_TEST_SUITE_P(
    Table, ImageFormats,
    testing::Values(
        ImageCase{"RgbaProgressive",
                  {IXA::kPixelFormat_RGBA, IXA::kChromaSubSampling_444, IXA::kComponentType_8Bit,
                   IXA::kComponentRange_Full, IXA::kColorSpace_Rec709, IXA::kFieldOrder_Progressive,
                   IXA::kFrameBuffer_Frame, IXA::kLines_TopDown},
                  {kPixelFormatBGRA, 1, 1, 0, kFrameLayoutFullFrame, 0, false}},
        ImageCase{"Yuv422UpperFieldFirstInOneFrame",
                  {IXA::kPixelFormat_YCbCr, IXA::kChromaSubSampling_422, IXA::kComponentType_10Bit,
                   IXA::kComponentRange_Video, IXA::kColorSpace_Rec601, IXA::kFieldOrder_UpperFirst,
                   IXA::kFrameBuffer_Frame, IXA::kLines_TopDown},
                  {kPixelFormatY422, 2, 0, 1, kFrameLayoutInterleavedFields, 1, true}},
        ImageCase{"RgbLowerFieldFirstSeparate",
                  {IXA::kPixelFormat_RGB, IXA::kChromaSubSampling_444, IXA::kComponentType_8Bit,
                   IXA::kComponentRange_Full, IXA::kColorSpace_Rec2020, IXA::kFieldOrder_LowerFirst,
                   IXA::kFrameBuffer_SeparateFields, IXA::kLines_BottomUp},
                  {kPixelFormatR888, 1, 2, 2, kFrameLayoutSeparatedFields, 2, true}}),
    [](const testing::TestParamInfo<ImageCase>& info) { return std::string(info.param.name); });

TEST_F(TargetFormat, ACompressedCodingAsksForNoImageFormat) {
    // Negotiation is called without Resolve, so the coding it decides on is set by hand.
    m_session.codingUID = kMpegCoding;
    EXPECT_TRUE(m_file.NegotiateImageFormat(&m_session));
    EXPECT_TRUE(qelsim::IxaCallsOf(IxaCall::QueryInterface).empty());
    EXPECT_FALSE(m_session.uncompressedParams.IsValid());
}

TEST_F(TargetFormat, AnUncompressedWriterWithoutAnImageConsumerIsAFailedCall) {
    m_session.codingUID = kUncompressedCodingUID;
    // The writer from SetUp has no image consumer, so the interface query itself is what fails.
    const auto e = NegotiationFailure();
    ASSERT_TRUE(e);
    // The message spells out the failing call with its argument names, so a change to that call's
    // wording has to be matched here.
    EXPECT_STREQ(e->what(),
                 "NUX call failed: m_pSessionData->mediaWriter->QueryInterface "
                 "(IXA::IID_IUncompressedImageConsumer, (void**) &uncompressedImageConsumer)");
    EXPECT_EQ(e->Result(), NUX_E_NOINTERFACE);
}

TEST_F(TargetFormat, AFailedImageFormatQueryIsAFailedCall) {
    qelsim::IxaWriterScript script;
    // The consumer must exist so that the interface query succeeds and the failure comes from the
    // later GetImageFormat call.
    script.hasImageConsumer = true;
    script.results[IxaCall::GetImageFormat] = NUX_E_FAIL;
    m_session.mediaWriter = qelsim::MakeIxaWriter(script);
    m_session.codingUID = kUncompressedCodingUID;
    const auto e = NegotiationFailure();
    ASSERT_TRUE(e);
    EXPECT_STREQ(e->what(),
                 "NUX call failed: uncompressedImageConsumer->GetImageFormat (&ixaPixelFormat, "
                 "&ixaChromaSubSampling, &ixaComponentType, &ixaComponentRangeType, "
                 "&ixaColorSpace, &ixaTemporalFieldOrder, &ixaFrameBufferLayout, "
                 "&ixaBufferLineOrientation)");
    EXPECT_EQ(e->Result(), NUX_E_FAIL);
    // The one object left is the writer held by m_session; the writer from SetUp went when
    // mediaWriter was reassigned.
    EXPECT_EQ(qelsim::IxaLiveObjects(), 1);  // the consumer was given back
}

// --- XDCAM -------------------------------------------------------------------

class XdcamTargetFormat : public TargetFormat {
protected:
    // Sets the project type and the target format together so that they agree. The rate is passed
    // separately because a 1080i project may state its field rate, such as 50.0, or its frame
    // rate, 25.0.
    void Project(projType_t type, double rate, int32_t width, int32_t height) {
        qelsim::SetProjectType(type);
        QelTargetFormat target;
        target.videoFormat = Qel_ProjectTypeUtils::ProjectTypeToVideoFormat(type);
        target.trueRate = rate;
        target.rasterWidth = width;
        target.rasterHeight = height;
        qelsim::SetTargetFormat(target);
    }
    // Call Project first, and AddSequence too unless the empty export list is what is being
    // tested. The behavior lasts only for this call; its results stay in m_session.
    bool ResolveXdcam(uint32_t vcid, uint32_t bitDepth = 24) {
        const XdcamExportSetting setting(vcid, bitDepth, false, false, false, false, 0, false,
                                         false, false, 0, 0);
        ixatest::TestXdcamBehavior b(nullptr, u"/f", u"n", setting, u"", false, false);
        return b.ResolveTargetFormat(&m_session);
    }
    // The member keeps the sequence alive while the export list refers to it. A second call would
    // replace the first sequence, so call this once per test.
    void AddSequence(ExactEditRate_t rate) {
        m_sequence = qeltest::SequenceBuilder::Simple(5, 1, false, rate);
        m_session.exportMobs->Append(m_sequence.get());
    }
    qeltest::Sequence m_sequence;
};

TEST_F(XdcamTargetFormat, ImxTakesItsFormatCodingAndAudioFromTheSettingAndProject) {
    Project(kProjType_PAL, 25.0, 720, 576);
    AddSequence(ER_25);
    ASSERT_TRUE(ResolveXdcam(160));
    EXPECT_EQ(m_session.videoFormat, kVideoFormat_PAL);
    EXPECT_TRUE(m_session.interlaced);
    // D-10 50 Mb/s 625/50: 06.0E.2B.34.04.01.01.01.04.01.02.02.01.02.01.01.
    EXPECT_EQ(m_session.codingUID, NUXUIDFromString("04010202-0102-0101-060E-2B3404010101"));
    EXPECT_EQ(m_session.editRateNum, 25);
    EXPECT_EQ(m_session.editRateDen, 1);
    EXPECT_EQ(m_session.audioSampleRate, 48000);
    EXPECT_EQ(m_session.audioBitDepth, 24);
    EXPECT_EQ(m_session.audioMixMode, kAudioMixMode_DirectOut);
    EXPECT_EQ(m_session.audioWrapping, IXA::ExportInitialData::kWrappingKind1);
    EXPECT_EQ(m_session.audioCodingUID, _nuxUID{});
    EXPECT_TRUE(m_session.proxy);
    // The writer from SetUp offers 30000/1001 and another audio wrapping. No parameter is asked
    // for, so the values above come from the setting and the project.
    EXPECT_TRUE(qelsim::IxaCallsOf(IxaCall::GetParameter).empty());
}

TEST_F(XdcamTargetFormat, A1080iFieldRateProjectAt5994GivesTheFrameRate) {
    // The project states the field rate 60000/1001 while the sequence runs at 29.97; the session
    // must end up with 30000/1001.
    Project(kProjType_1080i_59_94, 60000.0 / 1001.0, 1920, 1080);
    AddSequence(ER_29_97);
    ASSERT_TRUE(ResolveXdcam(4073));
    EXPECT_EQ(m_session.editRateNum, 30000);
    EXPECT_EQ(m_session.editRateDen, 1001);
}

TEST_F(XdcamTargetFormat, A1080iFieldRateProjectGivesTheFrameRate) {
    Project(kProjType_1080i_50, 50.0, 1920, 1080);
    AddSequence(ER_25);
    ASSERT_TRUE(ResolveXdcam(4074));
    EXPECT_EQ(m_session.videoFormat, kVideoFormat_1080i);
    EXPECT_EQ(m_session.editRateNum, 25);
    EXPECT_EQ(m_session.editRateDen, 1);
    // MPEG-2 4:2:2 profile at high level, long GOP.
    EXPECT_EQ(m_session.codingUID, NUXUIDFromString("04010202-0104-0300-060E-2B3404010103"));
}

TEST_F(XdcamTargetFormat, AToolkitCompressionIsLookedUpInTheToolkit) {
    // A raster the project's video format does not name.
    Project(kProjType_1080i_50, 25.0, 1920, 1080);
    AddSequence(ER_25);
    const uint32_t vcid = LegacyToDynamicVCID(4074);
    // Guards the premise: if the converted id were not a dynamic one, the test would pass through
    // the ordinary lookup and prove nothing about the toolkit.
    ASSERT_TRUE(KOVWrapper::IsVCIDDynamic(vcid));
    const XdcamExportSetting setting(vcid, 24, false, false, false, false, 0, false, false, false,
                                     0, 0);
    // Changes a copy of the current target format so that raster and rate stay as Project set
    // them. With the video format now Other, the 1080i expected below cannot come from the
    // project's format.
    QelTargetFormat target = Qel_gTargetFormat();
    target.videoFormat = kVideoFormat_Other;
    qelsim::SetTargetFormat(target);
    ixatest::TestXdcamBehavior b(nullptr, u"/f", u"n", setting, u"", false, false);

    ASSERT_TRUE(b.ResolveTargetFormat(&m_session));
    EXPECT_EQ(m_session.videoFormat, kVideoFormat_1080i);
    EXPECT_TRUE(m_session.interlaced);
    EXPECT_EQ(m_session.codingUID, KOVWrapper::DynamicCompression(vcid).GetEssenceCodingLabel());
}

TEST_F(XdcamTargetFormat, ACompressionTheProjectsFormatLacksStopsQuietly) {
    Project(kProjType_1080i_50, 25.0, 1920, 1080);
    AddSequence(ER_25);
    // The setting is built while the project is still 1080i, and the project then changes to PAL
    // before resolving. Both run at 25, so the rate is not what makes the compression unavailable.
    const XdcamExportSetting setting(4074, 24, false, false, false, false, 0, false, false, false,
                                     0, 0);
    Project(kProjType_PAL, 25.0, 720, 576);
    ixatest::TestXdcamBehavior b(nullptr, u"/f", u"n", setting, u"", false, false);
    // Unlike the cases in TargetFailures, this one returns false with no dialog and no error text,
    // so a caller has only the return value to go by.
    EXPECT_FALSE(b.ResolveTargetFormat(&m_session));
    EXPECT_TRUE(qelsim::Dialogs().empty());
    EXPECT_EQ(b.GetErrorText(), "");
}

TEST_F(XdcamTargetFormat, AWriterThatTakesNoAudioKeepsTheSessionsAudio) {
    Project(kProjType_PAL, 25.0, 720, 576);
    AddSequence(ER_25);
    qelsim::IxaWriterScript script;
    // The script holds no parameters at all, which does no harm because XDCAM resolving does not
    // ask for them. The capability alone leaves the audio fields at 0 and None, where the IMX test
    // gets 48000 and direct out.
    script.writerCapabilities = IXA::kWriterCapNoAudioParameters;
    m_session.mediaWriter = qelsim::MakeIxaWriter(script);
    ASSERT_TRUE(ResolveXdcam(160));
    EXPECT_EQ(m_session.audioSampleRate, 0);
    EXPECT_EQ(m_session.audioMixMode, kAudioMixMode_None);
    EXPECT_TRUE(m_session.proxy);
}

TEST_F(XdcamTargetFormat, AnEmptyExportListIsAMissingObject) {
    Project(kProjType_PAL, 25.0, 720, 576);
    try {
        // AddSequence is left out, so the export list is empty. The error is an XError with a text
        // code, not the bare integer thrown when the writer is missing.
        ResolveXdcam(160);
        ADD_FAILURE() << "no error";
    } catch (const XError& e) {
        EXPECT_EQ(e.GetCode(), "AOBJSMARTPTR_POINTEE_NULL");
    }
}

}  // namespace
