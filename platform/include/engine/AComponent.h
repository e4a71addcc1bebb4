#pragma once

// The parts of a track: a track holds one sequence, a sequence holds segments
// back to back, and a segment is a filler (nothing), a source clip (a range of
// a track of another mob), a sequence, a transition (two sides and a cut
// between them) or a track group (a nested group or an effect, ATrackGroup.h).
// Components may carry crumbs (spanned markers), integer and text attributes,
// and precomputes: the rendered media of the component for a precompute
// chooser's policy.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/AObject.h"
#include "engine/ExactEditRate.h"
#include "engine/PrecomputeChooser.h"
#include "engine/TrackLabel.h"

class AComponent;
class AComposition;
class AMediaDesc;
class ASourceClip;

struct Crumb_t {
    int32_t kind = 0;
    int32_t start = 0;
    int32_t length = 0;
};

// What the segment query (AComponent::GetSegment) found at a time.
constexpr int32_t kSegmentNone = 0;       // nothing: the time lies outside the component
constexpr int32_t kSegmentComponent = 1;  // a component other than a source clip
constexpr int32_t kSegmentSourceRef = 2;  // a source clip: a reference into a mob

struct CompDesc_t {
    // kSegmentSourceRef: the mob referenced, the track label in it, the position
    // in that track and the source clip.
    AComposition* mob = nullptr;
    _TrackLabel_t label{};
    int32_t position = 0;
    ASourceClip* sourceClip = nullptr;
    // kSegmentComponent: the component that plays at the time (never a
    // sequence) and the time's offset into it.
    AComponent* acomp = nullptr;
    int32_t offset = 0;
};

class AComponent : public AObject {
public:
    // What a component is.
    enum Class : int32_t {
        kFiller = 1,
        kSourceClip = 2,
        kSequence = 3,
        kTransition = 4,
        kTrackGroup = 5
    };

    virtual Class GetClass() const = 0;
    // The kind of data the component carries, a track kind (kTrackKindVideo,
    // kTrackKindAudio, ...): that of the track it was placed in; 0 before.
    int16_t GetType() const { return m_type; }
    // Sets the kind of this component and of every part of it that has none.
    virtual void SetType(int16_t type);

    virtual int32_t GetLength() const { return m_length; }
    ExactEditRate_t GetExactEditRate() const { return m_rate; }
    // Sequences, transitions and track groups hold further components.
    virtual bool HasSubComponents() const { return false; }

    // The segment query: what plays at `time` (in the component's edit units)
    // and `*realLength`, how long from there it stays the same, at most
    // `length` (when positive). A sequence answers what its segment at the time
    // answers; a source clip its reference; any other component itself. Outside
    // the component: kSegmentNone, and *realLength is `length` (at least 1).
    virtual int32_t GetSegment(int32_t time, int32_t length, CompDesc_t* desc,
                               int32_t* realLength) const;

    void AddCrumb(const Crumb_t& crumb) { m_crumbs.push_back(crumb); }
    const std::vector<Crumb_t>& GetCrumbs() const { return m_crumbs; }
    void ClearCrumbs(int32_t kind, int32_t start, int32_t end);

    // Text attributes ("TapeID", ...) and integer attributes.
    bool GetAttribute(const std::string& name, std::string& out) const;
    void SetAttribute(const std::string& name, std::string value);
    bool GetIntAttribute(const std::string& name, int32_t& out) const;
    void SetIntAttribute(const std::string& name, int32_t value);

    // Precomputes. One per chooser policy; a null chooser stands for policy 0.
    // The precompute (an APrecompute) runs on the component's timeline; the
    // component owns it, and a new one for the same policy replaces the old.
    void SetPrecompute(int32_t policy, AComponent* precompute);
    AComponent* GetPrecompute(const PrecomputeChooser* chooser) const;
    // The precompute lookup: whether the chooser's precompute holds rendered
    // media at `offset`, and in *extent for how long from there that answer
    // stays the same (at most `length` when positive, at least 1).
    bool LookupPrecompute(const PrecomputeChooser* chooser, int32_t offset, int32_t length,
                          int32_t* extent) const;

protected:
    // A negative length counts as none.
    AComponent(ExactEditRate_t rate, int32_t length)
        : m_rate(rate), m_length(length > 0 ? length : 0) {}
    ~AComponent() override;

    // The answer of the segment query of a component that is its own segment.
    int32_t SelfSegment(int32_t time, int32_t length, CompDesc_t* desc,
                        int32_t* realLength) const;

    ExactEditRate_t m_rate;
    int32_t m_length;
    int16_t m_type = 0;
    std::vector<Crumb_t> m_crumbs;
    std::map<std::string, std::string> m_textAttributes;
    std::map<std::string, int32_t> m_intAttributes;
    std::map<int32_t, AComponent*> m_precomputes;
};

