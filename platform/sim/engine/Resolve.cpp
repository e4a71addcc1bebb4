/*
 * Finds which media frame plays at a position by recursing from a component down to a file mob.
 * Each level hands the position to its child and narrows the child's answer through Within, so run
 * and back stay inside the boundaries met on the way. A source clip continues the search in the
 * track of the mob it cites. The depth passed along is what ends a cycle of references. The
 * resolver holds nothing but the chooser pointer, which must stay valid for the call.
 */
#include "Resolve.h"

#include <algorithm>

#include "engine/AComposition.h"

#include "UnableToDo.h"

namespace qelsim::engine {

void RaiseNestedTooDeep(int depth) {
    RaiseUnableToDo("AComponent", "Resolve", "follow components nested in a cycle", depth);
}

namespace {

class Resolver {
public:
    explicit Resolver(const PrecomputeChooser* chooser) : mp_chooser(chooser) {}

    // What `component` shows at `position` of its own timeline, through the
    // track at index `channel` of a nested group.
    ResolvedMedia Resolve(const AComponent& component, int32_t position, int16_t channel,
                          int depth) const {
        if (depth > kMaxResolveDepth) RaiseNestedTooDeep(depth);
        ResolvedMedia out;
        out.run = 1;
        const int32_t length = component.GetLength();
        // The run of 1 set above stays for a position outside the component, so a caller that
        // steps by run still advances.
        if (position < 0 || position >= length) return out;
        out.run = length - position;
        out.back = position;

        // Rendered media stand for the component wherever they cover it.
        int32_t extent = 0;
        // Precomputes attached to source clips and sequences are ignored here; transitions, groups
        // and fillers are looked up. Length 0 asks for the extent up to the component's end.
        if (component.GetClass() != AComponent::kSourceClip &&
            component.GetClass() != AComponent::kSequence &&
            component.LookupPrecompute(mp_chooser, position, 0, &extent)) {
            return Within(out, extent, Resolve(*component.GetPrecompute(mp_chooser), position,
                                               0, depth + 1));
        }
        switch (component.GetClass()) {
            case AComponent::kSequence: {
                int32_t offset = 0;
                const auto& sequence = static_cast<const ASequence&>(component);
                const AComponent* segment = sequence.SegmentAt(position, &offset);
                if (segment == nullptr) return out;
                // From here on the segment bounds the answer, not the whole sequence: at offset 4
                // of a segment of 10, run is 6 and back is 4.
                out.run = segment->GetLength() - offset;
                out.back = offset;
                return Within(out, out.run, Resolve(*segment, offset, channel, depth + 1));
            }
            case AComponent::kSourceClip:
                return Within(out, out.run,
                              Clip(static_cast<const ASourceClip&>(component), position, depth));
            case AComponent::kTransition: {
                const auto& transition = static_cast<const ATransition&>(component);
                // With a length of 20 and a cut at 8, position 5 is on side 0 and has a run of 3,
                // while position 12 is on side 1 and has a back of 4. Both sides are addressed on
                // the transition's own timeline, so position passes on unchanged.
                const int32_t side = transition.SideAt(position);
                const int32_t cut = transition.GetCutPoint();
                // The run stays on this side of the cut.
                if (side == 0) out.run = cut - position;
                else out.back = position - cut;
                const AComponent* part = transition.GetSide(side);
                if (part == nullptr) return out;
                return Within(out, out.run, Resolve(*part, position, channel, depth + 1));
            }
            case AComponent::kTrackGroup: {
                const auto& group = static_cast<const ATrackGroup&>(component);
                // An unrendered effect shows its input A; a nested group its
                // track at the channel's index.
                const bool effect = dynamic_cast<const AEffectGroup*>(&group) != nullptr;
                const ATrack* track = group.GetTrack(effect ? 0 : channel);
                if (track == nullptr) return out;
                return Within(out, out.run, Resolve(*track->GetComponent(), position, 0, depth + 1));
            }
            case AComponent::kFiller:
                break;
        }
        return out;
    }

private:
    ResolvedMedia Clip(const ASourceClip& clip, int32_t offset, int depth) const {
        ResolvedMedia out;
        out.run = clip.GetLength() - offset;
        out.back = offset;
        const AComposition* mob = clip.GetSourceMob();
        // A clip without a mob, or one citing the black or silence mob, is filler that still runs
        // to the clip's end.
        if (mob == nullptr || IsWellKnownMobID(mob->GetMobID())) return out;
        const int32_t sourcePosition = clip.GetStartTime() + offset;
        if (mob->GetMobKind() == AComposition::kFileMob && mob->GetMediaDesc() != nullptr) {
            out.media = mob->GetMediaDesc();
            out.frame = sourcePosition;
            // Track numbers start at 1 and channels at 0, so track 2 gives channel 1. A label
            // numbered 0 also gives channel 0.
            out.channel = static_cast<int16_t>(std::max(0, clip.GetSourceTrack().number - 1));
            return out;
        }
        const ATrack* sourceTrack = mob->FindTrackByLabel(clip.GetSourceTrack());
        if (sourceTrack == nullptr) return out;
        return Resolve(*sourceTrack->GetComponent(), sourcePosition, 0, depth + 1);
    }

    // What `inner` resolved, seen from a part that continues for `run`
    // positions from here and began `outer.back` positions before.
    static ResolvedMedia Within(const ResolvedMedia& outer, int32_t run, ResolvedMedia inner) {
        // The shortest stretch wins: an inner run of 100 inside a part with 30 positions left
        // becomes 30. The floor of 1 keeps walks that step by run moving.
        inner.run = std::max(1, std::min(inner.run, std::min(run, outer.run)));
        inner.back = std::max(0, std::min(inner.back, outer.back));
        return inner;
    }

    const PrecomputeChooser* mp_chooser;
};

}  // namespace

ResolvedMedia ResolveComponent(const AComponent& component, int32_t position,
                               const PrecomputeChooser* chooser) {
    return Resolver(chooser).Resolve(component, position, 0, 0);
}

ResolvedMedia ResolveTrack(const ATrack& track, int32_t position,
                           const PrecomputeChooser* chooser) {
    return ResolveComponent(*track.GetComponent(), position, chooser);
}

}  // namespace qelsim::engine
