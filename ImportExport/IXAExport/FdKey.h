#pragma once

// Format keys of a partial replacement. A writer plug-in lists the formats it
// can replace a range of in place as format descriptors; each becomes a
// FormatKey (the writer side). The destination file's compression becomes a
// VideoFormatKey (the query). FindMatchingFormatKey finds the first writer
// key, in the FormatKey order, that accepts the query.
//
// A writer key's field may be unset: it then accepts any query value, and the
// search tries such wildcard entries before entries with an equal value,
// field by field.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/FormatDescriptor.h"
#include "engine/ProjectGlobals.h"
#include "engine/VCInfo.h"
#include "kov/CTNode.h"
#include "kov/KOVWrapper.h"
#include "nux/NUXUID.h"

// The order of 16-byte ids: the 32-bit part, the two 16-bit parts, then the
// eight bytes one by one.
struct NuxUIDLess {
    bool operator()(const _nuxUID& a, const _nuxUID& b) const;
};

// A field of a writer key: unset (accepts any query value), set to absent, or
// set to a value. Ordered unset < absent < values.
template <class T>
class FdField {
public:
    static FdField Unset() { return FdField(kUnset, T{}); }
    static FdField Absent() { return FdField(kAbsent, T{}); }
    static FdField Value(T value) { return FdField(kValue, value); }
    // A query's value: absent or present.
    static FdField Of(const std::optional<T>& value) { return value ? Value(*value) : Absent(); }
    static FdField Of(const T& value) { return Value(value); }

    bool IsSet() const { return m_state != kUnset; }
    bool IsAbsent() const { return m_state == kAbsent; }
    bool HasValue() const { return m_state == kValue; }
    const T& GetValue() const { return m_value; }

    // Below zero, zero or above zero as this field orders before, with or
    // after the other.
    int Compare(const FdField& other) const;

private:
    enum State : uint8_t { kUnset, kAbsent, kValue };
    FdField(State state, T value) : m_state(state), m_value(value) {}

    State m_state;
    T m_value;
};

// The writer side: one supported format of a writer plug-in.
struct FormatKey {
    // Fills the fields from the descriptor; a field the descriptor lacks is
    // unset (resolutionID: absent). A null descriptor lacks every field.
    explicit FormatKey(std::shared_ptr<FormatDescriptor::Wrapper> descriptor);

    FdField<uint32_t> resolutionID;  // never unset
    FdField<_nuxUID> essenceCoding;  // AAF order
    FdField<uint64_t> sampledWidth;
    FdField<uint64_t> sampledHeight;
    FdField<uint32_t> frameLayout;  // engine/FrameLayout.h
    FdField<codecs::rational_t> sampleRate;
    FdField<uint8_t> essenceElementSizeKind;
    FdField<uint8_t> componentWidth;
    FdField<uint64_t> horizontalSubsampling;
    FdField<uint64_t> verticalSubsampling;
    FdField<uint64_t> avcMaximumBitRate;
};

// Lexicographic over the fields in their order; rates by their exact
// quotients (a strict weak ordering). The order the writer list is sorted by.
bool operator<(const FormatKey& a, const FormatKey& b);

// The query: the media format of the destination's compression.
struct VideoFormatKey {
    VideoFormatKey() = default;
    // Every field but resolutionID, which stays absent.
    explicit VideoFormatKey(const KOVWrapper::DynamicCompression& compression);
    // Every field but resolutionID, which stays absent: the caller sets it to
    // the compression id. The rate is the project's where the compression's
    // own is none (or nominal, for DV100).
    VideoFormatKey(const VCInfo& compression, const QelTargetFormat& targetFormat);

    std::optional<uint32_t> resolutionID;
    std::optional<_nuxUID> essenceCoding;  // AAF order
    uint64_t sampledWidth = 0;
    uint64_t sampledHeight = 0;
    uint32_t frameLayout = 0;
    codecs::rational_t frameRate{0, 1};
    std::optional<uint8_t> pictureItemPattern;
    std::optional<uint8_t> bitsPerComponent;
    uint64_t horizontalSubsampling = 0;
    uint64_t verticalSubsampling = 0;
    std::optional<uint64_t> maxBitRate;
};

using FormatKeyList = std::vector<FormatKey>;

// The first entry of [first, last), a range of a list sorted with the
// FormatKey order, that accepts the query; last when none does. A writer rate
// accepts a query rate whose quotient differs by less than 0.001; within that
// window the exact rates are tried in their order.
FormatKeyList::const_iterator FindMatchingFormatKey(FormatKeyList::const_iterator first,
                                                    FormatKeyList::const_iterator last,
                                                    const VideoFormatKey& query);

namespace FdKey {

// The horizontal and vertical factors of an engine chroma subsampling kind
// (VCInfo.h). Any other kind reports the assertion "FALSE" and gives (0, 0).
std::pair<uint64_t, uint64_t> SubsamplingFactors(uint8_t kind);

}  // namespace FdKey
