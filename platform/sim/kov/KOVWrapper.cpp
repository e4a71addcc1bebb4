// The codec toolkit's forging of dynamic compressions over a small table of
// presets. A preset is a list of operating points (raster, scan, rate); a
// node's values select among them. Forged ids are handed out in order from
// the start of the dynamic range and stay valid for the process.

#include "kov/KOVWrapper.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/FormatDescriptor.h"
#include "engine/FrameLayout.h"
#include "kov/KovSim.h"
#include "qelsim/Kov.h"
#include "qelsim/Sim.h"

namespace {

constexpr uint32_t kDynamicFirst = 0x40000000;
constexpr uint32_t kDynamicLast = 0x7FFFFFFF;

struct Combo {
    bool interlaced;
    uint32_t height;  // frame lines
    uint32_t width;
    int32_t rateNum;
    int32_t rateDen;
    uint32_t legacyVCID;  // 0: none
    uint16_t gop;         // default GOP length, the largest allowed
};

enum Key { kInterlaced, kHeight, kWidth, kRate, kKeyCount };
constexpr const char* kKeyNames[kKeyCount] = {"interlaced", "image_height", "image_width",
                                              "frame_rate"};

// How a preset codes its pictures, where it is not the toolkit's default
// (8-bit 4:2:0 or 4:2:2 YCbCr, as the profile says).
struct PictureCoding {
    const char* family;
    bool hexor;           // of the Hexor family
    uint8_t labelByte13;  // byte 13 of the essence coding label (SMPTE order)
    int32_t bitDepth;
    int32_t colorSpace;      // 1 YCbCr, 2 RGB
    int32_t chromaSampling;  // 0 4:2:2, 1 4:2:0, 2 4:4:4
};

constexpr PictureCoding kHexonLB{"Hexon LB", true, 0x01, 10, 1, 0};
constexpr PictureCoding kHexonSQ{"Hexon SQ", true, 0x02, 10, 1, 0};
constexpr PictureCoding kHexonHQ{"Hexon HQ", true, 0x03, 10, 1, 0};
constexpr PictureCoding kHexonHQX{"Hexon HQX", true, 0x04, 12, 1, 0};
constexpr PictureCoding kHexon444{"Hexon 444", true, 0x05, 12, 2, 2};
// A Hexor coding the engine has no compression id for.
constexpr PictureCoding kHexonProxy{"Hexon Proxy", true, 0x20, 8, 1, 0};

struct Preset {
    const char* path;
    bool longGOP;
    bool avc;
    int32_t profile;
    uint64_t bitRate;
    // Keys the preset fixes: its descriptions do not list them.
    bool fixed[kKeyCount];
    std::vector<Combo> combos;
    const PictureCoding* coding = nullptr;
};

const std::vector<Combo>& HexorCombos() {
    static const std::vector<Combo> combos = {
        {false, 1080, 1920, 25, 1, 0, 1},
        {true, 1080, 1920, 30000, 1001, 0, 1},
    };
    return combos;
}

constexpr int32_t kMain = 4;
constexpr int32_t k422 = 64;

const std::vector<Preset>& Presets() {
    static const std::vector<Preset> presets = {
        {"m2v/xdcam/hd/35",
         true,
         false,
         kMain,
         35000000,
         {},
         {
             {true, 1080, 1440, 25, 1, 4043, 12},
             {true, 1080, 1440, 30000, 1001, 4044, 15},
             {false, 1080, 1440, 24000, 1001, 4045, 12},
             {false, 1080, 1440, 25, 1, 4072, 12},
         }},
        {"m2v/xdcam/ex/35",
         true,
         false,
         kMain,
         35000000,
         {},
         {
             {true, 1080, 1920, 30000, 1001, 4080, 15},
             {true, 1080, 1920, 25, 1, 4081, 12},
             {false, 1080, 1920, 30000, 1001, 4082, 15},
             {false, 1080, 1920, 25, 1, 4083, 12},
             {false, 1080, 1920, 24000, 1001, 4084, 12},
             {false, 1080, 1920, 30, 1, 0, 15},
             {false, 720, 1280, 50, 1, 4085, 12},
             {false, 720, 1280, 60000, 1001, 4086, 12},
             {false, 720, 1280, 24000, 1001, 4087, 12},
             {false, 720, 1280, 30000, 1001, 4088, 15},
             {false, 720, 1280, 25, 1, 4089, 12},
         }},
        {"m2v/xdcam/hd/25",
         true,
         false,
         kMain,
         25000000,
         {false, false, true, false},
         {
             {true, 1080, 1440, 25, 1, 4003, 12},
             {true, 1080, 1440, 30000, 1001, 4004, 15},
         }},
        {"m2v/xdcam/hd/18",
         true,
         false,
         kMain,
         17500000,
         {},
         {
             {true, 1080, 1440, 25, 1, 4049, 12},
             {true, 1080, 1440, 30000, 1001, 4050, 15},
             {false, 1080, 1440, 24000, 1001, 4051, 12},
             {false, 1080, 1440, 25, 1, 4070, 12},
         }},
        {"m2v/xdcam/hd422/50",
         true,
         false,
         k422,
         50000000,
         {},
         {
             {true, 1080, 1920, 30000, 1001, 4073, 15},
             {true, 1080, 1920, 25, 1, 4074, 12},
             {false, 1080, 1920, 30000, 1001, 4075, 15},
             {false, 1080, 1920, 25, 1, 4076, 12},
             {false, 1080, 1920, 24000, 1001, 4077, 12},
             {false, 720, 1280, 50, 1, 4078, 12},
             {false, 720, 1280, 60000, 1001, 4079, 12},
         }},
        {"avc/longg/50",
         true,
         true,
         0,
         50000000,
         {},
         {
             {true, 1080, 1920, 30000, 1001, 0, 15},
         }},
        {"m2v/intra/50",
         false,
         false,
         k422,
         50000000,
         {},
         {
             {true, 1080, 1920, 30000, 1001, 0, 1},
         }},
        {"hexr/lb", false, false, 0, 45000000, {}, HexorCombos(), &kHexonLB},
        {"hexr/sq", false, false, 0, 145000000, {}, HexorCombos(), &kHexonSQ},
        {"hexr/hq", false, false, 0, 220000000, {}, HexorCombos(), &kHexonHQ},
        {"hexr/hqx", false, false, 0, 220000000, {}, HexorCombos(), &kHexonHQX},
        {"hexr/444", false, false, 0, 440000000, {}, HexorCombos(), &kHexon444},
        {"hexr/proxy", false, false, 0, 36000000, {}, HexorCombos(), &kHexonProxy},
    };
    return presets;
}

const Preset* FindPreset(const char* path) {
    if (!path) return nullptr;
    for (const Preset& p : Presets()) {
        if (std::string_view(p.path) == path) return &p;
    }
    return nullptr;
}

std::string KeyText(const Combo& c, int key) {
    switch (key) {
        case kInterlaced:
            return c.interlaced ? "1" : "0";
        case kHeight:
            return std::to_string(c.height);
        case kWidth:
            return std::to_string(c.width);
        default:
            return std::to_string(c.rateNum) + "/" + std::to_string(c.rateDen);
    }
}

std::optional<int64_t> ParseInt(std::string_view text) {
    int64_t v = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return v;
}

std::optional<std::pair<int64_t, int64_t>> ParseRational(std::string_view text) {
    const size_t slash = text.find('/');
    const auto num = ParseInt(text.substr(0, slash));
    const auto den = slash == std::string_view::npos ? std::optional<int64_t>(1)
                                                     : ParseInt(text.substr(slash + 1));
    if (!num || !den || *den <= 0) return std::nullopt;
    return std::make_pair(*num, *den);
}

bool KeyMatches(const Combo& c, int key, const std::string& text) {
    if (key == kRate) {
        const auto r = ParseRational(text);
        return r && r->first * c.rateDen == int64_t(c.rateNum) * r->second;
    }
    const auto v = ParseInt(text);
    if (!v) return false;
    switch (key) {
        case kInterlaced:
            return (*v == 1 && c.interlaced) || (*v == 0 && !c.interlaced);
        case kHeight:
            return *v == c.height;
        default:
            return *v == c.width;
    }
}

bool Matches(const Combo& c, codecs::ICTNode* node) {
    for (int key = 0; key < kKeyCount; ++key) {
        const auto text = kovsim::ValueText(node, kKeyNames[key]);
        if (text && !KeyMatches(c, key, *text)) return false;
    }
    return true;
}

std::vector<size_t> MatchingCombos(const Preset& preset, codecs::ICTNode* node) {
    std::vector<size_t> out;
    for (size_t i = 0; i < preset.combos.size(); ++i) {
        if (Matches(preset.combos[i], node)) out.push_back(i);
    }
    return out;
}

std::mutex g_mutex;
std::atomic<bool> g_hasFactory{true};
std::vector<qelsim::ForgeRecord> g_forgeCalls;
std::map<std::pair<std::string, std::string>, std::string> g_presetValues;
std::map<std::pair<std::string, std::string>, std::string> g_permittedValues;

const qelsim::ResetRegistrar g_reset([] {
    std::lock_guard lock(g_mutex);
    g_hasFactory.store(true);
    g_forgeCalls.clear();
    g_presetValues.clear();
    g_permittedValues.clear();
});

std::optional<std::string> Override(
    const std::map<std::pair<std::string, std::string>, std::string>& table,
    const std::string& preset, const std::string& key) {
    std::lock_guard lock(g_mutex);
    const auto it = table.find({preset, key});
    if (it == table.end()) return std::nullopt;
    return it->second;
}

struct Registry {
    std::map<std::string, uint32_t> ids;  // by preset, operating point and GOP limits
    std::deque<KOVWrapper::DynamicCompression::OperatingPoint> points;
};

Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

std::mutex g_registryMutex;

}  // namespace

