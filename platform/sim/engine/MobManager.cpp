// The mob manager: the mobs that imports made, held until they are disposed
// of with what depends on them (or at the reset).

#include "engine/MobManager.h"

#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "engine/AComponent.h"
#include "engine/ATrack.h"
#include "engine/DIDDescriptor.h"
#include "qelsim/Sim.h"

#include "Log.h"

using qelsim::engine::Log;

namespace {

// Holds mobs by id behind one mutex. The lock covers map access only: callers take a mob out first
// and dispose of it after the lock is released.
class MobManager final : public AMobManager {
public:
    AComposition* FindMob(const MobID_t& mobID) const override {
        std::lock_guard lock(m_mutex);
        auto found = m_mobs.find(mobID);
        return found == m_mobs.end() ? nullptr : found->second;
    }
    void Add(AComposition* mob) {
        std::lock_guard lock(m_mutex);
        // A mob with an id already in the map replaces the earlier entry, which is not disposed of
        // here.
        m_mobs[mob->GetMobID()] = mob;
    }
    // Takes the mob out; false when the manager does not hold it.
    bool Take(const AComposition* mob) {
        std::lock_guard lock(m_mutex);
        auto found = m_mobs.find(mob->GetMobID());
        // The pointer must match as well as the id, so a different mob that shares the id stays in
        // the map.
        if (found == m_mobs.end() || found->second != mob) return false;
        m_mobs.erase(found);
        return true;
    }
    std::map<MobID_t, AComposition*> TakeAll() {
        std::lock_guard lock(m_mutex);
        return std::exchange(m_mobs, {});
    }

private:
    mutable std::mutex m_mutex;
    std::map<MobID_t, AComposition*> m_mobs;
};

MobManager& manager() {
    // Allocated once and not deleted, so the manager is still there while other statics are
    // destroyed.
    static auto* m = new MobManager;
    return *m;
}

// At a reset the map is emptied in one step, then each mob is disposed of without the lock held.
qelsim::ResetRegistrar g_reset([] {
    for (auto& [id, mob] : manager().TakeAll()) mob->Dispose();
});

// The mobs that the source clips of a group's tracks reference.
void CollectSources(const ATrackGroup& group, std::set<AComposition*>& out) {
    for (int32_t i = 0; i < group.GetNumTracks(); ++i) {
        const ASequence* sequence = group.GetTrack(i)->GetComponent();
        for (int32_t k = 0; sequence != nullptr && k < sequence->GetNumComponents(); ++k) {
            // Components that are not source clips, such as filler, give null here and are
            // skipped. The set keeps a mob used by several clips once.
            const auto* clip = dynamic_cast<const ASourceClip*>(sequence->GetComponent(k));
            if (clip != nullptr && clip->GetSourceMob() != nullptr)
                out.insert(clip->GetSourceMob());
        }
    }
}

}  // namespace

AMobManager* GetMobManProtocol() { return &manager(); }

MobID_t SMCreateFileMob(_TrackLabel_t label, ExactEditRate_t rate, int32_t length) {
    AComposition* mob = AComposition::New(AComposition::kFileMob, rate);
    mob->SetMediaDesc(label.kind == kTrackKindData ? DDataDescriptor::New(rate, length)
                                                   : AMediaDesc::New(label.kind, rate, length));
    // The new track starts as a single filler over the whole length, so it has no source clips to
    // collect.
    mob->AddTrack(label)->GetComponent()->Append(AFiller::New(rate, length));
    manager().Add(mob);
    Log("SMCreateFileMob(%d/%d,%d)", label.kind, label.number, length);
    return mob->GetMobID();
}

void AddTCAddressTrack(AComposition* mob, int32_t length, const timecode_t* start, void*) {
    if (mob == nullptr) return;
    Log("AddTCAddressTrack(%d)", length);
    if (start != nullptr) mob->SetStartTimecode(*start);
}

// Walks the references with a work list instead of recursion. The sources of a mob are collected
// before its Dispose, since they are read through its own tracks. Null is ignored.
void DisposeMobAndDependencies(AComposition* composition, bool, bool) {
    if (composition == nullptr) return;
    Log("DisposeMobAndDependencies()");
    std::set<AComposition*> pending;
    CollectSources(*composition, pending);
    composition->Dispose();
    std::set<AComposition*> done;
    while (!pending.empty()) {
        AComposition* mob = *pending.begin();
        pending.erase(pending.begin());
        // The `done` test must come first: Take reads the mob's id, and a mob met again may
        // already be disposed of. Mobs that the manager does not hold are left alone, and their
        // sources are not followed.
        if (!done.insert(mob).second || !manager().Take(mob)) continue;
        CollectSources(*mob, pending);
        mob->Dispose();
    }
}

std::string VolumeGroup::MakeMediaLocation(const std::string& name) const {
    // With no folder the name is returned without a leading slash; folder "a" and name "b" give
    // "a/b".
    return m_folder.empty() ? name : m_folder + "/" + name;
}
