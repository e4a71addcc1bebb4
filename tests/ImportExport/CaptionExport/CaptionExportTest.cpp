/*
 * Runs CaptionExport on simulated clips and checks what leaves it: the calls logged by the caption
 * processor under "ancsdk", the file on disk, the console text, the progress bar and the returned
 * result, error text and abort flag. CaptionClip builds the usual clip, Export makes the call, and
 * ProcessorCalls and PacketHex turn the log and the source elements into comparable text. The
 * simulator's state is global, so faults, toggles and project types must be set before the export
 * they are meant for, and tests with several exports call ResetAll to start from a fresh log.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "engine/Timecode.h"
#include "nux/INUXComponentFactory.h"
#include "nux/NUXPluginHost.h"
#include "nux/NUXPtr.h"
#include "qelsim/Anc.h"
#include "qelsim/Console.h"
#include "qelsim/Engine.h"
#include "qelsim/Ftf.h"
#include "qelsim/Kit.h"
#include "qelsim/Media.h"
#include "qelsim/Nux.h"
#include "qelsim/Progress.h"
#include "qelsim/ProjectType.h"
#include "qelsim/Sim.h"

#include "ImportExport/CaptionExport/CaptionExport.h"
#include "support/CaptionPackets.h"
#include "support/RaisedCode.h"
#include "support/SequenceBuilder.h"
#include "support/TempDir.h"

namespace {

using qelsim::LoggedCall;

// A clip of `frames` frames of captions on D1 (and a named start timecode
// when given).
qeltest::Sequence CaptionClip(int32_t frames, ExactEditRate_t rate = ER_25,
                              const timecode_t* start = nullptr, uint8_t cdpRate = 3) {
    // The default cdpRate of 3 goes with the default 25 fps; a caller that changes the rate passes
    // the matching code, as 29.97 does with 4.
    qeltest::SequenceBuilder b(rate);
    AComposition* data = b.DataMedia(frames);
    qeltest::SetCaptions(data, frames, cdpRate);
    b.Data(1).Clip(data, 0, frames);
    if (start != nullptr) b.StartTimecode(*start);
    b.Name("Interview");
    return b.Build();
}

std::string ReadWhole(const std::string& path) {
    // Binary mode keeps line ends as written.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> ProcessorCalls(std::string_view name) {
    std::vector<std::string> out;
    // Compares the whole call name and keeps the log's order, so an expected vector also fixes how
    // often a call was made.
    for (const LoggedCall& c : qelsim::CallLogOf("ancsdk"))
        if (c.call == name) out.push_back(c.Text());
    return out;
}

// The payload bytes of each packet of an element, in hex as the processor logs them.
std::vector<std::string> PacketHex(const std::vector<uint8_t>& element) {
    std::vector<std::string> out;
    // The first packet header follows 20 bytes of key and length and the two-byte count at offsets
    // 20 and 21.
    size_t p = 22;
    const size_t count = size_t(element[20]) << 8 | element[21];
    for (size_t i = 0; i < count; ++i) {
        // The sample count sits at offset 4 of the packet header, after line, wrapping and coding;
        // the payload starts at offset 14.
        const size_t n = size_t(element[p + 4]) << 8 | element[p + 5];
        std::string hex;
        // Two hex digits and the terminating zero.
        char b[3];
        for (size_t k = 0; k < n; ++k) {
            std::snprintf(b, sizeof b, "%02X", element[p + 14 + k]);
            hex += b;
        }
        out.push_back(hex);
        // Steps by the sample count, which holds for elements whose arrays have one-byte elements
        // and no filling.
        p += 14 + n;
    }
    return out;
}

struct Outcome {
    bool result;
    std::string errorText;
    bool aborted;
};

Outcome Export(CaptionExport& exporter, const std::string& path) {
    Outcome o{false, {}, false};
    // Widens char by char, which gives valid UTF-16 for plain ASCII paths.
    const std::u16string path16(path.begin(), path.end());
    o.result = exporter.ExportTo(path16.c_str(), o.errorText, o.aborted);
    return o;
}

TEST(CaptionExport, EveryPacketOfEveryFrameReachesTheProcessorInOrderAndIsWritten) {
    // The drop-frame flag of this timecode is what SetDropFrame(1) and the semicolons in the
    // expected texts come from.
    const timecode_t start = TCConstruct(10, 0, 0, 0, 30, true);
    qeltest::Sequence clip = CaptionClip(4, ER_29_97, &start, 4);
    TempDir dir;
    const std::string path = dir / "captions.qcc";
    {
        CaptionExport exporter(nullptr, clip);
        const Outcome o = Export(exporter, path);
        ASSERT_TRUE(o.result);
        EXPECT_EQ(o.errorText, "");
        EXPECT_FALSE(o.aborted);
        EXPECT_EQ(exporter.FramesProcessed(), 4u);
    }
    // The project's type (29.97) gives the rate code.
    EXPECT_EQ(ProcessorCalls("processor.Init"),
              std::vector<std::string>{"processor.Init(" + path + ", 10:00:00;00, 4, 1920, 1080)"});
    EXPECT_EQ(ProcessorCalls("processor.SetDropFrame"),
              std::vector<std::string>{"processor.SetDropFrame(1)"});
    std::vector<std::string> expected;
    for (int32_t f = 0; f < 4; ++f) {
        expected.push_back("processor.BeginFrame(" + std::to_string(f) + ", 2)");
        // The expected packets are computed from the same source elements that the clip carries,
        // two for each frame. Two hex digits make one byte, so size / 2 is the sample count and
        // the array count.
        const std::vector<std::string> hex = PacketHex(qeltest::CaptionElement(f, 4));
        for (size_t i = 0; i < hex.size(); ++i)
            expected.push_back("processor.ProcessPacket(" + std::to_string(i) + ", 9 1 4 " +
                               std::to_string(hex[i].size() / 2) + " " +
                               std::to_string(hex[i].size() / 2) + " 1, " + hex[i] + ")");
        expected.push_back("processor.EndFrame(1)");
    }
    // The three calls are gathered into one list instead of using ProcessorCalls, so that their
    // interleaving is compared too.
    std::vector<std::string> frames;
    for (const LoggedCall& c : qelsim::CallLogOf("ancsdk"))
        if (c.call == "processor.BeginFrame" || c.call == "processor.ProcessPacket" ||
            c.call == "processor.EndFrame")
            frames.push_back(c.Text());
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(ProcessorCalls("processor.EndProcessing"),
              std::vector<std::string>{"processor.EndProcessing(1)"});

    auto file = qelsim::ParseCaptionFileText(ReadWhole(path));
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(file->dropFrame);
    ASSERT_EQ(file->frames.size(), 4u);
    EXPECT_EQ(file->frames[0].timecode, "10:00:00;00");
    EXPECT_EQ(file->frames[3].timecode, "10:00:00;03");
    EXPECT_EQ(file->frames[2].packets.size(), 2u);
    EXPECT_NE(qelsim::ConsoleText().find(
                  "Decoded 436M ANC Closed Caption data from clip:\"Interview\" - 4 frames"),
              std::string::npos);
    // The exporter has left its scope by now, so a count above 0 would mean a processor reference
    // that was not released.
    EXPECT_EQ(qelsim::AncPluginObjects(), 0);
}

TEST(CaptionExport, WithoutANamedTimecodeInitGetsNoTextAndNoDropFrame) {
    // Project type 5 maps to rate code 3, the third argument expected for Init.
    qelsim::SetProjectType(projType_t(5));
    qeltest::Sequence clip = CaptionClip(2);
    TempDir dir;
    CaptionExport exporter(nullptr, clip);
    ASSERT_TRUE(Export(exporter, dir / "c.qcc").result);
    EXPECT_EQ(
        ProcessorCalls("processor.Init"),
        std::vector<std::string>{"processor.Init(" + dir / "c.qcc" + ", (null), 3, 1920, 1080)"});
    EXPECT_EQ(ProcessorCalls("processor.SetDropFrame"),
              std::vector<std::string>{"processor.SetDropFrame(0)"});
    auto file = qelsim::ParseCaptionFileText(ReadWhole(dir / "c.qcc"));
    ASSERT_TRUE(file.has_value());
    // Without a start timecode the file counts from zero, with a colon before the frames for
    // non-drop.
    EXPECT_EQ(file->frames[1].timecode, "00:00:00:01");
}

TEST(CaptionExport, AGivenProcessorIsUsedAndKeepsItsReferences) {
    qeltest::Sequence clip = CaptionClip(2);
    NUXPtr<INUXComponentFactory> factory;
    ASSERT_EQ(NUXGetHostInterface(IID_INUXComponentFactory, factory.OutVoid()), NUX_S_OK);
    NUXPtr<AncSDK::IADPProcessor> processor;
    ASSERT_EQ(factory->CreateComponent(AncSDK::CLSID_DefaultCaptionDecoder, nullptr,
                                       AncSDK::IID_IADPProcessor, processor.OutVoid()),
              NUX_S_OK);
    TempDir dir;
    {
        CaptionExport exporter(processor.Get(), clip);
        // Copying and assigning both have to keep the references to the shared processor balanced;
        // the object count at the end would show a slip.
        CaptionExport copy(exporter);
        copy = exporter;
        ASSERT_TRUE(Export(copy, dir / "c.qcc").result);
        // The copy counted its own frames.
        EXPECT_EQ(copy.FramesProcessed(), 2u);
        EXPECT_EQ(exporter.FramesProcessed(), 0u);
    }
    // The one creation is the test's own call above, so the exporters made no processor
    // themselves.
    EXPECT_EQ(qelsim::NuxCallCount(qelsim::NuxCall::CreateComponent), 1u);
    // Gives up the test's reference. The count reaches 0 only if the destroyed exporters returned
    // theirs.
    processor = nullptr;
    EXPECT_EQ(qelsim::AncPluginObjects(), 0);
}

TEST(CaptionExport, ProjectType26TakesTheCodeFromTheTargetRate) {
    // By number alone, type 26 maps to 5. Here the target format's true rate of 60 decides, giving
    // 8.
    qelsim::SetProjectType(projType_t(26));
    QelTargetFormat format;
    format.trueRate = 60.0;
    qelsim::SetTargetFormat(format);
    qeltest::Sequence clip = CaptionClip(1);
    TempDir dir;
    CaptionExport exporter(nullptr, clip);
    ASSERT_TRUE(Export(exporter, dir / "c.qcc").result);
    EXPECT_EQ(
        ProcessorCalls("processor.Init"),
        std::vector<std::string>{"processor.Init(" + dir / "c.qcc" + ", (null), 8, 1920, 1080)"});
}

// Failure rows that run the play: the result true with the code.
TEST(CaptionExport, DecoderFailuresAreReportedThroughTheErrorText) {
    struct Case {
        const char* call;
        const char* code;
        uint32_t framesProcessed;
    };
    // Both calls fail before the first frame, so no frames are processed in either row.
    const Case cases[] = {
        {"processor.Init", "CAPTIONEXPORT_DECODER_INIT_FAILED", 0},
        {"processor.BeginProcessing", "CAPTIONEXPORT_DECODER_BEGINPROCESSING_FAILED", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Comes before the clip and the fault are set up, so that each row sees its own log and
        // console text only.
        qelsim::ResetAll();
        qeltest::Sequence clip = CaptionClip(3);
        TempDir dir;
        qelsim::PlanFault("ancsdk", c.call, 1, qelsim::FaultAction::Answer(NUX_E_FAIL));
        CaptionExport exporter(nullptr, clip);
        const Outcome o = Export(exporter, dir / "c.qcc");
        // A true result does not mean captions were decoded; the caller has to look at errorText
        // as well.
        EXPECT_TRUE(o.result);
        EXPECT_EQ(o.errorText, c.code);
        EXPECT_FALSE(o.aborted);
        EXPECT_EQ(exporter.FramesProcessed(), c.framesProcessed);
        // EndProcessing is called even after a failed Init or BeginProcessing, and with 1, since
        // nobody aborted.
        EXPECT_EQ(ProcessorCalls("processor.EndProcessing"),
                  std::vector<std::string>{"processor.EndProcessing(1)"});
        EXPECT_NE(qelsim::ConsoleText().find("ERROR: Decoding 436M ANC Closed Caption data from "
                                             "clip:\"Interview\" - 0 of 3 frames processed."),
                  std::string::npos);
    }
}

TEST(CaptionExport, AClipWithoutADataTrackIsAnErrorNotAnAssertion) {
    qeltest::SequenceBuilder b(ER_25);
    b.Video(1).Clip(b.VideoMedia(3), 0, 3);
    qeltest::Sequence clip = b.Build();
    TempDir dir;
    CaptionExport exporter(nullptr, clip);
    const Outcome o = Export(exporter, dir / "c.qcc");
    // Reported like a decoder failure, with a true result and a code, but before Init, so no file
    // is created.
    EXPECT_TRUE(o.result);
    EXPECT_EQ(o.errorText, "CAPTIONEXPORT_NO_DATA_TRACK");
    EXPECT_TRUE(ProcessorCalls("processor.Init").empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "c.qcc"));
}

TEST(CaptionExport, AFailedFrameEndsFalseCountsAndThePlayGoesOn) {
    qeltest::SequenceBuilder b(ER_25);
    AComposition* data = b.DataMedia(3);
    qeltest::SetCaptions(data, 3, 3);
    // Frame 1: a packet of two-byte elements fails the consistency check.
    qelsim::ANCPacket wide;
    wide.payload = {1, 2, 3, 4};
    std::vector<uint8_t> element = qelsim::MakeANCElement({wide});
    // The element size is the last field of the 14-byte packet header, and byte 13 is its lowest.
    // The builder writes 1 there, so the byte is patched afterwards.
    element[22 + 13] = 2;  // element size 2
    qelsim::SetANCElement(qeltest::SequenceBuilder::MediaOf(data), 1, element);
    b.Data(1).Clip(data, 0, 3);
    qeltest::Sequence clip = b.Build();
    // Frame 2: BeginFrame fails.
    qelsim::PlanFault("ancsdk", "processor.BeginFrame", 3, qelsim::FaultAction::Answer(NUX_E_FAIL));
    TempDir dir;
    CaptionExport exporter(nullptr, clip);
    const Outcome o = Export(exporter, dir / "c.qcc");
    EXPECT_TRUE(o.result);
    // A failed frame leaves the error text empty; it shows in EndFrame(0) and in the missing
    // packets. FramesProcessed counts it like a good one.
    EXPECT_EQ(o.errorText, "");
    EXPECT_EQ(exporter.FramesProcessed(), 3u);
    EXPECT_EQ(ProcessorCalls("processor.EndFrame"),
              (std::vector<std::string>{"processor.EndFrame(1)", "processor.EndFrame(0)",
                                        "processor.EndFrame(0)"}));
    auto file = qelsim::ParseCaptionFileText(ReadWhole(dir / "c.qcc"));
    ASSERT_TRUE(file.has_value());
    // The failed frames keep their place in the file, so later frames do not move up.
    ASSERT_EQ(file->frames.size(), 3u);
    EXPECT_EQ(file->frames[0].packets.size(), 2u);
    EXPECT_TRUE(file->frames[1].packets.empty());
}

TEST(CaptionExport, EarlyRefusalsExportNothing) {
    qeltest::Sequence clip = CaptionClip(2);
    TempDir dir;
    std::string errorText;
    bool aborted = false;
    {
        CaptionExport exporter(nullptr, clip);
        // A null path is turned down with a plain false, without a raise or an error text.
        EXPECT_FALSE(exporter.ExportTo(nullptr, errorText, aborted));
    }
    {
        // A lone surrogate is no UTF-16 text.
        const char16_t bad[] = {u'/', char16_t(0xD800), u'x', 0};
        CaptionExport exporter(nullptr, clip);
        EXPECT_FALSE(exporter.ExportTo(bad, errorText, aborted));
    }
    {
        // A processor that can't be created is not raised either: the result is false and the
        // reason goes to the console.
        qelsim::ScriptNuxCall(qelsim::NuxCall::CreateComponent, 1, NUX_E_CLASS_NOT_REGISTERED);
        CaptionExport exporter(nullptr, clip);
        EXPECT_FALSE(Export(exporter, dir / "c.qcc").result);
        EXPECT_NE(
            qelsim::ConsoleText().find("DefaultCaptionDecoder component could not be created.\n"),
            std::string::npos);
    }
    {
        qelsim::ScriptNuxCall(qelsim::NuxCall::HostEntry, 1, NUX_E_FAIL);
        CaptionExport exporter(nullptr, clip);
        // Unlike the refusals above, a failing host entry is raised as its own result code, so
        // callers must be ready to catch it.
        EXPECT_EQ(qeltest::RaisedCode<int32_t>([&] { Export(exporter, dir / "c.qcc"); }),
                  NUX_E_FAIL);
    }
    {
        // The entry answers success, yet the export raises NUX_E_NULLOBJECT: a good code alone is
        // not enough for it to go on.
        qelsim::ScriptNuxCall(qelsim::NuxCall::HostEntry, 1, NUX_S_OK);
        CaptionExport exporter(nullptr, clip);
        EXPECT_EQ(qeltest::RaisedCode<int32_t>([&] { Export(exporter, dir / "c.qcc"); }),
                  NUX_E_NULLOBJECT);
    }
    // These two were handed to the direct ExportTo calls; Export fills an Outcome of its own.
    EXPECT_TRUE(errorText.empty());
    EXPECT_FALSE(aborted);
    EXPECT_TRUE(ProcessorCalls("processor.Init").empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "c.qcc"));
}

TEST(CaptionExport, AClipOfExactlyOneDayIsExportedOneFrameMoreIsRefused) {
    // One day at 25 fps is 25 x 86400 = 2,160,000 frames. That length is accepted and 2,160,001 is
    // refused.
    const int32_t day = 25 * 86400;
    // Ends the play after two frames, so the accepted length does not run through a whole day.
    qelsim::SetPlayFrameLimit(2);
    for (const int32_t length : {day, day + 1}) {
        SCOPED_TRACE(length);
        qeltest::SequenceBuilder b(ER_25);
        b.Data(1).Clip(b.DataMedia(length), 0, length);
        qeltest::Sequence clip = b.Build();
        TempDir dir;
        CaptionExport exporter(nullptr, clip);
        EXPECT_EQ(Export(exporter, dir / "c.qcc").result, length == day);
    }
}

TEST(CaptionExport, ProgressOpensBelowSevenEighthsAndClosesAfterTheLastClip) {
    qeltest::Sequence clip = CaptionClip(4);
    TempDir dir;
    {
        CaptionExport exporter(nullptr, clip);
        ASSERT_TRUE(Export(exporter, dir / "a.qcc").result);
        const auto therms = qelsim::Therms();
        ASSERT_FALSE(therms.empty());
        EXPECT_EQ(therms.front().text, "Converting 436M ANC Closed Caption data...");
        // The bar counts frames, and its last update reaches the clip's full length.
        EXPECT_EQ(therms.back().current, 4);
        EXPECT_EQ(therms.back().total, 4);
        EXPECT_FALSE(therms.back().flag);
        EXPECT_EQ(exporter.ProgressOffset(), 4);
    }
    qelsim::ResetAll();
    {
        // Clip 2 of 3, after 4 frames of a total of 12.
        CaptionExport exporter(nullptr, clip, 2, 3, 4, 12);
        ASSERT_TRUE(Export(exporter, dir / "b.qcc").result);
        const auto therms = qelsim::Therms();
        ASSERT_FALSE(therms.empty());
        EXPECT_EQ(therms.front().text, "Converting 436M ANC Closed Caption data 2 of 3 Clip(s)");
        EXPECT_EQ(therms.front().current, 5);
        EXPECT_EQ(therms.back().current, 8);
        EXPECT_EQ(exporter.ProgressOffset(), 8);
        // For a clip in the middle of a batch, a single UIstat call is expected, the reset.
        std::vector<std::string> core;
        for (const LoggedCall& c : qelsim::CallLogOf("core"))
            if (c.call.rfind("UIstat", 0) == 0) core.push_back(c.call);
        EXPECT_EQ(core, std::vector<std::string>{"UIstatReset"});
    }
    qelsim::ResetAll();
    {
        // Already past 7/8 of the total: no bar for this clip.
        CaptionExport exporter(nullptr, clip, 3, 3, 11, 12);
        ASSERT_TRUE(Export(exporter, dir / "c.qcc").result);
        EXPECT_TRUE(qelsim::Therms().empty());
    }
}

TEST(CaptionExport, SetAbortFlagStopsAsASuccessAndAUserCancelAsAnAbort) {
    qeltest::Sequence clip = CaptionClip(6);
    TempDir dir;
    {
        CaptionExport exporter(nullptr, clip);
        qelsim::SetThermObserver([&](const char*, int32_t current, int32_t) {
            // The flag is set from inside the progress callback, in the middle of the play.
            // Returning false keeps the bar from reporting a cancel, so the two ways of stopping
            // stay apart.
            if (current == 2) exporter.SetAbortFlag(true);
            return false;
        });
        const Outcome o = Export(exporter, dir / "a.qcc");
        EXPECT_TRUE(o.result);
        EXPECT_EQ(o.errorText, "");
        EXPECT_FALSE(o.aborted);
        // The stop takes effect right at the second frame, and what was decoded until then is
        // finished as a normal end with EndProcessing(1).
        EXPECT_EQ(exporter.FramesProcessed(), 2u);
        EXPECT_EQ(ProcessorCalls("processor.EndProcessing"),
                  std::vector<std::string>{"processor.EndProcessing(1)"});
        // A second export stops before its first step.
        EXPECT_TRUE(Export(exporter, dir / "a2.qcc").result);
        // The flag outlasts the first export, and the frame count is neither reset nor advanced by
        // the second.
        EXPECT_EQ(exporter.FramesProcessed(), 2u);
    }
    qelsim::ResetAll();
    {
        // The second bar update answers with a cancel. This gives a false result with aborted set,
        // passes 0 to EndProcessing and leaves no file, whereas the flag gives a true result.
        qelsim::CancelThermAtCall(2);
        CaptionExport exporter(nullptr, clip);
        const Outcome o = Export(exporter, dir / "b.qcc");
        EXPECT_FALSE(o.result);
        EXPECT_TRUE(o.aborted);
        EXPECT_EQ(o.errorText, "");
        // Only an upper bound is checked, so the test does not depend on the exact frame at which
        // the cancel is noticed.
        EXPECT_LT(exporter.FramesProcessed(), 6u);
        EXPECT_EQ(ProcessorCalls("processor.EndProcessing"),
                  std::vector<std::string>{"processor.EndProcessing(0)"});
        EXPECT_FALSE(std::filesystem::exists(dir / "b.qcc"));
        EXPECT_EQ(qelsim::ConsoleText().find("Decoded 436M"), std::string::npos);
    }
}

TEST(CaptionExport, TheKLHeaderToggleIsReadAtEveryFrame) {
    const std::string key = "/Varnholt/EnableKLHeaderRemoving";
    qeltest::Sequence clip = CaptionClip(3);
    TempDir dir;
    CaptionExport exporter(nullptr, clip);
    ASSERT_TRUE(Export(exporter, dir / "c.qcc").result);
    // Three frames, three reads: the toggle is not cached, so a change during an export would
    // affect the frames after it.
    EXPECT_EQ(qelsim::ToggleReads(key), 3);
    // With the key and length removed by the engine, a KL-wrapped buffer is
    // read from its first byte: its key is no packet count of this element.
    qelsim::ResetAll();
    // Set after ResetAll and before the export, on the same clip, whose elements still carry their
    // key and length.
    qelsim::SetToggle(key, true);
    CaptionExport keyed(nullptr, clip);
    ASSERT_TRUE(Export(keyed, dir / "d.qcc").result);
    // 1550 is 0x060E, the first two key bytes taken as a packet count.
    EXPECT_EQ(ProcessorCalls("processor.BeginFrame").front(), "processor.BeginFrame(0, 1550)");
}

TEST(CaptionExport, OffTheMainThreadTheExportRunsWithoutAProgressBar) {
    qeltest::Sequence clip = CaptionClip(3);
    TempDir dir;
    CaptionExport exporter(nullptr, clip);
    Outcome o{};
    // The worker writes o and the test reads it after join(), so the two threads do not touch it
    // at the same time.
    std::thread worker([&] { o = Export(exporter, dir / "c.qcc"); });
    worker.join();
    EXPECT_TRUE(o.result);
    EXPECT_EQ(exporter.FramesProcessed(), 3u);
    // Being off the main thread costs only the bar; the frames and the file come out as usual.
    EXPECT_TRUE(qelsim::Therms().empty());
    EXPECT_TRUE(std::filesystem::exists(dir / "c.qcc"));
}

TEST(CaptionExport, StrategyAnswersOfTheEngine) {
    qeltest::Sequence clip = CaptionClip(1, ER_29_97);
    CaptionExport exporter(nullptr, clip);
    // The argument makes no difference: both values give 1.
    EXPECT_EQ(exporter.GetAttrEssenceDataFormat(true), 1);
    EXPECT_EQ(exporter.GetAttrEssenceDataFormat(false), 1);
    EXPECT_EQ(exporter.GetSamplesToRead(7), 7);
    // The rate is expected as the decimal 29.97. EXPECT_DOUBLE_EQ would reject 30000/1001, which
    // is about 29.97003.
    EXPECT_DOUBLE_EQ(exporter.GetEditRate(), 29.97);
    // Both start at 0, so the 50s must have been written by the call.
    uint32_t a = 0, b = 0;
    EXPECT_TRUE(exporter.ShouldContinueBufferingANCData(a, b));
    EXPECT_EQ(a, 50u);
    EXPECT_EQ(b, 50u);
}

}  // namespace
