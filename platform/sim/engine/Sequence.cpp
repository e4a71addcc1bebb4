// The sequence model: components, tracks, track groups, mobs and media
// descriptors, all plain in-memory objects.

#include <algorithm>
#include <atomic>

#include "engine/AComponent.h"
#include "engine/AComposition.h"
#include "engine/AMediaDesc.h"
#include "engine/ATrack.h"
#include "engine/ATrackGroup.h"
#include "engine/TrackLabel.h"
#include "qelsim/Sim.h"

namespace {

// Source ids fit the 16 bits that rendered pictures carry; they start again at
// every test reset.
std::atomic<uint32_t> g_nextSourceId{1};
std::atomic<uint32_t> g_nextMobNumber{1};

uint32_t NextSourceId() {
    uint32_t id = g_nextSourceId.fetch_add(1);
    return (id - 1) % 0xFFFF + 1;
}

const qelsim::ResetRegistrar g_reset([] { g_nextSourceId = 1; });

}  // namespace

// --- components ---------------------------------------------------------------

void AComponent::ClearCrumbs(int32_t kind, int32_t start, int32_t end) {
    std::erase_if(m_crumbs, [&](const Crumb_t& c) {
        return c.kind == kind && c.start < end && c.start + c.length > start;
    });
}

AFiller* AFiller::New(ExactEditRate_t rate, int32_t length) { return new AFiller(rate, length); }

ASourceClip::ASourceClip(ExactEditRate_t rate, int32_t length, AComposition* sourceMob,
                         _TrackLabel_t sourceTrack, int32_t sourceStart)
    : AComponent(rate, length),
      mp_sourceMob(sourceMob),
      m_sourceTrack(sourceTrack),
      m_sourceStart(sourceStart) {}

ASourceClip* ASourceClip::New(ExactEditRate_t rate, int32_t length, AComposition* sourceMob,
                              _TrackLabel_t sourceTrack, int32_t sourceStart) {
    return new ASourceClip(rate, length, sourceMob, sourceTrack, sourceStart);
}

ASequence* ASequence::New(ExactEditRate_t rate) { return new ASequence(rate, 0); }

ASequence::~ASequence() {
    for (AComponent* segment : m_segments) segment->Dispose();
}

int32_t ASequence::GetLength() const {
    int32_t length = 0;
    for (const AComponent* segment : m_segments) length += segment->GetLength();
    return length;
}

void ASequence::Append(AComponent* segment) {
    if (segment != nullptr) m_segments.push_back(segment);
}

AComponent* ASequence::GetComponent(int32_t index) const {
    if (index < 0 || index >= GetNumComponents()) return nullptr;
    return m_segments[static_cast<size_t>(index)];
}

AComponent* ASequence::SegmentAt(int32_t position, int32_t* offset) const {
    if (position < 0) return nullptr;
    int32_t start = 0;
    for (AComponent* segment : m_segments) {
        const int32_t length = segment->GetLength();
        if (position < start + length) {
            if (offset != nullptr) *offset = position - start;
            return segment;
        }
        start += length;
    }
    return nullptr;
}

// --- tracks and groups ------------------------------------------------------------

ATrack::ATrack(_TrackLabel_t label, ExactEditRate_t rate)
    : m_label(label), mp_sequence(ASequence::New(rate)) {}

ATrack::~ATrack() { mp_sequence->Dispose(); }

ATrack* ATrack::New(_TrackLabel_t label, ExactEditRate_t rate) { return new ATrack(label, rate); }

ATrackGroup::~ATrackGroup() {
    for (ATrack* track : m_tracks) track->Dispose();
}

int32_t ATrackGroup::GetLength() const {
    int32_t length = m_length;
    for (const ATrack* track : m_tracks) length = std::max(length, track->GetLength());
    return length;
}

ATrack* ATrackGroup::GetTrack(int32_t index) const {
    if (index < 0 || index >= GetNumTracks()) return nullptr;
    return m_tracks[static_cast<size_t>(index)];
}

_TrackLabel_t ATrackGroup::GetTrackLabel(int32_t index) const {
    const ATrack* track = GetTrack(index);
    return track != nullptr ? track->GetLabel() : _TrackLabel_t{};
}

ATrack* ATrackGroup::FindTrackByLabel(_TrackLabel_t label) const {
    return GetTrack(SearchForLabel(label));
}

int32_t ATrackGroup::SearchForLabel(_TrackLabel_t label) const {
    for (int32_t i = 0; i < GetNumTracks(); ++i) {
        if (m_tracks[static_cast<size_t>(i)]->GetLabel() == label) return i;
    }
    return -1;
}

int32_t ATrackGroup::GetNumTracksOfKind(int16_t kind) const {
    return static_cast<int32_t>(
        std::count_if(m_tracks.begin(), m_tracks.end(),
                      [kind](const ATrack* t) { return t->GetLabel().kind == kind; }));
}

ATrack* ATrackGroup::AddTrack(_TrackLabel_t label) {
    if (SearchForLabel(label) >= 0) return nullptr;
    ATrack* track = ATrack::New(label, m_rate);
    m_tracks.push_back(track);
    return track;
}

// --- mobs ------------------------------------------------------------------------

AComposition::AComposition(MobKind kind, ExactEditRate_t rate) : ATrackGroup(rate), m_kind(kind) {
    // A SMPTE-style basic UMID: a fixed label, then the mob's own number.
    static constexpr uint8_t kLabel[12] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01,
                                           0x01, 0x01, 0x01, 0x01, 0x0F, 0x00};
    std::copy(std::begin(kLabel), std::end(kLabel), m_mobID.begin());
    m_mobID[12] = 0x13;
    const uint32_t number = g_nextMobNumber.fetch_add(1);
    for (int i = 0; i < 4; ++i) m_mobID[28 + i] = static_cast<uint8_t>(number >> (24 - 8 * i));
    m_mobID[16] = static_cast<uint8_t>(kind);
}

AComposition::~AComposition() {
    if (mp_mediaDesc != nullptr) mp_mediaDesc->Dispose();
}

AComposition* AComposition::New(MobKind kind, ExactEditRate_t rate) {
    return new AComposition(kind, rate);
}

void AComposition::SetTimes(int64_t created, int64_t modified) {
    m_creationTime = created;
    m_modificationTime = modified;
}

bool AComposition::GetAttribute(const std::string& name, std::string& out) const {
    const auto it = m_attributes.find(name);
    if (it == m_attributes.end()) return false;
    out = it->second;
    return true;
}

void AComposition::SetAttribute(const std::string& name, std::string value) {
    m_attributes[name] = std::move(value);
}

void AComposition::SetMediaDesc(AMediaDesc* desc) {
    if (mp_mediaDesc != nullptr && mp_mediaDesc != desc) mp_mediaDesc->Dispose();
    mp_mediaDesc = desc;
}

// --- media descriptors -------------------------------------------------------------

AMediaDesc::AMediaDesc(int16_t kind, ExactEditRate_t rate, int32_t length)
    : m_kind(kind), m_rate(rate), m_length(length), m_sourceId(NextSourceId()) {}

AMediaDesc* AMediaDesc::New(int16_t kind, ExactEditRate_t rate, int32_t length) {
    return new AMediaDesc(kind, rate, length);
}
