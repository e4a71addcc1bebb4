#pragma once

// Track labels (a track's kind and number) and the engine's list of them.

#include <cstdint>
#include <vector>

#include "engine/AObject.h"

struct _TrackLabel_t {
    int16_t kind = 0;
    int16_t number = 0;
    friend bool operator==(const _TrackLabel_t&, const _TrackLabel_t&) = default;
};

// Track kinds.
constexpr int16_t kTrackKindVideo = 1;
constexpr int16_t kTrackKindAudio = 2;
constexpr int16_t kTrackKindTimecode = 3;
constexpr int16_t kTrackKindMasterAudio = 7;  // audio master (direct-out) tracks
constexpr int16_t kTrackKindData = 16;        // ANC data

_TrackLabel_t NewTrackLabel(int16_t kind, int16_t number);

// An ordered list of track labels; made by the engine (CMGetTracks) or with New,
// owned by whoever made it and disposed of with Dispose.
class ATrackLabelList : public AObject {
public:
    static ATrackLabelList* New();

    int32_t GetCount() const { return static_cast<int32_t>(m_labels.size()); }
    _TrackLabel_t Get(int32_t index) const;  // index in [0, GetCount())
    const std::vector<_TrackLabel_t>& Labels() const { return m_labels; }

    void Add(_TrackLabel_t label);  // appended unless already listed
    bool Remove(_TrackLabel_t label);
    bool Contains(_TrackLabel_t label) const;

    // Labels of that kind in the list (every label when kind is 0).
    int32_t CountKind(int16_t kind, int32_t reserved = 0) const;
    // The n-th (from 1) label of that kind in list order.
    bool GetNthOfKind(int16_t kind, int32_t n, _TrackLabel_t& out) const;

    // Keeps only the labels of kind a or b (a kind of 0 matches nothing).
    void SelectKinds(int16_t a, int16_t b);
    // 0: the labels ordered by kind, then by number; any other value keeps the order.
    void SetOrder(int32_t order);

private:
    ATrackLabelList() = default;
    std::vector<_TrackLabel_t> m_labels;
};
