// A file writeback run by the driver end to end: the file behaviour opens the
// scriptable writer plug-in, resolves its target and compression, validates
// and hands it the clips; the driver flattens the composition and plays it
// into the writer's sample consumer, whose track files the peers read back.

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ProjectGlobals.h"
#include "engine/ProjectType.h"
#include "ixa/IXAImageFormat.h"
#include "qelsim/Dialog.h"
#include "qelsim/Engine.h"
#include "qelsim/IxaWriter.h"
#include "qelsim/Media.h"
#include "qelsim/Progress.h"
#include "qelsim/ProjectType.h"

#include "BehaviorTestSupport.h"
#include "ImportExport/IXAExport/IXAExporter.h"
#include "ImportExport/IXAExport/IXAExporterImpl.h"
#include "ImportExport/IXAExport/TargetFormat.h"
#include "ixautil/IXAUtilLibState.h"
#include "support/Decode.h"
#include "support/PlayProbes.h"
#include "support/Probe.h"
#include "support/SequenceBuilder.h"
#include "support/TempDir.h"
#include "support/WholeFile.h"

namespace {

using qelsim::IxaCall;
namespace P = IXAWriterParam;

// The script is installed under this identifier in SetUp and the behaviour is given the same one;
// that is how opening the writer finds the script.
constexpr _nuxUID kWriter = NUXUIDFromString("6E1D2C3B-4A59-4867-9584-A3B2C1D0E0F1");
constexpr _nuxUID kPcmCoding = NUXUIDFromString("04020201-0000-0000-060E-2B3404010101");
// At 25 frames a second and 48000 samples a second this makes 23040 samples on each sound track.
constexpr int32_t kFrames = 12;
constexpr int16_t kWidth = 64;
constexpr int16_t kHeight = 36;

// The file behaviour with its sessions: one, of the composition, at
// folder/name.
class OneFileBehavior : public FileWritebackBehavior {
public:
    using FileWritebackBehavior::FileWritebackBehavior;
    void CreateWriteSessions(WriteSessionList* sessions, WritebackTexts*) override {
        auto session = std::make_unique<WriteSession>();
        // Comes to the temporary folder plus "/clip", the path the cancel test expects back from
        // GetPathUsed.
        session->path = folder + u"/" + name;
        session->exportMobs->Append(composition);
        session->audioEffectsDepth = 1;
        sessions->push_back(std::move(session));
    }
};

class WritebackRun : public testing::Test {
protected:
    void SetUp() override {
        // A plain call would let SetUp go on after a fatal failure inside the helper; the macro
        // makes SetUp stop there.
        ASSERT_NO_FATAL_FAILURE(ixatest::IxaUtilLibraryUp());
        ixatest::SetCustomProject(kWidth, kHeight, kVideoFormat_Other);

        // One picture track and two sound tracks, all 12 frames long and from separate media, so
        // that a mix-up between the two sound tracks shows in the samples.
        qeltest::SequenceBuilder b(ER_25);
        b.SetRaster(kWidth, kHeight, 1);
        m_video = b.VideoMedia(kFrames);
        m_audio1 = b.AudioMedia(kFrames);
        m_audio2 = b.AudioMedia(kFrames);
        b.Video(1).Clip(m_video, 0, kFrames);
        b.Audio(1).Clip(m_audio1, 0, kFrames);
        b.Audio(2).Clip(m_audio2, 0, kFrames);
        m_sequence = b.Build();

        // Uncompressed 8-bit pictures, 24-bit sound one channel per track.
        qelsim::IxaWriterScript script;
        // These are the values the writer reports when the behaviour resolves its target. They
        // agree with the sequence built above: 25/1 is ER_25.
        script.parameters = {
            {P::kVideoEssenceCoding, ixatest::UID(kUncompressedCodingUID)},
            {P::kVolumeVideoSampleRate, ixatest::Array({25, 1})},
            {P::kVolumeAudioSampleRate, ixatest::SInt32(48000)},
            {P::kVolumeAudioBitDepth, ixatest::SInt32(24)},
            {P::kVolumeAudioMixFormat, ixatest::UInt32(1)},
            {P::kVolumeAudioCoding, ixatest::UID(kPcmCoding)},
        };
        script.hasImageConsumer = true;
        script.imageFormat = {IXA::kPixelFormat_RGBA,   IXA::kChromaSubSampling_444,
                              IXA::kComponentType_8Bit, IXA::kComponentRange_Full,
                              IXA::kColorSpace_Rec709,  IXA::kFieldOrder_Progressive,
                              IXA::kFrameBuffer_Frame,  IXA::kLines_TopDown};
        // The track files land in the test's own folder, from where the tests read them back.
        script.mediaFolder = m_dir.path();
        // Has to be done before a behaviour opens its writer, as it is the last piece the open
        // depends on.
        qelsim::InstallIxaWriter(kWriter, script);
    }
    void TearDown() override { ixatest::IxaUtilLibraryDown(); }

