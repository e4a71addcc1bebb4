// The fast-start rewrite of the movies the QuickTime wrapper writes: both
// layouts it makes (free space before the media data, and none) become
// movies whose movie atom comes first and which decode as before.

#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/FileLocator.h"
#include "qelsim/Qt.h"

#include "ImportExport/QTExport/QTUtils2.h"
#include "support/Probe.h"
#include "support/Process.h"
#include "support/QtMovies.h"
#include "support/TempDir.h"
#include "support/WholeFile.h"

namespace {

std::string DecodedFrames(const std::string& path) {
    const qeltest::ProcessResult r = qeltest::RunProcess(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-f", "framemd5", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string frames;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] != '#') frames += line + "\n";
    }
    return frames;
}

TEST(FastStartStandInMovie, BothLayoutsOfTheWriterBecomeFastStart) {
    struct Case {
        uint32_t freeBytes;
        const char* before;
        const char* after;
    };
    const Case cases[] = {
        // The movie atom shifts the media data along.
        {0, "ftyp wide mdat moov", "ftyp moov wide mdat"},
        // The movie atom moves into the free space; its old place is free.
        {16384, "ftyp free wide mdat moov", "ftyp moov free wide mdat free"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        qelsim::SetQtWriterOptions({.freeBytesBeforeMdat = c.freeBytes});
        auto manager = qeltest::MakeQtManager();
        ASSERT_TRUE(manager);
        const auto samples = qeltest::JpegSamples(dir.path(), 64, 48, 4);
        const std::string path = dir / "movie.mov";
        qeltest::WriteTestMovie(manager.Get(), path, samples, 64, 48, 3840, 4, 3);
        ASSERT_EQ(qeltest::TopLevelAtomTypes(path), c.before);
        const std::string frames = DecodedFrames(path);

        std::unique_ptr<AFileLocator> locator(AFileLocator::New());
        locator->SetPath(path.c_str());
        MakeFastStartMovie(locator.get(), nullptr);

        EXPECT_EQ(qeltest::TopLevelAtomTypes(path), c.after) << c.freeBytes;
        EXPECT_EQ(DecodedFrames(path), frames) << c.freeBytes;
        const auto probe = qeltest::ProbeMedia(path);
        ASSERT_TRUE(probe.ok) << probe.error;
        EXPECT_EQ(probe.Stream("video")->frameCount, 4);
        EXPECT_EQ(probe.Stream("data")->Field("tags.timecode"), "01:00:00:00");
    }
}

}  // namespace
