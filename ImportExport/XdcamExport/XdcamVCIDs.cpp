/*
 * Converts compression ids between the engine's legacy numbers and the toolkit's dynamic ones, and
 * answers aspect ratio, project fit and GOP questions for either kind. The dynamic ids come from
 * walking the parameter combinations the toolkit permits for each preset. That walk runs on first
 * use and its list is kept; the two translation maps are derived from it, also once each. The
 * queries try an id as a dynamic compression first and fall back to the engine's own table.
 */
#include "ImportExport/XdcamExport/XdcamVCIDs.h"

#include <algorithm>
#include <array>
#include <deque>

#include <boost/algorithm/string/classification.hpp>
#include <boost/algorithm/string/split.hpp>

#include "core/Assert.h"
#include "engine/VCInfo.h"
#include "ftf/FTF.h"
#include "nux/NUXResult.h"

#include "kovhelpers/coretypes.h"

namespace {

struct GopDefault {
    uint32_t vcid;
    // Serves as both the minimum and the maximum GOP size.
    uint16_t length;
};

// Sorted by VCID.
constexpr std::array<GopDefault, 30> kDefaultGops{{
    {4003, 12}, {4004, 15}, {4027, 12}, {4043, 12}, {4044, 15}, {4045, 12}, {4049, 12}, {4050, 15},
    {4051, 12}, {4070, 12}, {4071, 12}, {4072, 12}, {4073, 15}, {4074, 12}, {4075, 15}, {4076, 12},
    {4077, 12}, {4078, 12}, {4079, 12}, {4080, 15}, {4081, 12}, {4082, 15}, {4083, 12}, {4084, 12},
    {4085, 12}, {4086, 12}, {4087, 12}, {4088, 15}, {4089, 12}, {4105, 12},
}};

// The binary search in GetDefaultGopSize relies on this order; an entry added out of place stops
// the build here.
static_assert(std::is_sorted(kDefaultGops.begin(), kDefaultGops.end(),
                             [](const GopDefault& a, const GopDefault& b) {
                                 return a.vcid < b.vcid;
                             }));

constexpr std::array<const char*, 5> kXdcamPresets{"m2v/xdcam/hd/35", "m2v/xdcam/ex/35",
                                                   "m2v/xdcam/hd/25", "m2v/xdcam/hd/18",
                                                   "m2v/xdcam/hd422/50"};

// The parameters a preset's combinations are walked over, in this order.
constexpr std::array<const char*, 4> kForgeKeys{"interlaced", "image_height", "image_width",
                                                "frame_rate"};

NUXPtr<codecs::ICTNode> NewNode() {
    return codecs::ctnode(
        NUXPtr<INUXComponentFactory>(KOVWrapper::Config::Instance().GetComponentFactory()), 0, 0);
}

// Direction as BuildVCIDMap's: 1 legacy -> dynamic, 0 dynamic -> legacy.
template <int kDirection>
const std::map<uint32_t, uint32_t>& VCIDMap() {
    static const std::map<uint32_t, uint32_t> map = [] {
        std::map<uint32_t, uint32_t> m;
        BuildVCIDMap(m, kDirection);
        return m;
    }();
    return map;
}

// An id without a counterpart comes back unchanged, so callers must not take the result as proof
// that a translation took place.
uint32_t Lookup(const std::map<uint32_t, uint32_t>& map, uint32_t vcid) {
    const auto it = map.find(vcid);
    return it == map.end() ? vcid : it->second;
}

}  // namespace

bool IsXdcamCodecToolkitEncodeEnabled() {
    return FTF_GetToggle("/Varnholt/XDCAMEncodeEnabled") &&
           FTF_GetToggle("/Tessary/XDCAMExportToDeviceCTEnabled");
}

// Returns 0 when neither the toolkit nor the engine knows the id.
uint32_t GetAspectRatioOfVCID(uint32_t vcid, videoFormat_t videoFormat) {
    const KOVWrapper::DynamicCompression dc(vcid);
    if (dc.IsValid()) return dc.GetAspectRatio();
    const VCInfo* info = VCInfo::Get(vcid, videoFormat);
    return info ? info->GetAspectRatio() : 0;
}

