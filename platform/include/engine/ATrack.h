#pragma once

// One track of a track group: its label, its sequence of segments and the
// three switches of the timeline: enable (the track takes part in an export
// of the enabled tracks), monitor (the track is watched; video only) and
// disabled (an inactive track, left out unless asked for).

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "engine/AComponent.h"
#include "engine/AObject.h"
#include "engine/TrackLabel.h"

class ATrack : public AObject {
public:
    static ATrack* New(_TrackLabel_t label, ExactEditRate_t rate);

    _TrackLabel_t GetLabel() const { return m_label; }
    ASequence* GetComponent() const { return mp_sequence; }
    int32_t GetLength() const { return mp_sequence->GetLength(); }

    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool on) { m_enabled = on; }
    bool IsMonitored() const { return m_monitored; }
    void SetMonitored(bool on) { m_monitored = on; }
    bool IsDisabled() const { return m_disabled; }
    void SetDisabled(bool on) { m_disabled = on; }

    // The track's two attribute sets (kTrackAttributes, kTrackEffectAttributes),
    // each absent until set. A track made over another does not inherit them.
    using AttributeSet = std::map<std::string, std::string>;
    const std::optional<AttributeSet>& GetAttributeSet(int32_t which) const;
    void SetAttributeSet(int32_t which, AttributeSet set);

private:
    ATrack(_TrackLabel_t label, ExactEditRate_t rate);
    ~ATrack() override;

    _TrackLabel_t m_label;
    ASequence* mp_sequence;
    bool m_enabled = true;
    bool m_monitored = true;
    bool m_disabled = false;
    std::optional<AttributeSet> m_attributeSets[2];
};

constexpr int32_t kTrackAttributes = 0;
constexpr int32_t kTrackEffectAttributes = 1;
