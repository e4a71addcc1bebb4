/*
 * Probes a .mov or .wav source for its raster or sound format and its length, then describes it to
 * the engine as media. ReadSourceFile picks a reader by extension; the reader fills the SourceFile
 * that SourceFrames and AddSourceMedia work from without opening the file again. Whatever a reader
 * cannot accept leaves through Refuse as a HostError, so a SourceFile that is returned has passed
 * the checks its later arithmetic relies on, such as a sample rate that is not zero.
 */
#include "HostSourceFiles.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <limits>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

#include "core/FileLocator.h"
#include "engine/DIDDescriptor.h"
#include "engine/ExactEditRate.h"

#include "base/ByteOrder.h"

namespace qelhost {
namespace {

constexpr uint16_t kWaveFormatPcm = 1;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
    throw HostError(path + ": " + why);
}

class InputContext {
public:
    // A failed open is kept as a null context instead of an exception, so the caller has to test
    // Get() before any other use. The destructor may still run then, since avformat_close_input
    // accepts a pointer to null.
    explicit InputContext(const std::string& path) {
        if (avformat_open_input(&mp_context, path.c_str(), nullptr, nullptr) != 0) {
            mp_context = nullptr;
        }
    }
    ~InputContext() { avformat_close_input(&mp_context); }
    // A copy would close the same context a second time.
    InputContext(const InputContext&) = delete;
    InputContext& operator=(const InputContext&) = delete;
    AVFormatContext* Get() const { return mp_context; }

private:
    AVFormatContext* mp_context = nullptr;
};

// The movie's DV video: its raster says PAL or NTSC, its sample count the frames.
void ReadDVMovie(SourceFile& file) {
    // The log level belongs to the whole process, so libav stays quiet after this function too.
    av_log_set_level(AV_LOG_QUIET);
    InputContext input(file.path);
    if (input.Get() == nullptr || avformat_find_stream_info(input.Get(), nullptr) < 0) {
        Refuse(file.name, "not a movie that can be read");
    }
    const int index = av_find_best_stream(input.Get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) Refuse(file.name, "the movie has no video");
    const AVStream* stream = input.Get()->streams[index];
    const AVCodecParameters* codec = stream->codecpar;
    const bool pal = codec->width == 720 && codec->height == 576;
    const bool ntsc = codec->width == 720 && codec->height == 480;
    if (codec->codec_id != AV_CODEC_ID_DVVIDEO || (!pal && !ntsc)) {
        Refuse(file.name, "the movie's video is not DV 25 (720x576 at 25 or 720x480 at 29.97)");
    }
    // libavformat leaves nb_frames at 0 when the container does not state a count, so such a movie
    // is refused as well.
    if (stream->nb_frames <= 0) Refuse(file.name, "the movie's video has no frames");
    file.ntsc = ntsc;
    file.frames = stream->nb_frames;
}

// The format and the data chunk of a RIFF WAVE file of PCM sound.
void ReadWave(SourceFile& file) {
    std::ifstream in(file.path, std::ios::binary);
    std::error_code error;
    const auto size = std::filesystem::file_size(file.path, error);
    if (!in || error) Refuse(file.name, "cannot be read");
    const int64_t length = static_cast<int64_t>(size);

    // Bytes 4 to 7, the RIFF size, are not looked at; the walk below is bounded by the real length
    // of the file.
    std::array<uint8_t, 12> riff{};
    if (!in.read(reinterpret_cast<char*>(riff.data()), riff.size()) ||
        std::string(riff.begin(), riff.begin() + 4) != "RIFF" ||
        std::string(riff.begin() + 8, riff.end()) != "WAVE") {
        Refuse(file.name, "not a RIFF WAVE file");
    }
    bool haveFormat = false;
    uint16_t blockAlign = 0;
    int64_t at = 12;
    // Each turn needs a whole 8-byte chunk header. With a 16-byte format chunk at 12 the next
    // header is at 12 + 8 + 16 = 36, and it is read only if the file has at least 44 bytes.
    while (at + 8 <= length) {
        std::array<uint8_t, 8> header{};
        in.seekg(at);
        if (!in.read(reinterpret_cast<char*>(header.data()), header.size())) break;
        const std::string id(header.begin(), header.begin() + 4);
        const int64_t body = at + 8;
        // Held in 64 bits, so that adding a chunk size near 4 GB to the position cannot overflow.
        const int64_t chunkSize = GetLE32(header.data() + 4);
        if (id == "data") {
            // Until a format chunk has passed its checks blockAlign is 0, and the division below
            // would be by zero.
            if (!haveFormat) Refuse(file.name, "the data chunk comes before the format chunk");
            // A writer that could not seek back leaves the size open: the data
            // then runs to the end of the file.
            const int64_t dataSize = std::min(chunkSize, length - body);
            file.dataOffset = body;
            // Counts sample frames, not single values: 1003 bytes of 16-bit stereo, 4 bytes a
            // frame, give 250, and the 3 bytes left over are dropped.
            file.samples = dataSize / blockAlign;
            if (file.samples == 0) Refuse(file.name, "the file holds no sound");
            return;
        }
        if (id == "fmt ") {
            std::array<uint8_t, 26> format{};
            // Both the stated size and the bytes really in the file must cover the 16 bytes of the
            // basic PCM fields.
            if (chunkSize < 16 || body + 16 > length) Refuse(file.name, "a short format chunk");
            const auto taken = std::min<int64_t>(chunkSize, int64_t(format.size()));
            // The stream already stands at the chunk's body after the header read, so no seek is
            // needed. Bytes beyond a short chunk stay zero in the array.
            if (!in.read(reinterpret_cast<char*>(format.data()), taken)) {
                Refuse(file.name, "a short format chunk");
            }
            uint16_t tag = GetLE16(format.data());
            // The extensible form keeps the real format tag in the first two bytes of its
            // sub-format GUID, at offset 24. A chunk too short to hold it keeps the extensible tag
            // and is refused below.
            if (tag == kWaveFormatExtensible && taken >= 26) tag = GetLE16(format.data() + 24);
            file.channels = static_cast<int16_t>(GetLE16(format.data() + 2));
            // Clamped before the cast, so that a huge rate cannot turn negative; the upper limit
            // below then refuses it.
            file.sampleRate = static_cast<int32_t>(std::min<uint32_t>(
                GetLE32(format.data() + 4), std::numeric_limits<int32_t>::max()));
            blockAlign = GetLE16(format.data() + 12);
            file.bits = static_cast<int16_t>(GetLE16(format.data() + 14));
            if (tag != kWaveFormatPcm || (file.bits != 16 && file.bits != 24)) {
                Refuse(file.name, "the sound is not 16- or 24-bit PCM");
            }
            // The block size must be exactly the packed size: 2 channels of 24 bits make 6. 24-bit
            // samples stored in 4 bytes would make 8 and are refused. This also guarantees that
            // blockAlign is not zero.
            if (file.channels < 1 || file.channels > 16 || file.sampleRate < 8000 ||
                file.sampleRate > 192000 || blockAlign != file.channels * (file.bits / 8)) {
                Refuse(file.name, "a PCM format of 1 to 16 channels at 8 to 192 kHz is expected");
            }
            haveFormat = true;
        }
        // Chunks start at even offsets, and the pad byte is not counted in the size: a chunk of 5
        // bytes takes up 6.
        at = body + chunkSize + (chunkSize & 1);
    }
    Refuse(file.name, "no data chunk");
}

}  // namespace

