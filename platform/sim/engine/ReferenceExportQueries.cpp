// The engine's answers to the QuickTime reference export: which media are
// linked through the media-access framework, the filler picture and the
// groups' audio channel layouts are what a test says; the per-track state
// values are kept per group and index; unique names are found on disk.

#include "engine/ReferenceExportQueries.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "core/FileLocator.h"
#include "engine/IExportSetting.h"
#include "engine/SequenceQueries.h"
#include "engine/VCInfo.h"
#include "qelsim/ReferenceExport.h"
#include "qelsim/Sim.h"

#include "Log.h"
#include "sim/Kit.h"

using qelsim::engine::Log;

namespace {

struct ReferenceExportState {
    std::mutex mutex;
    std::set<MobID_t> ixaLinked;
    MobID_t fillerPicture{};
    // Groups serve as keys by address alone and are never dereferenced. An entry outlives its
    // group until the next reset.
    std::map<const ATrackGroup*, int32_t> layouts;
    std::map<std::pair<const ATrackGroup*, int32_t>, int32_t> trackValues;

    // Does not lock: the caller must hold the mutex. The members are cleared one by one because a
    // mutex cannot be assigned.
    void Reset() {
        ixaLinked.clear();
        fillerPicture = MobID_t{};
        layouts.clear();
        trackValues.clear();
    }
};

ReferenceExportState& State() {
    static ReferenceExportState state;
    return state;
}

const qelsim::ResetRegistrar g_reset([] {
    ReferenceExportState& s = State();
    std::lock_guard lock(s.mutex);
    s.Reset();
});

// Looks for a source clip whose mob is marked as linked. Each clip with a mob overwrites `found`,
// so the answer relies on the true return ending the walk.
class IXAClipFinder final : public ComponentVisitor {
public:
    bool VisitSourceClip(ASourceClip* clip) override {
        const AComposition* mob = clip != nullptr ? clip->GetSourceMob() : nullptr;
        if (mob == nullptr) return false;
        ReferenceExportState& s = State();
        std::lock_guard lock(s.mutex);
        found = s.ixaLinked.count(mob->GetMobID()) != 0;
        return found;
    }
    bool found = false;
};

}  // namespace

// Walks the whole length of the group. The state is locked per clip, inside the visitor, and must
// not be locked here as well: the mutex is not recursive.
bool AnyMediaIsIXA(ATrackGroup* trackGroup) {
    if (trackGroup == nullptr) return false;
    IXAClipFinder finder;
    CMVisitComponents(trackGroup, finder, 0, trackGroup->GetLength());
    return finder.found;
}

bool vcIsDV(uint32_t vcid) { return vcid == 140 || vcid == 141 || vcIsDV100(vcid); }

// 1080i gives 1 and the two SD formats 2; the progressive formats, None and Other have no field
// order and give 0.
int32_t vcGetFieldTopnessFromVideoFormat(videoFormat_t videoFormat) {
    switch (videoFormat) {
        case kVideoFormat_1080i:
            return 1;
        case kVideoFormat_NTSC:
        case kVideoFormat_PAL:
            return 2;
        default:
            return 0;
    }
}

// The compression and format make no difference. Until a test sets a picture, the answer is a
// zeroed mob id.
MobID_t NoMedia::GetFillerPicture(uint32_t, videoFormat_t) {
    ReferenceExportState& s = State();
    std::lock_guard lock(s.mutex);
    return s.fillerPicture;
}

int32_t CMGetAudioChannelLayout(const ATrackGroup* trackGroup) {
    ReferenceExportState& s = State();
    std::lock_guard lock(s.mutex);
    const auto found = s.layouts.find(trackGroup);
    return found != s.layouts.end() ? found->second : 0;
}

// A pair that was never set reads as 0, the same as one set to 0.
int32_t CMGetTrackStateValue(const ATrackGroup* trackGroup, int32_t index) {
    ReferenceExportState& s = State();
    std::lock_guard lock(s.mutex);
    const auto found = s.trackValues.find({trackGroup, index});
    return found != s.trackValues.end() ? found->second : 0;
}

void CMSetTrackStateValue(ATrackGroup* trackGroup, int32_t index, int32_t value) {
    Log("CMSetTrackStateValue(%d,%d)", index, value);
    ReferenceExportState& s = State();
    std::lock_guard lock(s.mutex);
    s.trackValues[{trackGroup, index}] = value;
}

// Returns 0 on success and 1 on failure, and changes the locator only on success. For clip.mov it
// tries clip_1.mov, clip_2.mov and so on up to clip_999.mov in the given folder; the plain name is
// never tried. Nothing is created on disk, so a second request for clip.mov before the file exists
// gets the same name.
int32_t MakeUniqueName(const ADirLocator& folder, AFileLocator* file) {
    Log("MakeUniqueName");
    if (qelsim::detail::CountCall("engine", "MakeUniqueName")) return 1;
    if (file == nullptr || !file->HasPath()) return 1;
    const std::u16string& path = file->GetFullPath();
    // The folder part is cut off before the dot is searched, so a dot in a folder name is not
    // taken for the extension. Both kinds of slash count.
    const size_t slash = path.find_last_of(u"\\/");
    const std::u16string name = slash == std::u16string::npos ? path : path.substr(slash + 1);
    // Only the last dot splits: a.b.mov gives a.b and .mov. A name without a dot gets no
    // extension.
    const size_t dot = name.find_last_of(u'.');
    const std::u16string stem = dot == std::u16string::npos ? name : name.substr(0, dot);
    const std::u16string extension = dot == std::u16string::npos ? u"" : name.substr(dot);
    for (int n = 1; n < 1000; ++n) {
        const std::string number = std::to_string(n);
        // No separator is added, so the folder's path has to end with one.
        std::u16string candidate = folder.GetFullPath() + stem;
        candidate.push_back(u'_');
        candidate.append(number.begin(), number.end());
        candidate += extension;
        // A separate locator does the testing, so the caller's keeps its path while names are
        // tried.
        const std::unique_ptr<AFileLocator> probe(AFileLocator::New());
        probe->SetPathUTF16(candidate.c_str());
        if (probe->Exists()) continue;
        file->SetPathUTF16(candidate.c_str());
        return 0;
    }
    return 1;
}

void SetPrecomputeCompletionState(int32_t framesDone, int32_t framesTotal) {
    Log("SetPrecomputeCompletionState(%d,%d)", framesDone, framesTotal);
}

// An export setting without this entry means WAVE.
int32_t GetExportAudioFileFormat(const IExportSetting& setting) {
    return setting.GetIntOr("AudioFileFormat", kAudioFileFormatWAVE);
}

namespace qelsim {

void SetMobLinkedViaIXA(const MobID_t& mobID, bool linked) {
    ReferenceExportState& s = State();
    std::lock_guard lock(s.mutex);
    // Repeating a call changes nothing, and unlinking a mob that was never linked is no error.
    if (linked) {
        s.ixaLinked.insert(mobID);
    } else {
        s.ixaLinked.erase(mobID);
    }
}

void SetFillerPicture(const MobID_t& mobID) {
    ReferenceExportState& s = State();
    std::lock_guard lock(s.mutex);
    s.fillerPicture = mobID;
}

void SetAudioChannelLayout(const ATrackGroup* trackGroup, int32_t layout) {
    ReferenceExportState& s = State();
    std::lock_guard lock(s.mutex);
    s.layouts[trackGroup] = layout;
}

}  // namespace qelsim