    // A new behaviour for each run, over the same sequence; the cancel test needs two.
    OneFileBehavior Behavior() const {
        return OneFileBehavior(m_sequence, kWriter, icu::UnicodeString::fromUTF8(m_dir.path()),
                               u"clip", u"", false, false, true, false, AttrBoundsBox{}, true,
                               false, false, nullptr);
    }
    // Looks at the calls of all writers made so far, in order, and keeps only the ways a write can
    // finish. After two runs the list therefore holds both endings.
    static std::vector<std::string> WriteEnds() {
        std::vector<std::string> ends;
        for (const auto& c : qelsim::IxaCalls()) {
            if (c.call == IxaCall::EndWrite || c.call == IxaCall::AbortWrite) {
                ends.push_back(qelsim::IxaCallName(c.call));
            }
        }
        return ends;
    }
    // Pictures and tones are both generated from this id, so it ties what is read from a file to
    // the medium it came from.
    uint32_t SourceOf(AComposition* media) const {
        return qelsim::GetSourceId(qeltest::SequenceBuilder::MediaOf(media));
    }

    TempDir m_dir;
    qeltest::Sequence m_sequence;
    // Set by the builder in SetUp and kept only to look up source ids; the fixture does not free
    // them.
    AComposition* m_video = nullptr;
    AComposition* m_audio1 = nullptr;
    AComposition* m_audio2 = nullptr;
};

TEST_F(WritebackRun, PlaysTheCompositionIntoTheWritersConsumer) {
    OneFileBehavior behavior = Behavior();
    IXA_ExporterImpl driver(nullptr);
    ASSERT_EQ(driver.RunWriteback(behavior, nullptr), kIXAResultOK) << driver.errorText;
    // With just one writer made, its number is 1, which the lookups below rely on.
    ASSERT_EQ(qelsim::IxaWritersMade(), 1);
    EXPECT_EQ(qelsim::IxaLiveObjects(), 0);

    std::vector<std::string> calls;
    for (const auto& c : qelsim::IxaCallsOfWriter(1)) {
        // Keeps the four calls whose order matters and drops the rest. The detail is appended
        // after a space, so a call without one reads "BeginWrite " with the space at the end.
        if (c.call == IxaCall::BeginWrite || c.call == IxaCall::AddAAFClips ||
            c.call == IxaCall::EndWrite || c.call == IxaCall::AbortWrite) {
            calls.push_back(qelsim::IxaCallName(c.call) + std::string(" ") + c.detail);
        }
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"AddAAFClips 1 files", "BeginWrite ", "EndWrite "}));

    // One file per track; the peer decodes the pictures to their frame numbers.
    const auto tracks = qelsim::IxaConsumerTracks(1, 0);
    std::vector<std::string> videoFiles, audioFiles;
    // Sorted by kind and not by a fixed index, so the test does not depend on which index the
    // picture track gets.
    for (const auto& [index, track] : tracks) {
        if (track.format.kind == IXA::kSampleKindVideo) videoFiles.push_back(track.file);
        if (track.format.kind == IXA::kSampleKindAudio) audioFiles.push_back(track.file);
    }
    // The counts are asserted because the files are indexed below.
    ASSERT_EQ(videoFiles.size(), 1u);
    ASSERT_EQ(audioFiles.size(), 2u);
    const auto tags = qeltest::ReadPictureTags(videoFiles[0]);
    ASSERT_TRUE(tags.ok) << tags.error;
    std::vector<int64_t> frames;
    for (int64_t f = 0; f < kFrames; ++f) frames.push_back(f);
    // Expects 0 to 11 in order, so a dropped, repeated or swapped picture fails.
    EXPECT_EQ(tags.Frames(), frames);
    for (const auto& tag : tags.tags) EXPECT_EQ(tag->sourceId, SourceOf(m_video));
    // Counts the frames a second time through the probe, independently of the tags in the
    // pictures.
    const auto probe = qeltest::ProbeMedia(videoFiles[0]);
    ASSERT_TRUE(probe.Stream("video"));
    EXPECT_EQ(probe.Stream("video")->frameCount, kFrames);

    // The sound: every sample of each track's tone, exactly.
    AComposition* media[] = {m_audio1, m_audio2};
    // Relies on the sound files having been collected in track order: file 0 has to hold the tone
    // of m_audio1 and file 1 that of m_audio2.
    for (size_t i = 0; i < 2; ++i) {
        const auto audio = qeltest::DecodeAudio(audioFiles[i], {}, 3);
        ASSERT_TRUE(audio.ok) << audio.error;
        std::vector<int32_t> expected;
        // Multiplies before dividing: 12 * 48000 / 25 is 23040, whereas 12 / 25 in integers would
        // be 0 and leave nothing to compare.
        for (int64_t s = 0; s < int64_t(kFrames) * 48000 / 25; ++s) {
            expected.push_back(qelsim::ToneSample(SourceOf(media[i]), 0, s, 48000, 3));
        }
        ASSERT_EQ(audio.samples.size(), expected.size()) << i;
        EXPECT_TRUE(audio.samples == expected) << i;
    }
}

