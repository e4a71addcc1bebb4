// What a partial replacement decides before its run: the marks, the writer's
// supported formats (and their cache), the destination's format, the
// overlap of source and destination, the duration, rate, tracks and the
// audio mix.

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/ProjectGlobals.h"
#include "kov/KOVWrapper.h"
#include "qelsim/Console.h"
#include "qelsim/Dialog.h"
#include "qelsim/Engine.h"
#include "qelsim/Ftf.h"
#include "qelsim/IxaWriter.h"

#include "BehaviorTestSupport.h"
#include "ImportExport/IXAExport/IXAExporter.h"
#include "ImportExport/IXAExport/PartialReplacement.h"
#include "kovhelpers/coretypes.h"
#include "support/SequenceBuilder.h"

namespace {

using qelsim::IxaCall;

// Length of both the sequence and the destination unless a case changes it. The marks 5 to 14 lie
// inside it, and also inside the 17 frames of the shortened destination.
constexpr int32_t kFrames = 20;

// A 1080-line compression of the preset (the toolkit's AVC long GOP is
// interlaced 29.97 only).
uint32_t ForgedCompression(const char* preset, bool interlaced = false,
                           codecs::rational_t rate = {25, 1}) {
    auto node = codecs::ctnode(
        NUXPtr<INUXComponentFactory>(KOVWrapper::Config::Instance().GetComponentFactory()), 0, 0);
    codecs::ctdict_set(node, "image_width", uint32_t(1920));
    codecs::ctdict_set(node, "image_height", uint32_t(1080));
    codecs::ctdict_set(node, "interlaced", uint8_t(interlaced));
    codecs::ctdict_set(node, "frame_rate", rate);
    // The tests that use the result check it against 0 first, so a preset that can't be forged
    // fails there instead of passing for a refusal by the code under test.
    return KOVWrapper::ForgeEncodeOP(preset, node.Get());
}

// Hexor HQ, 1920x1080 progressive at 25, as the project is.
uint32_t HexorCompression() { return ForgedCompression("hexr/hq"); }
uint32_t AvcLongGop() { return ForgedCompression("avc/longg/50", true, {30000, 1001}); }

// The writer lists any picture of Hexor HQ's coding.
const std::string kHexorFormats =
    "[{\"descriptor\":{\"compression\":\"urn:smpte:ul:060e2b34.0401010d.04010202.03010000\"}}]";

// Writer ids of their own per use: the cache lives as long as the process.
_nuxUID NextWriter() {
    // Data3 of the parsed id is overwritten, so the 4000 of the string never shows: the first call
    // gives 5A17C0DE-0000-0001-8000-000000000000, the next one ends its third group in 2. Being
    // static, the counter runs on across the tests of the process, which keeps a list cached by
    // one test out of the next.
    static uint16_t n = 0;
    _nuxUID id = NUXUIDFromString("5A17C0DE-0000-4000-8000-000000000000");
    id.Data3 = ++n;
    return id;
}

// Without formats the parameter is left out of the script altogether, which is another case than a
// parameter that holds "[]". The returned id is what PrepareRun needs to find this writer.
_nuxUID InstallWriter(const std::optional<std::string>& formats) {
    const _nuxUID id = NextWriter();
    qelsim::IxaWriterScript script;
    if (formats) script.parameters[kWriterParamSupportedFormats] = ixatest::Text(*formats);
    qelsim::InstallIxaWriter(id, script);
    return id;
}

// The rate, the raster and the 1 for scanKind are the values that Layout and Build use too, so by
// default sequence, destination and project agree. Change them together.
void SetProject() {
    QelTargetFormat project;
    project.trueRate = 25.0;
    project.rasterWidth = 1920;
    project.rasterHeight = 1080;
    project.scanKind = 1;
    project.videoFormat = kVideoFormat_1080p;
    qelsim::SetTargetFormat(project);
}

// The tracks of a sequence or a destination.
struct Layout {
    // With these defaults V1 is track 0, the audio is on tracks 1 to 4 and the data track is 5,
    // the indices that the cases expect in the settings.
    int32_t frames = kFrames;
    int16_t audioTracks = 4;  // direct out, no question
    int16_t dataTracks = 1;
    ExactEditRate_t rate = ER_25;
};

// Tracks are added as video, audio, data, and the expected track indices rest on that order. A
// count of 0 skips its loop and leaves that kind of track out.
qeltest::Sequence Build(const Layout& layout, bool marks, bool crumbs) {
    qeltest::SequenceBuilder b(layout.rate);
    b.SetRaster(1920, 1080, 1);
    b.Video(1).Clip(b.VideoMedia(layout.frames), 0, layout.frames);
    for (int16_t n = 1; n <= layout.audioTracks; ++n) {
        b.Audio(n).Clip(b.AudioMedia(layout.frames), 0, layout.frames);
    }
    for (int16_t n = 1; n <= layout.dataTracks; ++n) {
        b.Data(n).Clip(b.DataMedia(layout.frames), 0, layout.frames);
    }
    if (marks) b.Marks(5, 14);
    qeltest::Sequence s = b.Build();
    // Crumbs go on the component of track 0, which is V1, and can be added only once the sequence
    // is built.
    if (crumbs) s->GetTrack(0)->GetComponent()->AddCrumb(Crumb_t{2, 2, 4});
    return s;
}

// The defaults describe a run that may go on without a question, as MarksOnly shows by changing
// nothing. A case therefore sets just what it is about, plus the answers to the dialogs it
// expects.
struct Fixture {
    Layout sequence;
    Layout destination;
    bool marks = true;
    bool crumbs = false;
    std::optional<std::string> formats = kHexorFormats;
    // Held as a function so that the compression is forged inside the running test, not while the
    // table of cases is being put together.
    std::function<uint32_t()> compression = HexorCompression;
    std::vector<std::string> answers;  // the dialogs' buttons, in order
    bool toggleVBE = false;
};

// One row of the table: change edits a default Fixture, and the other members say what PrepareRun
// must return, show and leave in the settings.
struct PrepareCase {
    const char* name;
    std::function<void(Fixture&)> change;
    std::optional<int32_t> result;       // none: the run may go on
    std::vector<std::string> dialogs;  // texts, in order
    // Runs whatever the result was, so a refused case can still look at the settings filled in
    // before the refusal.
    std::function<void(const PartialReplacementSettings&)> check = nullptr;
};

// GoogleTest finds this overload by argument lookup and prints the case's name in its messages;
// without it the struct would appear as raw bytes.
void PrintTo(const PrepareCase& c, std::ostream* os) { *os << c.name; }

// Two channels each side, and the answer to the question that follows.
void Stereo(Fixture& f, std::string answer) {
    f.sequence.audioTracks = 2;
    f.destination.audioTracks = 2;
    f.answers = {std::move(answer)};
}

class PartialReplacementPrepare : public testing::TestWithParam<PrepareCase> {
protected:
    void SetUp() override { SetProject(); }
};

// Everything the run depends on is in place before PrepareRun: the toggle, the queued answers,
// both compositions and the writer. Afterwards the returned value, the dialogs, the destination
// and the settings are compared with the case.
TEST_P(PartialReplacementPrepare, DecidesBeforeAnythingIsWritten) {
    const PrepareCase& c = GetParam();
    Fixture f;
    if (c.change) c.change(f);
    qelsim::SetToggle("/Tessary/InsertEditAllowVBE", f.toggleVBE);
    // Answers are queued ahead because PrepareRun shows its dialogs while it runs, and they are
    // used up in this order.
    for (const std::string& answer : f.answers) {
        // "closed" is a word of this table, not a caption: it stands for a dialog that goes away
        // without a button. Other entries are passed on as the button's caption.
        if (answer == "closed") {
            qelsim::ScriptDialogClosed();
        } else {
            qelsim::ScriptDialogAnswer(answer);
        }
    }
    qeltest::Sequence sequence = Build(f.sequence, f.marks, f.crumbs);
    qeltest::Sequence destination = Build(f.destination, false, false);
    const _nuxUID writer = InstallWriter(f.formats);

    PartialReplacementSettings settings;
    settings.compressionID = f.compression();
    ASSERT_NE(settings.compressionID, 0u);
    // The rate is taken from the destination's layout, so a case that changes the destination's
    // rate changes this setting with it.
    settings.videoEditRate = f.destination.rate;
    settings.destination = destination;
    const int32_t destinationTracks = destination->GetNumTracks();

    // An expected value of std::nullopt means that PrepareRun returned no result code, so the run
    // may go on.
    EXPECT_EQ(PartialReplacement::PrepareRun(sequence, writer, settings), c.result);
    std::vector<std::string> texts;
    for (const auto& d : qelsim::Dialogs()) texts.push_back(d.text);
    // Comparing the whole list also catches a dialog too many, one missing, or two in the wrong
    // order.
    EXPECT_EQ(texts, c.dialogs);
    // The destination is only read.
    EXPECT_EQ(destination->GetNumTracks(), destinationTracks);
    EXPECT_EQ(destination->GetLength(), f.destination.frames);
    if (c.check) c.check(settings);
    qelsim::SetToggle("/Tessary/InsertEditAllowVBE", false);
}

// Used both for a format that the writer doesn't list and for the frame-size step. The newline
// belongs to the text: refusals are joined into one dialog, one per line.
const std::string kNotSupported = "Selected file is not supported for partial replacement\n";
const char* kMarksQuestion = "What marks should be used in partial replacement?";
const char* kStereoQuestion = "Audio mix is ambiguous. Mix to Stereo or as Direct Out?";

// Makes a check for a table row. The mode is captured by value because the lambda is called long
// after this function has returned.
auto MixMode(asAudioMixMode_t mode) {
    return [mode](const PartialReplacementSettings& s) { EXPECT_EQ(s.audioMixMode, mode); };
}

// True expects the run to follow the crumbs, false the IN and OUT marks. Captured by value for the
// same reason as in MixMode.
auto Spanned(bool spanned) {
    return
        [spanned](const PartialReplacementSettings& s) { EXPECT_EQ(s.useSpannedMarkers, spanned); };
}

// The lambda at the end turns the name of each row into the test's suffix, so names must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, PartialReplacementPrepare,
    testing::Values(
        // --- marks ---
        PrepareCase{"NoMarksAndNoCrumbs",
                    [](Fixture& f) {
                        // With neither marks nor crumbs there is no range to replace. The result
                        // is kIXAResultUnexpected, not a user abort, though the user is told in a
                        // dialog.
                        f.marks = false;
                        f.answers = {"OK"};
                    },
                    kIXAResultUnexpected,
                    {"Marks not set properly"}},
        PrepareCase{"MarksOnly", nullptr, std::nullopt, {}, Spanned(false)},
        PrepareCase{"CrumbsOnly",
                    [](Fixture& f) {
                        // Crumbs alone settle the choice: no question is asked and the spanned
                        // markers are used.
                        f.marks = false;
                        f.crumbs = true;
                    },
                    std::nullopt,
                    {},
                    Spanned(true)},
        PrepareCase{"BothAnsweredInOut",
                    [](Fixture& f) {
                        // Marks are on by default, so adding crumbs gives two possible ranges, and
                        // the answer decides which of them the settings get.
                        f.crumbs = true;
                        f.answers = {"IN-OUT"};
                    },
                    std::nullopt,
                    {kMarksQuestion},
                    Spanned(false)},
        PrepareCase{"BothAnsweredSpanned",
                    [](Fixture& f) {
                        f.crumbs = true;
                        f.answers = {"Spanned markers"};
                    },
                    std::nullopt,
                    {kMarksQuestion},
                    Spanned(true)},
        PrepareCase{"BothAnsweredCancel",
                    [](Fixture& f) {
                        // Cancelling ends the preparation at once: the question is the single
                        // dialog, with no error message after it.
                        f.crumbs = true;
                        f.answers = {"Cancel"};
                    },
                    kIXAResultUserAbort,
                    {kMarksQuestion}},
        // A dialog closed without a button is no IN-OUT answer.
        PrepareCase{"BothAndTheQuestionClosed",
                    [](Fixture& f) {
                        f.crumbs = true;
                        f.answers = {"closed"};
                    },
                    kIXAResultUserAbort,
                    {kMarksQuestion}},
        // --- supported formats ---
        PrepareCase{"WriterWithoutTheFormatsParameter",
                    [](Fixture& f) {
                        // A missing parameter, a text that can't be parsed and an empty list end
                        // alike, with the same result and the same message.
                        f.formats.reset();
                        f.answers = {"OK"};
                    },
                    kIXAResultUnexpected,
                    {"Can't retreive list of supported formats from plugin"}},
        PrepareCase{"MalformedFormats",
                    [](Fixture& f) {
                        // Cutting three characters drops the closing }}] and keeps the quote
                        // before it, so the label is complete but both objects and the array stay
                        // open.
                        f.formats = kHexorFormats.substr(0, kHexorFormats.size() - 3);
                        f.answers = {"OK"};
                    },
                    kIXAResultUnexpected,
                    {"Can't retreive list of supported formats from plugin"}},
        PrepareCase{"EmptyFormats",
                    [](Fixture& f) {
                        // This is valid JSON, yet a list without entries is treated like no list
                        // at all.
                        f.formats = "[]";
                        f.answers = {"OK"};
                    },
                    kIXAResultUnexpected,
                    {"Can't retreive list of supported formats from plugin"}},
        // --- the destination's format ---
        PrepareCase{"FormatTheWriterDoesNotList",
                    [](Fixture& f) {
                        // The same shape as kHexorFormats with one byte of the label changed,
                        // 03010000 to 05010000, so the parsing succeeds and the comparison of the
                        // labels has to refuse.
                        f.formats =
                            "[{\"descriptor\":{\"compression\":"
                            "\"urn:smpte:ul:060e2b34.0401010d.04010202.05010000\"}}]";
                        f.answers = {"OK"};
                    },
                    kIXAResultUserAbort,
                    {kNotSupported}},
        PrepareCase{"DestinationOfAnotherRate",
                    [](Fixture& f) {
                        // Both sides move to 50 together, so they still match each other and the
                        // difference left is the one from the 25 fps project.
                        f.destination.rate = ER_50;
                        f.sequence.rate = ER_50;
                        f.answers = {"OK"};
                    },
                    kIXAResultUserAbort,
                    {"The media format is incompatible. Please make sure that the project "
                     "resolution and frame rate match the destination file.\n"}},
        PrepareCase{"LongGopMpegHasFramesOfManySizes",
                    [](Fixture& f) {
                        f.compression = [] { return ForgedCompression("m2v/xdcam/hd422/50"); };
                        f.answers = {"OK"};
                    },
                    kIXAResultUserAbort,
                    {kNotSupported}},
        PrepareCase{"LongGopAvcWithoutTheToggle",
                    [](Fixture& f) {
                        f.compression = AvcLongGop;
                        f.answers = {"OK"};
                    },
                    kIXAResultUserAbort,
                    {kNotSupported}},
        // --- overlap, duration, rate, tracks ---
        PrepareCase{"DestinationThreeFramesShorter",
                    [](Fixture& f) {
                        // Whole lengths are compared, not the marked range: 20 frames against 17
                        // give the 3 in the message, though the marks 5 to 14 would fit into the
                        // destination.
                        f.destination.frames = kFrames - 3;
                        f.answers = {"OK"};
                    },
                    kIXAResultUserAbort,
                    {"The sequence duration is longer (3 frames) than the destination clip "
                     "duration.\n"}},
        PrepareCase{"DestinationLonger",
                    [](Fixture& f) {
                        // A longer destination is refused as well, 20 against 21, so the lengths
                        // must be equal. The message speaks from the sequence's side.
                        f.destination.frames = kFrames + 1;
                        f.answers = {"OK"};
                    },
                    kIXAResultUserAbort,
                    {"The sequence duration is shorter (1 frames) than the destination clip "
                     "duration.\n"}},
        PrepareCase{"OtherDataTrackCount",
                    [](Fixture& f) {
                        // One data track against none. The sequence's data track is what the index
                        // below refers to, as this destination has none.
                        f.destination.dataTracks = 0;
                        f.answers = {"OK"};
                    },
                    kIXAResultUserAbort,
                    {"Sequence contains different amount of data tracks then destination "
                     "clip.\n"},
                    [](const PartialReplacementSettings& s) {
                        // The track indices are filled in although the run is refused: V1 is 0,
                        // the first audio track 1, and the data track follows four audio tracks at
                        // 5.
                        EXPECT_EQ(s.firstAudioTrackIndex, 1);
                        EXPECT_EQ(s.dataTrackIndex, 5);
                    }},
        PrepareCase{"SeveralFailuresShownTogether",
                    [](Fixture& f) {
                        // Two checks fail, 20 frames against 17 and one data track against two. A
                        // failed check doesn't stop the next one: the texts are joined in the
                        // order of the checks, and one answer is enough for the single dialog.
                        f.destination.frames = kFrames - 3;
                        f.destination.dataTracks = 2;
                        f.answers = {"OK"};
                    },
                    kIXAResultUserAbort,
                    {"The sequence duration is longer (3 frames) than the destination clip "
                     "duration.\nSequence contains different amount of data tracks then "
                     "destination clip.\n"}},
        // --- the audio mix ---
        PrepareCase{"StereoIntoStereoAsStereo",
                    [](Fixture& f) { Stereo(f, "Stereo"); },
                    std::nullopt,
                    {kStereoQuestion},
                    [](const PartialReplacementSettings& s) {
                        // Two channels on both sides could be a stereo mix or direct out, hence
                        // the question. The data track comes after V1 and two audio tracks, at
                        // index 3.
                        EXPECT_EQ(s.audioMixMode, kAudioMixMode_Stereo);
                        EXPECT_EQ(s.firstAudioTrackIndex, 1);
                        EXPECT_EQ(s.dataTrackIndex, 3);
                    }},
        PrepareCase{"StereoIntoStereoAsDirectOut",
                    [](Fixture& f) { Stereo(f, "DirectOut"); },
                    std::nullopt,
                    {kStereoQuestion},
                    MixMode(kAudioMixMode_DirectOut)},
        PrepareCase{"StereoIntoStereoCancelled",
                    [](Fixture& f) { Stereo(f, "Cancel"); },
                    kIXAResultUserAbort,
                    {kStereoQuestion}},
        PrepareCase{"StereoIntoStereoClosed",
                    [](Fixture& f) { Stereo(f, "closed"); },
                    kIXAResultUserAbort,
                    {kStereoQuestion}},
        PrepareCase{"MonoIntoStereo",
                    [](Fixture& f) {
                        // One channel against two: the mix is chosen from the destination's two
                        // channels, and as the counts differ there is nothing to ask.
                        f.sequence.audioTracks = 1;
                        f.destination.audioTracks = 2;
                    },
                    std::nullopt,
                    {},
                    MixMode(kAudioMixMode_Stereo)},
        PrepareCase{"StereoIntoMono",
                    [](Fixture& f) {
                        // The reverse of the case above: a destination with a single channel gives
                        // a mono mix, again without a question.
                        f.sequence.audioTracks = 2;
                        f.destination.audioTracks = 1;
                    },
                    std::nullopt,
                    {},
                    MixMode(kAudioMixMode_Mono)},
        PrepareCase{"StereoIntoFourChannels",
                    [](Fixture& f) {
                        // The destination keeps its default of four tracks. That count is taken as
                        // direct out, which needs the same number on both sides, and 2 against 4
                        // is refused.
                        f.sequence.audioTracks = 2;
                        f.answers = {"OK"};
                    },
                    kIXAResultUserAbort,
                    {"Direct out stream count of sequences does not match then destination "
                     "clip.\n"}},
        PrepareCase{"FourIntoFourIsDirectOut",
                    [](Fixture& f) {
                        // These are the default counts, written out because they are the point
                        // here: equal counts of four go direct out without a question.
                        f.sequence.audioTracks = 4;
                        f.destination.audioTracks = 4;
                    },
                    std::nullopt,
                    {},
                    MixMode(kAudioMixMode_DirectOut)},
        PrepareCase{"SixIntoSixAsked",
                    [](Fixture& f) {
                        // Six channels are ambiguous as two are, but the mix offered is 5.1. The
                        // button "Surround" must end as kAudioMixMode_51.
                        f.sequence.audioTracks = 6;
                        f.destination.audioTracks = 6;
                        f.answers = {"Surround"};
                    },
                    std::nullopt,
                    {"Audio mix is ambiguous. Mix to 5.1 surround or as Direct Out?"},
                    MixMode(kAudioMixMode_51)},
        PrepareCase{"NoAudioAsksNothing",
                    [](Fixture& f) { f.sequence.audioTracks = 0; },
                    std::nullopt,
                    {}}),
    [](const testing::TestParamInfo<PrepareCase>& info) { return std::string(info.param.name); });

