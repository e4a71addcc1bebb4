#pragma once

// Movies written through the QuickTime wrapper stand-in the way its callers
// do, for the tests of the writer and of the fast-start rewrite.

#include <cstdint>
#include <string>
#include <vector>

#include "nux/NUXPtr.h"
#include "qtwrapper/QTWrapper.h"

namespace qeltest {

// The process's wrapper manager, made through the plug-in host.
NUXPtr<QTWrapper::IQTExportManager> MakeQtManager();
// A framework string object holding text.
NUXPtr<INUXString> MakeQtString(const std::string& text);

// count JPEG pictures of width x height made by ffmpeg (testsrc), one sample
// each, written as dir/jpegNN.jpg.
std::vector<std::string> JpegSamples(const std::string& dir, int width, int height, int count);

// 16-bit big-endian stereo PCM: samples frames of a ramp.
std::vector<char> PcmSamples(int frames);

// The types of a file's top-level atoms, in file order ("ftyp wide mdat moov").
std::string TopLevelAtomTypes(const std::string& path);

struct TestMovie {
    int32_t videoTrack = 0;
    int32_t soundTrack = 0;
};

// A movie as the same-as-source writer makes it: a 'jpeg' video track of
// the samples at 25 fps (time scale 25000), a sound track of soundFrames at
// 48 kHz when soundFrames > 0, a timecode track at timecode, the aspect.
// Every call must succeed (checked with gtest).
TestMovie WriteTestMovie(QTWrapper::IQTExportManager* manager, const std::string& path,
                         const std::vector<std::string>& samples, int width, int height,
                         int soundFrames, int16_t aspectH, int16_t aspectV);

}  // namespace qeltest
