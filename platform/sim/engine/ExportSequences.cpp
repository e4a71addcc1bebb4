// The engine's makers of export compositions over the sequence model.

#include "engine/ExportSequences.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "engine/ATrack.h"
#include "engine/Log.h"
#include "engine/SequenceQueries.h"
#include "qelsim/Sim.h"

namespace {

// Proxy synthetic compositions and the clips they play. An entry goes with
// the composition's id, which is never reused.
struct Synthetics {
    // Guards clipOf; the reset, the maker and the lookup all take it. It is not recursive, so code
    // that holds it must not call GetSourceFromSyntheticComposition.
    std::mutex mutex;
    // Maps the id of the synthetic composition to its clip, as a plain pointer that does not keep
    // the clip alive.
    std::map<MobID_t, AComposition*> clipOf;
};

Synthetics& synthetics() {
    static Synthetics s;
    return s;
}

qelsim::ResetRegistrar g_reset([] {
    std::lock_guard lock(synthetics().mutex);
    synthetics().clipOf.clear();
});

// A composition mob with one track per track of `source`, each one clip over
// [start, start + length) of it.
AComposition* NewClipsOver(AComposition* source, ExactEditRate_t rate, int32_t start,
                           int32_t length) {
    AComposition* made = AComposition::New(AComposition::kCompositionMob, rate);
    for (int32_t i = 0; i < source->GetNumTracks(); ++i) {
        const ATrack* from = source->GetTrack(i);
        // The label ties the two sides together: the new track carries it, and its clip uses it to
        // name the source track it plays.
        ATrack* to = made->AddTrack(from->GetLabel());
        to->SetEnabled(from->IsEnabled());
        to->SetMonitored(from->IsMonitored());
        to->SetDisabled(from->IsDisabled());
        // Start and length are the same for all tracks. With start 100 and length 50, a track gets
        // one clip of 50 units that begins at 100 in the source.
        to->GetComponent()->Append(ASourceClip::New(rate, length, source, from->GetLabel(), start));
    }
    return made;
}

void CopyCrumbsOf(const AComponent& from, AComponent& to, int32_t start, int32_t end, int32_t shift,
                  int32_t kind) {
    // Taken by value, so the shift below does not touch the source's crumbs.
    for (Crumb_t crumb : from.GetCrumbs()) {
        // The range is half open. For [100, 200), a crumb at 90 of length 10 ends at 100 and is
        // skipped, one of length 11 is copied, and one that starts at 200 is skipped.
        if (crumb.kind != kind || crumb.start >= end || crumb.start + crumb.length <= start)
            continue;
        // Moves the start alone; a crumb that reaches over an edge of the range keeps its full
        // length.
        crumb.start -= shift;
        to.AddCrumb(crumb);
    }
}

}  // namespace

int32_t CMGetSCStartOffset(ATrackGroup*) { return 0; }

// With the start offset of 0 this spans the whole group; null gives an empty span.
int32_t CMGetSCEndOffset(ATrackGroup* trackGroup) {
    return trackGroup != nullptr ? trackGroup->GetLength() : 0;
}

// The new composition takes the source's own edit rate, so start and length count in the source's
// units. A length below 1 gives null, not an empty composition.
AComposition* CreateReferenceMob(AComposition* source, int32_t start, int32_t length) {
    if (source == nullptr || length < 1) return nullptr;
    return NewClipsOver(source, source->GetExactEditRate(), start, length);
}

void CMCopyCrumbs(ATrackGroup* from, ATrackGroup* to, int32_t start, int32_t end, int32_t,
                  int32_t rebase, int32_t kind) {
    if (from == nullptr || to == nullptr) return;
    // With rebase 1 positions become relative to the range: a crumb at 120 copied from start 100
    // lands at 20. Other values keep the position.
    const int32_t shift = rebase == 1 ? start : 0;
    CopyCrumbsOf(*from, *to, start, end, shift, kind);
    for (int32_t i = 0; i < from->GetNumTracks(); ++i) {
        const ATrack* source = from->GetTrack(i);
        // Tracks are paired by label, not by index, since the groups may differ in order or
        // number. A track without a partner is passed over.
        ATrack* target = to->FindTrackByLabel(source->GetLabel());
        if (target != nullptr)
            CopyCrumbsOf(*source->GetComponent(), *target->GetComponent(), start, end, shift, kind);
    }
}