// For checks that don't fit the table, most of them calls to a single step of the preparation
// instead of the whole PrepareRun. The project is the same 25 fps one.
class PartialReplacementChecks : public testing::Test {
protected:
    void SetUp() override { SetProject(); }
};

TEST_F(PartialReplacementChecks, NullSequenceOrDestinationIsRefusedUntouched) {
    qeltest::Sequence sequence = Build(Layout{}, true, false);
    PartialReplacementSettings settings;
    const _nuxUID writer = InstallWriter(kHexorFormats);
    // The settings have no destination yet, so a valid sequence is refused for that alone; the
    // next call has no sequence either. Elsewhere kIXAResultUnexpected comes with a dialog, here
    // it must come without one.
    EXPECT_EQ(PartialReplacement::PrepareRun(sequence, writer, settings), kIXAResultUnexpected);
    EXPECT_EQ(PartialReplacement::PrepareRun(nullptr, writer, settings), kIXAResultUnexpected);
    // Nothing asked of the writer, no dialog.
    EXPECT_TRUE(qelsim::IxaCallsOf(IxaCall::CreateWriter).empty());
    EXPECT_TRUE(qelsim::Dialogs().empty());
}

// The OUT mark is inclusive: marks 4 and 4 select one frame and count, while OUT 3 before IN 4
// selects nothing and doesn't.
TEST_F(PartialReplacementChecks, InEqualOutCountsAsMarked) {
    qeltest::SequenceBuilder b(ER_25);
    b.Video(1).Clip(b.VideoMedia(10), 0, 10);
    b.Marks(4, 4);
    qeltest::Sequence s = b.Build();
    EXPECT_TRUE(IXA_Exporter::CompHasMarks(s));
    s->SetMarkOut(3);
    EXPECT_FALSE(IXA_Exporter::CompHasMarks(s));
    // A null composition is a valid argument here and simply has no marks.
    EXPECT_FALSE(IXA_Exporter::CompHasMarks(nullptr));
    // Marks and crumbs are told apart: this sequence has had marks but never a crumb.
    EXPECT_FALSE(IXA_Exporter::CompHasSpannedCrumbs(s));
}

