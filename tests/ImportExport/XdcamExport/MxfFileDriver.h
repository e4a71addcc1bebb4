#pragma once

// Drives an XDCAM encoder through the multiplexer and writes the file through
// the export writer: the header, per frame the system item, the picture and
// the sound (one AES3 element, or one element per channel of the format with
// silence past the channels that carry sound), then the footer. Pictures are
// the media stand-in's real D-10 or DV frames, sound its generated tone at the
// 48 kHz cadence of the rate.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Media.h"
#include "qelsim/MediaEncode.h"

#include "ImportExport/XdcamExport/NvMxfBuffer.h"
#include "ImportExport/XdcamExport/NvMxfEncode.h"
#include "ImportExport/XdcamExport/Mux.h"
#include "ImportExport/XdcamExport/XdcamExportSetting.h"
#include "ImportExport/common/ExportWriter.h"
#include "XdcamExportRun.h"
#include "engine/NVSVideoSample.h"

namespace mxftest {

namespace mxf = NvGenericXDCAM_MXF;

inline constexpr uint32_t kToneSource = 5;

// Samples of frame f at 48 kHz: the five-frame cadence at 29.97.
inline uint32_t SamplesForFrame(bool ntsc, uint32_t f) {
    static constexpr uint32_t kCadence[5] = {1602, 1601, 1602, 1601, 1602};
    return ntsc ? kCadence[f % 5] : 1920;
}

// The first sample of frame f.
inline int64_t FirstSampleOfFrame(bool ntsc, uint32_t f) {
    int64_t first = 0;
    for (uint32_t i = 0; i < f; ++i) first += SamplesForFrame(ntsc, i);
    return first;
}

struct DriveOptions {
    qelsim::EncoderSettings video;
    uint32_t frames = 0;
    bool ntsc = false;
    bool aes3 = false;            // one AES3 element per frame (D-10)
    uint32_t soundChannels = 0;   // channels that carry the tone
    uint32_t formatChannels = 0;  // elements (or AES3 channels) the format carries
    uint32_t bytesPerSample = 2;
};

// Channel c's samples [first, first + count) of the tone.
inline std::unique_ptr<mxf::BufferImp> Tone(int32_t channel, int64_t first, uint32_t count,
                                            uint32_t bytesPerSample) {
    auto b = std::make_unique<mxf::BufferImp>(count * bytesPerSample);
    qelsim::RenderAudio(kToneSource, channel, first, int32_t(count), 48000, int32_t(bytesPerSample),
                        b->GetData());
    b->SetSize(count * bytesPerSample);
    return b;
}

// Writes the file through the multiplexer, fed as the engine adapters feed
// it: per frame the frame's sound, then its picture (an engine sample) and
// its sound elements.
class MuxDriver {
public:
    MuxDriver(const std::string& path, mxf::Encode& encoder, const DriveOptions& options)
        : m_writer(ExportWriter::CreateDefaultWriter(
              std::u16string(path.begin(), path.end()).c_str(), 0, false)),
          m_encoder(encoder),
          m_options(options) {}

    // The whole file; answers the header's size.
    uint64_t Run() {
        const bool dv = !m_options.aes3;
        xdcamtest::UseProject(m_options.ntsc ? xdcamtest::kNtsc : xdcamtest::kPal);
        const uint32_t vcid = dv ? (m_options.ntsc ? 140 : 141) : D10Vcid(m_options.video);
        const XdcamExportSetting setting(vcid, m_options.bytesPerSample * 8, false, false, false,
                                         false, 1, false, false, false, 0, 0);
        Mux mux(&m_encoder, m_options.ntsc ? 30000.0 / 1001.0 : 25.0, &setting, m_writer.get(),
                int32_t(m_options.formatChannels));
        qelsim::VideoEncoder video(m_options.video);
        EXPECT_TRUE(m_encoder.WriteHeaderPartition(&m_staging));
        const uint64_t header = m_staging.GetSize();
        mux.WriteToWriter(m_staging.GetData(), m_staging.GetSize());
        const audioVitals_t vitals{int32_t(m_options.bytesPerSample), 48000,
                                   int32_t(m_options.soundChannels), 0, 0};
        mux.SetTotalFrameCount(int32_t(m_options.frames));
        for (uint32_t f = 0; f < m_options.frames; ++f) {
            const auto pictures = video.EncodeGenerated(kToneSource, f);
            if (pictures.size() != 1) {
                ADD_FAILURE() << "frame " << f << ": " << pictures.size() << " pictures";
                return header;
            }
            const uint32_t n = SamplesForFrame(m_options.ntsc, f);
            const int64_t first = FirstSampleOfFrame(m_options.ntsc, f);
            mux.SetAudioVitals(vitals);
            for (uint32_t c = 0; c < m_options.soundChannels; ++c) {
                const auto tone = Tone(int32_t(c), first, n, m_options.bytesPerSample);
                mux.WriteAudio(tone->GetData(), tone->GetSize(), int32_t(c));
            }
            NVS::AVideoSample* sample = NVS::AVideoSample::New();
            NVS::CompressedFormat format;
            format.compressionId = vcid;
            sample->SetCompressed(format, pictures[0].bytes);
            mux.WriteSDVideoFrame(sample, int32_t(f));
            sample->Release();
            if (dv) {
                mux.WriteSoundElements(int32_t(f), int32_t(m_options.frames));
            } else {
                mux.WriteD10Audio(int32_t(f));
            }
        }
        EXPECT_TRUE(m_encoder.WriteFooterPartition(&m_staging));
        mux.WriteToWriter(m_staging.GetData(), m_staging.GetSize());
        m_writer->Finish();
        return header;
    }

private:
    // The engine's D-10 compression of the picture's bit rate.
    static uint32_t D10Vcid(const qelsim::EncoderSettings& video) {
        return video.bitRate >= 50'000'000 ? 160 : video.bitRate >= 40'000'000 ? 161 : 162;
    }

    boost::shared_ptr<ExportWriter> m_writer;
    mxf::Encode& m_encoder;
    DriveOptions m_options;
    mxf::BufferImp m_staging{8192};
};

}  // namespace mxftest
