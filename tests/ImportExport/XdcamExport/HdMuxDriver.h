#pragma once

// XDCAM HD files for the encoder tests: real long-GOP pictures from the
// engine's encoder, the generated tone per channel at the 48 kHz cadence and,
// with ANC, an element per frame, fed to the multiplexer as the engine
// adapters feed it and written through the export writer:
//   header; per picture (decode order) [body partition], system item,
//   picture, one sound element per channel, [ANC element]; footer.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Media.h"
#include "qelsim/MediaEncode.h"

#include "ImportExport/MpegExport/Mpeg2PictureInfo.h"
#include "ImportExport/XdcamExport/Mux.h"
#include "ImportExport/XdcamExport/XdcamExportSetting.h"
#include "ImportExport/XdcamExport/NvMxfXdcamHDEncode.h"
#include "ImportExport/common/ExportWriter.h"
#include "XdcamExportRun.h"

namespace hdtest {

namespace mxf = NvGenericXDCAM_MXF;

constexpr uint32_t kSource = 7;

// MPEG-2 long-GOP picture essence codings (SMPTE RP 224).
inline constexpr mxf::UL k422LongGOPCoding = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x03,
                                              0x04, 0x01, 0x02, 0x02, 0x01, 0x04, 0x03, 0x00};
inline constexpr mxf::UL kMainLongGOPCoding = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x03,
                                               0x04, 0x01, 0x02, 0x02, 0x01, 0x03, 0x03, 0x00};

// XDCAM HD 4:2:2 at 25 frames a second, 1080 interlaced lines.
inline qelsim::EncoderSettings Xdcam422() { return qelsim::XdcamHdSettings(50, 25, 1, true); }

// The parameter record of an XDCAM HD file of these pictures, as the export
// pipeline fills it.
inline NvMxfComposition HdComposition(const qelsim::EncoderSettings& video, uint32_t channels,
                                      uint32_t frames, bool bits24 = false) {
    NvMxfComposition c;
    const bool ntsc = video.rateDen == 1001;
    c.SetEditRate(ntsc ? ER_29_97 : ER_25);
    c.SetVideoFormat(mxf::ksVideoFormat_LongGOP);
    c.SetAudioCompression(mxf::AUDIO_COMPRESSION_WAVE);
    c.SetAudioChannelCount(channels);
    c.SetAudioQuantization(bits24 ? mxf::AUDIO_QUANTIZATION_24 : mxf::AUDIO_QUANTIZATION_16);
    c.SetDuration(frames);
    // Interlaced pictures are described per field; stored lines are whole
    // macroblock rows (544 for 540, 1088 for 1080).
    const uint32_t width = uint32_t(video.width);
    const uint32_t lines = uint32_t(video.interlaced ? video.height / 2 : video.height);
    const uint32_t stored = (lines + 15) / 16 * 16;
    c.SetStoredSize(width, stored);
    c.SetSampledSize(width, stored);
    c.SetDisplay(width, lines, 0, 0);
    c.SetVideoLineMap(21, 584);
    c.SetAspectRatio(16, 9);
    c.SetProgressive(!video.interlaced);
    c.SetBitRate(uint32_t(video.bitRate));
    c.SetProfileAndLevel(video.mpeg2ProfileAndLevel);
    c.SetGOPLength(uint32_t(video.gopLength));
    c.SetPictureEssenceCoding(video.chroma == qelsim::ChromaFormat::k422 ? k422LongGOPCoding
                                                                         : kMainLongGOPCoding);
    c.SetStartTimecode(ntsc ? TCConstruct(1, 0, 0, 0, 30, true)
                            : TCConstruct(10, 0, 0, 0, 25, false));
    c.SetCreationTime({2023, 1, 2, 3, 4, 5, 60});
    c.SetModificationTime({2023, 6, 7, 8, 9, 10, 20});
    return c;
}

// Every picture of `frames` generated frames, in decode order.
inline std::vector<qelsim::CodedPicture> EncodePictures(const qelsim::EncoderSettings& settings,
                                                        uint32_t frames) {
    qelsim::VideoEncoder encoder(settings);
    std::vector<qelsim::CodedPicture> out;
    for (uint32_t f = 0; f < frames; ++f) {
        for (auto& p : encoder.EncodeGenerated(kSource, f)) out.push_back(std::move(p));
    }
    for (auto& p : encoder.Flush()) out.push_back(std::move(p));
    return out;
}

// 48 kHz samples of frame f: 1920 at 25, the 1602/1601 cadence at 29.97.
inline uint32_t SamplesOfFrame(bool ntsc, uint32_t f) {
    if (!ntsc) return 1920;
    return (f % 5) % 2 == 0 ? 1602 : 1601;
}

using xdcamtest::Host;

struct MuxOptions {
    uint32_t channels = 2;
    int bytesPerSample = 2;
    bool ntsc = false;
    // The ANC element of frame f (empty: the frame has none); null: no ANC.
    std::function<std::vector<uint8_t>(uint32_t frame)> anc{};
};

// Writes the file through the multiplexer; answers the bytes written (0
// after a failure).
inline int64_t WriteHdFile(const std::string& path, mxf::XdcamHDEncode& enc,
                           const std::vector<qelsim::CodedPicture>& pictures,
                           const MuxOptions& options) {
    xdcamtest::UseProject(options.ntsc ? xdcamtest::k1080i2997 : xdcamtest::k1080i25);
    const XdcamExportSetting setting(options.ntsc ? 4073 : 4074, uint32_t(options.bytesPerSample * 8),
                                     false, false, false, false, 2, false, false, false, 0, 0);
    auto writer = ExportWriter::CreateDefaultWriter(Host(path).c_str(), 0, false);
    Mux mux(&enc, options.ntsc ? 30000.0 / 1001.0 : 25.0, &setting, writer.get(),
            int32_t(options.channels));
    mxf::BufferImp staging(8192);
    if (!enc.WriteHeaderPartition(&staging)) {
        ADD_FAILURE() << "header";
        return 0;
    }
    mux.WriteToWriter(staging.GetData(), staging.GetSize());
    const audioVitals_t vitals{options.bytesPerSample, 48000, int32_t(options.channels), 0, 0};
    const int32_t total = int32_t(pictures.size());
    mux.SetTotalFrameCount(total);
    int64_t sample = 0;
    std::vector<uint8_t> sound;
    for (uint32_t f = 0; f < pictures.size(); ++f) {
        const int32_t n = int32_t(SamplesOfFrame(options.ntsc, f));
        sound.resize(size_t(n) * size_t(options.bytesPerSample));
        mux.SetAudioVitals(vitals);
        for (uint32_t c = 0; c < options.channels; ++c) {
            qelsim::RenderAudio(kSource, int32_t(c), sample, n, 48000, options.bytesPerSample,
                                sound.data());
            mux.WriteAudio(sound.data(), uint32_t(sound.size()), int32_t(c));
        }
        sample += n;
        if (options.anc) {
            const auto element = options.anc(f);
            mux.SetANCData(element.data(), uint32_t(element.size()), f);
        }
        const auto& picture = pictures[f].bytes;
        mux.WriteHDContentPackage(picture.data(), uint32_t(picture.size()), int32_t(f));
        mux.WriteSoundElements(int32_t(f), total);
        if (options.anc) mux.WriteANCElement(int32_t(f));
    }
    if (!enc.WriteFooterPartition(&staging)) {
        ADD_FAILURE() << "footer";
        return 0;
    }
    mux.WriteToWriter(staging.GetData(), staging.GetSize());
    writer->Finish();
    return writer->GetBytesWritten();
}

}  // namespace hdtest