TEST_F(PartialReplacementChecks, SupportedFormatsAreAskedOnceAndAnEmptyListAgain) {
    // InstallWriter would take a new id at each call. The two scripts must share one id here,
    // because the cached list is looked up by it.
    const _nuxUID id = NextWriter();
    qelsim::IxaWriterScript script;
    qelsim::InstallIxaWriter(id, script);
    EXPECT_TRUE(PartialReplacement::SupportedFormats(id).empty());
    // The plug-in now lists its formats: the empty entry is filled.
    script.parameters[kWriterParamSupportedFormats] = ixatest::Text(kHexorFormats);
    qelsim::InstallIxaWriter(id, script);
    EXPECT_EQ(PartialReplacement::SupportedFormats(id).size(), 1u);
    // The second call with the full list must be answered from the cache; the counts below prove
    // it.
    EXPECT_EQ(PartialReplacement::SupportedFormats(id).size(), 1u);
    // Three calls, two writers: the first found nothing and the second found the list, so both had
    // to ask, and the third did not.
    EXPECT_EQ(qelsim::IxaCallsOf(IxaCall::CreateWriter).size(), 2u);
    EXPECT_EQ(qelsim::IxaCallsOf(IxaCall::GetParameter).size(), 2u);
    // The writers created for asking have been released again, including the one that gave no
    // list.
    EXPECT_EQ(qelsim::IxaLiveObjects(), 0);
}

