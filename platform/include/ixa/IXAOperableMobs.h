#pragma once

// What the engine's flattening of a composition hands a writeback: the mobs a
// writer plug-in can take. The track group and the track label list are the
// receiver's to dispose of; the flattened composition and the sequence mob
// too (each an engine object of its own).

#include <cstdint>
#include <vector>

class AComposition;
class ATrackGroup;
class ATrackLabelList;

namespace IXA {

struct OperableMobsRef {
    ATrackGroup* trackGroup = nullptr;          // the group to play
    ATrackLabelList* trackLabelList = nullptr;  // its tracks to export
    std::vector<int32_t> trackNumbers;          // the writer's index of each track
    AComposition* flattenedComposition = nullptr;
    AComposition* sequenceMob = nullptr;
};

}  // namespace IXA
