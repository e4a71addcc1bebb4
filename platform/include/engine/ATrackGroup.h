#pragma once

// A group of tracks played together, at one edit rate, with its IN and OUT
// marks and its start timecode. A composition (AComposition) is a track group.
// A track group is a component too: in a track's sequence it is a nested group
// (its track at a channel's index plays) or an effect over its input tracks
// (AEffectGroup), whose rendered media are its precomputes.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/AComponent.h"
#include "engine/AObject.h"
#include "engine/ATrack.h"
#include "engine/ExactEditRate.h"
#include "engine/Timecode.h"
#include "engine/TrackLabel.h"

constexpr int32_t kNoMark = -1;

class ATrackGroup : public AComponent {
public:
    // A nested group, to be placed in a track's sequence (which then owns it).
    static ATrackGroup* New(ExactEditRate_t rate);

    Class GetClass() const override { return kTrackGroup; }
    bool HasSubComponents() const override { return true; }
    // The longest track's length, or the length set when it is larger.
    int32_t GetLength() const override;
    void SetLength(int32_t length) { m_length = length; }

    // Tracks in their order in the group (a new track goes last).
    int32_t GetNumTracks() const { return static_cast<int32_t>(m_tracks.size()); }
    ATrack* GetTrack(int32_t index) const;  // null outside [0, GetNumTracks())
    _TrackLabel_t GetTrackLabel(int32_t index) const;
    ATrack* FindTrackByLabel(_TrackLabel_t label) const;
    int32_t SearchForLabel(_TrackLabel_t label) const;  // the track's index, or -1
    int32_t GetNumTracksOfKind(int16_t kind) const;
    bool HasAudioMasterTracks() const { return GetNumTracksOfKind(kTrackKindMasterAudio) > 0; }
    // Adds an empty track; the group owns it. A label already present is refused (null).
    ATrack* AddTrack(_TrackLabel_t label);
    // Removes and disposes of the track with that label; false when there is none.
    bool RemoveTrack(_TrackLabel_t label);

    int32_t GetMarkIn() const { return m_markIn; }
    int32_t GetMarkOut() const { return m_markOut; }
    void SetMarkIn(int32_t mark) { m_markIn = mark; }
    void SetMarkOut(int32_t mark) { m_markOut = mark; }

    // The timecode of the group's first frame; fps 0 when it has none.
    const timecode_t& GetStartTimecode() const { return m_startTC; }
    void SetStartTimecode(const timecode_t& tc) { m_startTC = tc; }

    const std::string& GetName() const { return m_name; }  // UTF-8
    void SetName(std::string name) { m_name = std::move(name); }

protected:
    explicit ATrackGroup(ExactEditRate_t rate) : AComponent(rate, 0) {}
    ~ATrackGroup() override;

private:
    std::vector<ATrack*> m_tracks;
    int32_t m_markIn = kNoMark;
    int32_t m_markOut = kNoMark;
    timecode_t m_startTC;
    std::string m_name;
};

// An effect: a track group whose tracks are the effect's inputs (the first
// track is input A). Its rendered media are the precomputes it holds; where it
// has none for the play's chooser the stand-in's player shows input A as it is.
class AEffectGroup : public ATrackGroup {
public:
    static AEffectGroup* New(ExactEditRate_t rate, std::string effectID);
    const std::string& GetEffectID() const { return m_effectID; }

private:
    AEffectGroup(ExactEditRate_t rate, std::string effectID)
        : ATrackGroup(rate), m_effectID(std::move(effectID)) {}

    std::string m_effectID;
};
