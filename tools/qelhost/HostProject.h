#pragma once

// What the commands that export a generated sequence share: the project rates
// they offer, a small progressive project, and the generated tracks.

#include <string>
#include <vector>

#include "engine/ExactEditRate.h"
#include "engine/VideoVitals.h"

#include "CommandLine.h"
#include "support/SequenceBuilder.h"

namespace qelhost {

struct ProjectRate {
    const char* name;
    double trueRate;
    ExactEditRate_t exact;
};

// The rate of that name; raises HostError for a name this host does not know.
const ProjectRate& RateNamed(const std::string& name);

// The rate that --rate names among `names`; the first of them is the default.
// Every name must be one of the rates this host knows.
const ProjectRate& RateOption(const Options& options, const std::vector<std::string>& names);

// Makes the current project progressive at that rate and raster.
void SetSmallProject(const ProjectRate& rate, int16_t width, int16_t height);

// V1 a clip of `frames` generated frames at the raster (`height` the height
// of one of its `fields`), A1..A`audioTracks` clips of generated sound as long.
void AddGeneratedTracks(qeltest::SequenceBuilder& builder, int16_t width, int16_t height,
                        int32_t frames, int16_t audioTracks, uint8_t fields = 1);

// The frames a second of the rate's timecode (30 at 29.97).
int16_t TimecodeFps(const ProjectRate& rate);

// The vitals of DV 25 media: NTSC (720x480 at 29.97) or PAL (720x576 at 25),
// two fields.
videoVitals_t DVVitals(bool ntsc);

// Makes the current project an interlaced DV project of that standard, its
// media preferences DV and 48 kHz sound, and returns its rate.
const ProjectRate& SetDVProject(bool ntsc);

}  // namespace qelhost
