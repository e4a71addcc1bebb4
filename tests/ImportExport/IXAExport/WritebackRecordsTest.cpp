/*
 * Checks what a WriteSession frees when its scope ends, and what the file, XDCAM and volume
 * behaviours answer without a writeback being run. The session tests fill a session inside an
 * inner block and read the counters and event logs after it, since the freeing happens at the
 * closing brace. The behaviour tests build the variants through the helpers of
 * BehaviorTestSupport.h and ask their slots directly. The two bins are made during static
 * initialisation and shared by the whole run, and building an XDCAM setting changes the simulated
 * project type and target format as a side effect.
 */
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/XError.h"
#include "engine/ABin.h"
#include "engine/TrackLabel.h"
#include "ixa/IXAManager.h"
#include "nux/INUXComponentFactory.h"
#include "nux/NUXPluginHost.h"
#include "qelsim/Console.h"
#include "qelsim/CoreEvents.h"
#include "qelsim/Dialog.h"
#include "qelsim/Engine.h"
#include "qelsim/Ixa.h"
#include "qelsim/IxaWriter.h"
#include "qelsim/ProjectType.h"

#include "BehaviorTestSupport.h"
#include "ImportExport/IXAExport/PartialReplacementSettings.h"
#include "ImportExport/IXAExport/WriteSession.h"
#include "support/SequenceBuilder.h"

namespace {

using qelsim::IxaCall;

// Only handed to the behaviours as their writer; no writer is installed under it in these tests.
constexpr _nuxUID kWriter = NUXUIDFromString("11111111-2222-3333-4444-555555555555");

// A track group that counts its disposals; with `raise`, its disposal fails
// (after freeing it) with an XError.
class CountingTrackGroup : public ATrackGroup {
public:
    // The counter is borrowed and has to outlive the group, so the tests declare it outside the
    // block that holds the session.
    CountingTrackGroup(int* disposed, bool raise)
        : ATrackGroup(ER_25), mp_disposed(disposed), m_raise(raise) {}
    void Dispose() override {
        ++*mp_disposed;
        // Copied to a local because the member is gone once the object has deleted itself.
        const bool raise = m_raise;
        // The object must have been made with new, and the caller may not touch it after Dispose,
        // not even when Dispose throws.
        delete this;
        if (raise) +XError("DISPOSE_FAILED");
    }

private:
    int* mp_disposed;
    bool m_raise;
};

TEST(WriteSession, EndingItDisposesOfWhatItMadeAndReleasesWriterAndFiles) {
    int disposed = 0;
    {
        WriteSession s;
        s.mediaWriter = qelsim::MakeIxaWriter({});
        s.masterAAFFiles->AddItem(qelsim::MakeAAFFile("master").Get());
        s.sequenceAAFFiles->AddItem(qelsim::MakeAAFFile("sequence").Get());
        s.sequenceFullAAFFiles->AddItem(qelsim::MakeAAFFile("full").Get());
        for (int i = 0; i < 2; ++i) {
            IXA::OperableMobsRef group;
            group.trackGroup = new CountingTrackGroup(&disposed, false);
            group.trackLabelList = ATrackLabelList::New();
            s.flattenedGroups.push_back(group);
        }
        // Leak checking tells of a cloned mob that is not disposed of.
        s.clonedMobs.push_back(AComposition::New(AComposition::kCompositionMob, ER_25));
        s.clonedMobs.push_back(AComposition::New(AComposition::kMasterMob, ER_25));
        // The same mob now stands in exportMobs and clonedMobs. Disposing of the contents of both
        // lists would free it twice.
        s.exportMobs->Append(s.clonedMobs[0]);
        // Shows that the session did hold live objects; otherwise the zero expected after the
        // block would prove nothing.
        EXPECT_GT(qelsim::IxaLiveObjects(), 0);
    }
    EXPECT_EQ(disposed, 2);
    EXPECT_EQ(qelsim::IxaLiveObjects(), 0);
    // The order is part of the check: each file is closed before it is destroyed, and the lists go
    // master, sequence, full.
    EXPECT_EQ(qelsim::AAFFileEvents(),
              (std::vector<std::string>{"Close master", "Destroy master", "Close sequence",
                                        "Destroy sequence", "Close full", "Destroy full"}));
}

// The session ends at the inner closing brace. Destructors are noexcept by default, so an XError
// that escaped one would terminate the process; it has to be caught and logged there.
TEST(WriteSession, AFailedDisposalIsLoggedAndTheRestStillGoes) {
    int disposed = 0;
    {
        WriteSession s;
        // The raising group goes in first. The other way round, disposed would reach 2 even if the
        // session stopped at the first failure.
        for (bool raise : {true, false}) {
            IXA::OperableMobsRef group;
            group.trackGroup = new CountingTrackGroup(&disposed, raise);
            s.flattenedGroups.push_back(group);
        }
        // Comes after the groups, so its disposal too must survive the failure; leak checking
        // would tell if it did not.
        s.clonedMobs.push_back(AComposition::New(AComposition::kCompositionMob, ER_25));
    }
    EXPECT_EQ(disposed, 2);
    const auto events = qelsim::CoreEvents();
    // Asserted, not just expected, because the next lines index the first event.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, qelsim::CoreEventKind::XError);
    EXPECT_EQ(events[0].text, "DISPOSE_FAILED");
}

TEST(WritebackBehavior, ReportErrorKeepsPrintsAndShowsTheMessageAsText) {
    auto behavior = ixatest::MakeFileBehavior(nullptr, kWriter);
    qelsim::ScriptDialogAnswer(1);
    // The percent sign is the point of this message: if it were used as a printf format, "% o"
    // would be read as a conversion and the text would come out garbled.
    behavior.ReportError("Failed 100% of SetContainerPath().");

    ixatest::ExpectReportedOnly(behavior, "Failed 100% of SetContainerPath().");
    const auto dialogs = qelsim::Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].icon, 0);
    EXPECT_TRUE(dialogs[0].help.empty());
    EXPECT_TRUE(dialogs[0].flag);
}

