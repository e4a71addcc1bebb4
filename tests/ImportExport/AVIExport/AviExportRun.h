#pragma once

// What the AVI export tests share: a project of a small raster and rate, a
// setting for binExportAVI1, and a run of the export into a temporary file.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "core/FileLocator.h"
#include "core/FourCC.h"
#include "core/XError.h"
#include "engine/APlayContext.h"
#include "engine/AVIExportSetting.h"
#include "engine/IExportSetting.h"
#include "engine/ProjectGlobals.h"
#include "qelsim/Engine.h"

#include "AviStreamRig.h"
#include "ImportExport/AVIExport/AVIFileLocator.h"
#include "ImportExport/AVIExport/AviExport.h"
#include "support/SequenceBuilder.h"
#include "support/TempDir.h"

namespace avitest {

constexpr int16_t kWidth = 160;
constexpr int16_t kHeight = 96;

// The project's target rate; the sequences are made at the same rate.
inline void SetProject(double trueRate, int32_t width = kWidth, int32_t height = kHeight,
                       videoFormat_t format = kVideoFormat_Other) {
    QelTargetFormat project;
    project.trueRate = trueRate;
    project.rasterWidth = width;
    project.rasterHeight = height;
    project.scanKind = 1;
    project.videoFormat = format;
    qelsim::SetTargetFormat(project);
}

// V1 of `frames` generated frames and `audioTracks` mono tone tracks.
inline qeltest::Sequence MakeSequence(ExactEditRate_t rate, int32_t frames, int16_t audioTracks,
                                      int16_t width = kWidth, int16_t height = kHeight) {
    qeltest::SequenceBuilder b(rate);
    b.SetRaster(width, height, 1);
    b.Video(1).Clip(b.VideoMedia(frames), 0, frames);
    for (int16_t n = 1; n <= audioTracks; ++n) b.Audio(n).Clip(b.AudioMedia(frames), 0, frames);
    return b.Build();
}

// A setting for an uncompressed export at the source raster and `aviRate`.
inline void SetDefaults(IExportSetting& s, double aviRate, int16_t width = kWidth,
                        int16_t height = kHeight) {
    s.SetDestWidth(width);
    s.SetDestHeight(height);
    s.SetDouble(AVIExportSettingKeys::kFrameRate, aviRate);
    s.SetInt(AVIExportSettingKeys::kCodec, int32_t(FourCCLE("DIB ")));
    s.SetInt(IExportSetting::kKeyAudioSampleRate, 48000);
}

// Plays [0, frames) of the group into the one consumer, then disposes of it.
inline void PlayAlone(ATrackGroup* group, AConsumer* consumer, int32_t frames) {
    AConsumer* consumers[] = {consumer, nullptr};
    APlayContext* play = APlayContext::New(nullptr, consumers, 1.0);
    play->SetTrackGroup(group);
    play->SetPlayRange(0, frames, 0, 100);
    while (play->Step() != APlayContext::kPlayEnded) {
    }
    play->Stop();
    play->Dispose();
    consumer->Dispose();
}

struct ExportRun {
    TempDir dir;
    std::string path = dir / "out.avi";
    IExportSetting setting;
    std::set<std::string> stopIfs;

    // The error binExportAVI1 raised; empty when it returned.
    XError Export(ATrackGroup* group, int32_t in, int32_t out, bool interactive = false) {
        std::unique_ptr<AFileLocator> destination(AFileLocator::New());
        destination->SetPath(path.c_str());
        try {
            binExportAVI1(group, destination.get(), &setting, in, out, 0, nullptr,
                          interactive ? nullptr : &stopIfs);
        } catch (const XError& e) {
            return e;
        }
        return XError();
    }
    bool FileExists() const { return std::filesystem::exists(path); }
};

}  // namespace avitest
