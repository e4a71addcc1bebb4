// The sequence model: components, tracks, track groups and mobs, all plain
// in-memory objects.

#include <algorithm>
#include <atomic>

#include "engine/AComponent.h"
#include "engine/AComposition.h"
#include "engine/AMediaDesc.h"
#include "engine/ATrack.h"
#include "engine/ATrackGroup.h"
#include "engine/MobRegistry.h"
#include "engine/TrackLabel.h"

namespace {

// Atomic, so mobs created on several threads still draw different numbers for their ids.
std::atomic<uint32_t> g_nextMobNumber{1};

}  // namespace

// --- components ---------------------------------------------------------------

AComponent::~AComponent() {
    // The component owns its precomputes, one for each policy.
    for (auto& [policy, precompute] : m_precomputes) precompute->Dispose();
}

void AComponent::SetType(int16_t type) {
    // The first nonzero type sticks and later calls change nothing; 0 means not typed yet.
    if (m_type == 0) m_type = type;
}

// Answers with the component itself as the segment. For a component of 100 at time 90, a request
// for 25 gets a realLength of 10, and so does a request for 0, which means up to the end.
int32_t AComponent::SelfSegment(int32_t time, int32_t length, CompDesc_t* desc,
                                int32_t* realLength) const {
    const int32_t remaining = GetLength() - time;
    if (time < 0 || remaining <= 0) {
        // Outside the component the requested length is echoed, but at least 1, so a caller
        // stepping by realLength does not stall. desc is left untouched.
        if (realLength != nullptr) *realLength = std::max(1, length);
        return kSegmentNone;
    }
    if (desc != nullptr) {
        *desc = CompDesc_t{};
        desc->acomp = const_cast<AComponent*>(this);
        desc->offset = time;
    }
    if (realLength != nullptr) *realLength = length > 0 ? std::min(length, remaining) : remaining;
    return kSegmentComponent;
}

int32_t AComponent::GetSegment(int32_t time, int32_t length, CompDesc_t* desc,
                               int32_t* realLength) const {
    return SelfSegment(time, length, desc, realLength);
}

// Drops whole crumbs of this kind that overlap [start, end) and does not trim them. A crumb over
// 10 to 20 goes when start is 19 but stays when start is 20, since touching is not overlapping.
void AComponent::ClearCrumbs(int32_t kind, int32_t start, int32_t end) {
    std::erase_if(m_crumbs, [&](const Crumb_t& c) {
        return c.kind == kind && c.start < end && c.start + c.length > start;
    });
}

namespace {

// On a miss out keeps its old value, so callers can preset a default or must check the result.
template <class Map, class Value>
bool Lookup(const Map& map, const std::string& name, Value& out) {
    const auto it = map.find(name);
    if (it == map.end()) return false;
    out = it->second;
    return true;
}

}  // namespace

bool AComponent::GetAttribute(const std::string& name, std::string& out) const {
    return Lookup(m_textAttributes, name, out);
}

void AComponent::SetAttribute(const std::string& name, std::string value) {
    m_textAttributes[name] = std::move(value);
}

bool AComponent::GetIntAttribute(const std::string& name, int32_t& out) const {
    return Lookup(m_intAttributes, name, out);
}

void AComponent::SetIntAttribute(const std::string& name, int32_t value) {
    m_intAttributes[name] = value;
}

// Takes over the precompute and disposes the one it replaces. Setting the same pointer again must
// not dispose it, hence the comparison.
void AComponent::SetPrecompute(int32_t policy, AComponent* precompute) {
    AComponent*& slot = m_precomputes[policy];
    if (slot != nullptr && slot != precompute) slot->Dispose();
    slot = precompute;
    // Indexing the map above created an entry even for null. It is erased so that GetPrecompute
    // finds either nothing or a real component.
    if (slot == nullptr) m_precomputes.erase(policy);
}

// Without a chooser, policy 0 is looked up. There is no fallback from one policy to another.
AComponent* AComponent::GetPrecompute(const PrecomputeChooser* chooser) const {
    const auto it = m_precomputes.find(chooser != nullptr ? chooser->GetPolicy() : 0);
    return it != m_precomputes.end() ? it->second : nullptr;
}