// What each behaviour answers without a session.
struct SlotCase {
    const char* name;
    // A factory rather than an object: GoogleTest copies its parameters, which a unique_ptr does
    // not allow. It also means that the behaviour, with any project settings its setting needs, is
    // made inside the running test.
    std::function<std::unique_ptr<WritebackBehavior>()> make;
    bool targetValid;
    std::u16string extension;  // empty: none
    bool partialReplacement;
    int32_t maxAudioChannels;
    bool nonstandardAvcSplicing;
    bool forceEncode;
};

class BehaviorSlots : public testing::TestWithParam<SlotCase> {};

TEST_P(BehaviorSlots, AnswerAsTheirVariantSays) {
    const SlotCase& c = GetParam();
    std::unique_ptr<WritebackBehavior> behavior = c.make();
    EXPECT_EQ(behavior->IsTargetValid(), c.targetValid);
    // May be null, for a variant without an extension. A string must not be built from a null
    // pointer, so null is turned into the empty string that the rows use for "none".
    const char16_t* extension = behavior->GetMediaFileExtension();
    EXPECT_EQ(extension ? std::u16string(extension) : std::u16string(), c.extension);
    EXPECT_EQ(behavior->IsPartialReplacement(), c.partialReplacement);
    EXPECT_EQ(behavior->GetMaxAudioChannels(), c.maxAudioChannels);

    std::unique_ptr<IExportPlayerParams> params;
    behavior->CreatePlayerParams(params);
    // The flags are read through the concrete class, so the cast must succeed before defaults is
    // dereferenced.
    auto* defaults = dynamic_cast<DefaultExportPlayerParams*>(params.get());
    ASSERT_NE(defaults, nullptr);
    EXPECT_EQ(defaults->GetParams().nonstandardAvcSplicing, c.nonstandardAvcSplicing);
    EXPECT_EQ(defaults->GetParams().forceEncode, c.forceEncode);
    // The same for all variants, the partial replacement one included.
    EXPECT_FALSE(defaults->isInplaceEditMode());
}

