// The mix-down file writer: a mix writer whose sink is a WAVE or AIFF file,
// driven by a play of its own.

#include "engine/AudioMixdownExport.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/FileLocator.h"
#include "core/XError.h"
#include "engine/APlayContext.h"
#include "qelsim/Engine.h"

#include "Log.h"
#include "UnableToDo.h"

using qelsim::engine::Log;

namespace {

// The outer RIFF or FORM size is also 32 bits wide and counts header bytes on top of the data: up
// to 46 and a pad byte for AIFF, 36 and a pad byte for WAVE. The 64 bytes held back cover both.
constexpr int64_t kMaxDataBytes = int64_t{UINT32_MAX} - 64;

// Shifting out single bytes makes the result independent of the host's byte order: 0x1234 becomes
// 12 34 when big is set and 34 12 otherwise.
void Put16(std::string& out, uint32_t v, bool big) {
    for (int i = 0; i < 2; ++i) out += static_cast<char>(v >> (8 * (big ? 1 - i : i)));
}
void Put32(std::string& out, uint32_t v, bool big) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * (big ? 3 - i : i)));
}

// An integer rate as the 80-bit extended float of an AIFF COMM chunk.
void PutExtended(std::string& out, uint32_t rate) {
    // Finds the highest set bit: 48000 lies between 2^15 and 2^16, so the exponent is 15. Widening
    // to 64 bits keeps the shift by 32 defined for the largest rates.
    int exponent = 0;
    while ((uint64_t{rate} >> (exponent + 1)) != 0) ++exponent;
    // 16383 is the format's exponent bias, so 48000 stores 16398. A rate of zero is written as all
    // zero bits.
    Put16(out, rate == 0 ? 0 : 16383 + exponent, true);
    // The format keeps its leading 1 bit explicitly, so the highest set bit moves to bit 63:
    // 48000, or 0xBB80, shifts by 48 and starts with the bytes BB 80.
    const uint64_t mantissa = rate == 0 ? 0 : uint64_t{rate} << (63 - exponent);
    for (int i = 0; i < 8; ++i) out += static_cast<char>(mantissa >> (8 * (7 - i)));
}

[[noreturn]] void Unable(const char* action, int32_t value) {
    qelsim::engine::RaiseUnableToDo("AudioMixdownExport", "AudioMixdownExport", action, value);
}

// Writes a header for zero frames, appends interleaved chunks, then goes back and rewrites the
// header with the real count. Failures during the play only clear m_good; the caller learns of
// them from Finish, which has to be called after the play has ended.
class MixdownFileWriter final : public AudioExportMixWriter {
public:
    MixdownFileWriter(ATrackGroup* group, int32_t start, int32_t stop, int32_t rate, int32_t bytes,
                      const AudioMixdownFormat_t& format, bool enabledOnly, std::string path,
                      bool aiff)
        : AudioExportMixWriter(group, start, stop, nullptr, rate, bytes, format, enabledOnly,
                               false),
          m_path(std::move(path)),
          m_aiff(aiff) {}
    ~MixdownFileWriter() override {
        // Closes a file that Finish never reached, as when the play throws. Finish clears the
        // pointer, so the file is not closed twice.
        if (mp_file != nullptr) std::fclose(mp_file);
    }

