/*
 * Decodes one stream of a media file by running ffmpeg and cutting its raw output into pictures or
 * samples. The file is probed first, because raw output carries no header and the picture size or
 * channel count has to come from elsewhere. Failures are returned as a message with ok left false.
 * Picture tags are read from the pictures decoded this way.
 */
#include "support/Decode.h"

#include "support/Probe.h"
#include "support/Process.h"

namespace qeltest {
namespace {

// Order matters to ffmpeg: a format given before -i describes the input, and what callers append
// afterwards describes the output.
std::vector<std::string> DecodeCommand(const std::string& path, const DecodeOptions& o,
                                       const std::string& map) {
    std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error"};
    if (!o.inputFormat.empty()) argv.insert(argv.end(), {"-f", o.inputFormat});
    argv.insert(argv.end(), {"-i", path, "-map", map});
    return argv;
}

std::string Map(const char* kind, const DecodeOptions& o) {
    // Stream numbers count within their kind, so stream 1 of kind "v" becomes "0:v:1", the second
    // video stream of the first input.
    return "0:" + std::string(kind) + ":" + std::to_string(o.stream);
}

}  // namespace

DecodedPictures DecodePictures(const std::string& path, const DecodeOptions& o) {
    DecodedPictures r;
    const ProbeResult probe =
        ProbeMedia(path, {.inputFormat = o.inputFormat, .countFrames = false});
    // Null when the probe failed, and probe.ok then decides which message is reported.
    const ProbedStream* video = probe.ok ? probe.Stream("video", o.stream) : nullptr;
    if (!video || video->width <= 0 || video->height <= 0) {
        r.error = probe.ok ? "no such video stream" : probe.error;
        return r;
    }
    std::vector<std::string> argv = DecodeCommand(path, o, Map("v", o));
    // Passthrough stops ffmpeg from repeating or dropping pictures to even out the rate, so the
    // count matches what was decoded. Gray output has one byte per pixel.
    argv.insert(argv.end(),
                {"-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"});
    const ProcessResult p = RunProcess(argv);
    if (p.exitCode != 0) {
        r.error = p.err.empty() ? "ffmpeg failed" : p.err;
        return r;
    }
    // For example, 1920 x 1080 gives 2073600 bytes. Both factors are above zero by the check
    // above, so the remainder below is well defined.
    const size_t frameBytes = size_t(video->width) * size_t(video->height);
    // A remainder means that the output was cut short or the pictures differ in size from the
    // probe.
    if (p.out.size() % frameBytes != 0) {
        r.error = "decoded size is not a whole number of pictures";
        return r;
    }
    for (size_t at = 0; at < p.out.size(); at += frameBytes) {
        DecodedPicture pic{video->width, video->height, {}};
        pic.luma.assign(p.out.begin() + ptrdiff_t(at), p.out.begin() + ptrdiff_t(at + frameBytes));
        r.pictures.push_back(std::move(pic));
    }
    r.ok = true;
    return r;
}

// A picture without a readable tag gives -1, so positions in the list still match the pictures.
std::vector<int64_t> PictureTags::Frames() const {
    std::vector<int64_t> frames;
    for (const auto& t : tags) frames.push_back(t ? t->frame : -1);
    return frames;
}

PictureTags ReadPictureTags(const std::string& path, int32_t activeTop, int32_t activeHeight,
                            const DecodeOptions& o) {
    PictureTags r;
    const DecodedPictures decoded = DecodePictures(path, o);
    r.ok = decoded.ok;
    r.error = decoded.error;
    // Gives one entry per decoded picture, in order; after a failed decode there are none.
    for (const auto& pic : decoded.pictures) {
        r.tags.push_back(qelsim::ReadPictureTag(pic.Plane(), activeTop, activeHeight));
    }
    return r;
}

std::vector<int32_t> DecodedAudio::Channel(int channel) const {
    std::vector<int32_t> out;
    // Samples are interleaved: with two channels, channel 1 takes entries 1, 3, 5 and so on. The
    // channel count is also the step, so it must be above zero.
    for (size_t i = size_t(channel); i < samples.size(); i += size_t(channels)) {
        out.push_back(samples[i]);
    }
    return out;
}

DecodedAudio DecodeAudio(const std::string& path, const DecodeOptions& o, int bytesPerSample) {
    DecodedAudio r;
    if (bytesPerSample < 2 || bytesPerSample > 4) {
        r.error = "bytes per sample must be 2, 3 or 4";
        return r;
    }
    const ProbeResult probe =
        ProbeMedia(path, {.inputFormat = o.inputFormat, .countFrames = false});
    const ProbedStream* audio = probe.ok ? probe.Stream("audio", o.stream) : nullptr;
    if (!audio || audio->channels <= 0) {
        r.error = probe.ok ? "no such audio stream" : probe.error;
        return r;
    }
    // Three bytes per sample give "s24le", used both as the output format and, with "pcm_" in
    // front, as the codec.
    const std::string format =
        std::string("s").append(std::to_string(8 * bytesPerSample)).append("le");
    std::vector<std::string> argv = DecodeCommand(path, o, Map("a", o));
    argv.insert(argv.end(), {"-f", format, "-c:a", "pcm_" + format, "pipe:1"});
    const ProcessResult p = RunProcess(argv);
    if (p.exitCode != 0) {
        r.error = p.err.empty() ? "ffmpeg failed" : p.err;
        return r;
    }
    r.sampleRate = audio->sampleRate;
    r.channels = audio->channels;
    r.bytesPerSample = bytesPerSample;
    // The unused high bits of a 32-bit word: 16 for two-byte samples, 0 for four-byte ones.
    const int shift = 32 - 8 * bytesPerSample;
    // Bytes left over at the end that do not fill a whole sample are dropped.
    for (size_t at = 0; at + size_t(bytesPerSample) <= p.out.size(); at += size_t(bytesPerSample)) {
        uint32_t v = 0;
        // Little-endian. The cast to uint8_t keeps a negative char from spreading its sign over
        // the higher bytes.
        for (int b = 0; b < bytesPerSample; ++b)
            v |= uint32_t(uint8_t(p.out[at + size_t(b)])) << (8 * b);
        // Moving the sample to the top and back extends its sign: 0xFFFE becomes 0xFFFE0000 and
        // then -2.
        r.samples.push_back(int32_t(v << shift) >> shift);
    }
    r.ok = true;
    return r;
}

}  // namespace qeltest
