#pragma once

// Media that exist as real files, for exports whose output points into the
// source media (QuickTime reference movies). Each file is made with ffmpeg in
// a folder and becomes a master mob of the sequence builder over a file mob
// whose descriptor names the file (its locator) and describes it:
//
//   video  DV 25 in .mov: 720 x 576 4:2:0 at 25 (compression 141, PAL) and
//          720 x 480 4:1:1 at 29.97 (140, NTSC), two fields;
//          DNxHR LB in .mov at any other rate (24, 23.976, 30, 50): 256 x 144
//          4:2:2, progressive (compression 1235, 1080p);
//          testsrc pictures, so every frame decodes to different bytes;
//   audio  PCM WAV, 16 or 24 bits, one tone per channel (440 Hz, 660 Hz, ...),
//          one file mob track per channel.
//
//   TempDir dir;
//   qeltest::SequenceBuilder b(ER_25);
//   qeltest::SourceFiles files(b, dir.path());        // or (b, dir.path(), 'M'):
//   AComposition* a = files.Video("a", 40);           //   locators "M:\a.mov"
//   AComposition* s = files.Audio("s", 40, 2, 48000, 16);
//   b.Video(1).Clip(a, 0, 10).Filler(5).Clip(a, 20, 10);
//   b.Audio(1).Clip(s, 0, 25);                         // channel 1
//   qeltest::Sequence seq = b.Build();
//
// The standard sequence of the reference export tests is BuildRefSequence
// (below): cuts, filler, a transition, a rendered and an unrendered effect and
// nested groups over video files a and b, and sound file s.

#include <cstdint>
#include <string>

#include "engine/AComposition.h"
#include "engine/AMediaDesc.h"
#include "engine/ExactEditRate.h"
#include "engine/ProjectGlobals.h"
#include "engine/VideoVitals.h"
#include "support/SequenceBuilder.h"

namespace qeltest {

class SourceFiles {
public:
    // Files go into `folder` (an existing directory). With a drive letter the
    // folder is mounted as that drive and locators hold host paths on it
    // ("M:\a.mov"); without, POSIX paths.
    SourceFiles(SequenceBuilder& builder, std::string folder, char drive = 0);

    // "<name>.mov" of `frames` frames at the builder's rate, as above.
    AComposition* Video(const std::string& name, int32_t frames);
    // A descriptor of a new video file "<name>.mov" of `frames` frames, not
    // yet under a mob (for a precompute's rendered range:
    // SequenceBuilder::GroupBuilder::Rendered).
    AMediaDesc* VideoDesc(const std::string& name, int32_t frames);
    // "<name>.wav": `frames` frames of sound at the builder's rate (the
    // samples rounded to the nearest), `channels` tones, bits 16 or 24.
    AComposition* Audio(const std::string& name, int32_t frames, int16_t channels,
                        int32_t sampleRate, int16_t bits);

    // The POSIX path of a file made here ("a.mov").
    std::string PosixPath(const std::string& fileName) const;
    // The path its locator holds.
    std::string HostPath(const std::string& fileName) const;
    // The vitals that video files of the rate get.
    static videoVitals_t VideoVitalsFor(ExactEditRate_t rate);
    // A project of the video files' format at the rate (its true rate, video
    // format and raster), for the engine's target format.
    static QelTargetFormat ProjectFor(ExactEditRate_t rate);

private:
    SequenceBuilder* mp_builder;
    std::string m_folder;
    char m_drive;
};

// The standard sequence, at `rate`, its files in `folder`:
//
//   V1  [0,10)  a from 0                        cut
//       [10,18) b from 5
//       [18,23) filler
//       [23,29) transition on its own timeline: a from 20, b from 30, cut at 3
//               (a 20..22, then b 33..35)
//       [29,37) effect "Blur" over a from 30; rendered: r.mov (8 frames) over [0,8)
//       [37,43) nested group: V1 b from 10 for 3, then a nested group of a from 0 for 3
//       [43,49) effect "Blur" over a from 5, not rendered
//   A1  [0,20) s channel 1 from 0, [20,25) filler, [25,49) s channel 1 from 25
//   A2  the same of channel 2
//
// s.wav is stereo, 48 kHz, 16 bits, 49 frames long; a.mov and b.mov 60 frames.
struct RefSequence {
    Sequence sequence;
    AComposition* a = nullptr;  // master mobs
    AComposition* b = nullptr;
    AComposition* sound = nullptr;
    AMediaDesc* rendered = nullptr;  // the precompute's media (r.mov)
    ATrackGroup* renderedEffect = nullptr;
    ATrackGroup* unrenderedEffect = nullptr;
    ATrackGroup* nested = nullptr;
};
RefSequence BuildRefSequence(ExactEditRate_t rate, const std::string& folder, char drive = 0);

}  // namespace qeltest