TEST_F(WritebackRun, ShowsItsStepsOnTheProgressBarWithoutAHostTracker) {
    OneFileBehavior behavior = Behavior();
    IXA_ExporterImpl driver(nullptr);
    ASSERT_EQ(driver.RunWriteback(behavior, nullptr), kIXAResultOK);
    std::vector<std::string> texts;
    for (const auto& t : qelsim::Therms()) {
        // Folds runs of equal texts into one, as a step may update its bar many times. A text that
        // came back after another one would still be listed twice and fail.
        if (texts.empty() || texts.back() != t.text) texts.push_back(t.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"Flattening Media for IXA Export...",
                                               "Initializing IXA Export: Adding Clips...",
                                               "Exporting Files...", "Finishing IXA Export..."}));
}

TEST_F(WritebackRun, ACancelOnTheHostsTrackerAbortsTheWrite) {
    // Undoes what SetUp did, so that the use count of 1 checked below can only come from the
    // exporter.
    ixatest::IxaUtilLibraryDown();
    IXA_Exporter exporter(nullptr);
    // The exporter brought the utility library up for its writers' texts.
    EXPECT_EQ(IXAUtilLibGetState().useCount, 1);
    qeltest::RecordingProgress progress(4);
    // The tracker is taken off again before the second run. Nothing in the behaviour raises, so
    // the user abort can only come from the tracker.
    exporter.SetExportProgressTracker(&progress);
    OneFileBehavior behavior = Behavior();
    EXPECT_EQ(exporter.Impl().RunWriteback(behavior, nullptr), kIXAResultUserAbort);
    EXPECT_FALSE(progress.calls.empty());
    // A cancelled write is aborted without an EndWrite being tried.
    EXPECT_EQ(WriteEnds(), std::vector<std::string>{"AbortWrite"});
    std::string path;
    // The path stays readable after the cancel, since the writer had been opened.
    exporter.GetPathUsed().toUTF8String(path);
    EXPECT_EQ(path, m_dir.path() + "/clip");

    // The next run on the same exporter starts clean and completes.
    exporter.SetExportProgressTracker(nullptr);
    OneFileBehavior again = Behavior();
    EXPECT_EQ(exporter.Impl().RunWriteback(again, nullptr), kIXAResultOK);
    // The call log spans both runs: the abort belongs to the cancelled one, the EndWrite to the
    // one after it.
    EXPECT_EQ(WriteEnds(), (std::vector<std::string>{"AbortWrite", "EndWrite"}));
    EXPECT_EQ(qelsim::IxaLiveObjects(), 0);
}