    // Closes the file; false when any write failed.
    bool Finish() {
        // A play that never opened the file counts as a failure too.
        if (mp_file == nullptr) return false;
        // The close result matters because buffered bytes may reach the disk only now. It is taken
        // before m_good is looked at, so the file gets closed in either case.
        const bool closed = std::fclose(mp_file) == 0;
        mp_file = nullptr;
        return closed && m_good;
    }

private:
    // The length does not depend on the frame count, 54 bytes for AIFF and 44 for WAVE, which lets
    // EndOutput overwrite the first header in place without touching the samples.
    std::string Header(int64_t frames) const {
        const uint32_t dataBytes = static_cast<uint32_t>(frames * m_frameBytes);
        const uint32_t pad = dataBytes & 1;  // chunks are of even length
        std::string h;
        if (m_aiff) {
            h += "FORM";
            // Counts the form type, the whole COMM chunk, and the SSND chunk's header with its two
            // leading fields: 400 data bytes give 446. The pad byte belongs to this outer size but
            // not to the SSND chunk's own size.
            Put32(h, 4 + 26 + 16 + dataBytes + pad, true);
            h += "AIFFCOMM";
            Put32(h, 18, true);
            Put16(h, static_cast<uint32_t>(m_vitals.numChannels), true);
            Put32(h, static_cast<uint32_t>(frames), true);
            Put16(h, static_cast<uint32_t>(m_vitals.bytesPerSample * 8), true);
            PutExtended(h, static_cast<uint32_t>(m_vitals.sampleRate));
            h += "SSND";
            // The 8 extra bytes are the chunk's offset and block size fields, both written as zero
            // below.
            Put32(h, 8 + dataBytes, true);
            Put32(h, 0, true);
            Put32(h, 0, true);
        } else {
            h += "RIFF";
            // Counts the WAVE tag, the whole fmt chunk and the data chunk's header: 400 data bytes
            // give 436.
            Put32(h, 4 + 24 + 8 + dataBytes + pad, false);
            h += "WAVEfmt ";
            Put32(h, 16, false);
            // Format tag 1 means plain integer PCM.
            Put16(h, 1, false);
            Put16(h, static_cast<uint32_t>(m_vitals.numChannels), false);
            Put32(h, static_cast<uint32_t>(m_vitals.sampleRate), false);
            Put32(h, static_cast<uint32_t>(m_vitals.sampleRate * m_frameBytes), false);
            Put16(h, static_cast<uint32_t>(m_frameBytes), false);
            Put16(h, static_cast<uint32_t>(m_vitals.bytesPerSample * 8), false);
            h += "data";
            Put32(h, dataBytes, false);
        }
        return h;
    }

    // A short write or a missing file clears m_good, and no later write sets it again.
    void Write(const std::string& bytes) {
        if (mp_file == nullptr ||
            std::fwrite(bytes.data(), 1, bytes.size(), mp_file) != bytes.size()) {
            m_good = false;
        }
    }

    void BeginOutput(const audioVitals_t& vitals) override {
        m_vitals = vitals;
        m_frameBytes = int64_t{vitals.numChannels} * vitals.bytesPerSample;
        mp_file = std::fopen(m_path.c_str(), "wb");
        m_good = mp_file != nullptr;
        // Holds the header's place so that the samples start at their final offset.
        Write(Header(0));
    }
    int32_t ChunkSamples() override { return 0; }
    bool ReadyForChunk() override { return true; }
    void WriteChannel(const audioVitals_t& vitals, int32_t, int32_t channel, char* data,
                      int32_t byteCount) override {
        const int32_t bytes = vitals.bytesPerSample;
        const int32_t channels = vitals.numChannels;
        const int32_t samples = byteCount / bytes;
        if (channel == 0) m_chunk.assign(static_cast<size_t>(samples) * channels * bytes, 0);
        for (int32_t k = 0; k < samples; ++k) {
            char* to = m_chunk.data() + (static_cast<size_t>(k) * channels + channel) * bytes;
            for (int32_t b = 0; b < bytes; ++b) {
                // Samples arrive with the low byte first, which WAVE keeps. AIFF wants the high
                // byte first, so byte 0 of a 3-byte sample goes to position 2.
                to[m_aiff ? bytes - 1 - b : b] = data[static_cast<size_t>(k) * bytes + b];
            }
        }
        if (channel == channels - 1) {
            // The header's 32-bit sizes bound the data: more is a failed write, never wrapped.
            if ((m_frames + samples) * m_frameBytes > kMaxDataBytes) m_good = false;
            // After a failure further chunks are dropped while the play runs on to its end, and
            // m_frames stays as it was.
            if (!m_good) return;
            Write(m_chunk);
            m_frames += samples;
        }
    }
    void EndOutput() override {
        // Chunks have even length: 101 mono frames of 3 bytes make 303 bytes and need one zero
        // byte. It has to be written before the seek, while the position is still at the end of
        // the data.
        if (((m_frames * m_frameBytes) & 1) != 0) Write(std::string(1, '\0'));
        if (mp_file != nullptr && std::fseek(mp_file, 0, SEEK_SET) != 0) m_good = false;
        Write(Header(m_frames));
    }

