#pragma once

// The parts of a track: a track holds one sequence, a sequence holds segments
// back to back, and a segment is a source clip (a range of a track of another
// mob) or a filler (nothing). Components may carry crumbs (spanned markers).

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/AObject.h"
#include "engine/ExactEditRate.h"
#include "engine/TrackLabel.h"

class AComposition;

struct Crumb_t {
    int32_t kind = 0;
    int32_t start = 0;
    int32_t length = 0;
};

class AComponent : public AObject {
public:
    enum Type : int32_t { kFiller = 1, kSourceClip = 2, kSequence = 3 };

    virtual Type GetType() const = 0;
    virtual int32_t GetLength() const { return m_length; }
    ExactEditRate_t GetExactEditRate() const { return m_rate; }

    void AddCrumb(const Crumb_t& crumb) { m_crumbs.push_back(crumb); }
    const std::vector<Crumb_t>& GetCrumbs() const { return m_crumbs; }
    void ClearCrumbs(int32_t kind, int32_t start, int32_t end);

protected:
    AComponent(ExactEditRate_t rate, int32_t length) : m_rate(rate), m_length(length) {}

    ExactEditRate_t m_rate;
    int32_t m_length;
    std::vector<Crumb_t> m_crumbs;
};

class AFiller : public AComponent {
public:
    static AFiller* New(ExactEditRate_t rate, int32_t length);
    Type GetType() const override { return kFiller; }

private:
    using AComponent::AComponent;
};

// A range of a track of another mob (a master or file mob), which it does not own.
class ASourceClip : public AComponent {
public:
    static ASourceClip* New(ExactEditRate_t rate, int32_t length, AComposition* sourceMob,
                            _TrackLabel_t sourceTrack, int32_t sourceStart);
    Type GetType() const override { return kSourceClip; }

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
    Type GetType() const override { return kSequence; }
    int32_t GetLength() const override;

    // Appends a segment and takes it over.
    void Append(AComponent* segment);
    int32_t GetNumComponents() const { return static_cast<int32_t>(m_segments.size()); }
    AComponent* GetComponent(int32_t index) const;

    // The segment that holds `position` and the position's offset into it;
    // null outside the sequence.
    AComponent* SegmentAt(int32_t position, int32_t* offset) const;

private:
    using AComponent::AComponent;
    ~ASequence() override;

    std::vector<AComponent*> m_segments;
};
