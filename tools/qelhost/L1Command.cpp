/*
 * Plays a generated PQ-coded sequence through the Dolby Vision analysis and prints the minimum,
 * mid and maximum of each frame as PQ codes and as cd/m^2. DrawHdrFrame is installed as the
 * engine's frame source, the player steps to the end, and only then are the results read back by
 * frame number. Since the pictures are computed from the frame number alone, the printed values
 * can be checked against known luminances.
 */
#include "L1Command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/APlayContext.h"
#include "engine/DolbyVisionAnalysis.h"
#include "engine/GenVideoExpConsumer.h"
#include "qelsim/DeferredTasks.h"
#include "qelsim/Engine.h"
#include "qelsim/FrameSource.h"

#include "ImportExport/DolbyVisionExport/DolbyVisionExportStrategy.h"
#include "support/SequenceBuilder.h"

namespace qelhost {
namespace {

// SMPTE ST 2084 code value of a luminance in cd/m^2.
double Pq(double nits) {
    // Luminance is taken relative to 10000 cd/m^2, where y is 1 and the code (0.8359375 +
    // 18.8515625) / (1 + 18.6875) is exactly 1. Negative input counts as black, as a fractional
    // power of it would be NaN.
    const double m1 = 0.1593017578125, m2 = 78.84375;
    const double c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    const double y = std::pow(std::max(nits, 0.0) / 10000, m1);
    return std::pow((c1 + c2 * y) / (1 + c3 * y), m2);
}

// The inverse of Pq, with the same constants; a change to one needs the same change in the other.
// Codes below the one for black give 0 instead of a NaN, and with the code clamped to 1 the
// divisor never falls below c2 - c3, about 0.16.
double PqToNits(double code) {
    const double m1 = 0.1593017578125, m2 = 78.84375;
    const double c1 = 0.8359375, c2 = 18.8515625, c3 = 18.6875;
    const double t = std::pow(std::clamp(code, 0.0, 1.0), 1 / m2);
    return 10000 * std::pow(std::max(t - c1, 0.0) / (c2 - c3 * t), 1 / m1);
}

// The generated HDR sequence, PQ-coded R, G, B in 16-bit 'BGRA' frames:
// scenes of 12 frames whose grey background is 5, 100 or 1000 cd/m^2, a ramp
// from 0 to 500 cd/m^2 over the bottom quarter, and a highlight square that
// moves right and brightens from 1000 cd/m^2 by 250 a frame within its scene.
void DrawHdrFrame(int64_t frame, const qelsim::PictureLayout& l, uint8_t* out) {
    static const double kBackgrounds[] = {5, 100, 1000};
    // Frames 0 to 11 are at 5 cd/m^2, 12 to 23 at 100, 24 to 35 at 1000, and frame 36 starts over
    // at 5.
    const double background = Pq(kBackgrounds[(frame / 12) % 3]);
    const double highlight = Pq(1000 + 250.0 * double(frame % 12));
    const int32_t square = std::max(l.width / 16, 1);
    // Dividing by 11 puts the square at the right edge in the last frame of a scene: at width 1920
    // it is 120 wide and goes from 0 to 1800.
    const int32_t squareX = int32_t((frame % 12) * (l.width - square) / 11);
    const int32_t squareY = l.height / 4;
    const int32_t rampTop = l.height * 3 / 4;
    const double rampTopCode = Pq(500);
    for (int32_t y = 0; y < l.height; ++y) {
        uint8_t* p = out + size_t(y) * size_t(l.width) * 8;
        for (int32_t x = 0; x < l.width; ++x, p += 8) {
            double v = background;
            // The ramp is linear in PQ code, not in light. The inner max keeps a picture one pixel
            // wide from dividing by zero.
            if (y >= rampTop) v = rampTopCode * x / std::max(l.width - 1, 1);
            if (x >= squareX && x < squareX + square && y >= squareY && y < squareY + square) {
                v = highlight;
            }
            const auto w = uint16_t(std::lround(v * 65535));
            // Grey, so three words are equal; the fourth, alpha, is opaque. Each word is written
            // low byte first.
            for (int i = 0; i < 4; ++i) {
                const uint16_t word = i == 3 ? 0xFFFF : w;
                p[2 * i] = uint8_t(word);
                p[2 * i + 1] = uint8_t(word >> 8);
            }
        }
    }
}

}  // namespace

void RunL1(const Options& options, std::ostream& out) {
    const int32_t frames = options.Number("frames", 48, 1, 1000);
    const int32_t width = options.Number("width", 1920, 2, 7680);
    const int32_t height = options.Number("height", 1080, 2, 4320);
    const std::string mode = options.Choice("mode", {"async", "sync"});
    const bool filter = options.Choice("filter", {"no", "yes"}) == "yes";
    const int32_t threads = options.Number("threads", 0, 0, 256);
    if (height >= 1080 && (width % 2 != 0 || height % 2 != 0)) {
        throw UsageError("frames of 1080 lines or more need an even width and height");
    }

    qeltest::SequenceBuilder builder(ER_24);
    builder.SetRaster(width, height, 1);
    builder.Video(1).Clip(builder.VideoMedia(frames), 0, frames);
    qeltest::Sequence sequence = builder.Build();
    // The frame source and the task mode have to be in place before the player's first step asks
    // for pictures.
    qelsim::SetFrameSource(DrawHdrFrame);
    qelsim::SetDeferredTaskMode(qelsim::DeferredTaskMode::Threads, threads);

    DolbyVisionExportStrategy::SetUseAsyncExecution(mode == "async");
    DolbyVisionExportStrategy strategy(nullptr, nullptr);
    strategy.SetDynamicInterpolationMode(filter);
    videoVitals_t vitals;
    vitals.width = int16_t(width);
    vitals.fieldHeight = int16_t(height);
    vitals.fieldCount = 1;
    qelsim::Owned<AConsumer> consumer(
        GenVideoExpConsumer::New(NewTrackLabel(1, 1), vitals, &strategy, false, false, nullptr));
    AConsumer* consumers[] = {consumer.get(), nullptr};
    DolbyVision::AnalysisPlayer* player = DolbyVision::AnalysisPlayer::New(nullptr, consumers, 1.0);
    APlayContext* play = player->GetPlayContext();
    // Stops and disposes of the play context on every way out, the throw below included. Declared
    // after the consumer and the strategy, it is destroyed before them, so playback has ended when
    // they go.
    struct Ender {
        APlayContext* play;
        ~Ender() {
            play->Stop();
            play->Dispose();
        }
    } ender{play};
    play->SetTrackGroup(sequence);
    play->SetPlayRange(0, frames, 0x100400, 100);
    // The body is empty because Step itself does the work.
    while (play->Step() != APlayContext::kPlayEnded) {
    }

    out << "frame,min,mid,max,min_nits,mid_nits,max_nits\n";
    for (int32_t k = 0; k < frames; ++k) {
        double min = 0, mid = 0, max = 0;
        if (!player->GetAnalysisResults()->GetResult(k, min, mid, max)) {
            throw HostError("no level-1 result for frame " + std::to_string(k));
        }
        char line[160];
        std::snprintf(line, sizeof line, "%d,%.6f,%.6f,%.6f,%.3f,%.3f,%.1f\n", k, min, mid, max,
                      PqToNits(min), PqToNits(mid), PqToNits(max));
        out << line;
    }
}

}  // namespace qelhost