TEST_F(PartialReplacementChecks, SupportedFormatsReadNoFurtherThanTheValue) {
    // A text value whose length says more than it holds, and UTF-16 text
    // without a terminator: each is read within its size.
    const _nuxUID lying = NextWriter();
    qelsim::IxaWriterScript script;
    // The value claims a length of 1,048,576 while it holds only the JSON text. Trusting that
    // length would read far past the end of the buffer.
    script.parameters[kWriterParamSupportedFormats] = {
        NUXTypeID_UTF8String, qelsim::NuxTextBytes(kHexorFormats, 1u << 20)};
    qelsim::InstallIxaWriter(lying, script);
    EXPECT_EQ(PartialReplacement::SupportedFormats(lying).size(), 1u);

    // A fresh id is needed, or the list cached for the first writer could answer in place of this
    // value.
    const _nuxUID wide = NextWriter();
    std::vector<uint8_t> bytes;
    for (char c : kHexorFormats) {
        // Low byte first, then a zero: the opening bracket becomes 5B 00. This widening works
        // because the text is plain ASCII. No zero character is appended at the end.
        bytes.push_back(uint8_t(c));
        bytes.push_back(0);
    }
    script.parameters[kWriterParamSupportedFormats] = {NUXTypeID_UID, bytes};
    qelsim::InstallIxaWriter(wide, script);
    EXPECT_EQ(PartialReplacement::SupportedFormats(wide).size(), 1u);
}

