/*
 * Builds QuickTime test movies through the wrapper's export manager and provides the pieces they
 * need: JPEG pictures from ffmpeg, a PCM ramp and framework strings. WriteTestMovie drives the
 * manager in a fixed order, from creating the storage through tracks, media and samples to
 * inserting the media, updating and closing. TopLevelAtomTypes reads a finished file back to show
 * its layout. Failed calls are recorded with EXPECT, so a helper carries on after one and still
 * returns its value.
 */
#include "support/QtMovies.h"

#include <cstdio>

#include <gtest/gtest.h>

#include "core/FourCC.h"
#include "nux/INUXComponentFactory.h"
#include "nux/INUXString.h"
#include "nux/NUXPluginHost.h"

#include "support/Process.h"
#include "support/WholeFile.h"

namespace qeltest {

using namespace QTWrapper;

// Goes from the host to the factory, to the wrapper and then to the manager. Without a wrapper the
// result is a null pointer, and the failure is already recorded.
NUXPtr<IQTExportManager> MakeQtManager() {
    NUXPtr<INUXComponentFactory> factory;
    EXPECT_EQ(NUXGetHostInterface(IID_INUXComponentFactory, factory.OutVoid()), NUX_S_OK);
    NUXPtr<IQTWrapper> wrapper;
    EXPECT_EQ(factory->CreateComponent(CLSID_QTWrapper, nullptr, IID_IQTWrapper, wrapper.OutVoid()),
              NUX_S_OK);
    NUXPtr<IQTExportManager> manager;
    if (wrapper) {
        EXPECT_EQ(wrapper->GetExportManager(manager.Out()), NUX_S_OK);
    }
    return manager;
}

NUXPtr<INUXString> MakeQtString(const std::string& text) {
    NUXPtr<INUXComponentFactory> factory;
    EXPECT_EQ(NUXGetHostInterface(IID_INUXComponentFactory, factory.OutVoid()), NUX_S_OK);
    NUXPtr<INUXString> string;
    EXPECT_EQ(factory->CreateComponent(CLSID_NUXString, nullptr, IID_INUXString, string.OutVoid()),
              NUX_S_OK);
    if (string) {
        // The length counts the terminating zero, so "abc" is passed as 4.
        EXPECT_EQ(string->SetText(NUXStringEncoding_UTF8, text.c_str(), uint32_t(text.size() + 1)),
                  NUX_S_OK);
    }
    return string;
}

std::vector<std::string> JpegSamples(const std::string& dir, int width, int height, int count) {
    const std::string pattern = dir + "/jpeg%02d.jpg";
    // The start number of 0 makes ffmpeg's file names match the loop below, which reads jpeg00.jpg
    // first.
    EXPECT_EQ(RunFfmpeg({"-f", "lavfi", "-i",
                         "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height) +
                             ":rate=25",
                         "-frames:v", std::to_string(count), "-c:v", "mjpeg", "-pix_fmt",
                         "yuvj422p", "-start_number", "0", pattern}),
              "");
    std::vector<std::string> samples;
    for (int i = 0; i < count; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/jpeg%02d.jpg", i);
        samples.push_back(ReadWholeFile<std::string>(dir + name));
    }
    return samples;
}

std::string TopLevelAtomTypes(const std::string& path) {
    const std::string b = ReadWholeFile<std::string>(path);
    // The uint8_t casts matter where char is signed: a byte such as 0xF0 would otherwise extend
    // its sign over the higher bytes.
    auto be32 = [&](size_t at) {
        return (uint32_t(uint8_t(b[at])) << 24) | (uint32_t(uint8_t(b[at + 1])) << 16) |
               (uint32_t(uint8_t(b[at + 2])) << 8) | uint32_t(uint8_t(b[at + 3]));
    };
    std::string types;
    // Each atom starts with a 4-byte size, which includes the header, and a 4-byte type. An atom
    // of size 20 at offset 0 puts the next header at 20. Fewer than 8 bytes left can't hold a
    // header, so the loop ends.
    for (size_t at = 0; at + 8 <= b.size();) {
        const uint32_t size = be32(at);
        if (!types.empty()) types += ' ';
        types.append(b, at + 4, 4);
        // A size below 8 can't step past its own header, and 0 would loop forever, so the walk
        // stops with this type already noted.
        if (size < 8) break;
        at += size;
    }
    return types;
}

std::vector<char> PcmSamples(int frames) {
    std::vector<char> pcm;
    for (int i = 0; i < frames; ++i) {
        // Rises from -10000 at frame 0 through 0 at frame 100 to 9900 at frame 199, then starts
        // over. Both channels get the same value, high byte first: -10000 is stored as D8 F0.
        const auto value = uint16_t(int16_t((i % 200) * 100 - 10000));
        for (int channel = 0; channel < 2; ++channel) {
            pcm.push_back(char(value >> 8));
            pcm.push_back(char(value & 0xFF));
        }
    }
    return pcm;
}

TestMovie WriteTestMovie(IQTExportManager* manager, const std::string& path,
                         const std::vector<std::string>& samples, int width, int height,
                         int soundFrames, int16_t aspectH, int16_t aspectV) {
    TestMovie movie;
    auto name = MakeQtString(path);
    EXPECT_EQ(manager->CreateMovieStorage(name.Get(), FourCC("TVOD"), 0, 0x10000001), 0);
    EXPECT_EQ(manager->SetMovieTimeScale(25000), 0);
    // Width and height go in as 16.16 fixed point, with the whole pixels in the upper 16 bits.
    EXPECT_EQ(manager->NewMovieTrack(width << 16, height << 16, 0, &movie.videoTrack), 0);
    EXPECT_EQ(manager->NewTrackMedia(movie.videoTrack, kQTVideoMediaType, 25000), 0);
    EXPECT_EQ(manager->BeginMediaEdits(movie.videoTrack), 0);
    EXPECT_EQ(manager->SetupVideoDataSource(1, 0, 0, FourCC("jpeg"), 0, false, 0, 0, 0, 0, 0, 0, 0,
                                            1, 0, 24, 0, 1023, 0, true),
              0);
    EXPECT_EQ(manager->CreateVideoFormatImageDescription(
                  FourCC("jpeg"), int16_t(width), int16_t(height), 1, 0, 1, false, true, 0, true),
              0);
    for (const std::string& sample : samples) {
        const char* data = sample.data();
        // Each picture lasts 1000 units of the 25000 media scale, which is 1/25 second.
        EXPECT_EQ(manager->AddMediaSample(movie.videoTrack, &data, 0, int32_t(sample.size()), 1000,
                                          1, 0, nullptr),
                  0);
    }
    // Declared outside the block so that the PCM bytes stay in place until the movie has been
    // closed.
    std::vector<char> pcm;
    if (soundFrames > 0) {
        EXPECT_EQ(manager->NewMovieTrack(0, 0, 0x100, &movie.soundTrack), 0);
        EXPECT_EQ(manager->NewTrackMedia(movie.soundTrack, kQTSoundMediaType, 48000), 0);
        EXPECT_EQ(manager->BeginMediaEdits(movie.soundTrack), 0);
        pcm = PcmSamples(soundFrames);
        const char* data = pcm.data();
        // One call adds all the sound, one time unit per frame: 48000 frames are 192000 bytes and
        // last one second.
        EXPECT_EQ(manager->AddMediaSample(movie.soundTrack, &data, 0, int32_t(pcm.size()), 1,
                                          soundFrames, 0, nullptr),
                  0);
        EXPECT_EQ(manager->EndMediaEdits(movie.soundTrack), 0);
    }
    EXPECT_EQ(manager->EndMediaEdits(movie.videoTrack), 0);
    // An aspectH of 0 leaves the aspect ratio unset, whatever aspectV holds.
    if (aspectH) {
        EXPECT_EQ(manager->SetAspectRatio(aspectH, aspectV), 0);
    }
    int32_t duration = 0;
    EXPECT_EQ(manager->GetMediaDuration(movie.videoTrack, &duration), 0);
    EXPECT_EQ(manager->InsertMediaIntoTrack(movie.videoTrack, 0, 0, duration, 0x10000), 0);
    // The track id stays 0 when no sound was asked for. The length is soundFrames because each
    // frame lasts one unit.
    if (movie.soundTrack) {
        EXPECT_EQ(manager->InsertMediaIntoTrack(movie.soundTrack, 0, 0, soundFrames, 0x10000), 0);
    }
    EXPECT_EQ(manager->AddTimecodeTrack(1, 0, 0, 0, 25000, 1000, false), 0);
    EXPECT_EQ(manager->UpdateMovieInStorage(), 0);
    EXPECT_EQ(manager->CloseMovieStorage(), 0);
    return movie;
}

}  // namespace qeltest