bool AComponent::LookupPrecompute(const PrecomputeChooser* chooser, int32_t offset, int32_t length,
                                  int32_t* extent) const {
    // The answer holds at most `length` (when positive), and at most to the
    // component's end when the offset lies inside it.
    const int32_t remaining = GetLength() - offset;
    // For a component of 100, offset 90 and length 25 give a cap of 10. Offset 120 leaves nothing
    // remaining, so the length of 25 is the cap; with length 0 as well, the cap becomes 1.
    int32_t cap = remaining;
    if (length > 0 && (remaining <= 0 || length < remaining)) cap = length;
    cap = std::max(1, cap);
    const AComponent* precompute = GetPrecompute(chooser);
    if (precompute == nullptr || offset < 0 || remaining <= 0) {
        if (extent != nullptr) *extent = cap;
        return false;
    }
    // The precompute's segments are fillers (not rendered) and clips (rendered);
    // the answer holds over the segment at the offset.
    CompDesc_t desc;
    int32_t run = 0;
    // desc is not read afterwards but has to be passed: a source clip answers kSegmentSourceRef
    // only when it has a descriptor to fill, and without one rendered clips would look like
    // filler. Past the precompute's last segment the kind is kSegmentNone, which also counts as
    // not rendered.
    const int32_t kind = precompute->GetSegment(offset, cap, &desc, &run);
    if (extent != nullptr) *extent = std::max(1, std::min(cap, run));
    return kind == kSegmentSourceRef;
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

int32_t ASourceClip::GetSegment(int32_t time, int32_t length, CompDesc_t* desc,
                                int32_t* realLength) const {
    // The base call checks the range and sets realLength. Its descriptor, which names the clip
    // itself, is then replaced by one that names the source mob, its track and the position there.
    const int32_t kind = SelfSegment(time, length, desc, realLength);
    if (kind == kSegmentNone || desc == nullptr) return kind;
    *desc = CompDesc_t{};
    desc->mob = mp_sourceMob;
    desc->label = m_sourceTrack;
    // A clip that starts at 100 in its source shows source position 105 at time 5.
    desc->position = m_sourceStart + time;
    desc->sourceClip = const_cast<ASourceClip*>(this);
    return kSegmentSourceRef;
}

ASequence* ASequence::New(ExactEditRate_t rate) { return new ASequence(rate, 0); }

ASequence::~ASequence() {
    // The sequence owns the segments appended to it.
    for (AComponent* segment : m_segments) segment->Dispose();
}

// Summed anew at each call, so a change in a segment's length shows at once. The cost grows with
// the number of segments.
int32_t ASequence::GetLength() const {
    int32_t length = 0;
    for (const AComponent* segment : m_segments) length += segment->GetLength();
    return length;
}

void ASequence::SetType(int16_t type) {
    AComponent::SetType(type);
    // Passes on m_type rather than the argument: on a second call the first type still holds, and
    // the segments get that one.
    for (AComponent* segment : m_segments) segment->SetType(m_type);
}

// Takes over the segment and ignores null. A segment added before the sequence has a type gets one
// from a later SetType.
void ASequence::Append(AComponent* segment) {
    if (segment == nullptr) return;
    if (m_type != 0) segment->SetType(m_type);
    m_segments.push_back(segment);
}

AComponent* ASequence::GetComponent(int32_t index) const {
    if (index < 0 || index >= GetNumComponents()) return nullptr;
    return m_segments[static_cast<size_t>(index)];
}

// With segments of 10 and 20, position 15 is offset 5 of the second. A segment of length 0 is
// never returned, because no position lies before its end and at or after its start. Past the end
// the result is null and offset is not written.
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

// The answer stops at the end of the segment, so realLength can be shorter than the length asked
// for; callers must loop to cover more. Outside the sequence SelfSegment supplies the kSegmentNone
// answer.
int32_t ASequence::GetSegment(int32_t time, int32_t length, CompDesc_t* desc,
                              int32_t* realLength) const {
    int32_t offset = 0;
    const AComponent* segment = SegmentAt(time, &offset);
    if (segment == nullptr) return SelfSegment(time, length, desc, realLength);
    // A sequence in a sequence is no segment of its own: its segment answers.
    return segment->GetSegment(offset, length, desc, realLength);
}

// The transition owns both sides, and either may be null. A negative length becomes 0 before it
// serves as the upper bound for the cut, because std::clamp needs a lower bound no greater than
// the upper one. A cut of 30 in a length of 20 becomes 20.
ATransition::ATransition(ExactEditRate_t rate, int32_t length, int32_t cutPoint,
                         AComponent* outgoing, AComponent* incoming)
    : AComponent(rate, std::max(0, length)),
      m_cutPoint(std::clamp(cutPoint, 0, std::max(0, length))),
      mp_sides{outgoing, incoming} {}

ATransition::~ATransition() {
    for (AComponent* side : mp_sides) {
        if (side != nullptr) side->Dispose();
    }
}

ATransition* ATransition::New(ExactEditRate_t rate, int32_t length, int32_t cutPoint,
                              AComponent* outgoing, AComponent* incoming) {
    return new ATransition(rate, length, cutPoint, outgoing, incoming);
}

void ATransition::SetType(int16_t type) {
    AComponent::SetType(type);
    for (AComponent* side : mp_sides) {
        // As in a sequence, the sides get the type that stuck, which need not be the argument.
        if (side != nullptr) side->SetType(m_type);
    }
}

// Shortens length to what the side still plays; position is only read. With a length of 20 and a
// cut at 8, side 0 at position 5 cuts a request for 10 to 3, while side 1 at position 12 cuts it
// to 8. Both pointers are needed for this, and a side outside 0 and 1 returns null.
AComponent* ATransition::GetSide(int32_t side, int32_t* position, int32_t* length) const {
    if (side != 0 && side != 1) return nullptr;
    if (position != nullptr && length != nullptr) {
        const int32_t end = side == 0 ? m_cutPoint : GetLength();
        *length = std::max(0, std::min(*length, end - *position));
    }
    return mp_sides[side];
}

APrecompute* APrecompute::New(ExactEditRate_t rate) { return new APrecompute(rate, 0); }

APrecompute::~APrecompute() {
    // The mobs made in AddRendered belong to the precompute; its clips only point at them.
    for (AComposition* mob : m_fileMobs) mob->Dispose();
}

// Rendered stretches must arrive in ascending order without overlap: start may not lie before the
// current end. With an end of 10, adding 5 positions at 25 appends a filler of 15 and a clip of 5,
// which makes the length 30.
bool APrecompute::AddRendered(int32_t start, int32_t length, AMediaDesc* media) {
    const int32_t end = GetLength();
    // media is taken over even when the stretch is refused, so the caller must not dispose it in
    // either case.
    if (media == nullptr || start < end || length <= 0) {
        if (media != nullptr) media->Dispose();
        return false;
    }
    const _TrackLabel_t label = NewTrackLabel(media->GetKind(), 1);
    AComposition* mob = AComposition::New(AComposition::kFileMob, m_rate);
    mob->SetMediaDesc(media);
    // The mob is new and has no tracks, so AddTrack cannot meet a duplicate and return null. The
    // filler gives the mob's track the same length as the clip that cites it.
    mob->AddTrack(label)->GetComponent()->Append(AFiller::New(m_rate, length));
    m_fileMobs.push_back(mob);
    if (start > end) Append(AFiller::New(m_rate, start - end));
    // The clip starts at 0 of its own mob, so media frames count from the start of this stretch
    // and not from the start of the precompute.
    Append(ASourceClip::New(m_rate, length, mob, label, 0));
    return true;
}

// Finds the track a clip refers to and converts position and length from the caller's rate to that
// of the track's component. When the mob or the track is not found it returns null and writes
// neither output.
AComponent* ResolveMobRef(const AComposition* mob, _TrackLabel_t label, int32_t position,
                          int32_t length, ExactEditRate_t rate, int32_t* resolvedPosition,
                          int32_t* resolvedLength) {
    const ATrack* track = mob != nullptr ? mob->FindTrackByLabel(label) : nullptr;
    if (track == nullptr) return nullptr;
    AComponent* component = track->GetComponent();
    const ExactEditRate_t own = component->GetExactEditRate();
    if (resolvedPosition != nullptr) *resolvedPosition = ConvertEUs(position, rate, own);
    if (resolvedLength != nullptr) *resolvedLength = ConvertEUs(length, rate, own);
    return component;
}

bool HasColorCorrectionAttrEffect(const AComponent* sourceClip) {
    // An absent attribute and a stored 0 both mean no effect.
    int32_t value = 0;
    return sourceClip != nullptr && sourceClip->GetIntAttribute("ColorCorrection", value) &&
           value != 0;
}

// --- tracks and groups ------------------------------------------------------------

ATrack::ATrack(_TrackLabel_t label, ExactEditRate_t rate)
    : m_label(label), mp_sequence(ASequence::New(rate)) {
    // Typing the empty sequence now makes each segment appended later take the track's kind.
    mp_sequence->SetType(label.kind);
}

ATrack::~ATrack() { mp_sequence->Dispose(); }

ATrack* ATrack::New(_TrackLabel_t label, ExactEditRate_t rate) { return new ATrack(label, rate); }

// An index other than the two known ones yields a shared empty set: the array is not indexed, and
// the returned reference stays valid because the set is static.
const std::optional<ATrack::AttributeSet>& ATrack::GetAttributeSet(int32_t which) const {
    static const std::optional<AttributeSet> none;
    return which == kTrackAttributes || which == kTrackEffectAttributes ? m_attributeSets[which]
                                                                        : none;
}

// Any other index is ignored without a sign to the caller.
void ATrack::SetAttributeSet(int32_t which, AttributeSet set) {
    if (which == kTrackAttributes || which == kTrackEffectAttributes)
        m_attributeSets[which] = std::move(set);
}

ATrackGroup* ATrackGroup::New(ExactEditRate_t rate) { return new ATrackGroup(rate); }

AEffectGroup* AEffectGroup::New(ExactEditRate_t rate, std::string effectID) {
    return new AEffectGroup(rate, std::move(effectID));
}

ATrackGroup::~ATrackGroup() {
    for (ATrack* track : m_tracks) track->Dispose();
}

// m_length is a lower bound that holds even without tracks; a longer track extends the group.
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
    // A label that is not found gives -1, which GetTrack turns into null.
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

// Refuses a label the group already has, so callers must check for null. This keeps labels unique
// here, and a search by label has one possible match.
ATrack* ATrackGroup::AddTrack(_TrackLabel_t label) {
    if (SearchForLabel(label) >= 0) return nullptr;
    ATrack* track = ATrack::New(label, m_rate);
    m_tracks.push_back(track);
    return track;
}

bool ATrackGroup::RemoveTrack(_TrackLabel_t label) {
    const int32_t index = SearchForLabel(label);
    if (index < 0) return false;
    ATrack* track = m_tracks[size_t(index)];
    // The track leaves the list before it is disposed, so the list never holds a pointer to a
    // disposed track.
    m_tracks.erase(m_tracks.begin() + index);
    track->Dispose();
    return true;
}

// --- mobs ------------------------------------------------------------------------

namespace {

// Well-known ids: a label of their own (byte 11 0x7F), the mob kind left 0.
constexpr MobID_t WellKnownMobID(uint8_t which) {
    MobID_t id{};
    constexpr uint8_t kLabel[12] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01,
                                    0x01, 0x01, 0x01, 0x01, 0x0F, 0x7F};
    for (size_t i = 0; i < 12; ++i) id[i] = kLabel[i];
    id[12] = 0x13;
    id[31] = which;
    return id;
}

}  // namespace