    std::string m_path;
    bool m_aiff;
    std::FILE* mp_file = nullptr;
    bool m_good = false;
    audioVitals_t m_vitals;
    int64_t m_frameBytes = 0;
    int64_t m_frames = 0;
    std::string m_chunk;
};

}  // namespace

void AudioMixdownExport(SequenceMonitorInterface*, ATrackGroup* trackGroup, AFileLocator* file,
                        AudioExportFileType fileType, int32_t start, int32_t stop,
                        uint8_t mixFlag, int32_t sampleRate, int32_t sampleBits,
                        AudioMixdownFormat_t format, bool enabledTracksOnly, bool audioTrackFlag,
                        uint8_t useMarks, void*, int32_t) {
    Log("AudioMixdownExport(type=%d,%d,%d,mix=%d,rate=%d,bits=%d,kind=%d,%d,%d,%d)", fileType,
        start, stop, mixFlag, sampleRate, sampleBits, format.m_kind, enabledTracksOnly ? 1 : 0,
        audioTrackFlag ? 1 : 0, useMarks);
    if (trackGroup == nullptr || file == nullptr) Unable("mix without a group or a file", 0);
    if (fileType != kAudioExportFileAIFF && fileType != kAudioExportFileWAVE) {
        Unable("write this file type", fileType);
    }
    int32_t bytes = 0;
    // The size may be given in bits or in bytes: 24 and 3 both select 3 bytes a sample.
    if (sampleBits == 16 || sampleBits == 24) {
        bytes = sampleBits / 8;
    } else if (sampleBits == 2 || sampleBits == 3) {
        bytes = sampleBits;
    } else {
        Unable("write this sample size", sampleBits);
    }
    if (sampleRate <= 0) Unable("write this sample rate", sampleRate);
    // An empty range, with stop equal to start, is accepted.
    if (start < 0 || stop < start) Unable("mix this range", stop - start);

    const std::string path = file->GetPosixPath();
    auto writer = std::make_unique<MixdownFileWriter>(trackGroup, start, stop, sampleRate, bytes,
                                                      format, enabledTracksOnly, path,
                                                      fileType == kAudioExportFileAIFF);
    bool written = false;
    try {
        // The consumer list ends at the null pointer, as no count is passed.
        AConsumer* consumers[] = {writer.get(), nullptr};
        qelsim::Owned<APlayContext> play(APlayContext::New(nullptr, consumers, 1.0));
        play->SetTrackGroup(trackGroup);
        play->SetPlayRange(start, stop - start, 0, 100);
        while (play->Step() != APlayContext::kPlayEnded) {
        }
        // The play refers to the writer through the consumer list, so it is let go first; only
        // then is the file closed and judged.
        play.reset();
        written = writer->Finish();
    } catch (...) {
        // Destroying the writer closes the file before it is removed. The play is already gone,
        // unwound on leaving the try block.
        writer.reset();
        std::remove(path.c_str());
        throw;
    }
    if (!written) {
        // A failed write leaves no partial file behind: it is closed, removed and then reported.
        writer.reset();
        std::remove(path.c_str());
        +XError("FILE_WRITE_FAILED").AddParam("str path", path.c_str());
    }
}
