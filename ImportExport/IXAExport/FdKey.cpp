#include "ImportExport/IXAExport/FdKey.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "core/Assert.h"
#include "engine/ExactEditRate.h"
#include "engine/FrameLayout.h"
#include "engine/NLEMXFLabel.h"
#include "olk/OlkUID.h"
#include "win/WinTypes.h"

#include "ImportExport/IXAExport/FdFieldNames.h"

namespace {

using FdPtr = std::shared_ptr<FormatDescriptor::Wrapper>;

// --- value order ---

template <class T>
int CompareValues(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareValues(const _nuxUID& a, const _nuxUID& b) {
    const NuxUIDLess less;
    return less(a, b) ? -1 : (less(b, a) ? 1 : 0);
}

// A rate with its denominator made positive; a zero denominator is no rate
// and orders as 0/1.
std::pair<int64_t, int64_t> Normalised(const codecs::rational_t& r) {
    if (r.den == 0) return {0, 1};
    return r.den < 0 ? std::make_pair(-int64_t(r.num), -int64_t(r.den))
                     : std::make_pair(int64_t(r.num), int64_t(r.den));
}

// Rates are ordered by their exact quotients, so that the order is a strict
// weak ordering; the search's tolerance is applied by the search alone.
int CompareValues(const codecs::rational_t& a, const codecs::rational_t& b) {
    const auto [an, ad] = Normalised(a);
    const auto [bn, bd] = Normalised(b);
    return CompareValues(an * bd, bn * ad);
}

double Quotient(const codecs::rational_t& r) {
    const auto [n, d] = Normalised(r);
    return static_cast<double>(n) / static_cast<double>(d);
}

// Rates whose quotients differ by less than this match in the search.
constexpr double kRateTolerance = 0.001;

// --- reading a descriptor: one reader per field, each with its own reference ---

template <class T>
FdField<T> ReadField(FdPtr fd, const std::u16string& name, FdField<T> missing) {
    T value{};
    if (fd && fd->GetField(name, value)) return FdField<T>::Value(value);
    return missing;
}

FdField<uint32_t> GetOptionalResolutionID(FdPtr fd) {
    return ReadField(std::move(fd), FdFieldNames::kResolutionID, FdField<uint32_t>::Absent());
}

FdField<_nuxUID> ReadEssenceCoding(FdPtr fd) {
    return ReadField(std::move(fd), FdFieldNames::kCompression, FdField<_nuxUID>::Unset());
}

FdField<uint64_t> GetOptionalSampledWidth(FdPtr fd) {
    return ReadField(std::move(fd), FdFieldNames::kSampledWidth, FdField<uint64_t>::Unset());
}

FdField<uint64_t> GetOptionalSampledHeight(FdPtr fd) {
    return ReadField(std::move(fd), FdFieldNames::kSampledHeight, FdField<uint64_t>::Unset());
}

FdField<uint32_t> GetOptionalFrameLayout(FdPtr fd) {
    // MXF frame layouts 0 to 3 in the engine's bit values; others (4, the
    // segmented frame) accept any layout.
    constexpr uint32_t kLayouts[] = {kFrameLayout_FullFrame, kFrameLayout_SeparateFields,
                                     kFrameLayout_SingleField, kFrameLayout_MixedFields};
    uint8_t layout = 255;
    if (!fd || !FormatDescriptor::Helpers::GetFrameLayout(*fd, layout) ||
        layout >= std::size(kLayouts)) {
        return FdField<uint32_t>::Unset();
    }
    return FdField<uint32_t>::Value(kLayouts[layout]);
}

FdField<codecs::rational_t> GetOptionalSampleRate(FdPtr fd) {
    FdField<codecs::rational_t> rate =
        ReadField(std::move(fd), FdFieldNames::kSampleRate, FdField<codecs::rational_t>::Unset());
    // A zero denominator is no rate at all: the entry accepts any.
    if (rate.HasValue() && rate.GetValue().den == 0) return FdField<codecs::rational_t>::Unset();
    return rate;
}

FdField<uint8_t> GetOptionalEssenceElementSizeKind(FdPtr fd) {
    const std::u16string name = u"descriptor.nerovaessenceelementsizekind.asvalue";
    return ReadField(std::move(fd), name, FdField<uint8_t>::Unset());
}

FdField<uint8_t> ReadComponentWidth(FdPtr fd) {
    return ReadField(std::move(fd), FdFieldNames::kComponentWidth, FdField<uint8_t>::Unset());
}

FdField<uint64_t> GetOptionalHorizontalSubsampling(FdPtr fd) {
    return ReadField(std::move(fd), FdFieldNames::kHorizontalSubsampling,
                     FdField<uint64_t>::Unset());
}

FdField<uint64_t> GetOptionalVerticalSubsampling(FdPtr fd) {
    return ReadField(std::move(fd), FdFieldNames::kVerticalSubsampling, FdField<uint64_t>::Unset());
}

FdField<uint64_t> GetOptionalAvcMaximumBitRate(FdPtr fd) {
    const std::u16string name =
        FormatDescriptor::Wrapper::FieldNameToArrayField(FdFieldNames::kAvcMaximumBitRate, 0);
    return ReadField(std::move(fd), name, FdField<uint64_t>::Unset());
}

// --- the query of a legacy compression ---

std::optional<_nuxUID> GetOptionalEssenceCodingUID(const VCInfo& compression) {
    NLEMXF_SMPTE_UL label{};
    if (!vcIDtoMXFessenceCodingLabel(compression.GetID(), compression.GetVideoFormat(),
                                     ExactEditRate_t{0, 0}, &label)) {
        return std::nullopt;
    }
    return OlkConvertSMPTEULtoUID(NLEMXF_SMPTE_UL_to_AAF_SMPTE_UL(label));
}

codecs::rational_t ToRational(ExactEditRate_t rate) {
    const Rational r = RationalFromExactEditRate(rate);
    return {r.num, r.den};
}

codecs::rational_t GetOptionalEditRate(const VCInfo& compression,
                                       const QelTargetFormat& targetFormat) {
    const codecs::rational_t own = ToRational(ExactEditRateFromFloat(compression.GetFrameRate()));
    if (own.num != 0 && !vcIsDV100(compression.GetID())) return own;
    return ToRational(QelTargetFormat::TargetRate::GetExactRateFromTrueRate(targetFormat.trueRate));
}

// --- the search ---

// One pair of matched fields: the writer key's and the query's.
struct FieldPair {
    bool (*isSet)(const FormatKey& key);
    // The key's field against the query's: below zero, zero or above zero as
    // the key's value lies before, in or after the values that accept the
    // query. For most fields that is the one equal value; for the rate it is
    // the window of rates within the tolerance, which may hold several.
    int (*compare)(const FormatKey& key, const VideoFormatKey& query);
    // Two keys' fields, as FdField::Compare: splits the accepting part into
    // runs of one value each.
    int (*compareKeys)(const FormatKey& a, const FormatKey& b);
};

template <auto KeyField>
int CompareKeyFields(const FormatKey& a, const FormatKey& b) {
    return (a.*KeyField).Compare(b.*KeyField);
}

template <auto KeyField, auto QueryField>
constexpr FieldPair Pair() {
    return {[](const FormatKey& key) { return (key.*KeyField).IsSet(); },
            [](const FormatKey& key, const VideoFormatKey& query) {
                const auto& field = key.*KeyField;
                return field.Compare(field.Of(query.*QueryField));
            },
            &CompareKeyFields<KeyField>};
}

// The rate window: a writer rate accepts the query's when their quotients
// differ by less than the tolerance. A query without a rate (zero
// denominator) lies after every set rate, so only wildcards accept it.
constexpr FieldPair RatePair() {
    return {[](const FormatKey& key) { return key.sampleRate.IsSet(); },
            [](const FormatKey& key, const VideoFormatKey& query) {
                if (query.frameRate.den == 0) return -1;
                if (!key.sampleRate.HasValue()) return -1;
                const double difference =
                    Quotient(key.sampleRate.GetValue()) - Quotient(query.frameRate);
                if (difference <= -kRateTolerance) return -1;
                return difference < kRateTolerance ? 0 : 1;
            },
            &CompareKeyFields<&FormatKey::sampleRate>};
}

constexpr FieldPair kFieldPairs[] = {
    Pair<&FormatKey::resolutionID, &VideoFormatKey::resolutionID>(),
    Pair<&FormatKey::essenceCoding, &VideoFormatKey::essenceCoding>(),
    Pair<&FormatKey::sampledWidth, &VideoFormatKey::sampledWidth>(),
    Pair<&FormatKey::sampledHeight, &VideoFormatKey::sampledHeight>(),
    Pair<&FormatKey::frameLayout, &VideoFormatKey::frameLayout>(),
    RatePair(),
    Pair<&FormatKey::essenceElementSizeKind, &VideoFormatKey::pictureItemPattern>(),
    Pair<&FormatKey::componentWidth, &VideoFormatKey::bitsPerComponent>(),
    Pair<&FormatKey::horizontalSubsampling, &VideoFormatKey::horizontalSubsampling>(),
    Pair<&FormatKey::verticalSubsampling, &VideoFormatKey::verticalSubsampling>(),
    Pair<&FormatKey::avcMaximumBitRate, &VideoFormatKey::maxBitRate>(),
};

using Iter = FormatKeyList::const_iterator;

// The first entry of [first, last) that accepts the query from field k on;
// last when none does. The range is sorted by field k and the fields after.
Iter Search(Iter first, Iter last, const VideoFormatKey& query, size_t k) {
    if (k == std::size(kFieldPairs)) return first;
    const FieldPair& field = kFieldPairs[k];
    const Iter wildcardEnd =
        std::partition_point(first, last, [&](const FormatKey& e) { return !field.isSet(e); });
    if (first != wildcardEnd) {
        const Iter hit = Search(first, wildcardEnd, query, k + 1);
        if (hit != wildcardEnd) return hit;
    }
    const Iter acceptBegin = std::partition_point(
        wildcardEnd, last, [&](const FormatKey& e) { return field.compare(e, query) < 0; });
    const Iter acceptEnd = std::partition_point(
        acceptBegin, last, [&](const FormatKey& e) { return field.compare(e, query) <= 0; });
    // Each run of one value is sorted by the fields after k; the runs are
    // searched in their order and the first hit wins.
    for (Iter run = acceptBegin; run != acceptEnd;) {
        const Iter runEnd = std::partition_point(
            run, acceptEnd, [&](const FormatKey& e) { return field.compareKeys(e, *run) <= 0; });
        const Iter hit = Search(run, runEnd, query, k + 1);
        if (hit != runEnd) return hit;
        run = runEnd;
    }
    return last;
}

template <class... Fields>
int CompareKeys(const FormatKey& a, const FormatKey& b, Fields... fields) {
    int order = 0;
    ((order = order != 0 ? order : (a.*fields).Compare(b.*fields)), ...);
    return order;
}

}  // namespace

bool NuxUIDLess::operator()(const _nuxUID& a, const _nuxUID& b) const {
    if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
    if (a.Data2 != b.Data2) return a.Data2 < b.Data2;
    if (a.Data3 != b.Data3) return a.Data3 < b.Data3;
    return std::lexicographical_compare(std::begin(a.Data4), std::end(a.Data4), std::begin(b.Data4),
                                        std::end(b.Data4));
}

template <class T>
int FdField<T>::Compare(const FdField& other) const {
    if (m_state != other.m_state) return m_state < other.m_state ? -1 : 1;
    return m_state == kValue ? CompareValues(m_value, other.m_value) : 0;
}

template class FdField<uint8_t>;
template class FdField<uint32_t>;
template class FdField<uint64_t>;
template class FdField<_nuxUID>;
template class FdField<codecs::rational_t>;

FormatKey::FormatKey(std::shared_ptr<FormatDescriptor::Wrapper> descriptor)
    : resolutionID(GetOptionalResolutionID(descriptor)),
      essenceCoding(ReadEssenceCoding(descriptor)),
      sampledWidth(GetOptionalSampledWidth(descriptor)),
      sampledHeight(GetOptionalSampledHeight(descriptor)),
      frameLayout(GetOptionalFrameLayout(descriptor)),
      sampleRate(GetOptionalSampleRate(descriptor)),
      essenceElementSizeKind(GetOptionalEssenceElementSizeKind(descriptor)),
      componentWidth(ReadComponentWidth(descriptor)),
      horizontalSubsampling(GetOptionalHorizontalSubsampling(descriptor)),
      verticalSubsampling(GetOptionalVerticalSubsampling(descriptor)),
      avcMaximumBitRate(GetOptionalAvcMaximumBitRate(descriptor)) {}

bool operator<(const FormatKey& a, const FormatKey& b) {
    return CompareKeys(a, b, &FormatKey::resolutionID, &FormatKey::essenceCoding,
                       &FormatKey::sampledWidth, &FormatKey::sampledHeight, &FormatKey::frameLayout,
                       &FormatKey::sampleRate, &FormatKey::essenceElementSizeKind,
                       &FormatKey::componentWidth, &FormatKey::horizontalSubsampling,
                       &FormatKey::verticalSubsampling, &FormatKey::avcMaximumBitRate) < 0;
}

VideoFormatKey::VideoFormatKey(const KOVWrapper::DynamicCompression& compression)
    : essenceCoding(compression.GetEssenceCodingAAFOrder()),
      sampledWidth(compression.GetSampledWidth()),
      sampledHeight(compression.GetSampledHeight()),
      frameLayout(compression.GetFrameLayout()),
      frameRate(FormatDescriptor::Helpers::sampleRateToFrameRate(
          compression.GetSampleRateAsRational(), compression.GetFrameLayout())),
      bitsPerComponent(compression.GetBitsPerComponent()),
      horizontalSubsampling(compression.GetHorizontalSubsampling()),
      verticalSubsampling(compression.GetVerticalSubsampling()) {
    // A mixed-fields picture is a whole frame of two fields' lines.
    if (frameLayout == kFrameLayout_MixedFields) sampledHeight *= 2;
    if (const uint8_t pattern = compression.GetPictureItemPattern()) pictureItemPattern = pattern;
    if (const uint64_t rate = compression.GetMaxBitRate()) maxBitRate = rate;
}

VideoFormatKey::VideoFormatKey(const VCInfo& compression, const QelTargetFormat& targetFormat)
    : essenceCoding(GetOptionalEssenceCodingUID(compression)),
      sampledWidth(compression.GetSampledWidth()),
      sampledHeight(compression.GetSampledHeight()),
      frameLayout(compression.GetFrameLayout()),
      frameRate(GetOptionalEditRate(compression, targetFormat)),
      bitsPerComponent(static_cast<uint8_t>(
          vcGetBitsPerComponent(compression.GetID(), compression.GetVideoFormat(), 0, 0))) {
    const auto [horizontal, vertical] =
        FdKey::SubsamplingFactors(compression.GetChromaSubsampling());
    horizontalSubsampling = horizontal;
    verticalSubsampling = vertical;
}

FormatKeyList::const_iterator FindMatchingFormatKey(FormatKeyList::const_iterator first,
                                                    FormatKeyList::const_iterator last,
                                                    const VideoFormatKey& query) {
    return Search(first, last, query, 0);
}

namespace FdKey {

std::pair<uint64_t, uint64_t> SubsamplingFactors(uint8_t kind) {
    switch (kind) {
        case kChroma_444:
            return {1, 1};
        case kChroma_411:
            return {4, 1};
        case kChroma_420:
            return {2, 2};
        case kChroma_422:
            return {2, 1};
        default:
            FTL_ASSERT(FALSE);
            return {0, 0};
    }
}

}  // namespace FdKey