const MobID_t kWellKnownMobIDBlack = WellKnownMobID(1);
const MobID_t kWellKnownMobIDSilence = WellKnownMobID(2);

bool IsWellKnownMobID(const MobID_t& mobID) {
    return mobID == kWellKnownMobIDBlack || mobID == kWellKnownMobIDSilence;
}

// A mob given an id keeps it exactly; otherwise one is built from the kind and a running number.
// Either way the mob registers itself, and the destructor takes it out again.
AComposition::AComposition(MobKind kind, ExactEditRate_t rate, const MobID_t* mobID)
    : ATrackGroup(rate), m_kind(kind) {
    if (mobID != nullptr) {
        m_mobID = *mobID;
        qelsim::engine::RegisterMob(this);
        return;
    }
    // A SMPTE-style basic UMID: a fixed label, then the mob's own number.
    static constexpr uint8_t kLabel[12] = {0x06, 0x0A, 0x2B, 0x34, 0x01, 0x01,
                                           0x01, 0x01, 0x01, 0x01, 0x0F, 0x00};
    std::copy(std::begin(kLabel), std::end(kLabel), m_mobID.begin());
    m_mobID[12] = 0x13;
    const uint32_t number = g_nextMobNumber.fetch_add(1);
    // The number fills the last four bytes, highest byte first: 258 is stored as 0, 0, 1, 2.
    for (int i = 0; i < 4; ++i) m_mobID[28 + i] = static_cast<uint8_t>(number >> (24 - 8 * i));
    m_mobID[16] = static_cast<uint8_t>(kind);
    // Registration comes last, once every byte of the id is set.
    qelsim::engine::RegisterMob(this);
}

AComposition::~AComposition() {
    // The mob leaves the registry first, while its media descriptor still exists.
    qelsim::engine::UnregisterMob(this);
    if (mp_mediaDesc != nullptr) mp_mediaDesc->Dispose();
}

AComposition* AComposition::New(MobKind kind, ExactEditRate_t rate) {
    return new AComposition(kind, rate, nullptr);
}

AComposition* AComposition::New(MobKind kind, ExactEditRate_t rate, const MobID_t& mobID) {
    return new AComposition(kind, rate, &mobID);
}

void AComposition::SetTimes(int64_t created, int64_t modified) {
    m_creationTime = created;
    m_modificationTime = modified;
}

// The mob owns its descriptor. Setting the same one again must not dispose it, hence the
// comparison.
void AComposition::SetMediaDesc(AMediaDesc* desc) {
    if (mp_mediaDesc != nullptr && mp_mediaDesc != desc) mp_mediaDesc->Dispose();
    mp_mediaDesc = desc;
}
