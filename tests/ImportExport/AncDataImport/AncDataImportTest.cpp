/*
 * Exports generated captions to a temporary file, imports them again through AncDataImporter and
 * compares the resulting media, the plug-in's call log, the console text and the progress reports
 * with what is expected. Init finds a producer plug-in by the file's extension through
 * AncPluginRegistry and opens the file; ImportAncData then plays the plug-in, frame by frame, into
 * the clip. The engine and the plug-in are simulated and share global state, so the tests that
 * count calls or plan failures call ResetAll after the export, and most plan a failure only once
 * Init has succeeded. The registry and the producer node also have tests of their own.
 */
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "engine/NVSVideoSample.h"
#include "nux/NUXPluginHost.h"
#include "qelsim/Anc.h"
#include "qelsim/Console.h"
#include "qelsim/Dialog.h"
#include "qelsim/Engine.h"
#include "qelsim/Kit.h"
#include "qelsim/Media.h"
#include "qelsim/Nux.h"
#include "qelsim/Progress.h"
#include "qelsim/Sim.h"

#include "ImportExport/AncDataImport/AncDataImport.h"
#include "ImportExport/AncDataImport/AncPluginProducer.h"
#include "ImportExport/AncDataImport/AncPluginRegistry.h"
#include "ImportExport/CaptionExport/CaptionExport.h"
#include "support/CaptionPackets.h"
#include "support/RaisedCode.h"
#include "support/SequenceBuilder.h"
#include "support/TempDir.h"