// The compression fits when scan type, rounded frame rate and height all agree with the project.
// An id that is not a valid dynamic one must also be known to the engine and reported available.
bool IsVCIDCompatibleWithProject(uint32_t vcid, projType_t projType, videoFormat_t videoFormat) {
    bool progressive;
    double frameRate;
    uint32_t displayHeight;
    const KOVWrapper::DynamicCompression dc(vcid);
    if (dc.IsValid()) {
        progressive = dc.GetProgressive() == 1;
        frameRate = dc.GetSampleRate();
        displayHeight = dc.GetDisplayHeight();
    } else {
        const VCInfo* info = VCInfo::Get(vcid, videoFormat);
        if (!info || !vcAvailable(vcid)) return false;
        progressive = info->IsProgressive();
        frameRate = info->GetFrameRate();
        displayHeight = info->GetDisplayHeight();
    }
    const bool projectProgressive = Qel_ProjectTypeUtils::ProjectTypeIsProgressive(projType);
    if (progressive != projectProgressive) return false;
    const double editRate = Qel_ProjectTypeUtils::ProjectTypeGetEditRateDouble(projType);
    // Rounding to whole frames lets fractional rates match: 29.97 and 30 both become 30, while 25
    // stays apart.
    if (static_cast<int32_t>(frameRate + 0.5) != static_cast<int32_t>(editRate + 0.5)) return false;
    const int32_t fieldHeight = Qel_ProjectTypeUtils::GetRasterFieldHeightFull(projType);
    // Interlaced compressions report their display height per field, so a field height of 540 is
    // compared as 540 for an interlaced project and as 1080 for a progressive one.
    const int64_t projectHeight = projectProgressive ? 2 * int64_t(fieldHeight) : fieldHeight;
    return int64_t(displayHeight) == projectHeight;
}

std::pair<uint16_t, uint16_t> GetDefaultGopSize(uint32_t legacyVcid) {
    const auto it =
        std::lower_bound(kDefaultGops.begin(), kDefaultGops.end(), legacyVcid,
                         [](const GopDefault& entry, uint32_t vcid) { return entry.vcid < vcid; });
    // lower_bound yields the first entry not below the id, which may be a different one: 4004
    // gives {15, 15}, but 4005 lands on 4027 and gives {0, 0}.
    if (it == kDefaultGops.end() || it->vcid != legacyVcid) return {0, 0};
    return {it->length, it->length};
}

uint32_t ForgeVCIDWithGopLimits(const KOVWrapper::DynamicCompression& dc, uint32_t minGop,
                                uint32_t maxGop) {
    FTL_ASSERT(dc.IsValid());
    if (!dc.IsValid()) return 0;
    const bool interlaced = dc.GetProgressive() == 0;
    // The node takes the full frame height, so an interlaced display height of 540 is passed as
    // 1080; a progressive height goes in as it is.
    const uint32_t height = dc.GetDisplayHeight() * (interlaced ? 2 : 1);
    const uint32_t width = dc.GetDisplayWidth();

    // The node is given back however the forging ends.
    const NUXPtr<codecs::ICTNode> node = NewNode();
    codecs::ctdict_set(node, "image_width", width);
    codecs::ctdict_set(node, "image_height", height);
    codecs::ctdict_set(node, "interlaced", static_cast<uint8_t>(interlaced));
    codecs::ctdict_set(node, "frame_rate", dc.GetSampleRateAsRational());
    codecs::ctdict_set(node, "min_gop_size", minGop);
    codecs::ctdict_set(node, "max_gop_size", maxGop);
    return KOVWrapper::ForgeEncodeOP(dc.GetPreset().c_str(), node.Get());
}

