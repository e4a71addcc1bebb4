#pragma once

// Engine queries of the QuickTime movie export: the compression and sequence
// tests of its same-as-source choice, the names its questions show, the
// audio mixer's option flags.

#include <cstdint>
#include <string>

#include "engine/ProjectGlobals.h"
#include "engine/ProjectType.h"
#include "engine/VCInfo.h"

class ATrackGroup;

// A packed Hexor compression (its samples cannot be copied into a movie).
bool vcIsHexrPacked(uint32_t vcid);
// Whether media of the ProRes compression qualifies for a same-as-source
// movie of the target format.
bool vcProResSASQualification(uint32_t vcid, const QelTargetFormat& target);
// Whether an effect of the group's video tracks must be rendered.
bool HasTrackGroupAnyVideoEffect(ATrackGroup* trackGroup);
// Whether [in, out) of the group plays media of a media-access plug-in.
bool HasIXASPMedia(ATrackGroup* trackGroup, int32_t in, int32_t out, bool flag1, bool flag2,
                   bool flag3);
// Whether media of the compression goes into a movie of the video format
// unchanged.
bool vcResolutionCanBeEncodedToVideoFormat(uint32_t vcid, videoFormat_t videoFormat,
                                           const QelTargetFormat& target, bool flag1,
                                           int32_t mode, bool flag2, bool flag3);
// The compression's name as a resolution of the video format at the play
// rate (labelKind as vcSName).
void vcSName_vf(uint32_t vcid, char (&name)[kVCNameSize], videoFormat_t videoFormat,
                int32_t playRate, int32_t labelKind);
// The target format's rate rounded to whole frames per second.
int32_t GetPlayRateInt(const QelTargetFormat& target);

namespace Qel_ProjectTypeUtils {
// The project type as the user knows it ("1080i/59.94").
std::string ProjectTypeToStr(projType_t projType);
}  // namespace Qel_ProjectTypeUtils

// The audio mixer's master: its option flags.
class ADMCMaster {
public:
    static ADMCMaster* GetTheADMCMaster();
    virtual uint32_t GetOptionFlags() const = 0;

protected:
    ~ADMCMaster() = default;
};
inline constexpr uint32_t kADMCUseExportRate = 0x2000;