struct KOVWrapper::DynamicCompression::OperatingPoint {
    uint32_t vcid;
    const Preset* preset;
    const Combo* combo;
    uint32_t minGop;  // 0 when not given
    uint32_t maxGop;
};

namespace {

using OperatingPoint = KOVWrapper::DynamicCompression::OperatingPoint;

uint32_t Register(const Preset& preset, const Combo& combo, uint32_t minGop, uint32_t maxGop) {
    const std::string key = std::string(preset.path) + "|" +
                            std::to_string(&combo - preset.combos.data()) + "|" +
                            std::to_string(minGop) + "|" + std::to_string(maxGop);
    std::lock_guard lock(g_registryMutex);
    Registry& r = TheRegistry();
    const auto it = r.ids.find(key);
    if (it != r.ids.end()) return it->second;
    const uint32_t vcid = kDynamicFirst + static_cast<uint32_t>(r.points.size()) + 1;
    r.points.push_back({vcid, &preset, &combo, minGop, maxGop});
    r.ids.emplace(key, vcid);
    return vcid;
}

const OperatingPoint* Lookup(uint32_t vcid) {
    if (!KOVWrapper::IsVCIDDynamic(vcid)) return nullptr;
    std::lock_guard lock(g_registryMutex);
    const Registry& r = TheRegistry();
    const size_t index = vcid - kDynamicFirst - 1;
    return index < r.points.size() ? &r.points[index] : nullptr;
}

std::optional<uint32_t> GopValue(codecs::ICTNode* node, const char* key) {
    const auto text = kovsim::ValueText(node, key);
    if (!text) return std::nullopt;
    const auto v = ParseInt(*text);
    if (!v || *v <= 0 || *v > 0xFFFFFFFF) return 0;
    return static_cast<uint32_t>(*v);
}

void Throw(std::optional<int32_t> failure) {
    if (failure) throw *failure;
}

}  // namespace