void CMClearCrumbRange(ATrackGroup* trackGroup, int32_t start, int32_t end, int32_t kind) {
    // ClearCrumbs takes the kind first, while this function takes it last.
    if (trackGroup != nullptr) trackGroup->ClearCrumbs(kind, start, end);
}

void CMDropCrumbs(ATrackGroup* trackGroup, const ACrumbList* crumbs) {
    if (trackGroup == nullptr || crumbs == nullptr) return;
    // The crumbs go on the group itself, not on its tracks, with no filter by kind or range.
    for (const Crumb_t& crumb : crumbs->crumbs) trackGroup->AddCrumb(crumb);
}

bool CompNeedsAProxySynthetic(AComposition* clip, int32_t, int32_t, int32_t, int32_t, int32_t,
                              void*) {
    return clip != nullptr && GetOfflineStatus(clip, nullptr) == kOfflineStatusProxyOnly;
}

// Covers the whole clip from 0 at the requested rate; the unnamed parameters have no effect. The
// pair is then noted, so that the lookups below can lead from the result back to the clip.
AComposition* CreateProxySyntheticMob(AComposition* clip, ExactEditRate_t rate, int32_t, int32_t,
                                      int32_t, int32_t) {
    if (clip == nullptr) return nullptr;
    // The new clips count in the target rate: 48 units at 24 become 60 at 30.
    const int32_t length = ConvertEUs(clip->GetLength(), clip->GetExactEditRate(), rate);
    AComposition* made = NewClipsOver(clip, rate, 0, length);
    made->SetName(clip->GetName());
    // Locked after the composition is built, so the mutex is held for the map entry alone.
    std::lock_guard lock(synthetics().mutex);
    synthetics().clipOf[made->GetMobID()] = clip;
    return made;
}

bool CompIsProxySyntheticComposition(const AComposition* composition) {
    // The cast is needed for the lookup's signature; the lookup does no more than read the id.
    return MixAndMatch::GetSourceFromSyntheticComposition(const_cast<AComposition*>(composition)) !=
           nullptr;
}

void AddMaskToComposition(AComposition* composition, _TrackLabel_t videoTrack,
                          const AttrBoundsBox& bounds) {
    if (composition == nullptr) return;
    const auto part = [](const AttrRational& r) {
        return std::to_string(r.numerator) + "/" + std::to_string(r.denominator);
    };
    // Writes a log entry and leaves the composition as it is. The strings made by part() live
    // until the call ends, so their c_str() pointers hold that long.
    qelsim::engine::Log("AddMaskToComposition(V%d %s,%s,%s,%s)", videoTrack.number,
                        part(bounds.positionX).c_str(), part(bounds.positionY).c_str(),
                        part(bounds.width).c_str(), part(bounds.height).c_str());
}

void CMSetSequenceStartTC(ATrackGroup* trackGroup, const timecode_t& tc) {
    if (trackGroup != nullptr) trackGroup->SetStartTimecode(tc);
}

bool RefreshSourceAttribute(AComposition* sequence, const std::string& attribute) {
    // Logged before the null check, so a call with no sequence shows in the log too.
    qelsim::engine::Log("RefreshSourceAttribute(%s)", attribute.c_str());
    std::string value;
    // Tells whether the attribute is there; the value read is dropped.
    return sequence != nullptr && sequence->GetAttribute(attribute, value);
}

namespace MixAndMatch {

// Null means a null argument or a composition that is not noted as synthetic. A reset empties the
// map, so compositions made before it are no longer recognized.
AComposition* GetSourceFromSyntheticComposition(AComposition* composition) {
    if (composition == nullptr) return nullptr;
    std::lock_guard lock(synthetics().mutex);
    const auto it = synthetics().clipOf.find(composition->GetMobID());
    return it != synthetics().clipOf.end() ? it->second : nullptr;
}

namespace Bounds {

void RefreshAdaptersInComposition(AComposition*, const QelTargetFormat&) {
    qelsim::engine::Log("RefreshAdaptersInComposition");
}

}  // namespace Bounds
}  // namespace MixAndMatch
