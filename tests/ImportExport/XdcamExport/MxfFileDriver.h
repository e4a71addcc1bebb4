#pragma once

// Drives an XDCAM encoder as the multiplexer does and writes the file through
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
#include "ImportExport/common/ExportWriter.h"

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

class MuxDriver {
public:
    MuxDriver(const std::string& path, mxf::Encode& encoder, const DriveOptions& options)
        : m_writer(ExportWriter::CreateDefaultWriter(
              std::u16string(path.begin(), path.end()).c_str(), 0, false)),
          m_encoder(encoder),
          m_options(options) {}

    // The whole file; answers the header's size.
    uint64_t Run() {
        qelsim::VideoEncoder video(m_options.video);
        EXPECT_TRUE(m_encoder.WriteHeaderPartition(&m_staging));
        const uint64_t header = m_staging.GetSize();
        Put();
        for (uint32_t f = 0; f < m_options.frames; ++f) {
            const auto pictures = video.EncodeGenerated(kToneSource, f);
            if (pictures.size() != 1) {
                ADD_FAILURE() << "frame " << f << ": " << pictures.size() << " pictures";
                return header;
            }
            EXPECT_TRUE(m_encoder.AddSystemItem(&m_staging, uint16_t(f)));
            Put();
            const auto& picture = pictures[0].bytes;
            EXPECT_TRUE(
                m_encoder.AddVideoFrame(picture.data(), uint32_t(picture.size()), &m_staging));
            Put();
            if (m_options.aes3) {
                D10Audio(f);
            } else {
                SoundElements(f);
            }
        }
        EXPECT_TRUE(m_encoder.WriteFooterPartition(&m_staging));
        Put();
        m_writer->Finish();
        return header;
    }

private:
    void Put() { m_writer->Write(m_staging.GetData(), int32_t(m_staging.GetSize())); }

    void D10Audio(uint32_t f) {
        const uint32_t n = SamplesForFrame(m_options.ntsc, f);
        const int64_t first = FirstSampleOfFrame(m_options.ntsc, f);
        std::vector<std::unique_ptr<mxf::BufferImp>> channels;
        std::vector<const mxf::Buffer*> pointers;
        for (uint32_t c = 0; c < m_options.formatChannels; ++c) {
            if (c < m_options.soundChannels) {
                channels.push_back(Tone(int32_t(c), first, n, m_options.bytesPerSample));
            } else {
                channels.push_back(std::make_unique<mxf::BufferImp>(n * m_options.bytesPerSample));
                channels.back()->SetSize(n * m_options.bytesPerSample);
            }
            pointers.push_back(channels.back().get());
        }
        // The five-frame sequence position only counts at 29.97.
        const uint8_t position = m_options.ntsc ? uint8_t(f % 5 + 1) : 0;
        EXPECT_TRUE(m_encoder.AddAES3SoundElement(pointers.data(), m_options.formatChannels, n,
                                                  &m_staging, position));
        Put();
    }

    void SoundElements(uint32_t f) {
        const uint32_t n = SamplesForFrame(m_options.ntsc, f);
        const int64_t first = FirstSampleOfFrame(m_options.ntsc, f);
        for (uint32_t c = 0; c < m_options.formatChannels; ++c) {
            std::unique_ptr<mxf::BufferImp> samples;
            if (c < m_options.soundChannels) {
                samples = Tone(int32_t(c), first, n, m_options.bytesPerSample);
            } else {
                samples = std::make_unique<mxf::BufferImp>(n * m_options.bytesPerSample);
                samples->SetSize(n * m_options.bytesPerSample);
            }
            EXPECT_TRUE(m_encoder.AddSoundElement(samples->GetData(), samples->GetSize(),
                                                  &m_staging, uint8_t(m_options.formatChannels),
                                                  uint8_t(c)));
            Put();
        }
    }

    boost::shared_ptr<ExportWriter> m_writer;
    mxf::Encode& m_encoder;
    DriveOptions m_options;
    mxf::BufferImp m_staging{8192};  // the multiplexer's staging buffer
};

}  // namespace mxftest