namespace KOVWrapper {

Config& Config::Instance() {
    static Config config;
    return config;
}

INUXComponentFactory* Config::GetComponentFactory() {
    return g_hasFactory.load() ? kovsim::TheFactory() : nullptr;
}

void Config::DfmForgeEncodeOP(const char* preset, codecs::ICTNode* node,
                              INUXUnknown** operatingPoint, codecs::ICTNode** description) {
    if (operatingPoint) *operatingPoint = nullptr;
    if (description) *description = nullptr;
    Throw(kovsim::CountCall(qelsim::KovCall::DfmForgeEncodeOP));
    if (!operatingPoint || !description) throw static_cast<int32_t>(0x80000003);
    const Preset* p = FindPreset(preset);
    *operatingPoint = kovsim::NewNode();
    if (!p || !node) return;
    const std::vector<size_t> matching = MatchingCombos(*p, node);
    if (matching.empty()) return;

    codecs::ICTNode* desc = kovsim::NewNode();
    for (int key = 0; key < kKeyCount; ++key) {
        std::string text;
        if (const auto over = Override(g_permittedValues, p->path, kKeyNames[key])) {
            text = *over;
        } else if (!p->fixed[key]) {
            std::vector<std::string> seen;
            for (size_t i : matching) {
                std::string value = KeyText(p->combos[i], key);
                if (std::find(seen.begin(), seen.end(), value) != seen.end()) continue;
                text += (seen.empty() ? "" : " ") + value;
                seen.push_back(std::move(value));
            }
        }
        if (!text.empty()) {
            kovsim::SetString(desc, kKeyNames[key], text);
        }
    }
    *description = desc;
}

uint32_t ForgeEncodeOP(const char* preset, codecs::ICTNode* node) {
    Throw(kovsim::CountCall(qelsim::KovCall::ForgeEncodeOP));
    {
        std::lock_guard lock(g_mutex);
        g_forgeCalls.push_back({preset ? preset : "", qelsim::CTNodeValues(node)});
    }
    const Preset* p = FindPreset(preset);
    if (!p || !node) return 0;
    const std::vector<size_t> matching = MatchingCombos(*p, node);
    if (matching.size() != 1) return 0;
    const Combo& combo = p->combos[matching.front()];
    const auto minGop = GopValue(node, "min_gop_size");
    const auto maxGop = GopValue(node, "max_gop_size");
    if (minGop.has_value() != maxGop.has_value()) return 0;
    // The toolkit refuses GOPs longer than the format's own.
    if (minGop && (*minGop == 0 || *maxGop == 0 || *minGop > *maxGop || *maxGop > combo.gop)) {
        return 0;
    }
    return Register(*p, combo, minGop.value_or(0), maxGop.value_or(0));
}

bool IsVCIDDynamic(uint32_t vcid) { return vcid >= kDynamicFirst && vcid <= kDynamicLast; }

DynamicCompression::DynamicCompression(uint32_t vcid) : m_vcid(vcid), m_op(Lookup(vcid)) {}

uint32_t DynamicCompression::GetLegacyVCID() const { return m_op ? m_op->combo->legacyVCID : 0; }
std::string DynamicCompression::GetPreset() const { return m_op ? m_op->preset->path : ""; }
bool DynamicCompression::IsLongGOP() const { return m_op && m_op->preset->longGOP; }
bool DynamicCompression::IsAVC() const { return m_op && m_op->preset->avc; }
int32_t DynamicCompression::GetProfile() const { return m_op ? m_op->preset->profile : 0; }
uint64_t DynamicCompression::GetMaxBitRate() const { return m_op ? m_op->preset->bitRate : 0; }
uint32_t DynamicCompression::GetAspectRatio() const { return m_op ? 2 : 0; }

int32_t DynamicCompression::GetProgressive() const {
    return m_op && !m_op->combo->interlaced ? 1 : 0;
}

double DynamicCompression::GetSampleRate() const {
    return m_op ? static_cast<double>(m_op->combo->rateNum) / m_op->combo->rateDen : 0.0;
}

codecs::rational_t DynamicCompression::GetSampleRateAsRational() const {
    if (!m_op) return {0, 1};
    return {m_op->combo->rateNum, m_op->combo->rateDen};
}

namespace {

PictureCoding CodingOf(const Preset& preset) {
    if (preset.coding) return *preset.coding;
    const bool avc = preset.avc;
    return {avc ? "AVC" : "MPEG-2",         false, uint8_t(avc ? 0x31 : 0x01), 8, 1,
            preset.profile == kMain ? 1 : 0};
}

PictureCoding CodingOf(const OperatingPoint* op) { return CodingOf(*op->preset); }

// 06.0e.2b.34.04.01.01.0d.04.01.02.02.<byte 13>.01.00.00, in the field form
// (bytes 9-12, 13-14, 15-16, then bytes 1-8).
_nuxUID LabelOf(const PictureCoding& coding) {
    return {0x04010202,
            uint16_t((coding.labelByte13 << 8) | 0x01),
            0x0000,
            {0x06, 0x0E, 0x2B, 0x34, 0x04, 0x01, 0x01, 0x0D}};
}

// A raster, scan and rate to look for; a field left empty fits every point.
struct PointWanted {
    std::optional<uint32_t> width;
    std::optional<uint32_t> frameHeight;
    std::optional<bool> interlaced;
    std::optional<codecs::rational_t> rate;  // of frames, or of fields when interlaced
};

bool Fits(const Combo& c, const PointWanted& w) {
    if (w.width && *w.width != c.width) return false;
    if (w.frameHeight && *w.frameHeight != c.height) return false;
    if (w.interlaced && *w.interlaced != c.interlaced) return false;
    if (w.rate) {
        const int64_t num = w.rate->num, den = w.rate->den;
        const bool frame = num * c.rateDen == int64_t(c.rateNum) * den;
        const bool field = c.interlaced && num * c.rateDen == 2 * int64_t(c.rateNum) * den;
        if (!frame && !field) return false;
    }
    return true;
}

}  // namespace

std::string DynamicCompression::GetFamilyName() const { return m_op ? CodingOf(m_op).family : ""; }
bool DynamicCompression::IsHexor() const { return m_op && CodingOf(m_op).hexor; }
uint32_t DynamicCompression::GetNumFields() const {
    if (!m_op) return 0;
    return m_op->combo->interlaced ? 2 : 1;
}
int32_t DynamicCompression::GetBitDepth() const { return m_op ? CodingOf(m_op).bitDepth : 0; }
int32_t DynamicCompression::GetColorSpace() const { return m_op ? CodingOf(m_op).colorSpace : 0; }
int32_t DynamicCompression::GetChromaSampling() const {
    return m_op ? CodingOf(m_op).chromaSampling : -1;
}

_nuxUID DynamicCompression::GetEssenceCodingLabel() const {
    return m_op ? LabelOf(CodingOf(m_op)) : NUXUID_Null;
}

uint32_t DynamicCompression::GetDisplayWidth() const { return m_op ? m_op->combo->width : 0; }

uint32_t DynamicCompression::GetDisplayHeight() const {
    if (!m_op) return 0;
    return m_op->combo->interlaced ? m_op->combo->height / 2 : m_op->combo->height;
}

uint64_t DynamicCompression::GetSampledWidth() const { return m_op ? m_op->combo->width : 0; }

uint64_t DynamicCompression::GetSampledHeight() const {
    if (!m_op) return 0;
    const uint32_t lines = m_op->combo->height;
    // Macroblock codings store whole 16-line rows of the frame.
    const uint32_t coded = m_op->preset->coding ? lines : (lines + 15) / 16 * 16;
    return m_op->combo->interlaced ? coded / 2 : coded;
}

uint32_t DynamicCompression::GetFrameLayout() const {
    if (!m_op) return 0;
    return m_op->combo->interlaced ? kFrameLayout_MixedFields : kFrameLayout_FullFrame;
}

uint8_t DynamicCompression::GetPictureItemPattern() const {
    return m_op && !m_op->preset->longGOP ? 1 : 0;
}

uint8_t DynamicCompression::GetBitsPerComponent() const {
    return m_op ? static_cast<uint8_t>(CodingOf(m_op).bitDepth) : 0;
}

uint64_t DynamicCompression::GetHorizontalSubsampling() const {
    if (!m_op) return 0;
    return CodingOf(m_op).chromaSampling == 2 ? 1 : 2;
}

uint64_t DynamicCompression::GetVerticalSubsampling() const {
    if (!m_op) return 0;
    return CodingOf(m_op).chromaSampling == 1 ? 2 : 1;
}

std::string DynamicCompression::GetValue(const std::string& key, bool fromPreset) const {
    if (!m_op) return std::string();
    for (int k = 0; k < kKeyCount; ++k) {
        if (key == kKeyNames[k]) return KeyText(*m_op->combo, k);
    }
    if (m_op->minGop != 0 && key == "min_gop_size") return std::to_string(m_op->minGop);
    if (m_op->maxGop != 0 && key == "max_gop_size") return std::to_string(m_op->maxGop);
    if (!fromPreset) return std::string();
    if (const auto over = Override(g_presetValues, m_op->preset->path, key)) return *over;
    if (key == "min_gop_size_limit") return "1";
    if (key == "max_gop_size_limit") return std::to_string(m_op->combo->gop);
    return std::string();
}

}  // namespace KOVWrapper

