// Format descriptors over Boost's property tree: a JSON object becomes a tree
// whose values are kept as text and read by kind when a field is asked for.

#include "engine/FormatDescriptor.h"

#include <charconv>
#include <limits>
#include <optional>
#include <sstream>
#include <string_view>

// Boost's JSON reader includes the old bind header; its placeholders are not
// used here.
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include "engine/FrameLayout.h"
#include "engine/NLEMXFLabel.h"
#include "engine/VCInfo.h"

#include "sim/Utf.h"

using boost::property_tree::ptree;

// Turns JSON text into descriptors and answers typed questions about their fields. Text is
// converted to UTF-8, checked for nesting depth and parsed; the tree then belongs to a Wrapper,
// whose GetField overloads walk a dotted path to a leaf and convert its text. A field that is
// missing or does not convert gives false and leaves the caller's value untouched. The helpers
// build on these reads, up to matching a descriptor against the known compressions to find its id.
struct FormatDescriptor::Wrapper::Tree {
    ptree root;
};

namespace {

// Deeper than any descriptor: the reader, the copies and the destruction of
// a tree all recurse once per level, so a deeper text is refused before it is
// read.
constexpr int kMaxNesting = 64;

// A single pass that counts open brackets without recursing. Brackets inside strings do not count,
// and whether they pair up properly is left to the JSON reader. 64 open levels pass; the 65th
// returns true.
bool NestsTooDeep(std::string_view json) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : json) {
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string.
            if (escaped) {
                escaped = false;
            } else if (c == '\\') {
                escaped = true;
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        if (c == '"') {
            inString = true;
        } else if (c == '{' || c == '[') {
            if (++depth > kMaxNesting) return true;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    return false;
}

std::optional<ptree> Parse(const std::u16string& text) {
    const std::string json = qelsim::detail::ToUtf8(text);
    // This must come before read_json, which recurses with the nesting.
    if (NestsTooDeep(json)) return std::nullopt;
    std::istringstream in(json);
    ptree tree;
    try {
        boost::property_tree::read_json(in, tree);
    } catch (const boost::property_tree::json_parser_error&) {
        return std::nullopt;
    }
    return tree;
}

// The tree keeps no kinds: an object is a node without text whose children
// all have names; an array's elements have none.
bool IsObject(const ptree& node) {
    // A node with neither text nor children passes both IsObject and IsArray, so {} and [] cannot
    // be told apart here.
    if (!node.data().empty()) return false;
    for (const auto& child : node) {
        if (child.first.empty()) return false;
    }
    return true;
}

bool IsArray(const ptree& node) {
    if (!node.data().empty()) return false;
    for (const auto& child : node) {
        if (!child.first.empty()) return false;
    }
    return true;
}

template <class T>
std::optional<T> ParseNumber(std::string_view text) {
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12x" stops early and is refused, as is a number outside T's
    // range. A signed T takes a leading minus.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<uint64_t> ParseUnsigned(std::string_view text) {
    // from_chars of an unsigned type would take no sign, but be explicit.
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    return ParseNumber<uint64_t>(text);
}

// Walks one dot-separated segment at a time and returns a pointer into the tree, or null as soon
// as a segment is not found. In "tracks.1.name" the 1 picks the second element when tracks is an
// array, but is looked up as a key when tracks is an object.
const ptree* Find(const ptree& root, std::string_view path) {
    const ptree* node = &root;
    while (node) {
        const size_t dot = path.find('.');
        const std::string_view key = path.substr(0, dot);
        const ptree* next = nullptr;
        if (const auto index = ParseUnsigned(key); index && IsArray(*node) && !node->empty()) {
            // An index past the end leaves next null, which ends the walk.
            if (*index < node->size()) {
                auto it = node->begin();
                std::advance(it, *index);
                next = &it->second;
            }
        } else if (!key.empty()) {
            const auto it = node->find(std::string(key));
            if (it != node->not_found()) next = &it->second;
        }
        node = next;
        if (dot == std::string_view::npos) break;
        path.remove_prefix(dot + 1);
    }
    return node;
}

// The text of a leaf field; none for a missing field or one with children.
std::optional<std::string> LeafText(const FormatDescriptor::Wrapper::Tree* tree,
                                    const std::u16string& name) {
    if (!tree) return std::nullopt;
    const ptree* node = Find(tree->root, qelsim::detail::ToUtf8(name));
    // An empty string value is treated like a missing field.
    if (!node || !node->empty() || node->data().empty()) return std::nullopt;
    return node->data();
}

template <class T>
bool ReadUnsigned(const FormatDescriptor::Wrapper::Tree* tree, const std::u16string& name,
                  T& value) {
    const auto text = LeafText(tree, name);
    if (!text) return false;
    const auto v = ParseUnsigned(*text);
    // The value is parsed at 64 bits and then checked against T, so 300 read into a uint8_t fails
    // instead of wrapping to 44.
    if (!v || *v > std::numeric_limits<T>::max()) return false;
    value = static_cast<T>(*v);
    return true;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<_nuxUID> ParseLabel(std::string_view text) {
    constexpr std::string_view kPrefix = "urn:smpte:ul:";
    if (text.substr(0, kPrefix.size()) != kPrefix) return std::nullopt;
    text.remove_prefix(kPrefix.size());
    uint8_t b[16];
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Dots may stand between bytes in any grouping, but not between the two digits of one
        // byte, where the lo digit would fail.
        if (text[i] == '.') continue;
        const int hi = HexValue(text[i]);
        const int lo = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
        // Refuses a stray character, an unpaired digit and a seventeenth byte, the last before it
        // could be written past b.
        if (hi < 0 || lo < 0 || n == 16) return std::nullopt;
        b[n++] = uint8_t(hi << 4 | lo);
        // The loop steps over the first digit; this steps over the second.
        ++i;
    }
    if (n != 16) return std::nullopt;
    // The halves trade places: label bytes 8 to 15 fill Data1 to Data3, high byte first, and bytes
    // 0 to 7 fill Data4. Bytes 8 to 11 of 0d 01 03 01 give Data1 = 0x0d010301.
    _nuxUID id{uint32_t(b[8]) << 24 | uint32_t(b[9]) << 16 | uint32_t(b[10]) << 8 | b[11],
               uint16_t(b[12] << 8 | b[13]),
               uint16_t(b[14] << 8 | b[15]),
               {}};
    for (int i = 0; i < 8; ++i) id.Data4[i] = b[i];
    return id;
}

}  // namespace

namespace FormatDescriptor {

Wrapper::Wrapper(const std::u16string& text) {
    auto tree = Parse(text);
    // Text that does not parse, or whose root is not an object, leaves m_tree null; IsValid is
    // then false and the GetField overloads here return false.
    if (tree && IsObject(*tree)) m_tree = std::make_unique<Tree>(Tree{std::move(*tree)});
}

Wrapper::Wrapper(std::unique_ptr<Tree> tree) : m_tree(std::move(tree)) {}

Wrapper::~Wrapper() = default;

bool Wrapper::IsValid() const { return m_tree != nullptr; }

bool Wrapper::GetField(const std::u16string& name, uint8_t& value) const {
    return ReadUnsigned(m_tree.get(), name, value);
}

bool Wrapper::GetField(const std::u16string& name, uint32_t& value) const {
    return ReadUnsigned(m_tree.get(), name, value);
}

bool Wrapper::GetField(const std::u16string& name, uint64_t& value) const {
    return ReadUnsigned(m_tree.get(), name, value);
}

bool Wrapper::GetField(const std::u16string& name, codecs::rational_t& value) const {
    const auto text = LeafText(m_tree.get(), name);
    if (!text) return false;
    const std::string_view t(*text);
    const size_t slash = t.find('/');
    const auto num = ParseNumber<int32_t>(t.substr(0, slash));
    // A plain number has the denominator 1, so "25" reads as 25/1 and "30000/1001" as written. The
    // fraction is not reduced, and "25/" or "25/0" is refused.
    const auto den = slash == std::string_view::npos ? std::optional<int32_t>(1)
                                                     : ParseNumber<int32_t>(t.substr(slash + 1));
    if (!num || !den || *den <= 0) return false;
    value = {*num, *den};
    return true;
}

bool Wrapper::GetField(const std::u16string& name, _nuxUID& value) const {
    const auto text = LeafText(m_tree.get(), name);
    if (!text) return false;
    const auto id = ParseLabel(*text);
    if (!id) return false;
    value = *id;
    return true;
}

// Only the first %d is replaced: "tracks.%d.name" with index 3 becomes "tracks.3.name", a path
// that Find can follow. A name without %d comes back unchanged.
std::u16string Wrapper::FieldNameToArrayField(const std::u16string& name, uint32_t index) {
    const size_t at = name.find(u"%d");
    if (at == std::u16string::npos) return name;
    const std::string digits = std::to_string(index);
    return name.substr(0, at) + std::u16string(digits.begin(), digits.end()) + name.substr(at + 2);
}

// Appends to descriptors without clearing it. Elements that are not objects are skipped and make
// the result false, but the good ones around them are still added, so false does not mean that
// nothing was appended.
bool JsonArrayToFD(const std::u16string& text, std::vector<std::shared_ptr<Wrapper>>& descriptors) {
    auto tree = Parse(text);
    if (!tree || !IsArray(*tree)) return false;
    bool allObjects = true;
    for (auto& element : *tree) {
        if (!IsObject(element.second)) {
            allObjects = false;
            continue;
        }
        descriptors.push_back(std::make_shared<Wrapper>(
            std::make_unique<Wrapper::Tree>(Wrapper::Tree{std::move(element.second)})));
    }
    return allObjects;
}

namespace Helpers {

bool GetFrameLayout(const Wrapper& fd, uint8_t& layout) {
    return fd.GetField(u"descriptor.framelayout", layout);
}

codecs::rational_t sampleRateToFrameRate(codecs::rational_t sampleRate, uint32_t frameLayout) {
    if (frameLayout != kFrameLayout_SeparateFields) return sampleRate;
    // Half the rate: the numerator when it is even, else twice the denominator.
    if (sampleRate.num % 2 == 0) return {sampleRate.num / 2, sampleRate.den};
    // Doubling a larger denominator would overflow int32_t, so the result is 0/1 instead.
    if (sampleRate.den > std::numeric_limits<int32_t>::max() / 2) return {0, 1};
    // 60000/1001 took the even path to 30000/1001; 25/1 arrives here and becomes 25/2.
    return {sampleRate.num, sampleRate.den * 2};
}

}  // namespace Helpers

}  // namespace FormatDescriptor

namespace FormatDescriptor::Helpers {

namespace {

// The video format whose own raster the compression has.
const VCInfo* OwnInfo(uint32_t vcid) {
    for (const videoFormat_t vf : {kVideoFormat_NTSC, kVideoFormat_PAL, kVideoFormat_1080i,
                                   kVideoFormat_720p, kVideoFormat_1080p}) {
        // The entry found may carry another video format than the one asked for, so only an exact
        // match is accepted. The order of the list decides when several match.
        const VCInfo* info = VCInfo::Get(vcid, vf);
        if (info && info->GetVideoFormat() == vf) return info;
    }
    return nullptr;
}

bool SameRate(codecs::rational_t rate, int64_t num, int64_t den) {
    // Cross-multiplying in 64 bits compares unreduced fractions exactly: 60000/2002 equals
    // 30000/1001.
    return int64_t(rate.num) * den == num * int64_t(rate.den);
}

}  // namespace

// Tries the known compressions in index order and returns the first whose coding label matches and
// whose width and rate agree with the descriptor. Width and rate narrow the search only when the
// descriptor has them. The result is 0 when the data definition type is not 1, the label is
// missing or nothing matches.
uint32_t vcidFromFd(const Wrapper& fd) {
    _nuxUID coding{};
    if (fd.GetDataDefinitionType() != 1 || !fd.GetField(u"descriptor.compression", coding)) {
        return 0;
    }
    uint32_t width = 0;
    const bool hasWidth = fd.GetField(u"descriptor.sampledwidth", width);
    codecs::rational_t rate{};
    const bool hasRate = fd.GetField(u"descriptor.samplerate", rate);
    for (int32_t i = 0; i < vcNum(); ++i) {
        const uint32_t vcid = vcGetOneID(i);
        const VCInfo* info = OwnInfo(vcid);
        if (info == nullptr) continue;
        NLEMXF_SMPTE_UL label{};
        if (!vcIDtoMXFessenceCodingLabel(vcid, info->GetVideoFormat(), ExactEditRate_t{}, &label) ||
            !(OlkConvertSMPTEULtoUID(NLEMXF_SMPTE_UL_to_AAF_SMPTE_UL(label)) == coding)) {
            continue;
        }
        if (hasWidth && width != info->GetStoredWidth()) continue;
        if (hasRate) {
            const double frameRate = info->GetFrameRate();
            // Brings the floating-point rate back to a whole numerator over 1001: 29.97003 gives
            // 30000, and 25 gives 25025, which still equals 25/1 in SameRate.
            const auto num = static_cast<int64_t>(frameRate * 1001.0 + 0.5);
            const bool frame = SameRate(rate, num, 1001);
            // Interlaced material may state its field rate, so 50/1 also matches a 25 frame
            // compression.
            const bool field = !info->IsProgressive() && SameRate(rate, 2 * num, 1001);
            if (!frame && !field) continue;
        }
        return vcid;
    }
    return 0;
}

}  // namespace FormatDescriptor::Helpers