// At namespace scope because the behaviour is given only its address, from inside a factory whose
// locals are gone when the behaviour is asked.
const PartialReplacementSettings g_settings;

// Bins of the whole run, made before the first test starts (the test host
// compares the engine objects alive at each test's start and end).
ABin* const g_volumeBin = [] {
    ABin* b = ABin::New("volume");
    // This flag is what tells the two bins apart: a volume behaviour accepts this one as its
    // target and refuses g_plainBin.
    b->SetVolume(true);
    return b;
}();
ABin* const g_plainBin = ABin::New("plain");

ABin* VolumeBin() { return g_volumeBin; }
ABin* PlainBin() { return g_plainBin; }

// IMX 50 in a PAL project.
XdcamExportSetting Imx50(bool toDevice) {
    // The project type and target format stay set after the return, so they also hold while the
    // behaviour is built and asked.
    qelsim::SetProjectType(kProjType_PAL);
    QelTargetFormat format;
    format.videoFormat = kVideoFormat_PAL;
    qelsim::SetTargetFormat(format);
    return XdcamExportSetting(XdcamExportSetting::GetXdcamVCID(kProjType_PAL, kXdcVF_IMX50), 24,
                              true, false, true, toDevice, 0, true, false, false, 0, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Variants, BehaviorSlots,
    testing::Values(
        SlotCase{"File",
                 [] {
                     // The null settings pointer makes this an ordinary file export. The two flags
                     // before it come back as nonstandardAvcSplicing and forceEncode, here both
                     // true.
                     return std::make_unique<ixatest::TestFileBehavior>(
                         nullptr, kWriter, u"/f", u"n", u"", false, false, false, false,
                         AttrBoundsBox{}, true, true, true, nullptr);
                 },
                 true, u"", false, 0, true, true},
        SlotCase{"FilePartialReplacement",
                 [] {
                     // With settings given, IsPartialReplacement answers true; the two flags
                     // before them are false and come back so.
                     return std::make_unique<ixatest::TestFileBehavior>(
                         nullptr, kWriter, u"/f", u"n", u"", true, true, true, false,
                         AttrBoundsBox{}, true, false, false, &g_settings);
                 },
                 true, u"", true, 0, false, false},
        SlotCase{"XdcamToDisk",
                 [] {
                     // Differs from the next row only in the device flag, which moves the answer
                     // for the audio channels from 0 to 4.
                     return std::make_unique<ixatest::TestXdcamBehavior>(
                         nullptr, u"/f", u"n", Imx50(false), u"", false, false);
                 },
                 true, u"", false, 0, false, true},
        // IMX at 24 bits: a disc takes four channels.
        SlotCase{"XdcamToDevice",
                 [] {
                     return std::make_unique<ixatest::TestXdcamBehavior>(
                         nullptr, u"/f", u"n", Imx50(true), u"", false, false);
                 },
                 true, u"", false, 4, false, true},
        SlotCase{"VolumeOfAVolumeBin",
                 [] { return std::make_unique<ixatest::TestVolumeBehavior>(VolumeBin()); }, true,
                 u".media", false, 0, false, false},
        SlotCase{"VolumeOfAPlainBin",
                 [] { return std::make_unique<ixatest::TestVolumeBehavior>(PlainBin()); }, false,
                 u".media", false, 0, false, false},
        SlotCase{"VolumeWithoutABin",
                 [] { return std::make_unique<ixatest::TestVolumeBehavior>(nullptr); }, false,
                 u".media", false, 0, false, false}),
    [](const testing::TestParamInfo<SlotCase>& info) { return std::string(info.param.name); });

TEST(XdcamWritebackBehavior, TakesItsFlagsFromTheSettingForTheXdcamWriter) {
    XdcamExportSetting setting = Imx50(false);  // marks, inactive audio, forced encode
    ixatest::TestXdcamBehavior b(nullptr, u"/f", u"n", setting, u"", true, true);
    // The constructor is given no writer; the behaviour picks this one itself, unlike the file
    // behaviour, which takes its writer from the caller.
    EXPECT_EQ(b.writerUID, NUXUIDFromString("D49F75BA-4965-4CFA-9D11-CD87206287E0"));
    EXPECT_TRUE(b.useMarks);
    EXPECT_FALSE(b.enabledTracksOnly);
    EXPECT_TRUE(b.keepDisabledAudio);
    EXPECT_TRUE(b.forceEncode);
    EXPECT_TRUE(b.allowOverwrite);
    EXPECT_FALSE(b.nonstandardAvcSplicing);
    EXPECT_TRUE(b.secondFlag);
}

TEST(VolumeWritebackBehavior, PlaysTheWholeGroupIntoTheTracksItDerives) {
    qeltest::Sequence seq = qeltest::SequenceBuilder::Simple(12);
    ixatest::TestVolumeBehavior b(VolumeBin());
    // Starts with a range already in the list. The behaviour has to replace it with 0 to 12, the
    // length of the sequence, not add to it.
    std::vector<ExportRange> ranges{{3, 4}};
    b.GetExportRanges(&ranges, seq);
    ASSERT_EQ(ranges.size(), 1u);
    EXPECT_EQ(ranges[0].start, 0);
    EXPECT_EQ(ranges[0].stop, 12);

    // Every field starts with a value other than the expected one, so a field left untouched would
    // fail.
    PartialReplacementRange range{true, 1, 2, 3};
    b.GetPartialReplacementRange(&range);
    EXPECT_FALSE(range.overrideTrackIndices);
    EXPECT_EQ(range.videoTrackIndex, -1);
    EXPECT_EQ(range.firstAudioTrackIndex, -1);
    EXPECT_EQ(range.dataTrackIndex, -1);
}

TEST(FileWritebackBehavior, SessionHooksRefuseANullSession) {
    auto b = ixatest::MakeFileBehavior(nullptr, kWriter);
    // A real session passes first with the same null texts, so the refusals below are due to the
    // session alone.
    WriteSession session;
    EXPECT_NO_THROW(b.CollectFullSequences(&session, nullptr));
    EXPECT_NO_THROW(b.OnSessionCompleted(&session));
    for (auto call :
         std::vector<std::function<void()>>{[&] { b.CollectFullSequences(nullptr, nullptr); },
                                            [&] { b.OnSessionCompleted(nullptr); }}) {
        // Each call has its own try, so the first refusal does not keep the second call from being
        // checked. An exception of another type passes the handler and fails the test.
        try {
            call();
            ADD_FAILURE() << "no error";
        } catch (const std::logic_error& e) {
            EXPECT_STREQ(e.what(), "Assertion failed: writeSessionData");
        }
    }
}

// Each of the first two calls lacks one of the two objects. The three paths differ, so the logged
// detail shows which call got through.
TEST(WritebackBehavior, SetsUpTheWriteSizeOnlyWithAWriterAndAFactory) {
    NUXPtr<INUXComponentFactory> factory;
    ASSERT_EQ(NUXGetComponentFactory(IID_INUXComponentFactory, factory.OutVoid()), 0);
    NUXPtr<IXA::IMediaWriter> writer = qelsim::MakeIxaWriter({});
    auto b = ixatest::MakeFileBehavior(nullptr, kWriter);

    b.SetupWriteSize(nullptr, factory.Get(), u"/out/a.mxf");
    b.SetupWriteSize(writer.Get(), nullptr, u"/out/b.mxf");
    b.SetupWriteSize(writer.Get(), factory.Get(), u"/out/c.mxf");

    const auto calls = qelsim::IxaCallsOf(IxaCall::SetupEfficientWriteSize);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].detail, "/out/c.mxf");
}

}  // namespace