// Calls the one step directly, so neither marks, durations nor audio tracks have a say in the
// outcome.
TEST_F(PartialReplacementChecks, LongGopAvcPassesTheFrameSizeStepOnlyWithTheToggle) {
    const uint32_t avc = AvcLongGop();
    ASSERT_NE(avc, 0u);
    qeltest::Sequence destination = Build(Layout{}, false, false);
    PartialReplacementSettings settings;
    settings.compressionID = avc;
    // The rate and the destination are those of the 25 fps project, which leaves the toggle as the
    // thing that changes between the two rounds.
    settings.videoEditRate = ER_25;
    settings.destination = destination;
    // A list that takes every format: only the frame-size step can refuse.
    const FormatKeyList any = {FormatKey(nullptr)};
    for (bool on : {false, true}) {
        qelsim::SetToggle("/Tessary/InsertEditAllowVBE", on);
        // A new string per round, so the refusal from the first round can't be mistaken for text
        // written in the second.
        std::string text;
        EXPECT_EQ(PartialReplacement::CheckMediaFormatCompatibility(any, settings, text), on);
        EXPECT_EQ(text, on ? "" : kNotSupported);
    }
    // Switched off again, so that later tests don't start with it on.
    qelsim::SetToggle("/Tessary/InsertEditAllowVBE", false);
}