class AFiller : public AComponent {
public:
    static AFiller* New(ExactEditRate_t rate, int32_t length);
    Class GetClass() const override { return kFiller; }

private:
    using AComponent::AComponent;
};

// A range of a track of another mob (a master or file mob, or a sequence), which
// it does not own.
class ASourceClip : public AComponent {
public:
    static ASourceClip* New(ExactEditRate_t rate, int32_t length, AComposition* sourceMob,
                            _TrackLabel_t sourceTrack, int32_t sourceStart);
    Class GetClass() const override { return kSourceClip; }
    int32_t GetSegment(int32_t time, int32_t length, CompDesc_t* desc,
                       int32_t* realLength) const override;

    AComposition* GetSourceMob() const { return mp_sourceMob; }
    _TrackLabel_t GetSourceTrack() const { return m_sourceTrack; }
    int32_t GetStartTime() const { return m_sourceStart; }

private:
    ASourceClip(ExactEditRate_t rate, int32_t length, AComposition* sourceMob,
                _TrackLabel_t sourceTrack, int32_t sourceStart);

    AComposition* mp_sourceMob;
    _TrackLabel_t m_sourceTrack;
    int32_t m_sourceStart;
};

// Segments back to back; owns them.
class ASequence : public AComponent {
public:
    static ASequence* New(ExactEditRate_t rate);
    Class GetClass() const override { return kSequence; }
    int32_t GetLength() const override;
    bool HasSubComponents() const override { return true; }
    void SetType(int16_t type) override;
    int32_t GetSegment(int32_t time, int32_t length, CompDesc_t* desc,
                       int32_t* realLength) const override;

    // Appends a segment and takes it over; a segment without a kind gets the
    // sequence's.
    void Append(AComponent* segment);
    int32_t GetNumComponents() const { return static_cast<int32_t>(m_segments.size()); }
    AComponent* GetComponent(int32_t index) const;

    // The segment that holds `position` and the position's offset into it;
    // null outside the sequence. Segments of no length hold no position.
    AComponent* SegmentAt(int32_t position, int32_t* offset) const;

protected:
    using AComponent::AComponent;
    ~ASequence() override;

private:
    std::vector<AComponent*> m_segments;
};

// A change from one side to the other: side 0 (the outgoing material) plays
// before the cut point, side 1 (the incoming material) from it on. Both sides
// run on the transition's timeline (position p of the transition is position p
// of either side) and are owned by the transition.
class ATransition : public AComponent {
public:
    // The cut is clamped to [0, length]; a null side plays nothing.
    static ATransition* New(ExactEditRate_t rate, int32_t length, int32_t cutPoint,
                            AComponent* outgoing, AComponent* incoming);
    Class GetClass() const override { return kTransition; }
    bool HasSubComponents() const override { return true; }
    void SetType(int16_t type) override;

    int32_t GetCutPoint() const { return m_cutPoint; }
    // The side that plays at `offset`: 0 before the cut, 1 from it.
    int32_t SideAt(int32_t offset) const { return offset < m_cutPoint ? 0 : 1; }
    // Side 0 or 1 (null for any other). With position and length given, a
    // range of the transition becomes that range of the side, its length capped
    // so that it stays on that side of the cut.
    AComponent* GetSide(int32_t side, int32_t* position = nullptr,
                        int32_t* length = nullptr) const;

private:
    ATransition(ExactEditRate_t rate, int32_t length, int32_t cutPoint, AComponent* outgoing,
                AComponent* incoming);
    ~ATransition() override;

    int32_t m_cutPoint;
    AComponent* mp_sides[2];
};

// The rendered media of a component for one chooser: over the component's
// timeline, ranges of file mobs that the precompute owns, filler between them.
class APrecompute : public ASequence {
public:
    static APrecompute* New(ExactEditRate_t rate);

    // Adds the rendered range [start, start + length) of the component as a new
    // file mob of `media` (its descriptor, taken over); ranges go in order, and
    // one that starts before the end of the last is refused (false, and the
    // descriptor is disposed of).
    bool AddRendered(int32_t start, int32_t length, AMediaDesc* media);
    // The file mobs, in the order of their ranges.
    const std::vector<AComposition*>& GetFileMobs() const { return m_fileMobs; }

private:
    using ASequence::ASequence;
    ~APrecompute() override;

    std::vector<AComposition*> m_fileMobs;
};

// The range of mob `mob`'s track `label` that plays from `position` for
// `length` units of `rate`: the track's component, and in *resolvedPosition
// and *resolvedLength the range in its own units. Null when the mob has no
// such track (or the mob is null).
AComponent* ResolveMobRef(const AComposition* mob, _TrackLabel_t label, int32_t position,
                          int32_t length, ExactEditRate_t rate, int32_t* resolvedPosition,
                          int32_t* resolvedLength);

// Whether the source clip carries a colour-correction effect (its integer
// attribute "ColorCorrection" is not 0).
bool HasColorCorrectionAttrEffect(const AComponent* sourceClip);