SourceFile ReadSourceFile(const std::string& path) {
    SourceFile file;
    file.name = path;
    file.path = std::filesystem::absolute(path).string();
    std::error_code error;
    // With the error argument a failing query answers false instead of throwing, so it too ends in
    // the HostError.
    if (!std::filesystem::is_regular_file(file.path, error)) Refuse(path, "no such file");
    // The extension is compared exactly, case included.
    const std::string extension = std::filesystem::path(path).extension().string();
    if (extension == ".mov") {
        file.kind = SourceFile::Kind::DV;
        ReadDVMovie(file);
    } else if (extension == ".wav") {
        file.kind = SourceFile::Kind::Wave;
        ReadWave(file);
    } else {
        Refuse(path, "a source is a DV movie (.mov) or a WAVE file (.wav)");
    }
    return file;
}

int32_t SourceFrames(const SourceFile& file, const ProjectRate& rate) {
    int64_t frames = file.frames;
    if (file.kind == SourceFile::Kind::Wave) {
        const Rational r = TrueRationalFromExactEditRate(rate.exact);
        // Multiplying before dividing keeps the precision, and the division drops the partial
        // frame: 100000 samples at 48000 Hz and 25 fps are 52.08 frames, so 52.
        frames = file.samples * r.num / (int64_t(file.sampleRate) * r.den);
    }
    if (frames < 1) Refuse(file.name, std::string("shorter than a frame at ") + rate.name);
    if (frames > std::numeric_limits<int32_t>::max()) Refuse(file.name, "too long");
    return static_cast<int32_t>(frames);
}

AComposition* AddSourceMedia(qeltest::SequenceBuilder& builder, const SourceFile& file,
                             const ProjectRate& rate) {
    // Comes first because it can throw; no descriptor has been made by then.
    const int32_t frames = SourceFrames(file, rate);
    DFileDescriptor* desc = nullptr;
    int16_t tracks = 1;
    if (file.kind == SourceFile::Kind::DV) {
        DCDCIDescriptor* video = DCDCIDescriptor::New(rate.exact, frames);
        video->SetVideoVitals(DVVitals(file.ntsc));
        desc = video;
    } else {
        WAVEDescriptor* sound = WAVEDescriptor::New(rate.exact, frames);
        sound->SetAudioVitals(audioVitals_t{file.bits / 8, file.sampleRate, file.channels, 0, 0});
        sound->SetDataOffset(file.dataOffset);
        desc = sound;
        tracks = file.channels;
    }
    // The descriptor gets the bare file name, the locator below the full path.
    desc->SetFileName(std::filesystem::path(file.path).filename().string());
    AFileLocator* locator = AFileLocator::New();
    locator->SetPath(file.path.c_str());
    desc->SetLocator(locator);
    return builder.Media(desc, tracks);
}

}  // namespace qelhost
