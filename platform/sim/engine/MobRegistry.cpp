// The engine's mobs by id, and its tool manager.

#include <map>
#include <mutex>

#include "engine/AMobContainer.h"
#include "engine/MobManager.h"
#include "engine/Log.h"
#include "engine/MobRegistry.h"
#include "engine/ToolManager.h"

namespace {

struct Mobs {
    std::mutex mutex;
    std::map<MobID_t, AComposition*> byID;  // the first alive of each id
};

Mobs& mobs() {
    static auto* m = new Mobs;  // mobs of the process may outlive statics
    return *m;
}

class ToolManager : public AToolManagerInterface {
public:
    void Refresh(int32_t value) override { qelsim::engine::Log("toolManager.Refresh(%d)", value); }
};

}  // namespace

namespace qelsim::engine {

void RegisterMob(AComposition* mob) {
    std::lock_guard lock(mobs().mutex);
    mobs().byID.emplace(mob->GetMobID(), mob);
}

void UnregisterMob(AComposition* mob) {
    std::lock_guard lock(mobs().mutex);
    const auto it = mobs().byID.find(mob->GetMobID());
    if (it != mobs().byID.end() && it->second == mob) mobs().byID.erase(it);
}

}  // namespace qelsim::engine

AComposition* AMobManager::FindMobByID(const MobID_t& mobID) {
    std::lock_guard lock(mobs().mutex);
    const auto it = mobs().byID.find(mobID);
    return it != mobs().byID.end() ? it->second : nullptr;
}

AToolManagerInterface* getToolManagerInterface(int32_t version) {
    static ToolManager manager;
    return version == 1 ? &manager : nullptr;
}
