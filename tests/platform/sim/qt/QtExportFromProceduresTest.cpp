// The export from procedures of the wrapper stand-in: every sample pulled
// through the data callback on the calling thread, rendered frames coded for
// the export codec, the statuses of a stopped export.

#include <thread>

#include <gtest/gtest.h>

#include "core/FourCC.h"
#include "qelsim/Kit.h"
#include "qelsim/Qt.h"
#include "qtwrapper/QTWrapper.h"

#include "support/Probe.h"
#include "support/Process.h"
#include "support/QtMovies.h"
#include "support/TempDir.h"
#include "support/WholeFile.h"

namespace {

using namespace QTWrapper;

// A data callback over generated frames and sound: frame n is filled with
// the byte n; sound is a ramp of 16-bit big-endian stereo.
class FakeData : public IQTExportDataCallback {
public:
    // One buffer of four bytes a pixel serves every frame, so the bytes behind a returned pointer
    // last only until the next video request. A track id of 0 for sound means that there is none.
    FakeData(int32_t videoTrack, int32_t soundTrack, int32_t width, int32_t height)
        : m_video(videoTrack), m_sound(soundTrack), m_frame(size_t(width) * height * 4) {}

    int32_t QueryInterface(const _nuxUID&, void**) override { return NUX_E_NOINTERFACE; }
    uint32_t AddRef() override { return ++m_refs; }
    // Never deletes the object: the tests keep it on the stack, and the count starts at 1 for that
    // owner.
    uint32_t Release() override { return --m_refs; }

    int32_t GetData(int16_t* answer, int32_t trackId, int32_t time, int32_t* actualTime,
                    int32_t* size, int32_t* count, void** data) override {
        // The id was taken when the object was built, so building it on the test's thread is what
        // makes this check the calling thread.
        EXPECT_EQ(std::this_thread::get_id(), m_thread);
        EXPECT_TRUE(qelsim::InExportFromProcedures());
        *actualTime = time;
        *count = 1;
        *answer = 0;
        if (trackId == m_video) {
            // Recorded before any answer is chosen, so the request that meets a cancel or the end
            // of the data is in the list too.
            requests.push_back(time);
            // Time runs at 25000 units a second, 1000 to a frame at 25 frames a second, so time
            // 3000 is frame 3.
            const int32_t frame = time / 1000;
            // The default of -1 matches no frame. The cancel travels in the answer, while the
            // return value 0 says that the call itself worked.
            if (frame == cancelAt) {
                *answer = int16_t(kQTUserCanceled);
                return 0;
            }
            if (frame >= frames) {
                *answer = int16_t(kQTEndOfData);
                return 0;
            }
            // Frame 3 is filled with the byte 30. The values stay distinct for the first 26
            // frames; frame 26 would give 260, which wraps to 4.
            std::fill(m_frame.begin(), m_frame.end(), uint8_t(frame * 10));
            *data = m_frame.data();
            *size = int32_t(m_frame.size());
            return 0;
        }
        if (trackId == m_sound) {
            // Kept in a member because the caller reads through the pointer after this method has
            // returned.
            m_pcm = qeltest::PcmSamples(960);
            *data = m_pcm.data();
            *size = int32_t(m_pcm.size());
            return 0;
        }
        *answer = int16_t(kQTInternal);
        return 0;
    }
    // Announces how much to export. GetData decides on its own when the data ends, so the two can
    // be made to disagree, as the test of an early end does.
    int32_t GetExportInfo(void*, int32_t* frameCount, int32_t* audioRate,
                          int32_t* timeScale) override {
        *frameCount = frames;
        *audioRate = m_sound ? 48000 : 0;
        *timeScale = 25000;
        return 0;
    }
    int32_t SetExportState(QTExportState*) override { return 0; }