TEST_F(PartialReplacementChecks, SourceFromTheDestinationIsRefusedWithItsStartFrame) {
    qeltest::SequenceBuilder b(ER_25);
    b.SetRaster(1920, 1080, 1);
    AComposition* other = b.VideoMedia(40);
    AComposition* destination = b.VideoMedia(40);
    // V1: 6 frames of other, a clip of no length from the destination, then
    // 10 frames of it at frame 6.
    b.Video(1).Clip(other, 0, 6).Clip(destination, 0, 0).Clip(destination, 3, 10);
    b.Audio(1).Clip(b.AudioMedia(16), 0, 16);
    // Never placed on a track, so as a destination it can't overlap with anything in the sequence.
    AComposition* unrelated = b.VideoMedia(5);
    qeltest::Sequence s = b.Build();
    std::string text;
    // True means that an overlap was found, so here true is the refusal, the opposite sense of
    // CheckMediaFormatCompatibility.
    EXPECT_TRUE(PartialReplacement::CheckSourceDestinationOverlap(s, destination, text));
    EXPECT_EQ(text,
              "Destination material cannot be used as source material (starting at frame number: "
              "6) for insert edit operation.\n");
    // Emptied so that the last line can show that a check without an overlap writes nothing.
    text.clear();
    EXPECT_FALSE(PartialReplacement::CheckSourceDestinationOverlap(s, unrelated, text));
    EXPECT_EQ(text, "");
}

}  // namespace
