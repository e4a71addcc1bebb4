// The engine's answers to the reference movie's track writers: a video track
// of a stereoscopic project carries two channels (one per eye), every other
// track one; media are online unless a test says otherwise.

#include "engine/ReferenceTrackQueries.h"

#include <mutex>
#include <set>

#include "engine/ATrack.h"
#include "engine/ATrackGroup.h"
#include "engine/ProjectGlobals.h"
#include "qelsim/ReferenceTracks.h"
#include "qelsim/Sim.h"

namespace {

class EngineMediaPrefs final : public AMediaPrefs {};

// One mutex guards both the offline set and the preferences. Reset takes no lock of its own, so
// its caller must already hold it.
struct ReferenceTrackState {
    std::mutex mutex;
    std::set<MobID_t> offline;
    EngineMediaPrefs prefs;

    void Reset() {
        offline.clear();
        prefs.SetAudioRate(48000);
        prefs.SetVideoFormat(141, 25.0f, kVideoFormat_PAL);
    }
};

// The static is built at the first call, so the registrar below and code in other files can use it
// during static initialisation, whatever the order.
ReferenceTrackState& State() {
    static ReferenceTrackState state;
    return state;
}

const qelsim::ResetRegistrar g_reset([] {
    ReferenceTrackState& s = State();
    std::lock_guard lock(s.mutex);
    s.Reset();
});

bool StereoscopicProject() { return Qel_gStereoscopic() != Stereoscopic::kSSProjectFormatNone; }

}  // namespace

TrackFormat_t CMGetTrackFormat(const ATrackGroup* group, int32_t index) {
    const ATrack* track = group != nullptr ? group->GetTrack(index) : nullptr;
    // A null group and an index without a track both leave track null, so they answer mono even in
    // a stereoscopic project.
    if (track != nullptr && track->GetLabel().kind == kTrackKindVideo && StereoscopicProject()) {
        return kTrackFormatStereoscopic;
    }
    return kTrackFormatMono;
}

int16_t GetNumChannelsForTrackFormat(TrackFormat_t format) {
    return format == kTrackFormatStereoscopic ? 2 : 1;
}

// The composition's tracks are not looked at: in a stereoscopic project every non-null composition
// counts.
bool CompIsAStereoscopicClip(const AComposition* composition) {
    return composition != nullptr && StereoscopicProject();
}

bool MSMIsMediaOnline(const MobID_t& mobID) {
    ReferenceTrackState& s = State();
    std::lock_guard lock(s.mutex);
    return s.offline.count(mobID) == 0;
}

// The pointer leads to the one shared object, not a copy, so later changes made by the setters
// below show through it.
const AMediaPrefs* GetEngineMediaPrefs() {
    ReferenceTrackState& s = State();
    std::lock_guard lock(s.mutex);
    return &s.prefs;
}

namespace qelsim {

void SetMobMediaOffline(const MobID_t& mobID, bool offline) {
    ReferenceTrackState& s = State();
    std::lock_guard lock(s.mutex);
    // The set holds only offline ids. Marking an id twice changes nothing, and clearing an id that
    // was never marked is harmless.
    if (offline) {
        s.offline.insert(mobID);
    } else {
        s.offline.erase(mobID);
    }
}

void SetMediaPrefsAudioRate(int32_t rate) {
    ReferenceTrackState& s = State();
    std::lock_guard lock(s.mutex);
    s.prefs.SetAudioRate(rate);
}

void SetMediaPrefsVideoFormat(uint32_t compressionId, float editRate, videoFormat_t videoFormat) {
    ReferenceTrackState& s = State();
    std::lock_guard lock(s.mutex);
    s.prefs.SetVideoFormat(compressionId, editRate, videoFormat);
}

}  // namespace qelsim