    int32_t frames = 5;
    int32_t cancelAt = -1;
    std::vector<int32_t> requests;

private:
    int32_t m_video;
    int32_t m_sound;
    std::vector<uint8_t> m_frame;
    std::vector<char> m_pcm;
    std::thread::id m_thread = std::this_thread::get_id();
    uint32_t m_refs = 1;
};

// A test calls AddSources first, which fills in the track ids, builds a FakeData with those ids
// and passes it to Export. The manager lives as long as the fixture, so one test can run several
// exports in turn.
class QtExportFromProcedures : public ::testing::Test {
protected:
    // A rendered video source of width x height and, when wanted, a sound one.
    void AddSources(int16_t width, int16_t height, bool sound) {
        ASSERT_EQ(
            m_manager->SetupVideoDataSource(1, 0, 0, FourCC("raw "), 0, false, 0, 0, width, height,
                                            0, width, height, 1, 0, 32, 0, 1023, 0, true),
            0);
        m_video = 0;
        // The id of the new track comes back through the pointer. The last argument is the time
        // scale that the times in GetData are counted in.
        ASSERT_EQ(m_manager->AddDataSource(&m_video, kQTVideoMediaType, FourCC("MooV"), 25000), 0);
        if (sound) {
            m_sound = 0;
            ASSERT_EQ(m_manager->AddDataSource(&m_sound, kQTSoundMediaType, FourCC("MooV"), 48000),
                      0);
        }
    }
    // Runs one whole export and returns its status. The checks do not leave the function on
    // failure, so EndExport and ClearDataCallback run after a stopped export too, and the manager
    // is left without a pointer to the caller's FakeData.
    int32_t Export(FakeData& data, const std::string& path) {
        EXPECT_EQ(m_manager->SetDataCallback(&data), 0);
        auto name = qeltest::MakeQtString(path);
        // Starts at 1 so that a status of 0 proves that the export wrote it.
        int32_t status = 1;
        // The call returns 0 even when the export is cancelled or fails; the outcome is in the
        // status.
        EXPECT_EQ(m_manager->ExportFromProcedures(name.Get(), &status), 0);
        EXPECT_EQ(m_manager->EndExport(), 0);
        EXPECT_EQ(m_manager->ClearDataCallback(), 0);
        return status;
    }

