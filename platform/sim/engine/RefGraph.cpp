// What the engine knows about the media behind a sequence: mob types, the
// media stream manager's table of media files, the video channel combiner,
// nested video timing and the media creation settings.

#include <algorithm>
#include <map>
#include <mutex>

#include "engine/MSMLocator.h"
#include "engine/MediaCreationSetting.h"
#include "engine/MobQueries.h"
#include "qelsim/RefGraph.h"
#include "qelsim/Sim.h"

namespace {

// The mutex guards the other members; each function here that touches them takes it first. The
// defaults are repeated in the reset below and must be changed in both places.
struct RefGraphState {
    std::mutex mutex;
    std::map<MobID_t, std::string> mediaFiles;
    uint32_t renderCompression = 141;
    videoFormat_t renderVideoFormat = kVideoFormat_PAL;
};

// Built on first use, so it is ready even for code that runs during static initialization.
RefGraphState& State() {
    static RefGraphState state;
    return state;
}

class MediaCreationSettings final : public Qel_MediaCreationSettingInterface {
public:
    bool GetResolution(int32_t which, uint32_t* compressionId,
                       videoFormat_t* videoFormat) override {
        // Only the render setting is answered. For any other the outputs stay untouched.
        if (which != kMediaCreationRender) return false;
        RefGraphState& s = State();
        std::lock_guard lock(s.mutex);
        if (compressionId != nullptr) *compressionId = s.renderCompression;
        if (videoFormat != nullptr) *videoFormat = s.renderVideoFormat;
        return true;
    }
};

MediaCreationSettings g_mediaCreationSettings;

// Also puts the interface pointer back, so a test that uninstalled the settings does not affect
// the next one.
const qelsim::ResetRegistrar g_reset([] {
    RefGraphState& s = State();
    std::lock_guard lock(s.mutex);
    s.mediaFiles.clear();
    s.renderCompression = 141;
    s.renderVideoFormat = kVideoFormat_PAL;
    QELCallbackGlobals::gMediaCreationSettingInterfaceP = &g_mediaCreationSettings;
});

}  // namespace

Qel_MediaCreationSettingInterface* QELCallbackGlobals::gMediaCreationSettingInterfaceP =
    &g_mediaCreationSettings;

MSMLocator* MSMLocator::New(const MobID_t& mediaID) { return new MSMLocator(mediaID); }

// False for an unknown media id or a null locator, and the locator is then unchanged.
bool AMediaStreamManager::ResolveMediaID(const MobID_t& mediaID, AFileLocator* file) {
    std::string path;
    {
        // The path is copied and the lock released before the locator is called, so no outside
        // code runs under the mutex and a later change of the map cannot touch the string in use.
        RefGraphState& s = State();
        std::lock_guard lock(s.mutex);
        const auto it = s.mediaFiles.find(mediaID);
        if (it == s.mediaFiles.end() || file == nullptr) return false;
        path = it->second;
    }
    file->SetPath(path.c_str());
    return true;
}

MobType_t CMGetMobType(const AComposition* mob) {
    return mob != nullptr ? static_cast<MobType_t>(mob->GetMobKind()) : MT_NULL;
}

// A null component fails the cast and gives false. The effect id alone is not enough: the group
// must also be a video one.
bool CMIsVideoChannelCombiner(const AComponent* component) {
    const auto* effect = dynamic_cast<const AEffectGroup*>(component);
    return effect != nullptr && effect->GetType() == kTrackKindVideo &&
           effect->GetEffectID() == kVideoChannelCombinerEffectID;
}

// Cuts the length to what the group has left after the offset; the offset itself is never changed.
// In a group of 100, offset 30 with length 90 gives 70. An offset below 0 or at 100 gives 0, as
// does a negative length.
void CMMapNestedVideoTiming(const ATrackGroup* group, int32_t* offset, int32_t* length) {
    if (group == nullptr || offset == nullptr || length == nullptr) return;
    const int64_t end = group->GetLength();
    const int64_t left = *offset >= 0 && *offset < end ? end - *offset : 0;
    *length = static_cast<int32_t>(std::clamp<int64_t>(*length, 0, left));
}

namespace qelsim {

void SetMediaFilePath(const MobID_t& mediaID, const std::string& hostPath) {
    RefGraphState& s = State();
    std::lock_guard lock(s.mutex);
    s.mediaFiles[mediaID] = hostPath;
}

// Both values change under one lock, so GetResolution cannot return the compression of one call
// with the format of another.
void SetRenderResolution(uint32_t compressionId, videoFormat_t videoFormat) {
    RefGraphState& s = State();
    std::lock_guard lock(s.mutex);
    s.renderCompression = compressionId;
    s.renderVideoFormat = videoFormat;
}

void SetMediaCreationSettingInstalled(bool installed) {
    QELCallbackGlobals::gMediaCreationSettingInterfaceP =
        installed ? &g_mediaCreationSettings : nullptr;
}

}  // namespace qelsim
