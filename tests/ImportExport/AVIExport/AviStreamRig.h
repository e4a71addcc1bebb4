#pragma once

// One AVI file opened through the locators, for the tests of the streams and
// the frame conversion: the file locator with the streams its formats ask
// for, closed and read back by Finish.

#include <cstdint>
#include <string>

#include "avi/AVIFile.h"
#include "core/Memory.h"

#include "ImportExport/AVIExport/AVIFileLocator.h"
#include "support/AviReader.h"
#include "support/TempDir.h"

namespace avitest {

inline std::u16string Utf16(const std::string& text) { return {text.begin(), text.end()}; }

inline audioVitals_t Pcm(int32_t bytes, int32_t channels, int32_t rate = 48000) {
    return audioVitals_t{bytes, rate, channels, 1, 0};
}

// Sets the file size limit for the life of the object.
class SizeLimit {
public:
    explicit SizeLimit(uint64_t bytes) { AAVIFileLocator::SetMaxFileBytes(bytes); }
    ~SizeLimit() { AAVIFileLocator::SetMaxFileBytes(0); }
    SizeLimit(const SizeLimit&) = delete;
    SizeLimit& operator=(const SizeLimit&) = delete;
};

struct StreamRig {
    TempDir dir;
    std::string path = dir / "rig.avi";
    AVIVideoFormat video;
    AAVIFileLocator* locator = nullptr;

    // An uncompressed video format of width x height at 25 frames a second.
    StreamRig(int32_t width, int32_t height, uint32_t codec = FourCCLE("DIB ")) {
        video.sourceLinesPerField = height;
        video.sourceWidth = width;
        video.outputHeight = height;
        video.outputWidth = width;
        video.codec = codec;
        video.frameRate16 = 25u << 16;
        video.fieldCount = 1;
        video.ccirLevels = 1;
    }
    ~StreamRig() {
        if (locator) locator->Dispose();
        NvDisposePtr(video.outputFormat);
    }

    // Makes the file with the video format (when it has fields) and audio.
    void Open(const audioVitals_t* audio = nullptr) {
        if (video.outputFormat == nullptr && video.outputHeight > 0) {
            video.outputFormat = AVI_GetOutputFormat(video.codec, video.outputHeight,
                                                     video.outputWidth, 32, nullptr, 0);
        }
        locator = AAVIFileLocator::New(Utf16(dir.path() + "/").c_str(), u"rig.avi", audio, &video);
    }
    AVIVideoStream* Video() const { return locator->GetVideoLocator()->OpenStream(4, 0); }

    // Closes the file (the video stream with it) and reads it back.
    qeltest::AviFile Finish() {
        AVIVideoStream* stream = locator->GetVideoLocator() ? Video() : nullptr;
        locator->Dispose();
        locator = nullptr;
        if (stream) stream->Dispose();
        return qeltest::ReadAvi(path);
    }
};

}  // namespace avitest
