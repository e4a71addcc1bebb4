#include "Resolve.h"

#include <algorithm>

#include "engine/AComposition.h"

namespace qelsim::engine {
namespace {

constexpr int kMaxDepth = 16;  // mob chains are short; a longer one is a cycle

ResolvedMedia Resolve(const ATrack& track, int32_t position, int depth) {
    ResolvedMedia out;
    out.run = 1;
    out.back = 0;
    int32_t offset = 0;
    const AComponent* segment = track.GetComponent()->SegmentAt(position, &offset);
    if (segment == nullptr) return out;
    out.run = segment->GetLength() - offset;
    out.back = offset;
    if (segment->GetType() != AComponent::kSourceClip || depth >= kMaxDepth) return out;

    const auto* clip = static_cast<const ASourceClip*>(segment);
    const AComposition* mob = clip->GetSourceMob();
    if (mob == nullptr) return out;
    const int32_t sourcePosition = clip->GetStartTime() + offset;
    if (mob->GetMobKind() == AComposition::kFileMob && mob->GetMediaDesc() != nullptr) {
        out.media = mob->GetMediaDesc();
        out.frame = sourcePosition;
        out.channel = static_cast<int16_t>(std::max(0, clip->GetSourceTrack().number - 1));
        return out;
    }
    const ATrack* sourceTrack = mob->FindTrackByLabel(clip->GetSourceTrack());
    if (sourceTrack == nullptr) return out;
    ResolvedMedia inner = Resolve(*sourceTrack, sourcePosition, depth + 1);
    inner.run = std::min(inner.run, out.run);
    inner.back = std::min(inner.back, out.back);
    return inner;
}

}  // namespace

ResolvedMedia ResolveTrack(const ATrack& track, int32_t position) {
    return Resolve(track, position, 0);
}

}  // namespace qelsim::engine
