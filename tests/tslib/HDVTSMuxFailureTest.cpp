// The multiplexer off the normal case: every failure reaches the caller, the
// threads are joined and the writer is closed.

#include <algorithm>
#include <functional>

#include <gtest/gtest.h>

#include "MuxStreams.h"
#include "tslib/HDVTSMux.h"

namespace {

using namespace NS_ParseTS3;
using tstest::Bytes;

// The two elementary streams of a case, held by value so that a row can damage its own copy.
struct Streams {
    Bytes video;
    Bytes audio;
};

// 13 pictures at 25 Hz last 0.52 s, and the audio is made for the same time.
Streams Good720p() {
    return {tstest::HdvVideo(720, 25, 1, 13), tstest::Mp2Audio(48000, 384000, 13 / 25.0)};
}

Streams Good1080i() {
    return {tstest::HdvVideo(1080, 25, 1, 13), tstest::Mp2Audio(48000, 384000, 13 / 25.0)};
}

// One row of the failure table. The streams come from a function, so they are built when the case
// runs and not when the table is initialised. arrange then plants read or write faults in the
// readers and the writer.
struct FailureCase {
    const char* name;
    uint32_t muxType;
    std::function<Streams()> streams;
    std::function<void(tstest::MemoryReader& video, tstest::MemoryReader& audio,
                       tstest::MemoryWriter& writer)>
        arrange;
    // True where configuration must already refuse the streams; otherwise opening succeeds and the
    // fault shows up while running.
    bool openFails;
    HRESULT run;  // S_OK: any failure
    const char* text;
};

// Generic parameters let this one lambda convert to the arrange type.
auto Nothing = [](auto&, auto&, auto&) {};

// Cut inside the last picture, a little behind its picture header.
void CutInsideTheLastPicture(Bytes& video) {
    const uint8_t picture[] = {0, 0, 1, 0};
    auto last = video.end();
    // Stepping on by one after each match finds the next start code, so last ends on the final
    // one.
    for (auto it = video.begin();
         (it = std::search(it, video.end(), picture, picture + 4)) != video.end(); ++it)
        last = it;
    // The stream must hold a picture start code with at least 300 bytes behind it, as the iterator
    // is moved without a check.
    video.erase(last + 300, video.end());
}

Bytes Garbage(size_t n) {
    Bytes b(n);
    // Gives the same bytes on each run. Neighbours differ by 37 modulo 256, so 0xFF is always
    // followed by 0x24 and no MPEG audio sync word can occur inside the block.
    for (size_t i = 0; i < n; ++i) b[i] = uint8_t(i * 37 + 11);
    return b;
}

// Rows that fail to open have no usable header or the wrong format at the start of a stream.
// Damage further in, and faults of the readers or the writer, leave the open at S_OK and must come
// out of the run.
const FailureCase kFailures[] = {
    {"TruncatedVideo720p", 11,
     [] {
         Streams s = Good720p();
         CutInsideTheLastPicture(s.video);
         return s;
     },
     Nothing, false, S_OK, "the video stream ends inside a picture"},
    {"TruncatedVideo1080i", 5,
     [] {
         Streams s = Good1080i();
         CutInsideTheLastPicture(s.video);
         return s;
     },
     Nothing, false, S_OK, "the video stream ends inside a picture"},
    {"GarbageAudio", 11,
     [] {
         Streams s = Good720p();
         s.audio = Garbage(20000);
         return s;
     },
     Nothing, true, S_OK, "the audio stream holds no MPEG audio frame header"},
    {"GarbageInsideTheAudio", 11,
     [] {
         Streams s = Good720p();
         const Bytes junk = Garbage(700);
         // A Layer II frame of 384 kbit/s at 48 kHz has 144 * 384000 / 48000 = 1152 bytes. The
         // junk therefore sits exactly between the fifth and sixth frames, behind enough good
         // audio for the open to succeed.
         s.audio.insert(s.audio.begin() + 1152 * 5, junk.begin(), junk.end());
         return s;
     },
     Nothing, false, S_OK, "the audio stream holds an invalid frame"},
    {"AudioCutInsideAFrame", 11,
     [] {
         Streams s = Good720p();
         // 500 bytes are less than one frame of 1152, so the last frame keeps its header and 652
         // bytes.
         s.audio.erase(s.audio.end() - 500, s.audio.end());
         return s;
     },
     Nothing, false, S_OK, "the audio stream ends inside a frame"},
    {"SequenceHeaderWithoutPicture", 11,
     [] {
         Streams s = Good720p();
         // The first sequence header and its extensions, and nothing else.
         const uint8_t gop[] = {0, 0, 1, 0xB8};
         const auto at = std::search(s.video.begin(), s.video.end(), gop, gop + 4);
         // Everything from the first group header on goes. The sequence header stays, which is why
         // this case opens and fails only in the run.
         s.video.erase(at, s.video.end());
         return s;
     },
     Nothing, false, S_OK, "the video stream holds a unit without a valid picture"},
    {"EmptyVideo", 11,
     [] {
         Streams s = Good720p();
         s.video.clear();
         return s;
     },
     Nothing, true, S_OK, "the video stream holds no sequence header"},
    {"VideoReadFails", 11, Good720p, [](auto& video, auto&, auto&) { video.failAt = 200000; },
     false, S_OK, "the video stream could not be read"},
    {"VideoReadThrows", 5, Good1080i,
     [](auto& video, auto&, auto&) {
         video.failAt = 300000;
         // An exception from the reader must end in the same message as a read that merely fails.
         video.throwOnFail = true;
     },
     false, S_OK, "the video stream could not be read"},
    {"AudioReadFails", 5, Good1080i, [](auto&, auto& audio, auto&) { audio.failAt = 9000; }, false,
     S_OK, "the audio stream could not be read"},
    {"WriterFailsAtPacket50", 11, Good720p,
     [](auto&, auto&, auto& writer) { writer.failAtPacket = 50; }, false, E_FAIL,
     "the transport stream could not be written"},
    {"WriterThrowsAtPacket3000", 5, Good1080i,
     [](auto&, auto&, auto& writer) {
         writer.failAtPacket = 3000;
         // The thrown form must give the same E_FAIL and text as the returned failure at packet
         // 50.
         writer.throwOnFail = true;
     },
     false, E_FAIL, "the transport stream could not be written"},
    {"WriterFailsAtTheFirstPacket", 6,
     [] {
         return Streams{tstest::HdvVideo(1080, 30000, 1001, 16),
                        tstest::Mp2Audio(48000, 384000, 16 / 29.97)};
     },
     [](auto&, auto&, auto& writer) { writer.failAtPacket = 1; }, false, E_FAIL,
     "the transport stream could not be written"},
    {"AudioOfAnotherFormat", 11,
     [] {
         Streams s = Good720p();
         // Valid audio, but at 256 instead of 384 kbit/s, so it is the format check that refuses
         // it and not the parser.
         s.audio = tstest::Mp2Audio(48000, 256000, 13 / 25.0);
         return s;
     },
     Nothing, true, E_INVALIDARG, "the streams do not suit the HDV format of the mux type"},
    {"VideoOfAnotherFormat", 5, Good720p, Nothing, true, E_INVALIDARG,
     "the streams do not suit the HDV format of the mux type"},
};

class HDVTSMuxFailure : public ::testing::TestWithParam<FailureCase> {};

// Builds the row's streams, plants its fault, then opens, runs and closes through Multiplex. The
// result code, the message and the writer's close count are compared with the row.
TEST_P(HDVTSMuxFailure, IsReportedToTheCallerWithTheThreadsJoinedAndTheWriterClosed) {
    const FailureCase& c = GetParam();
    const Streams s = c.streams();
    tstest::MemoryReader video(s.video), audio(s.audio);
    tstest::MemoryWriter writer;
    c.arrange(video, audio, writer);
    const tstest::MuxResult r = tstest::Multiplex(video, audio, c.muxType, writer, nullptr);
    if (c.openFails) {
        EXPECT_TRUE(FAILED(r.open));
    } else {
        EXPECT_EQ(r.open, S_OK);
    }
    // Holds for failed opens too: the run must then answer with a failure as well.
    EXPECT_TRUE(FAILED(r.run)) << std::hex << r.run;
    if (c.run != S_OK) {
        EXPECT_EQ(r.run, c.run) << std::hex << r.run;
    }
    EXPECT_EQ(r.failure, c.text);
    // Exactly one close, whether the open, a reader or the writer failed.
    EXPECT_EQ(writer.closes, 1);
    // After a failed configuration nothing was read or written.
    if (c.openFails) {
        EXPECT_TRUE(writer.bytes.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(HDV, HDVTSMuxFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

// Progress callback that counts its calls and asks for a stop by returning true. The context
// pointer leads the static function back to its object, which must outlive the run.
struct StopAfter {
    uint64_t calls = 0;
    uint64_t stopAt = 0;
    static bool Progress(void* context) {
        auto* self = static_cast<StopAfter*>(context);
        // The count goes up before the comparison, so with stopAt 400 the 400th call is the first
        // to return true.
        return ++self->calls >= self->stopAt;
    }
};

TEST(HDVTSMuxStop, FromTheProgressCallbackEndsTheRunAsStoppedWithNoPacketAfterIt) {
    for (uint32_t muxType : {11u, 5u}) {
        const Streams s = muxType == 5 ? Good1080i() : Good720p();
        tstest::MemoryReader video(s.video), audio(s.audio);
        tstest::MemoryWriter writer;
        StopAfter stop{0, 400};
        const tstest::MuxResult r =
            tstest::Multiplex(video, audio, muxType, writer, nullptr, StopAfter::Progress, &stop);
        EXPECT_EQ(r.open, S_OK);
        EXPECT_EQ(r.run, E_ABORT);
        EXPECT_EQ(r.failure, "the multiplex was stopped");
        // A higher count would mean that the callback was asked again after it had said stop.
        EXPECT_EQ(stop.calls, 400u);
        // The tables that open the stream, then one packet per call.
        EXPECT_GE(writer.bytes.size(), 402u * 188);
        EXPECT_LE(writer.bytes.size(), 403u * 188);
        EXPECT_EQ(writer.closes, 1);
    }
}

TEST(HDVTSMuxStop, OpenWithoutReadersOrWriterFailsAndRunAnswersTheSame) {
    const Streams s = Good720p();
    tstest::MemoryReader video(s.video);
    tstest::MemoryWriter writer;
    HDVTSMUXHANDLE handle = nullptr;
    EXPECT_EQ(HDVTSMux_Open(&handle, &video, nullptr, 11, &writer, nullptr), E_POINTER);
    // The failed open still hands out a handle. It keeps the error for the run below and has to be
    // closed like any other.
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(HDVTSMux_Run(&handle, nullptr, nullptr), E_POINTER);
    HDVTSMux_Close(&handle);
    EXPECT_EQ(handle, nullptr);
    EXPECT_TRUE(writer.bytes.empty());
}

}  // namespace
