/*
 * Holds the table of project rates and sets up the engine project and generated tracks that the
 * export commands start from. A rate name is looked up in kRates, and the row found then supplies
 * both the engine's floating-point rate and the exact one for building sequences. SetSmallProject
 * and SetDVProject change the engine's current project, so the later call wins.
 */
#include "HostProject.h"

#include "engine/ProjectGlobals.h"
#include "qelsim/Engine.h"
#include "qelsim/ProjectType.h"
#include "qelsim/ReferenceTracks.h"

namespace qelhost {
namespace {

// The fractional rates are kept as quotients over 1001 rather than rounded: 24000 / 1001 is about
// 23.976. RateNamed hands out references to these rows, which stay valid for the whole run.
constexpr ProjectRate kRates[] = {
    {"23.976", 24000.0 / 1001.0, ER_23_976}, {"24", 24.0, ER_24},
    {"25", 25.0, ER_25},                     {"29.97", 30000.0 / 1001.0, ER_29_97},
    {"30", 30.0, ER_30},
};

// The engine's DV 25 compressions.
constexpr uint32_t kDV25NTSC = 140;
constexpr uint32_t kDV25PAL = 141;
// The sound of a DV project.
constexpr int32_t kProjectAudioRate = 48000;

}  // namespace

const ProjectRate& RateNamed(const std::string& name) {
    for (const ProjectRate& r : kRates) {
        if (name == r.name) return r;
    }
    // A HostError, not a UsageError: Choice has already refused names the command doesn't offer,
    // so RateOption gets here only if a command offers a name that has no row.
    throw HostError("no project rate " + name);
}

const ProjectRate& RateOption(const Options& options, const std::vector<std::string>& names) {
    return RateNamed(options.Choice("rate", names));
}

void SetSmallProject(const ProjectRate& rate, int16_t width, int16_t height) {
    QelTargetFormat project;
    project.trueRate = rate.trueRate;
    project.rasterWidth = width;
    project.rasterHeight = height;
    project.scanKind = 1;
    project.videoFormat = kVideoFormat_Other;
    qelsim::SetTargetFormat(project);
}

void AddGeneratedTracks(qeltest::SequenceBuilder& builder, int16_t width, int16_t height,
                        int32_t frames, int16_t audioTracks, uint8_t fields) {
    builder.SetRaster(width, height, fields);
    builder.Video(1).Clip(builder.VideoMedia(frames), 0, frames);
    // Tracks are numbered from 1, and each gets its own AudioMedia call. An audioTracks of 0
    // leaves the sequence with video only.
    for (int16_t n = 1; n <= audioTracks; ++n)
        builder.Audio(n).Clip(builder.AudioMedia(frames), 0, frames);
}

// Adding 0.5 before the cutting cast rounds to the nearest whole number: 29.97 becomes 30.47 and
// then 30, 23.976 becomes 24.
int16_t TimecodeFps(const ProjectRate& rate) { return static_cast<int16_t>(rate.trueRate + 0.5); }

videoVitals_t DVVitals(bool ntsc) {
    // The heights are those of one field: two fields of 240 make the 480 lines that SetDVProject
    // sets for NTSC, two of 288 the 576 for PAL.
    return ntsc ? videoVitals_t{240, 720, kDV25NTSC, kVideoFormat_NTSC, 2}
                : videoVitals_t{288, 720, kDV25PAL, kVideoFormat_PAL, 2};
}

const ProjectRate& SetDVProject(bool ntsc) {
    const ProjectRate& rate = RateNamed(ntsc ? "29.97" : "25");
    QelTargetFormat project;
    project.trueRate = rate.trueRate;
    project.scanKind = 2;
    project.rasterWidth = 720;
    project.rasterHeight = ntsc ? 480 : 576;
    project.videoFormat = ntsc ? kVideoFormat_NTSC : kVideoFormat_PAL;
    qelsim::SetProjectType(ntsc ? kProjType_NTSC : kProjType_PAL);
    qelsim::SetTargetFormat(project);
    const videoVitals_t dv = DVVitals(ntsc);
    // The media preferences take their compression and format from DVVitals, so they match the
    // vitals a caller gets for the same `ntsc`.
    qelsim::SetMediaPrefsVideoFormat(dv.compressionId, float(rate.trueRate), dv.videoFormat);
    qelsim::SetMediaPrefsAudioRate(kProjectAudioRate);
    return rate;
}

}  // namespace qelhost
