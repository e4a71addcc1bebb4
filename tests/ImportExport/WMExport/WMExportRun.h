/*
 * Sets up a small project and sequence, runs the Windows Media export on them and hands back its
 * error as text. A test sets the project format with UseProject, adjusts the fields of a Run, then
 * calls Export, which builds the sequence on first use. The project, the profile and the sequence
 * share one raster size.
 */
#pragma once

// Runs the Windows Media export the way the host does, over a small generated
// sequence, with the export dialog's keys of a custom, system or PRX profile.

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "core/FileLocator.h"
#include "core/XError.h"
#include "engine/AudioProjectSetting.h"
#include "engine/IExportSetting.h"
#include "engine/ProjectGlobals.h"
#include "qelsim/AudioMode.h"
#include "qelsim/Engine.h"

#include "ImportExport/WMExport/WindowsMediaExport.h"
#include "support/SequenceBuilder.h"
#include "support/TempDir.h"
#include "support/WmProfileKeys.h"

namespace wmtest {

constexpr int16_t kWidth = 176;
constexpr int16_t kHeight = 144;

// Run never calls this, so a test that depends on the project format calls it before Export.
inline void UseProject(double trueRate = 30000.0 / 1001, int32_t scanKind = 1) {
    QelTargetFormat project;
    project.trueRate = trueRate;
    project.rasterWidth = kWidth;
    project.rasterHeight = kHeight;
    project.scanKind = scanKind;
    project.videoFormat = kVideoFormat_Other;
    qelsim::SetTargetFormat(project);
}

struct Run {
    TempDir dir;
    // Initialised from dir, so it must stay declared after it.
    std::string path = dir / "clip.wmv";
    IExportSetting setting;
    AudioProjectSetting audio{48000, 16, 2};
    int audioBits = 16;
    int32_t frames = 12;
    int16_t audioTracks = 2;
    int32_t audioMixMode = 0;
    videoVitals_t fallback{};
    // Null until the first Export, then reused: later changes to frames or audioTracks do not
    // rebuild it, though frames still sets the exported range.
    std::unique_ptr<qeltest::Sequence> sequence;

    Run() { qeltest::SetWmCustomProfile(setting, kWidth, kHeight, 29.97); }

    qeltest::Sequence Build(ExactEditRate_t rate = ER_29_97) const {
        // Media runs 10 frames past the clip, e.g. 22 for a 12-frame clip. With audioTracks at 0
        // the sequence has video only.
        qeltest::SequenceBuilder b(rate);
        b.SetRaster(kWidth, kHeight, 1);
        b.Video(1).Clip(b.VideoMedia(frames + 10), 0, frames);
        for (int16_t t = 1; t <= audioTracks; ++t)
            b.Audio(t).Clip(b.AudioMedia(frames + 10), 0, frames);
        return b.Build();
    }

    // The export's error text ("" when it raised none).
    std::string Export(std::set<std::string>* stopIfs = nullptr, ExactEditRate_t rate = ER_29_97) {
        // The rate counts only when the sequence is built here; with one already present it is
        // ignored.
        if (!sequence) sequence = std::make_unique<qeltest::Sequence>(Build(rate));
        qelsim::SetTrackGroupAudioMixMode(*sequence, audioMixMode);
        std::unique_ptr<AFileLocator> file(AFileLocator::New());
        file->SetPath(path.c_str());
        try {
            binExportWM1(*sequence, nullptr, file.get(), &setting, 0, frames, 0, &audio, fallback,
                         audioBits, stopIfs);
        } catch (const XError& e) {
            // Only XError becomes text; other exception types pass through to the caller.
            return e.ExpandText(true);
        }
        return "";
    }
    bool FileExists() const { return std::filesystem::exists(path); }
};

}  // namespace wmtest