namespace {

constexpr projType_t kProject25 = projType_t(5);  // caption rate code 3

// Widens every char to one UTF-16 unit, which is a right conversion for ASCII text only; the test
// paths have to stay within that.
std::u16string U16(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// The stream is a temporary and closes at the end of the statement, so the file is complete when
// the function returns. Binary mode keeps line ends as given.
void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Exports `frames` frames of real captions (from 10:00:00:00) into path.
void ExportCaptions(const std::string& path, int32_t frames) {
    // The ASSERTs leave only this function, not the test that called it, and they are the reason
    // it returns void. The 3 passed to SetCaptions has to match the 3 passed to CaptionElement
    // where the imported elements are compared.
    qeltest::SequenceBuilder b(ER_25);
    AComposition* data = b.DataMedia(frames);
    qeltest::SetCaptions(data, frames, 3);
    b.Data(1).Clip(data, 0, frames);
    b.StartTimecode(TCConstruct(10, 0, 0, 0, 25, false));
    qeltest::Sequence clip = b.Build();
    CaptionExport exporter(nullptr, clip);
    std::string errorText;
    bool aborted = false;
    const std::u16string path16 = U16(path);
    ASSERT_TRUE(exporter.ExportTo(path16.c_str(), errorText, aborted));
    ASSERT_EQ(errorText, "");
}

// The clip's name matters to the tests: it becomes the media file name (Captions.anc) and appears
// in the console messages. The result owns the composition; tests in which the importer disposes
// of it call release() first.
qelsim::Owned<AComposition> NewClip(const char* name = "Captions") {
    qelsim::Owned<AComposition> clip(AComposition::New(AComposition::kMasterMob, ER_25));
    clip->SetName(name);
    return clip;
}

// The logged plug-in calls with exactly this name, in the order they were made and with their
// arguments as text.
std::vector<std::string> PluginCalls(std::string_view name) {
    std::vector<std::string> out;
    for (const qelsim::LoggedCall& c : qelsim::CallLogOf("ancsdk"))
        if (c.call == name) out.push_back(c.Text());
    return out;
}

// The importer after its Init over path.
struct Import {
    // Only constructs the importer. Init is left to the test, because its result is often the
    // thing checked.
    explicit Import(const std::string& path)
        : path16(U16(path)), importer(path16.c_str(), kProject25, ER_25) {}
    // Has to stay declared before importer: members are initialised in this order, and the
    // importer's constructor is given path16.c_str().
    std::u16string path16;
    AncDataImporter importer;
};

TEST(AncDataImport, ExportedCaptionsImportBackFrameForFrameByteForByte) {
    TempDir dir;
    const std::string path = dir / "interview.qcc";
    ExportCaptions(path, 5);
    // Clears what the export left in the simulator, so that the calls counted below come from the
    // import alone.
    qelsim::ResetAll();

    Import in(path);
    ASSERT_TRUE(in.importer.Init());
    char tc[16] = {};
    in.importer.GetStartingTC(tc);
    EXPECT_STREQ(tc, "10:00:00:00");
    const timecode_t start = TCConstruct(10, 0, 0, 0, 25, false);
    // Gives the importer the file's own start as the override; it comes back as the 10:00:00:00 in
    // the producer.Init call checked below.
    in.importer.SetOverrideTC(&start);
    qelsim::Owned<AComposition> clip = NewClip();
    AComposition* composition = clip.get();
    VolumeGroup volumes("/media/Avid MediaFiles");
    ASSERT_TRUE(in.importer.ImportAncData(&composition, &volumes));
    // A successful import fills the clip it was given and leaves the caller's pointer as it was.
    // On a failed play the pointer is cleared instead.
    EXPECT_EQ(composition, clip.get());

    AMediaDesc* media = qeltest::SequenceBuilder::MediaOf(composition);
    ASSERT_NE(media, nullptr);
    EXPECT_EQ(media->GetKind(), kTrackKindData);
    // The file name is made of the volume's folder, the clip's name and the extension .anc.
    EXPECT_EQ(media->GetFileName(), "/media/Avid MediaFiles/Captions.anc");
    EXPECT_EQ(composition->GetLength(), 5);
    for (int32_t f = 0; f < 5; ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(qelsim::GetANCElement(media, f), qeltest::CaptionElement(f, 3));
    }
    // The last argument is the caption rate code that belongs to kProject25.
    EXPECT_EQ(PluginCalls("producer.Init"),
              std::vector<std::string>{"producer.Init(" + path + ", 10:00:00:00, 3)"});
    // One EndFrame for each of the 5 frames, then a single EndProcessing with 1 for success; a
    // play that fails ends with EndProcessing(0).
    EXPECT_EQ(PluginCalls("producer.EndFrame").size(), 5u);
    EXPECT_EQ(PluginCalls("producer.EndProcessing"),
              std::vector<std::string>{"producer.EndProcessing(1)"});
    const auto therms = qelsim::Therms();
    // front() and back() on an empty list are undefined, so the test must stop here if no progress
    // was reported.
    ASSERT_FALSE(therms.empty());
    EXPECT_EQ(therms.front().text, "Importing Closed Caption data...");
    EXPECT_EQ(therms.front().current, 2);  // the writer's position + 1
    EXPECT_EQ(therms.back().current, 5);   // never past the total
}

TEST(AncDataImport, InitPicksThePluginByTheLastComponentsExtension) {
    TempDir dir;
    // A path longer than 260 characters is kept whole.
    std::string folder = dir.path();
    // Each pass adds 1 + 50 + 2 = 53 characters, so six folders alone give 318, past the 260 asked
    // for below. create_directory makes one level at a time, which is why it runs inside the loop.
    // The ".d" endings put dots in the folders, so a search that stops at the wrong dot finds the
    // wrong extension.
    for (int i = 0; i < 6; ++i) {
        folder += "/" + std::string(50, char('a' + i)) + ".d";
        std::filesystem::create_directory(folder);
    }
    const std::string longPath = folder + "/c.qcc";
    ASSERT_GT(longPath.size(), 260u);
    ExportCaptions(longPath, 2);
    // Four names that must not match qcc: another case, a dot with nothing after it, no dot at
    // all, and a dot that belongs to the folder and not to the file.
    WriteText(dir / "UPPER.QCC", "");
    WriteText(dir / "dotted.", "");
    WriteText(dir / "plain", "");
    std::filesystem::create_directory(dir / "x.qcc");
    WriteText(dir / "x.qcc/plain", "");

    EXPECT_TRUE(Import(longPath).importer.Init());
    for (const std::string name : {"UPPER.QCC", "dotted.", "plain", "x.qcc/plain"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(Import(dir / name).importer.Init());
    }
    // These four files are empty, so Init would fail on them even if a plug-in had been chosen.
    // The single Open call, made for the long path, shows that they were turned down by name
    // before a plug-in saw them.
    EXPECT_EQ(PluginCalls("producer.Open").size(), 1u);
}

TEST(AncDataImport, MalformedAndTruncatedCaptionFilesAreNotOpened) {
    TempDir dir;
    const std::string good = dir / "good.qcc";
    ExportCaptions(good, 3);
    std::ifstream in(good, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string text = s.str();
    const size_t firstPacket = text.find("packet ");
    // Start of the last field on the first packet's line: the line's end is found first, then the
    // last space before it. The cases below damage the payload digits at this place.
    const size_t hex = text.rfind(' ', text.find('\n', firstPacket)) + 1;

    struct Case {
        const char* what;
        std::string text;
    };
    // Each of the four copies differs from the good text in one place. G is no hex digit, and
    // erasing two digits removes one payload byte while the packet's header keeps the old length.
    std::string badHex = text;
    badHex[hex] = 'G';
    std::string shortPayload = text;
    shortPayload.erase(hex, 2);
    std::string lyingCount = text;
    // The file has 3 frames, so an end record that says 4 contradicts it.
    lyingCount.replace(lyingCount.find("end 3"), 5, "end 4");
    std::string hugeCount = text;
    // The replaced text is 19 characters long: "frame " is 6, the timecode 11, and " 2" the packet
    // count. The first frame then announces 65535 packets while two follow.
    hugeCount.replace(hugeCount.find("frame 10:00:00:00 2"), 19, "frame 10:00:00:00 65535");
    // The first cut falls 12 characters into the packet record, 5 past the word "packet " itself.
    // In the last case the literal is split after \x7f because a hex escape takes in every hex
    // digit that follows, and the E would become part of it.
    const Case cases[] = {
        {"empty", ""},
        {"cut in a packet", text.substr(0, firstPacket + 12)},
        {"no end record", text.substr(0, text.find("end 3"))},
        {"frame count differs", lyingCount},
        {"bad hex", badHex},
        {"payload shorter than its header says", shortPayload},
        {"more packets announced than follow", hugeCount},
        {"not a caption file",
         "\x7f"
         "ELF\x02\x01\x01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // Each text is tried twice: directly in the parser, which must also give a reason, and as
        // a file through the importer.
        EXPECT_FALSE(qelsim::ParseCaptionFileText(c.text, &error).has_value());
        EXPECT_FALSE(error.empty());
        WriteText(dir / "bad.qcc", c.text);
        Import bad(dir / "bad.qcc");
        EXPECT_FALSE(bad.importer.Init());
        qelsim::Owned<AComposition> clip = NewClip();
        AComposition* composition = clip.get();
        // An import after a failed Init returns false and adds no track to the clip.
        EXPECT_FALSE(bad.importer.ImportAncData(&composition, nullptr));
        EXPECT_EQ(composition->GetNumTracks(), 0);
    }
}

TEST(AncDataImport, TheRegistrySkipsDefinitionsWhoseSizesDoNotFit) {
    const _nuxUID low = NUXUIDFromString("00000001-0000-0000-0000-000000000000");
    const _nuxUID high = NUXUIDFromString("F0000001-0000-0000-0000-000000000000");
    const _nuxUID lying = NUXUIDFromString("00000000-0000-0000-0000-000000000001");
    // high is added before low on purpose. Both lists hold def, so finding low for it below shows
    // that the class id decides and not the order in which the definitions were added.
    qelsim::AddAncProducerDefinition({high, std::nullopt, std::string("abc;def"), std::nullopt});
    qelsim::AddAncProducerDefinition({low, std::nullopt, std::string("xyz;def"), std::nullopt});
    // The three definitions with the id lying and the one without an id must all be dropped. Of
    // the seven added here only high, low and the list of 254 characters are kept.
    qelsim::AddAncProducerDefinition({lying, 17u, std::string("lie"), std::nullopt});
    qelsim::AddAncProducerDefinition({lying, std::nullopt, std::string("lie"), 256u});
    qelsim::AddAncProducerDefinition({lying, std::nullopt, std::nullopt, std::nullopt});
    qelsim::AddAncProducerDefinition(
        {std::nullopt, std::nullopt, std::string("noid"), std::nullopt});
    qelsim::AddAncProducerDefinition({NUXUIDFromString("00000002-0000-0000-0000-000000000000"),
                                      std::nullopt, std::string(254, 'w'), std::nullopt});
    AncPluginRegistry registry;
    registry.Load();
    EXPECT_EQ(registry.Size(), 4u);  // the stand-in's own, high, low and the 254-byte list
    _nuxUID found{};
    // An extension list is split at the semicolons: abc is found although high registered it as
    // part of abc;def.
    EXPECT_TRUE(registry.FindByExtension("abc", &found));
    EXPECT_EQ(found, high);
    EXPECT_TRUE(registry.FindByExtension("def", &found));
    EXPECT_EQ(found, low);  // the smaller class id wins
    EXPECT_TRUE(registry.FindByExtension("qcc", &found));
    EXPECT_EQ(found, qelsim::kCaptionProducerClassId);
    // The lookup is case-sensitive, so ABC does not find abc. lie and noid were named only by
    // definitions that were dropped, and an empty extension matches nothing.
    for (const char* none : {"ABC", "lie", "noid", ""}) {
        SCOPED_TRACE(none);
        EXPECT_FALSE(registry.FindByExtension(none, &found));
    }
}

TEST(AncDataImport, TheRegistryWithoutAFactoryStaysEmpty) {
    // Makes the first request for the host's factory fail. Load must then leave the registry empty
    // and report it on the console instead of raising.
    qelsim::ScriptNuxCall(qelsim::NuxCall::HostEntry, 1, NUX_E_FAIL);
    AncPluginRegistry registry;
    registry.Load();
    EXPECT_EQ(registry.Size(), 0u);
    EXPECT_NE(
        qelsim::ConsoleText().find("AncData Import: Error obtaining the NUX Component Factory.\n"),
        std::string::npos);
}

TEST(AncDataImport, StartingTimecodesAreBoundedAndStartCleared) {
    AncDataImporter importer(u"/x.qcc", kProject25, ER_25);
    // The buffer starts with text in it, so reading "" back shows that GetStartingTC writes a
    // terminator even when no timecode has been set.
    char text[16] = "unchanged";
    importer.GetStartingTC(text);
    EXPECT_STREQ(text, "");
    timecode_t tc = TCConstruct(1, 0, 0, 0, 25, false);
    // Without an override the caller's timecode is overwritten with zeros: the 1 hour at 25 frames
    // put in before the call must be gone.
    importer.GetOverrideTC(&tc);
    EXPECT_EQ(tc.frames, 0);
    EXPECT_EQ(tc.fps, 0u);
    importer.SetStartingTC("01:02:03:04:567");  // 15 characters: kept out
    importer.GetStartingTC(text);
    EXPECT_STREQ(text, "");
    importer.SetStartingTC("01:02:03:04:56");  // 14
    importer.GetStartingTC(text);
    EXPECT_STREQ(text, "01:02:03:04:56");
    // A null text is ignored and keeps the stored timecode, and a null buffer is tolerated. The
    // last check would show an empty string if the first of these calls cleared it.
    importer.SetStartingTC(nullptr);
    importer.GetStartingTC(nullptr);
    importer.GetStartingTC(text);
    EXPECT_STREQ(text, "01:02:03:04:56");
}

TEST(AncDataImport, ALongOpenTimecodeIsNotKept) {
    TempDir dir;
    ExportCaptions(dir / "c.qcc", 1);
    // The plug-in's Open now answers with 300 characters. Init must still succeed, and the
    // timecode, too long to keep, is dropped and not cut short.
    qelsim::ScriptProducerOpenTimecode(std::string(300, '7'));
    Import in(dir / "c.qcc");
    ASSERT_TRUE(in.importer.Init());
    char text[16] = "x";
    in.importer.GetStartingTC(text);
    EXPECT_STREQ(text, "");
}

// A failure of the play: the error raised, no clip, the composition disposed
// of and the caller's pointer cleared.
struct PlayFailure {
    const char* what;
    // Plans the failure. The test runs it after Init, so that opening the file is not disturbed
    // and the fault falls into ImportAncData.
    std::function<void()> script;
    std::string code;
    // True when the console must hold the "Unable to decode" line and the plug-in must get
    // EndProcessing(0). The user's cancel is the one case with neither.
    bool decodeLine;
};

TEST(AncDataImport, FailuresOfThePlayRaiseAndLeaveNoClip) {
    // Both headers describe too much data in different ways. huge asks for 0x00FFFFFF * 1 =
    // 16777215 bytes. wide asks for 0x10000000 * 0x10, which is 2^32 and becomes 0 in 32 bits, so
    // a size check on a 32-bit product would let it through.
    ADPPacketHeader huge{9, 1, 4, 16, 0x00FFFFFF, 1};
    ADPPacketHeader wide{9, 1, 4, 16, 0x10000000, 0x10};
    // The number given to PlanFault picks which call fails. The cases use 1, 2 and 3, so that some
    // failures strike at the first call and others after earlier ones have succeeded.
    const PlayFailure cases[] = {
        {"timecode of another rate",
         [] {
             qelsim::PlanFault("ancsdk", "producer.Init", 1,
                               qelsim::FaultAction::Answer(AncSDK::ADP_E_TIMECODE_RATE));
             qelsim::ScriptDialogAnswer(1);
         },
         "INVALID_TIMECODE_ANCDATA", true},
        {"no video sample", [] { qelsim::PlanFault("engine", "GetVideoSample", 2); },
         "CORE_UNABLE_TO_DO", true},
        {"BeginFrame fails",
         [] {
             qelsim::PlanFault("ancsdk", "producer.BeginFrame", 2,
                               qelsim::FaultAction::Answer(NUX_E_FAIL));
         },
         "CORE_UNABLE_TO_DO", true},
        {"GetPacket fails",
         [] {
             qelsim::PlanFault("ancsdk", "producer.GetPacket", 3,
                               qelsim::FaultAction::Answer(NUX_E_FAIL));
         },
         "CORE_UNABLE_TO_DO", true},
        {"a packet larger than an element", [&] { qelsim::ScriptProducerPacketHeader(3, huge); },
         "ANC_ELEMENT_TOO_LARGE", true},
        {"count times size past 32 bits", [&] { qelsim::ScriptProducerPacketHeader(1, wide); },
         "ANC_ELEMENT_TOO_LARGE", true},
        {"more packets than the frame has", [] { qelsim::ScriptProducerPacketCount(2, 40000); },
         "CORE_UNABLE_TO_DO", true},
        {"ancillary buffer refused",
         [] {
             // The answer 5 is a final refusal and raises. The answer 9, used in the busy buffer
             // test, makes the importer ask again.
             qelsim::PlanFault("engine", "AllocateAncillaryBuffer", 1,
                               qelsim::FaultAction::Answer(5));
         },
         "CORE_MEM_ALLOC_FAILED", true},
        {"no ancillary pointer", [] { qelsim::PlanFault("engine", "GetAncillaryDataPtr", 1); },
         "CORE_UNABLE_TO_DO", true},
        {"user cancel", [] { qelsim::CancelThermAtCall(2); }, "BASE_USER_ABORT", false},
    };
    TempDir dir;
    ExportCaptions(dir / "c.qcc", 3);
    for (const PlayFailure& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case needs a fresh simulator, or faults, console text and logged calls of the
        // previous case would count here too.
        qelsim::ResetAll();
        Import in(dir / "c.qcc");
        ASSERT_TRUE(in.importer.Init());
        c.script();
        // Ownership is released because the failing import disposes of the composition itself; an
        // Owned still holding it would dispose of it a second time.
        AComposition* composition = NewClip().release();
        EXPECT_EQ(qeltest::RaisedCode([&] { in.importer.ImportAncData(&composition, nullptr); }),
                  c.code);
        EXPECT_EQ(composition, nullptr);
        // Compares two bools, so the line has to be missing when decodeLine is false as well as
        // present when it is true.
        EXPECT_EQ(qelsim::ConsoleText().find("Unable to decode") != std::string::npos,
                  c.decodeLine);
        EXPECT_EQ(PluginCalls("producer.EndProcessing"),
                  c.decodeLine ? std::vector<std::string>{"producer.EndProcessing(0)"}
                               : std::vector<std::string>{});
    }
}

TEST(AncDataImport, AFailedGetPacketEndsThePluginsFrameFirst) {
    TempDir dir;
    ExportCaptions(dir / "c.qcc", 2);
    qelsim::ResetAll();
    Import in(dir / "c.qcc");
    ASSERT_TRUE(in.importer.Init());
    // The second GetPacket falls within frame 0, which has two packets, so the failure comes while
    // the plug-in's frame is still open.
    qelsim::PlanFault("ancsdk", "producer.GetPacket", 2, qelsim::FaultAction::Answer(NUX_E_FAIL));
    AComposition* composition = NewClip().release();
    EXPECT_EQ(qeltest::RaisedCode([&] { in.importer.ImportAncData(&composition, nullptr); }),
              "CORE_UNABLE_TO_DO");
    std::vector<std::string> calls;
    // Keeps the producer calls made during the play. Open and Init come before it and are left
    // out, so that the list starts at BeginProcessing.
    for (const qelsim::LoggedCall& c : qelsim::CallLogOf("ancsdk"))
        if (c.call.rfind("producer.", 0) == 0 && c.call != "producer.Open" &&
            c.call != "producer.Init")
            calls.push_back(c.Text());
    // The order is the point: the open frame gets its EndFrame before EndProcessing closes the
    // whole run, even though the frame was not finished.
    EXPECT_EQ(calls,
              (std::vector<std::string>{"producer.BeginProcessing()", "producer.BeginFrame(0)",
                                        "producer.GetPacket()", "producer.GetPacket()",
                                        "producer.EndFrame(0)", "producer.EndProcessing(0)"}));
}

// These failures come before the first frame is played. They return false and write a console line
// instead of raising, and the composition stays with the caller, which is why the clip remains in
// an Owned here.
TEST(AncDataImport, EarlyFailuresReturnFalseWithoutTouchingTheComposition) {
    TempDir dir;
    ExportCaptions(dir / "c.qcc", 2);
    struct Case {
        const char* call;
        const char* line;
    };
    const Case cases[] = {
        {"producer.Init", "AncData Import: Error on initializing clip \"Captions\".\n"},
        {"producer.BeginProcessing",
         "AncData Import: ADP Producer couldn't start processing clip \"Captions\".\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        qelsim::ResetAll();
        Import in(dir / "c.qcc");
        // The importer's Init succeeds first. The plug-in's own Init is called later, from
        // ImportAncData, and so the fault planned below reaches it there.
        ASSERT_TRUE(in.importer.Init());
        qelsim::PlanFault("ancsdk", c.call, 1, qelsim::FaultAction::Answer(NUX_E_FAIL));
        qelsim::Owned<AComposition> clip = NewClip();
        AComposition* composition = clip.get();
        EXPECT_FALSE(in.importer.ImportAncData(&composition, nullptr));
        EXPECT_EQ(composition, clip.get());
        EXPECT_EQ(composition->GetNumTracks(), 0);
        EXPECT_NE(qelsim::ConsoleText().find(c.line), std::string::npos);
        // EndProcessing pairs with a BeginProcessing that succeeded; in neither case did one
        // succeed, so it must not be called.
        EXPECT_TRUE(PluginCalls("producer.EndProcessing").empty());
    }
    // Without Init, with a null composition, without a factory.
    AncDataImporter fresh(U16(dir / "c.qcc").c_str(), kProject25, ER_25);
    qelsim::Owned<AComposition> clip = NewClip();
    AComposition* composition = clip.get();
    // The path is good, but Init was not called, so there is no plug-in to play.
    EXPECT_FALSE(fresh.ImportAncData(&composition, nullptr));
    EXPECT_FALSE(fresh.ImportAncData(nullptr, nullptr));
    Import in(dir / "c.qcc");
    ASSERT_TRUE(in.importer.Init());
    AComposition* none = nullptr;
    EXPECT_FALSE(in.importer.ImportAncData(&none, nullptr));
    // Planned only now, after Init has used the factory with success, so the next request, made by
    // ImportAncData, is the one that fails.
    qelsim::ScriptNuxCall(qelsim::NuxCall::HostEntry, 1, NUX_E_FAIL);
    EXPECT_FALSE(in.importer.ImportAncData(&composition, nullptr));
    EXPECT_EQ(composition->GetNumTracks(), 0);
}

TEST(AncDataImport, ABusyAncillaryBufferIsAskedForAgain) {
    TempDir dir;
    ExportCaptions(dir / "c.qcc", 3);
    qelsim::ResetAll();
    Import in(dir / "c.qcc");
    ASSERT_TRUE(in.importer.Init());
    // Only the second request is answered with 9. The import has to repeat it, and the comparison
    // of all three frames shows that the retry neither loses a frame nor stores one twice.
    qelsim::PlanFault("engine", "AllocateAncillaryBuffer", 2, qelsim::FaultAction::Answer(9));
    qelsim::Owned<AComposition> clip = NewClip();
    AComposition* composition = clip.get();
    ASSERT_TRUE(in.importer.ImportAncData(&composition, nullptr));
    AMediaDesc* media = qeltest::SequenceBuilder::MediaOf(composition);
    for (int32_t f = 0; f < 3; ++f)
        EXPECT_EQ(qelsim::GetANCElement(media, f), qeltest::CaptionElement(f, 3));
}

TEST(AncPluginProducer, AnswersOfTheNode) {
    TempDir dir;
    ExportCaptions(dir / "c.qcc", 1);
    Import in(dir / "c.qcc");
    ASSERT_TRUE(in.importer.Init());
    NUXPtr<INUXComponentFactory> factory;
    ASSERT_EQ(NUXGetHostInterface(IID_INUXComponentFactory, factory.OutVoid()), NUX_S_OK);
    NUXPtr<AncSDK::IADPProducer> plugin;
    ASSERT_EQ(factory->CreateComponent(qelsim::kCaptionProducerClassId, nullptr,
                                       AncSDK::IID_IADPProducer, plugin.OutVoid()),
              NUX_S_OK);
    // The node is declared after plugin and so destroyed before it, which keeps the plug-in alive
    // for as long as the node uses it.
    qelsim::Owned<AncPluginProducer> node(
        new AncPluginProducer(plugin.Get(), NewTrackLabel(kTrackKindData, 1), 25.0));
    // After the four accepted domains the output domain is 23, and the refused ones that follow
    // must leave it there.
    for (const hwDomain d : {14, 16, 22, 23}) EXPECT_TRUE(node->CanUProduceDomain(d));
    EXPECT_EQ(node->GetOutputDomain(), 23);
    for (const hwDomain d : {13, 15, 17, 0}) EXPECT_FALSE(node->CanUProduceDomain(d));
    EXPECT_EQ(node->GetOutputDomain(), 23);
    // Labels are compared by track kind alone: the node was made with data track 1 and still
    // equals data track 7, while a video label with the same number 1 does not match.
    EXPECT_TRUE(node->EqualLabels(NewTrackLabel(kTrackKindData, 7), false));
    EXPECT_FALSE(node->EqualLabels(NewTrackLabel(kTrackKindVideo, 1), false));
    // The same request is refused with format 2 and accepted with format 1, so the value passed in
    // decides.
    uint32_t format = 2;
    EXPECT_FALSE(node->CanUProduce(0x35000000, &format));
    format = 1;
    EXPECT_TRUE(node->CanUProduce(0x35000000, &format));
    double rate = 0;
    EXPECT_TRUE(node->GetValue(0x40100000, &rate));
    EXPECT_EQ(rate, 25.0);
    // This attribute is in the node's list, as the check of list[2] shows, but GetValue has no
    // double to give for it.
    EXPECT_FALSE(node->GetValue(0x37777777, &rate));
    const uint32_t* list = nullptr;
    EXPECT_EQ(node->GetAttrList(&list), 3);
    EXPECT_EQ(list[2], 0x37777777u);
    std::ostringstream label;
    node->DumpDottyLabel(label);
    EXPECT_EQ(label.str(), "DataEssenceNullProducer");

    // A frame without packets gives the 22-byte element.
    char tc[AncSDK::kADPTimecodeBufferSize] = {};
    const std::string path = dir / "c.qcc";
    // This plug-in was made straight from the factory and is not the one the importer opened, so
    // it needs its own Open before the node can ask it for frames.
    ASSERT_EQ(plugin->Open(path.c_str(), 0, tc), NUX_S_OK);
    qelsim::ScriptProducerPacketCount(1, 0);
    VELK::SampleRequest request;
    NVS::AVideoSample* sample = nullptr;
    ASSERT_EQ(node->ExecuteRequest(request, &sample), VELK::kExecDone);
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->AncillaryData(), qelsim::MakeANCElement({}));
    // The caller owns the sample that ExecuteRequest hands out and has to give up its reference.
    // The variable keeps the old address until the next request overwrites it.
    sample->Release();
    // A busy buffer: no sample, state 1.
    qelsim::PlanFault("engine", "AllocateAncillaryBuffer", 1, qelsim::FaultAction::Answer(9));
    // sample still holds the address of the released sample when this call starts, so the null
    // checked next shows that the node clears the result when it has nothing to give.
    EXPECT_EQ(node->ExecuteRequest(request, &sample), VELK::kExecNoData);
    EXPECT_EQ(sample, nullptr);
}

}  // namespace
