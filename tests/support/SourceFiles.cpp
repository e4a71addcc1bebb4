/*
 * Makes playable media files with ffmpeg, describes each with a descriptor and locator, and passes
 * the descriptors to a SequenceBuilder, which wraps them in mobs. VideoVitalsFor is the common
 * source for the size ffmpeg renders, the vitals in the descriptor and the project format, which
 * keeps the three in agreement. In each case the file is written before its descriptor is made,
 * and an ffmpeg failure surfaces as an exception. BuildRefSequence uses all of this to lay out one
 * fixed sequence. The builder must outlive the SourceFiles object, which keeps only a pointer to
 * it.
 */
#include "support/SourceFiles.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "core/FileLocator.h"
#include "engine/DIDDescriptor.h"
#include "qelsim/Files.h"
#include "support/Process.h"

namespace qeltest {
namespace {

// Chooses the codec in VideoDesc and must split the rates as VideoVitalsFor does, or DV would be
// asked for a raster it cannot hold.
bool IsDvRate(ExactEditRate_t rate) {
    return EqualExactEditRate(rate, ER_25) || EqualExactEditRate(rate, ER_29_97);
}

std::string RateText(ExactEditRate_t rate) {
    const Rational r = TrueRationalFromExactEditRate(rate);
    // A fraction, not a decimal, so a rate such as 30000/1001 reaches ffmpeg unrounded.
    return std::to_string(r.num) + "/" + std::to_string(r.den);
}

void Ffmpeg(const std::vector<std::string>& args) {
    const std::string err = RunFfmpeg(args);
    if (!err.empty()) throw std::runtime_error("SourceFiles: ffmpeg failed: " + err);
}

// The offset of a RIFF WAVE file's "data" chunk body.
int64_t WaveDataOffset(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
    // Chunks start after the 12 bytes of "RIFF", size and "WAVE". With a 16-byte "fmt " chunk
    // first, the next header is at 12 + 8 + 16 = 36, and if that is "data" the answer is 44.
    size_t at = 12;
    while (at + 8 <= bytes.size()) {
        // Sizes are little-endian. The top byte is widened to unsigned first, as shifting it as an
        // int could run into the sign bit.
        const uint32_t size = bytes[at + 4] | bytes[at + 5] << 8 | bytes[at + 6] << 16 |
                              uint32_t(bytes[at + 7]) << 24;
        if (std::string(bytes.begin() + long(at), bytes.begin() + long(at) + 4) == "data") {
            return int64_t(at) + 8;
        }
        // Chunk bodies are padded to an even length, and the pad byte is not counted in the size.
        at += 8 + size + (size & 1);
    }
    throw std::runtime_error("SourceFiles: no data chunk in " + path);
}

}  // namespace

SourceFiles::SourceFiles(SequenceBuilder& builder, std::string folder, char drive)
    : mp_builder(&builder), m_folder(std::move(folder)), m_drive(drive) {
    // Uses m_folder because `folder` has already been moved from.
    if (m_drive != 0) qelsim::MountVolume({.drive = m_drive, .posixRoot = m_folder, .name = u"SRC"});
}

std::string SourceFiles::PosixPath(const std::string& fileName) const {
    return m_folder + "/" + fileName;
}

std::string SourceFiles::HostPath(const std::string& fileName) const {
    if (m_drive == 0) return PosixPath(fileName);
    return std::string(1, m_drive) + ":\\" + fileName;
}

videoVitals_t SourceFiles::VideoVitalsFor(ExactEditRate_t rate) {
    // Field height comes before width here, the reverse of SetRaster's arguments. It is the height
    // of one field: 288 with two fields gives 576 picture lines.
    if (EqualExactEditRate(rate, ER_25)) return {288, 720, 141, kVideoFormat_PAL, 2};
    if (EqualExactEditRate(rate, ER_29_97)) return {240, 720, 140, kVideoFormat_NTSC, 2};
    return {144, 256, 1235, kVideoFormat_1080p, 1};
}

QelTargetFormat SourceFiles::ProjectFor(ExactEditRate_t rate) {
    const videoVitals_t vitals = VideoVitalsFor(rate);
    const Rational trueRate = TrueRationalFromExactEditRate(rate);
    QelTargetFormat target;
    // The cast comes before the division, which between integers would cut 30000/1001 down to 29.
    target.trueRate = double(trueRate.num) / trueRate.den;
    target.videoFormat = vitals.videoFormat;
    target.rasterWidth = vitals.width;
    target.rasterHeight = vitals.fieldHeight * vitals.fieldCount;
    return target;
}

AMediaDesc* SourceFiles::VideoDesc(const std::string& name, int32_t frames) {
    const ExactEditRate_t rate = mp_builder->GetRate();
    const videoVitals_t vitals = VideoVitalsFor(rate);
    const std::string file = name + ".mov";
    const std::string size = std::to_string(vitals.width) + "x" +
                             std::to_string(vitals.fieldHeight * vitals.fieldCount);
    std::vector<std::string> args = {"-f", "lavfi", "-i",
                                     "testsrc=size=" + size + ":rate=" + RateText(rate),
                                     "-frames:v", std::to_string(frames)};
    if (IsDvRate(rate)) {
        const bool pal = EqualExactEditRate(rate, ER_25);
        args.insert(args.end(), {"-c:v", "dvvideo", "-pix_fmt", pal ? "yuv420p" : "yuv411p"});
    } else {
        // DNxHR, unlike DNxHD, is not tied to a list of fixed rasters, so it can take this small
        // picture.
        args.insert(args.end(),
                    {"-c:v", "dnxhd", "-profile:v", "dnxhr_lb", "-pix_fmt", "yuv422p"});
    }
    args.insert(args.end(), {"-f", "mov", PosixPath(file)});
    Ffmpeg(args);

    DCDCIDescriptor* desc = DCDCIDescriptor::New(rate, frames);
    desc->SetVideoVitals(vitals);
    desc->SetFileName(file);
    AFileLocator* locator = AFileLocator::New();
    // ffmpeg wrote to the POSIX path, while the locator holds the host path, which differs when a
    // drive is mounted.
    locator->SetPath(HostPath(file).c_str());
    desc->SetLocator(locator);
    return desc;
}

AComposition* SourceFiles::Video(const std::string& name, int32_t frames) {
    return mp_builder->Media(VideoDesc(name, frames));
}

AComposition* SourceFiles::Audio(const std::string& name, int32_t frames, int16_t channels,
                                 int32_t sampleRate, int16_t bits) {
    if (bits != 16 && bits != 24) throw std::invalid_argument("SourceFiles: 16 or 24 bits");
    const ExactEditRate_t rate = mp_builder->GetRate();
    const Rational r = TrueRationalFromExactEditRate(rate);
    // 49 frames at 25 and 48000 Hz give 94080 samples; at 30000/1001 they give 78478.4, rounded to
    // 78478. Working in double matters, since 49 * 48000 * 1001 already exceeds 32 bits.
    const int64_t samples = std::llround(double(frames) * sampleRate * r.den / r.num);
    std::string exprs;
    for (int16_t c = 0; c < channels; ++c) {
        if (c > 0) exprs += "|";
        // One expression per channel, joined by "|", is how aevalsrc learns the channel count. Two
        // channels give tones of 440 and 660 Hz.
        exprs += "0.5*sin(" + std::to_string(440 + 220 * c) + "*2*PI*t)";
    }
    const std::string file = name + ".wav";
    // The source has no end of its own; atrim stops it at the exact sample count.
    Ffmpeg({"-f", "lavfi", "-i",
            "aevalsrc=exprs=" + exprs + ":s=" + std::to_string(sampleRate), "-af",
            "atrim=end_sample=" + std::to_string(samples), "-c:a",
            bits == 16 ? "pcm_s16le" : "pcm_s24le", "-bitexact", "-f", "wav", PosixPath(file)});

    WAVEDescriptor* desc = WAVEDescriptor::New(rate, frames);
    desc->SetAudioVitals(audioVitals_t{bits / 8, sampleRate, channels, 0, 0});
    // Read back from the finished file, since the chunks before "data" decide where the samples
    // begin.
    desc->SetDataOffset(WaveDataOffset(PosixPath(file)));
    desc->SetFileName(file);
    AFileLocator* locator = AFileLocator::New();
    locator->SetPath(HostPath(file).c_str());
    desc->SetLocator(locator);
    return mp_builder->Media(desc, channels);
}

RefSequence BuildRefSequence(ExactEditRate_t rate, const std::string& folder, char drive) {
    SequenceBuilder builder(rate);
    SourceFiles files(builder, folder, drive);
    RefSequence out;
    out.a = files.Video("a", 60);
    out.b = files.Video("b", 60);
    out.sound = files.Audio("s", 49, 2, 48000, 16);

    auto rendered = builder.Effect("Blur");
    rendered.Video(1).Clip(out.a, 30, 8);
    // Takes a bare descriptor from VideoDesc, as a rendered range belongs to the precompute and
    // not to a mob.
    out.rendered = rendered.Rendered(0, 0, 8, files.VideoDesc("r", 8));
    out.renderedEffect = rendered.get();

    auto inner = builder.Nested();
    inner.Video(1).Clip(out.a, 0, 3);
    auto nested = builder.Nested();
    nested.Video(1).Clip(out.b, 10, 3).Group(inner);
    out.nested = nested.get();

    auto unrendered = builder.Effect("Blur");
    unrendered.Video(1).Clip(out.a, 5, 6);
    // No Rendered call is made for this group, so it has no precompute. The pointer stays valid
    // after placement because the group then lives in the sequence.
    out.unrenderedEffect = unrendered.get();

    // The segments add up to 10 + 8 + 5 + 6 + 8 + 6 + 6 = 49 frames, the length of the sound file
    // and of each audio track (20 + 5 + 24). Changing one means changing the others.
    builder.Video(1)
        .Clip(out.a, 0, 10)
        .Clip(out.b, 5, 8)
        .Filler(5)
        .Transition(out.a, 20, out.b, 30, 6, 3)
        .Group(rendered)
        .Group(nested)
        .Group(unrendered);
    for (int16_t channel = 1; channel <= 2; ++channel) {
        // The channel is also passed as the source track; left at its default of 1, A2 would
        // repeat channel 1.
        builder.Audio(channel)
            .Clip(out.sound, 0, 20, channel)
            .Filler(5)
            .Clip(out.sound, 25, 24, channel);
    }
    // Every group must be placed by now: one left in its group builder would be destroyed on
    // return, and the pointer kept in `out` would dangle.
    out.sequence = builder.Build();
    return out;
}

}  // namespace qeltest