    TempDir m_dir;
    NUXPtr<IQTExportManager> m_manager = qeltest::MakeQtManager();
    int32_t m_video = 0;
    int32_t m_sound = 0;
};

TEST_F(QtExportFromProcedures, RawFramesArePulledInOrderAndDecodeToWhatCame) {
    AddSources(64, 48, true);
    FakeData data(m_video, m_sound, 64, 48);
    const std::string path = m_dir / "raw.mov";
    ASSERT_EQ(Export(data, path), 0);
    // The announced count of 5 ends the pulling, so there is no sixth request to find the end.
    EXPECT_EQ(data.requests, (std::vector<int32_t>{0, 1000, 2000, 3000, 4000}));

    const auto probe = qeltest::ProbeMedia(path);
    ASSERT_TRUE(probe.ok) << probe.error;
    const auto* video = probe.Stream("video");
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->codecName, "rawvideo");
    EXPECT_EQ(video->codecTag, "raw ");
    EXPECT_EQ(video->pixFmt, "argb");
    EXPECT_EQ(video->frameCount, 5);
    EXPECT_EQ(video->Field("time_base"), "1/25000");
    const auto* audio = probe.Stream("audio");
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->codecName, "pcm_s16be");
    // 5 frames at 25 a second last 0.2 s.
    EXPECT_DOUBLE_EQ(audio->duration, 0.2);  // cut to the frames

    // Each decoded frame is the frame handed over: all bytes n x 10.
    const auto run = qeltest::RunProcess({"ffmpeg", "-v", "error", "-i", path, "-map", "0:v", "-f",
                                          "rawvideo", "-pix_fmt", "argb", "-"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // 64 x 48 x 4 = 12288 bytes a frame, 61440 for the five. A wrong total stops the test before
    // the frames are cut out of the output.
    ASSERT_EQ(run.out.size(), size_t(5 * 64 * 48 * 4));
    for (int frame = 0; frame < 5; ++frame) {
        // One value fills all four channels, so the comparison does not depend on their order.
        const std::string expected(64 * 48 * 4, char(frame * 10));
        EXPECT_EQ(run.out.substr(size_t(frame) * expected.size(), expected.size()), expected)
            << frame;
    }
    const auto info = qeltest::RunMediaInfo(path);
    ASSERT_TRUE(info.ok) << info.error;
    EXPECT_EQ(info.Get("General", "Format_Profile"), "QuickTime");
}

TEST_F(QtExportFromProcedures, FramesAreCodedForTheExportCodec) {
    struct Case {
        uint32_t codec;
        int16_t width, height;
        const char* codecName;
        const char* tag;
    };
    // Each raster is one that its codec takes, such as 720 x 576 for DV. The unknown "zzzz" is not
    // refused but written as raw frames, hence the tag "raw ".
    const Case cases[] = {
        {FourCC("jpeg"), 64, 48, "mjpeg", "jpeg"},     {FourCC("apcn"), 64, 48, "prores", "apcn"},
        {FourCC("dvcp"), 720, 576, "dvvideo", "dvcp"}, {FourCC("AVdn"), 256, 144, "dnxhd", "AVdn"},
        {FourCC("zzzz"), 32, 16, "rawvideo", "raw "},
    };
    for (const Case& c : cases) {
        // Settings and sources are set anew for each codec, because all the cases share the
        // manager of the fixture.
        ASSERT_EQ(m_manager->SetVideoExportSettings(c.codec, 24, 0x200, false, c.width, c.height),
                  0);
        AddSources(c.width, c.height, false);
        FakeData data(m_video, 0, c.width, c.height);
        data.frames = 3;
        // The codec names in the table differ, so each case writes its own file.
        const std::string path = m_dir / (std::string(c.codecName) + ".mov");
        ASSERT_EQ(Export(data, path), 0) << c.tag;
        const auto probe = qeltest::ProbeMedia(path);
        ASSERT_TRUE(probe.ok) << c.tag << ": " << probe.error;
        const auto* video = probe.Stream("video");
        ASSERT_NE(video, nullptr) << c.tag;
        EXPECT_EQ(video->codecName, c.codecName) << c.tag;
        EXPECT_EQ(video->codecTag, c.tag) << c.tag;
        EXPECT_EQ(video->frameCount, 3) << c.tag;
        EXPECT_EQ(video->width, c.width) << c.tag;
    }
}

TEST_F(QtExportFromProcedures, ARasterTheCoderRefusesStopsTheExportWithTheSizeError) {
    ASSERT_EQ(m_manager->SetVideoExportSettings(FourCC("dvc "), 24, 0x200, false, 64, 48), 0);
    AddSources(64, 48, false);
    FakeData data(m_video, 0, 64, 48);
    EXPECT_EQ(Export(data, m_dir / "dv.mov"), -8963);
    // The refusal comes before the first pull: the callback is never asked for a frame that could
    // not be coded.
    EXPECT_TRUE(data.requests.empty());
}

TEST_F(QtExportFromProcedures, CancelAndErrorsOfTheCallbackStopTheExport) {
    AddSources(16, 16, false);
    FakeData data(m_video, 0, 16, 16);
    data.cancelAt = 2;
    const std::string path = m_dir / "cancel.mov";
    EXPECT_EQ(Export(data, path), kQTUserCanceled);
    // Frame 2 is asked for and answers with the cancel, and nothing is requested after it.
    EXPECT_EQ(data.requests, (std::vector<int32_t>{0, 1000, 2000}));
    // What was written is no movie.
    EXPECT_FALSE(qeltest::ProbeMedia(path).ok);

    // Without a data callback there is nothing to pull.
    auto name = qeltest::MakeQtString(m_dir / "none.mov");
    int32_t status = 0;
    // Export has cleared the callback, so none is set here. The error then goes into the status,
    // while the call still returns 0.
    ASSERT_EQ(m_manager->ExportFromProcedures(name.Get(), &status), 0);
    EXPECT_EQ(status, kQTParamErr);
    // With no place for a status, the error becomes the return value.
    EXPECT_EQ(m_manager->ExportFromProcedures(name.Get(), nullptr), kQTParamErr);
}

TEST_F(QtExportFromProcedures, ASourceThatEndsEarlyGivesAShorterMovie) {
    AddSources(16, 16, false);
    FakeData data(m_video, 0, 16, 16);
    data.frames = 3;  // the callback has 3 frames of the 5 the export asks for
    // Announces 5 frames while GetData has only 3, which makes the export run into the end of the
    // data.
    struct Longer : FakeData {
        using FakeData::FakeData;
        int32_t GetExportInfo(void* u, int32_t* f, int32_t* a, int32_t* t) override {
            // The base fills in the sound rate and the time scale; only the frame count is then
            // replaced.
            FakeData::GetExportInfo(u, f, a, t);
            *f = 5;
            return 0;
        }
    } longer(m_video, 0, 16, 16);
    longer.frames = 3;
    const std::string path = m_dir / "short.mov";
    ASSERT_EQ(Export(longer, path), 0);
    // The fourth request, at 3000, gets the end of data. This closes the movie normally with
    // status 0, unlike a cancel.
    EXPECT_EQ(longer.requests, (std::vector<int32_t>{0, 1000, 2000, 3000}));
    const auto probe = qeltest::ProbeMedia(path);
    ASSERT_TRUE(probe.ok) << probe.error;
    EXPECT_EQ(probe.Stream("video")->frameCount, 3);
}

TEST_F(QtExportFromProcedures, ExportComponentAnswersItsValues) {
    // No component has the subtype "XXXX", so the check falls back to "MooV", writes that into
    // subType and reports it by the return value 1 and the warning.
    uint32_t subType = FourCC("XXXX"), manufacturer = FourCC("appl"), codec = FourCC("jpeg");
    int16_t depth = 24;
    uint32_t quality = 0, keyFrameRate = 0, dataRate = 0;
    double frameRate = 0;
    uint8_t fastStart = 0;
    int32_t warn = 0;
    EXPECT_EQ(m_manager->CheckExportComponent(&subType, &manufacturer, nullptr, 0, &codec, &depth,
                                              &quality, &keyFrameRate, &frameRate, &dataRate,
                                              &fastStart, &warn),
              1);
    EXPECT_EQ(subType, FourCC("MooV"));
    EXPECT_EQ(warn, 1);
    uint32_t flags = 0, type = 0, sub = 0;
    EXPECT_EQ(m_manager->GetExportComponentFlags(&flags), 0);
    EXPECT_EQ(flags, kQTExportKeepsAspect);
    EXPECT_EQ(m_manager->GetExportFileType(&type), 0);
    EXPECT_EQ(type, FourCC("MooV"));

    // Once a component with this subtype and manufacturer is registered, the same check returns 0,
    // and the values asked about below are those of this component.
    qelsim::AddQtExportComponent({FourCC("ASF "), FourCC("nerv"), FourCC("ASF "), 0x3, false});
    subType = FourCC("ASF ");
    manufacturer = FourCC("nerv");
    EXPECT_EQ(m_manager->CheckExportComponent(&subType, &manufacturer, nullptr, 0, &codec, &depth,
                                              &quality, &keyFrameRate, &frameRate, &dataRate,
                                              &fastStart, &warn),
              0);
    EXPECT_EQ(m_manager->GetExportComponentSubType(&sub), 0);
    EXPECT_EQ(sub, FourCC("ASF "));
    // Starts as true, so the false expected below must have been written by the call.
    bool supported = true;
    EXPECT_EQ(m_manager->IsAudioCodecSupported(&supported), 0);
    EXPECT_FALSE(supported);
    EXPECT_EQ(m_manager->RequestPixelFormat(FourCC("NVZ3")), kQTParamErr);
    EXPECT_EQ(m_manager->RequestPixelFormat(FourCC("NVZ1")), 0);
}

// A progress callback that records the messages and cancels at a call.
class FakeProgress : public IQTProgressCallback {
public:
    int32_t QueryInterface(const _nuxUID&, void**) override { return NUX_E_NOINTERFACE; }
    // Fixed counts are enough, as the object lives on the test's stack and is never deleted
    // through its interface.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    int32_t Progress(int16_t* answer, int16_t message, int16_t operation,
                     int32_t percent) override {
        messages.push_back(message);
        percents.push_back(percent);
        *answer = int16_t(int(messages.size()) == cancelAtCall ? kQTUserCanceled : 0);
        return 0;
    }
    int32_t SetContext(IExportProgress*) override { return 0; }

    std::vector<int16_t> messages;
    std::vector<int32_t> percents;
    int cancelAtCall = -1;
};

