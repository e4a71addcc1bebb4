// The engine's queries of the QuickTime movie export. The stand-in has no
// packed Hexor compressions, no plug-in media and no rendered effects on video
// tracks: those tests answer false. A resolution goes into a movie unchanged
// when the compression manager has a same-as-source four-char for it.

#include "engine/QTExportQueries.h"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/CompressionManagerQuery.h"
#include "qelsim/QtExport.h"
#include "qelsim/Sim.h"

namespace {

std::atomic<uint32_t> g_admcFlags{0};

class Master final : public ADMCMaster {
public:
    uint32_t GetOptionFlags() const override { return g_admcFlags.load(); }
};

const qelsim::ResetRegistrar g_reset([] { g_admcFlags = 0; });

}  // namespace

bool vcIsHexrPacked(uint32_t) { return false; }
bool vcProResSASQualification(uint32_t, const QelTargetFormat&) { return true; }
bool HasTrackGroupAnyVideoEffect(ATrackGroup*) { return false; }
bool HasIXASPMedia(ATrackGroup*, int32_t, int32_t, bool, bool, bool) { return false; }

bool vcResolutionCanBeEncodedToVideoFormat(uint32_t vcid, videoFormat_t videoFormat,
                                           const QelTargetFormat&, bool, int32_t, bool, bool) {
    uint32_t fourChar = 0;
    QuickTimeCodecType_t type = kQTCodecType1;
    return CompressionManagerQuery::vcMapToQuickTimeFourChar(vcid, videoFormat, kQTCodecType1,
                                                             kQTFourCharContextPassthrough,
                                                             &fourChar, &type) &&
           fourChar != 0;
}

void vcSName_vf(uint32_t vcid, char (&name)[kVCNameSize], videoFormat_t, int32_t,
                int32_t labelKind) {
    vcSName(vcid, name, labelKind);
}

int32_t GetPlayRateInt(const QelTargetFormat& target) {
    return static_cast<int32_t>(std::lround(target.trueRate));
}

namespace Qel_ProjectTypeUtils {
std::string ProjectTypeToStr(projType_t projType) {
    switch (projType) {
        case kProjType_NTSC: return "NTSC/29.97";
        case kProjType_PAL: return "PAL/25";
        case kProjType_1080i_50: return "1080i/50";
        case kProjType_1080i_59_94: return "1080i/59.94";
        case kProjType_1080p_23_976: return "1080p/23.976";
        case kProjType_1080p_25: return "1080p/25";
        case kProjType_720p_59_94: return "720p/59.94";
        case kProjType_Custom: return "Custom";
        default: {
            char text[32];
            std::snprintf(text, sizeof text, "Project type %d", static_cast<int>(projType));
            return text;
        }
    }
}
}  // namespace Qel_ProjectTypeUtils

ADMCMaster* ADMCMaster::GetTheADMCMaster() {
    static Master master;
    return &master;
}

namespace qelsim {
void SetADMCOptionFlags(uint32_t flags) { g_admcFlags = flags; }
}  // namespace qelsim
