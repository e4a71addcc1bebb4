#pragma once

// Runs XDCAM exports for the tests: the current project of a format, a
// generated sequence (one picture track, mono audio tracks, optionally a
// caption data track), the export through ExportToXdcamFileWithStatus into a
// file writer, and the engine's own mix of the same audio as the reference
// that every channel of the file must equal.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "engine/AudioMixdownWriter.h"
#include "engine/ProjectGlobals.h"
#include "engine/Timecode.h"
#include "qelsim/Engine.h"
#include "qelsim/ProjectType.h"

#include "ImportExport/XdcamExport/XdcamExport.h"
#include "ImportExport/XdcamExport/XdcamExportSetting.h"
#include "ImportExport/common/ExportWriter.h"
#include "support/CaptionPackets.h"
#include "support/PlayProbes.h"
#include "support/SequenceBuilder.h"

namespace xdcamtest {

struct Project {
    projType_t type;
    double trueRate;
    ExactEditRate_t rate;
    int32_t rasterWidth;
};

inline const Project kPal{kProjType_PAL, 25.0, ER_25, 720};
inline const Project kNtsc{kProjType_NTSC, 30000.0 / 1001.0, ER_29_97, 720};
inline const Project k1080i25{kProjType_1080i_50, 25.0, ER_25, 1920};
inline const Project k1080i2997{kProjType_1080i_59_94, 30000.0 / 1001.0, ER_29_97, 1920};
inline const Project k1080p25{kProjType_1080p_25, 25.0, ER_25, 1920};
inline const Project k720p50{kProjType_720p_50, 50.0, ER_50, 1280};
inline const Project k720p5994{kProjType_720p_59_94, 60000.0 / 1001.0, ER_59_940, 1280};

inline void UseProject(const Project& p) {
    qelsim::SetProjectType(p.type);
    QelTargetFormat format;
    format.videoFormat = Qel_ProjectTypeUtils::ProjectTypeToVideoFormat(p.type);
    format.rasterWidth = p.rasterWidth;
    format.trueRate = p.trueRate;
    format.scanKind = (p.type == kProjType_1080p_25 || p.type == kProjType_720p_50 ||
                       p.type == kProjType_720p_59_94)
                          ? 1
                          : 0;
    format.formatKind = p.rasterWidth == 1280 ? 1 : 0;
    qelsim::SetTargetFormat(format);
}

inline std::u16string Host(const std::string& posix) {
    return std::u16string(posix.begin(), posix.end());
}

// SMPTE 334-2's frame rate code of the project's rate.
inline uint8_t CdpFrameRate(const Project& p) {
    switch (p.rate.count) {
        case 2997:
            return 4;
        case 50:
            return 6;
        case 5994:
            return 7;
        default:
            return 3;
    }
}

struct SequenceSpec {
    int32_t frames = 4;
    int16_t audioTracks = 2;
    bool captions = false;
    bool video = true;
    timecode_t start = TCConstruct(10, 0, 0, 0, 25, false);
};

inline qeltest::Sequence MakeSequence(const Project& p, const SequenceSpec& s) {
    qeltest::SequenceBuilder b(p.rate);
    if (s.video) b.Video(1).Clip(b.VideoMedia(s.frames), 0, s.frames);
    for (int16_t n = 1; n <= s.audioTracks; ++n) {
        b.Audio(n).Clip(b.AudioMedia(s.frames), 0, s.frames);
    }
    if (s.captions) {
        AComposition* data = b.DataMedia(s.frames);
        qeltest::SetCaptions(data, s.frames, CdpFrameRate(p));
        b.Data(1).Clip(data, 0, s.frames);
    }
    b.StartTimecode(s.start);
    return b.Build();
}

inline XdcamExportSetting MakeSetting(uint32_t vcid, uint32_t bitDepth, bool toDevice = false) {
    return XdcamExportSetting(vcid, bitDepth, false, false, false, toDevice, 0, false, false, false,
                              0, 0);
}

// Exports into a new file at `path` (through the default file writer).
inline XdcamExportStatus ExportFile(AComposition* sequence, const XdcamExportSetting& setting,
                                    const std::string& path, IExportProgress* progress = nullptr,
                                    bool interactive = false) {
    auto writer = ExportWriter::CreateDefaultWriter(Host(path).c_str(), 0, false);
    return ExportToXdcamFileWithStatus(sequence, nullptr, &setting, writer.get(), progress,
                                       interactive);
}

// The engine's direct-out mix of the sequence's audio tracks, channel by
// channel, as signed samples.
inline std::vector<std::vector<int32_t>> EngineAudio(AComposition* sequence, int32_t frames,
                                                     int32_t bytesPerSample) {
    qeltest::RecordingAudioExporter exporter;
    AudioMixdownFormat_t format(kMixdownDirectOut);
    qelsim::Owned<AConsumer> writer(CreateGenAudioMixdownExportWriter(
        sequence, kAudioExportFileGeneric, 0, frames, 0, nullptr, 48000, bytesPerSample, &exporter,
        format, false, false, 0));
    qeltest::PlayRange(sequence, {writer.get()}, 0, frames);
    return exporter.channels;
}

inline bool Exists(const std::string& path) { return std::filesystem::exists(path); }

}  // namespace xdcamtest