// Breadth-first walk: each queue entry holds a partly filled node and the index of the next key to
// set. Toolkit failures found here are thrown as int32_t codes, not as exception objects.
std::vector<uint32_t> ForgeXdcamVCID(const std::string& presetPath) {
    struct Entry {
        size_t keyIndex;
        NUXPtr<codecs::ICTNode> node;
    };
    std::vector<uint32_t> vcids;
    // Entries own their nodes: an error leaving the walk releases all of them.
    std::deque<Entry> queue;
    queue.push_back({0, NewNode()});
    while (!queue.empty()) {
        const Entry entry = std::move(queue.front());
        queue.pop_front();
        if (!entry.node) throw int32_t(NUX_E_NULLOBJECT);

        NUXPtr<INUXUnknown> operatingPoint;
        NUXPtr<codecs::ICTNode> description;
        KOVWrapper::Config::Instance().DfmForgeEncodeOP(presetPath.c_str(), entry.node.Get(),
                                                        operatingPoint.Out(), description.Out());
        operatingPoint.Release();
        // Without a description there are no permitted values to follow, so this branch ends
        // quietly and the others go on.
        if (!description) continue;

        // An entry gets here only after frame_rate, the last key, was set. Combinations that forge
        // to an invalid compression are left out.
        if (entry.keyIndex >= kForgeKeys.size()) {
            const KOVWrapper::DynamicCompression dc(
                KOVWrapper::ForgeEncodeOP(presetPath.c_str(), entry.node.Get()));
            if (dc.IsValid()) vcids.push_back(dc.GetVCID());
            continue;
        }

        size_t key = entry.keyIndex;
        const char* permitted = description->QueryValue(kForgeKeys[key], 0);
        // Keys for which the description lists no values are skipped and stay unset in the node.
        // If image_height has none, an entry at index 1 moves on to image_width, and its
        // successors start at index 3.
        while (!permitted && key + 1 < kForgeKeys.size()) {
            ++key;
            permitted = description->QueryValue(kForgeKeys[key], 0);
        }
        if (!permitted) continue;

        std::vector<std::string> values;
        boost::algorithm::split(values, std::string(permitted), boost::algorithm::is_space());
        for (const std::string& value : values) {
            // Each value needs its own copy, since sibling branches set different values for the
            // same key. Two permitted values put two entries in the queue.
            NUXPtr<codecs::ICTNode> copy;
            const int32_t cloned = entry.node->Clone(copy.Out());
            if (cloned != 0) throw cloned;
            codecs::ctdict_set(copy, kForgeKeys[key], value.c_str());
            queue.push_back({key + 1, std::move(copy)});
        }
    }
    return vcids;
}

const std::vector<uint32_t>& GetXdcamDynamicVCIDs() {
    // A function-local static: built once under the language's thread-safe
    // initialisation; an exception leaves it unbuilt for the next call.
    static const std::vector<uint32_t> vcids = [] {
        std::vector<uint32_t> all;
        for (const char* preset : kXdcamPresets) {
            const std::vector<uint32_t> forged = ForgeXdcamVCID(preset);
            all.insert(all.end(), forged.begin(), forged.end());
        }
        return all;
    }();
    return vcids;
}

// Adds to the map without clearing it. When several dynamic ids share a legacy id, direction 1
// keeps the last one forged, while direction 0 keeps an entry for each. Going from dynamic to
// legacy and back can therefore end at a different dynamic id.
void BuildVCIDMap(std::map<uint32_t, uint32_t>& map, int direction) {
    for (uint32_t vcid : GetXdcamDynamicVCIDs()) {
        const KOVWrapper::DynamicCompression dc(vcid);
        if (!dc.IsValid() || dc.GetLegacyVCID() == 0) continue;
        if (direction == 1) {
            map[dc.GetLegacyVCID()] = vcid;
        } else {
            map[vcid] = dc.GetLegacyVCID();
        }
    }
}

// An id that is already dynamic returns before the map is touched, so it does not trigger the
// preset walk.
uint32_t LegacyToDynamicVCID(uint32_t vcid) {
    if (KOVWrapper::IsVCIDDynamic(vcid)) return vcid;
    return Lookup(VCIDMap<1>(), vcid);
}

uint32_t DynamicToLegacyVCID(uint32_t vcid) {
    if (!KOVWrapper::IsVCIDDynamic(vcid)) return vcid;
    return Lookup(VCIDMap<0>(), vcid);
}
