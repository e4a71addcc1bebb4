#pragma once

// What the QuickTime reference export asks the engine beyond the sequence
// queries: whether media are linked through the media-access framework, the
// field topness of a video format, the filler picture, a group's audio
// channel layout and per-track state value, a unique file name in a folder,
// the render progress of precomputes and the export setting's audio file
// format.

#include <cstdint>

#include "engine/AComposition.h"
#include "engine/ProjectType.h"

class ADirLocator;
class AFileLocator;
class ATrackGroup;
class IExportSetting;

// Whether a source clip of the group (down through nested groups) leads to
// media linked through the media-access framework.
bool AnyMediaIsIXA(ATrackGroup* trackGroup);

// A DV compression (DV 25 of NTSC or PAL, DV100).
bool vcIsDV(uint32_t vcid);

// 1 when the first field of the video format is the top one (1080i), 2 when
// it is the bottom one (NTSC, PAL), 0 for progressive formats.
int32_t vcGetFieldTopnessFromVideoFormat(videoFormat_t videoFormat);

namespace NoMedia {
// The mob id of the engine's filler picture of the resolution (all zero when
// the engine has none); the mob manager finds its mob.
MobID_t GetFillerPicture(uint32_t compressionId, videoFormat_t videoFormat);
}  // namespace NoMedia

// The group's audio channel layout: 4 is 5.1, 5 is 7.1, other values stereo.
inline constexpr int32_t kAudioChannelLayout51 = 4;
inline constexpr int32_t kAudioChannelLayout71 = 5;
int32_t CMGetAudioChannelLayout(const ATrackGroup* trackGroup);

// The group's per-track state value of the track at `index` (0 when never set).
int32_t CMGetTrackStateValue(const ATrackGroup* trackGroup, int32_t index);
void CMSetTrackStateValue(ATrackGroup* trackGroup, int32_t index, int32_t value);

// Gives `file` a name in `folder` that no file has: its name with "_1",
// "_2", ... before the extension. 0 on success, nonzero when none is found.
int32_t MakeUniqueName(const ADirLocator& folder, AFileLocator* file);

// The render progress shown while precomputes are made (0, 0: none).
void SetPrecomputeCompletionState(int32_t framesDone, int32_t framesTotal);

// The export setting's audio file format (its enumerated value 11): 3 is
// WAVE, other values AIFF.
inline constexpr int32_t kAudioFileFormatWAVE = 3;
int32_t GetExportAudioFileFormat(const IExportSetting& setting);