TEST_F(WritebackRun, DoFileWritebackWritesTheCompositionsTracks) {
    IXA_Exporter exporter(nullptr);
    // Goes through the exporter's public entry, so the sessions are made by its own behaviour and
    // not by OneFileBehavior. The result and the error text come back together.
    const auto [result, text] = exporter.DoFileWriteback(
        m_sequence, kWriter, icu::UnicodeString::fromUTF8(m_dir.path()), u"clip", u"", false, false,
        true, false, false, false, AttrBoundsBox{}, nullptr);
    ASSERT_EQ(result, kIXAResultOK) << text;
    EXPECT_EQ(WriteEnds(), std::vector<std::string>{"EndWrite"});
    std::vector<int64_t> frames;
    for (int64_t f = 0; f < kFrames; ++f) frames.push_back(f);
    int videoFiles = 0;
    // The number of writers made is also the number of the latest one, whose tracks are wanted
    // here.
    for (const auto& [index, track] : qelsim::IxaConsumerTracks(qelsim::IxaWritersMade(), 0)) {
        if (track.format.kind != IXA::kSampleKindVideo) continue;
        ++videoFiles;
        const auto tags = qeltest::ReadPictureTags(track.file);
        ASSERT_TRUE(tags.ok) << tags.error;
        EXPECT_EQ(tags.Frames(), frames);
    }
    // Without this count the test would pass even if the loop had found no picture track at all.
    EXPECT_EQ(videoFiles, 1);
}

// A partial replacement that is refused before its run leaves the
// destination's file as it was, byte for byte, and opens no writer.
TEST_F(WritebackRun, ARefusedPartialReplacementLeavesTheDestinationFileAsItWas) {
    const std::string file = m_dir.path() + "/clip";
    {
        // The block closes the stream, which puts the bytes on disk before the exporter runs.
        std::ofstream out(file, std::ios::binary);
        out << "the destination's bytes";
    }
    qeltest::SequenceBuilder d(ER_25);
    d.SetRaster(kWidth, kHeight, 1);
    d.Video(1).Clip(d.VideoMedia(kFrames), 0, kFrames);
    qeltest::Sequence destination = d.Build();

    struct Case {
        const char* name;
        bool marks;
        bool withDestination;
        // Only the refusals that bring up a dialog get an answer; the one for the absent
        // destination expects none.
        std::vector<std::string> answers;
        int32_t result;
    };
    const Case cases[] = {
        {"no marks", false, true, {"OK"}, kIXAResultUnexpected},
        {"no destination", true, false, {}, kIXAResultUnexpected},
        // The writer lists no supported formats.
        {"no formats", true, true, {"OK"}, kIXAResultUnexpected},
    };
    // Shared by all the cases, so a refusal must also leave the exporter usable for the next call.
    IXA_Exporter exporter(nullptr);
    for (const Case& c : cases) {
        for (const std::string& a : c.answers) qelsim::ScriptDialogAnswer(a);
        if (c.marks) {
            // Marks inside the 12 frames, so these cases get past the check for marks and are
            // refused for their own reason.
            m_sequence->SetMarkIn(2);
            m_sequence->SetMarkOut(8);
        } else {
            // The sequence is shared by the cases, so the absence of marks is set explicitly and
            // does not depend on their order.
            m_sequence->SetMarkIn(kNoMark);
            m_sequence->SetMarkOut(kNoMark);
        }
        PartialReplacementSettings settings;
        settings.videoEditRate = ER_25;
        // A borrowed pointer; destination is declared outside the loop and lives through every
        // call.
        settings.destination = c.withDestination ? destination.get() : nullptr;
        EXPECT_EQ(exporter.DoPartialReplacementWriteback(m_sequence, kWriter,
                                                         icu::UnicodeString::fromUTF8(m_dir.path()),
                                                         u"clip", false, AttrBoundsBox{}, settings),
                  c.result)
            << c.name;
        // Read back after each case, so a failure names the refusal that touched the file.
        EXPECT_EQ(qeltest::ReadWholeFile<std::string>(file), "the destination's bytes") << c.name;
    }
    // Covers all three cases at once, since the log gathers the calls of the whole test.
    EXPECT_TRUE(qelsim::IxaCallsOf(IxaCall::SetContainerPath).empty());
}

}  // namespace
