#pragma once

// The tests' stand-in for the multiplexer of an XDCAM HD export: real long-GOP
// pictures from the engine's encoder, the generated tone per channel at the
// 48 kHz cadence and, with ANC, an element per frame, handed to the encoder in
// the multiplexer's order and written through the export writer:
//   header; per picture (decode order) [body partition], system item,
//   picture, one sound element per channel, [ANC element, also for a frame
//   without ANC data]; footer.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qelsim/Media.h"
#include "qelsim/MediaEncode.h"

#include "ImportExport/MpegExport/Mpeg2PictureInfo.h"
#include "ImportExport/XdcamExport/NvMxfXdcamHDEncode.h"
#include "ImportExport/common/ExportWriter.h"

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

inline std::u16string Host(const std::string& posix) {
    return std::u16string(posix.begin(), posix.end());
}

struct MuxOptions {
    uint32_t channels = 2;
    int bytesPerSample = 2;
    bool ntsc = false;
    // The ANC element of frame f (empty: the frame has none) and what writes
    // it into the staging buffer, for every frame; null: no ANC.
    std::function<std::vector<uint8_t>(uint32_t frame)> anc{};
    std::function<bool(const std::vector<uint8_t>& element, mxf::Buffer* staging)> writeANC{};
};

// Writes the file; answers the bytes written (0 after a failure).
inline int64_t WriteHdFile(const std::string& path, mxf::XdcamHDEncode& enc,
                           const std::vector<qelsim::CodedPicture>& pictures,
                           const MuxOptions& options) {
    auto writer = ExportWriter::CreateDefaultWriter(Host(path).c_str(), 0, false);
    mxf::BufferImp staging(8192);
    const auto put = [&] { writer->Write(staging.GetData(), int32_t(staging.GetSize())); };
    if (!enc.WriteHeaderPartition(&staging)) {
        ADD_FAILURE() << "header";
        return 0;
    }
    put();
    int64_t sample = 0;
    std::vector<uint8_t> sound;
    for (uint32_t f = 0; f < pictures.size(); ++f) {
        const auto& picture = pictures[f].bytes;
        const Mpeg2PictureInfo info = GetMpeg2PictureInfo(picture.data(), int32_t(picture.size()));
        if (enc.NeedsBodyPartition(f, info.pictureCodingType)) {
            if (!enc.WriteBodyPartition(&staging)) {
                ADD_FAILURE() << "body partition at " << f;
                return 0;
            }
            put();
        }
        if (!enc.AddSystemItem(&staging, uint16_t(f))) {
            ADD_FAILURE() << "system item " << f;
            return 0;
        }
        put();
        if (!enc.BuildVideoFrameLongGOP(picture.data(), uint32_t(picture.size()), &staging, info)) {
            ADD_FAILURE() << "picture " << f;
            return 0;
        }
        put();
        const int32_t n = int32_t(SamplesOfFrame(options.ntsc, f));
        sound.resize(size_t(n) * size_t(options.bytesPerSample));
        for (uint32_t c = 0; c < options.channels; ++c) {
            qelsim::RenderAudio(kSource, int32_t(c), sample, n, 48000, options.bytesPerSample,
                                sound.data());
            if (!enc.AddSoundElement(sound.data(), uint32_t(sound.size()), &staging,
                                     uint8_t(options.channels), uint8_t(c))) {
                ADD_FAILURE() << "sound " << f << " channel " << c;
                return 0;
            }
            put();
        }
        sample += n;
        if (options.writeANC) {
            // A frame without ANC data gets an element without packets.
            const auto element = options.anc(f);
            if (!options.writeANC(element, &staging)) {
                ADD_FAILURE() << "ANC " << f;
                return 0;
            }
            put();
        }
    }
    if (!enc.WriteFooterPartition(&staging)) {
        ADD_FAILURE() << "footer";
        return 0;
    }
    put();
    writer->Finish();
    return writer->GetBytesWritten();
}

}  // namespace hdtest