namespace KOVWrapper {

videoFormat_t DynamicCompression::GetVideoFormat() const {
    if (!m_op) return kVideoFormat_None;
    return GetCompatibleVideoFormat(static_cast<int32_t>(m_op->combo->width),
                                    static_cast<int32_t>(m_op->combo->height),
                                    !m_op->combo->interlaced);
}

uint32_t ForgeEncodeOP(const FormatDescriptor::Wrapper& fd) {
    _nuxUID coding{};
    if (fd.GetDataDefinitionType() != 1 || !fd.GetField(u"descriptor.compression", coding)) {
        return 0;
    }
    PointWanted wanted;
    uint32_t value = 0;
    uint8_t layout = 0;
    const bool hasLayout = FormatDescriptor::Helpers::GetFrameLayout(fd, layout);
    const bool fields = hasLayout && (layout == 1 || layout == 3);
    if (hasLayout) wanted.interlaced = fields;
    if (fd.GetField(u"descriptor.sampledwidth", value)) wanted.width = value;
    if (fd.GetField(u"descriptor.sampledheight", value))
        wanted.frameHeight = fields ? 2 * value : value;
    codecs::rational_t rate{};
    if (fd.GetField(u"descriptor.samplerate", rate)) wanted.rate = rate;

    const Preset* preset = nullptr;
    const Combo* combo = nullptr;
    for (const Preset& p : Presets()) {
        if (!(LabelOf(CodingOf(p)) == coding)) continue;
        for (const Combo& c : p.combos) {
            if (!Fits(c, wanted)) continue;
            if (combo != nullptr) return 0;
            preset = &p;
            combo = &c;
        }
    }
    return combo ? Register(*preset, *combo, 0, 0) : 0;
}

QueryBuilder& QueryBuilder::width(uint32_t value) {
    m_width = value;
    return *this;
}
QueryBuilder& QueryBuilder::height(uint32_t value) {
    m_height = value;
    return *this;
}
QueryBuilder& QueryBuilder::interlaced(bool value) {
    m_interlaced = value;
    return *this;
}
QueryBuilder& QueryBuilder::frameRate(Rational value) {
    m_rate = value;
    return *this;
}
QueryBuilder& QueryBuilder::essenceCoding(const _nuxUID& coding) {
    m_coding = coding;
    return *this;
}
QueryBuilder& QueryBuilder::forResListHR() {
    m_intraOnly = true;
    return *this;
}
QueryBuilder& QueryBuilder::colorSpace(int32_t value) {
    m_colorSpace = value;
    return *this;
}

std::vector<uint32_t> QueryBuilder::queryVcidsByRasterFPS() const {
    std::vector<uint32_t> ids;
    if (m_rate.den <= 0) return ids;
    PointWanted wanted{m_width, m_height, m_interlaced, codecs::rational_t{m_rate.num, m_rate.den}};
    for (const Preset& p : Presets()) {
        const PictureCoding coding = CodingOf(p);
        if (!(LabelOf(coding) == m_coding) || coding.colorSpace != m_colorSpace) continue;
        if (m_intraOnly && p.longGOP) continue;
        for (const Combo& c : p.combos) {
            // A frame rate: the field rate of an interlaced point does not answer.
            if (Fits(c, wanted) &&
                int64_t(m_rate.num) * c.rateDen == int64_t(c.rateNum) * m_rate.den) {
                ids.push_back(Register(p, c, 0, 0));
            }
        }
    }
    return ids;
}

}  // namespace KOVWrapper

namespace qelsim {

void SetKovHasFactory(bool hasFactory) { g_hasFactory.store(hasFactory); }

uint32_t ToolkitCompressionId(const std::string& preset, uint32_t width, uint32_t frameHeight,
                              bool interlaced, int32_t rateNum, int32_t rateDen) {
    const Preset* p = FindPreset(preset.c_str());
    if (!p) return 0;
    for (const Combo& c : p->combos) {
        if (c.width == width && c.height == frameHeight && c.interlaced == interlaced &&
            int64_t(c.rateNum) * rateDen == int64_t(rateNum) * c.rateDen) {
            return Register(*p, c, 0, 0);
        }
    }
    return 0;
}

std::vector<ForgeRecord> ForgeCalls() {
    std::lock_guard lock(g_mutex);
    return g_forgeCalls;
}

void SetKovPresetValue(const std::string& preset, const std::string& key, const std::string& text) {
    std::lock_guard lock(g_mutex);
    g_presetValues[{preset, key}] = text;
}

void SetKovPermittedValues(const std::string& preset, const std::string& key,
                           const std::string& text) {
    std::lock_guard lock(g_mutex);
    g_permittedValues[{preset, key}] = text;
}

}  // namespace qelsim