TEST_F(QtExportFromProcedures, ProgressGoesToTheProgressCallbackWhichMayCancel) {
    FakeProgress progress;
    ASSERT_EQ(m_manager->SetProgressCallback(&progress), 0);
    AddSources(16, 16, false);
    FakeData data(m_video, 0, 16, 16);
    data.frames = 2;
    ASSERT_EQ(Export(data, m_dir / "progress.mov"), 0);
    // One message opens the export, one follows each of the two frames, and one closes it.
    EXPECT_EQ(progress.messages, (std::vector<int16_t>{0, 1, 1, 2}));
    // The progress is a 16.16 fixed-point fraction: 0x8000 is one half, after the first of two
    // frames, and 0x10000 is the whole.
    EXPECT_EQ(progress.percents, (std::vector<int32_t>{0, 0x8000, 0x10000, 0x10000}));

    // The lists are emptied because the calls are counted by their size; otherwise the second
    // export would start at call 5 and never meet cancelAtCall.
    progress.messages.clear();
    progress.percents.clear();
    progress.cancelAtCall = 2;  // the first frame's report
    AddSources(16, 16, false);
    FakeData again(m_video, 0, 16, 16);
    again.frames = 4;
    EXPECT_EQ(Export(again, m_dir / "cancelled.mov"), kQTUserCanceled);
    // The cancel comes in the report after frame 0, so frame 1 is never pulled.
    EXPECT_EQ(again.requests, (std::vector<int32_t>{0}));
    // Detaches the local callback, since the manager belongs to the fixture and outlives it.
    EXPECT_EQ(m_manager->SetProgressCallback(nullptr), 0);
}

}  // namespace
