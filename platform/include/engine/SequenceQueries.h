#pragma once

// The engine's queries over a sequence: its tracks and their switches, its
// marks and export range, crumbs, named timecodes, media descriptors and the
// online state of its media.

#include <cstdint>
#include <vector>

#include "engine/AComponent.h"
#include "engine/AComposition.h"
#include "engine/ATrackGroup.h"
#include "engine/Timecode.h"
#include "engine/TrackLabel.h"
#include "engine/VideoVitals.h"

// CMGetTracks modes: every track (1), only the enabled tracks (bit 4 added: 5).
constexpr int32_t kCMTracksAll = 1;
constexpr int32_t kCMTracksEnabledOnly = 4;

// A new list of the group's track labels in track order, owned by the caller;
// null for a null group.
ATrackLabelList* CMGetTracks(ATrackGroup* trackGroup, int32_t mode);
// The switches of the track with that label; false when there is none.
bool CMGetTrackEnable(ATrackGroup* trackGroup, _TrackLabel_t label);
bool CMGetTrackMonitor(ATrackGroup* trackGroup, _TrackLabel_t label);
bool IsTrackDisabled(const ATrack* track);

// IN and OUT marks, kNoMark when not set.
int32_t CMGetMarkIn(ATrackGroup* trackGroup);
int32_t CMGetMarkOut(ATrackGroup* trackGroup);
void CMSetMarkIn(ATrackGroup* trackGroup, int32_t mark);
void CMSetMarkOut(ATrackGroup* trackGroup, int32_t mark);

// The range to export: with useMarks, the IN mark (0 when not set) to the OUT
// mark (the group's length when not set), both within [0, length]; without,
// [0, length). `reserved` is not used.
void GetExportOffsets(ATrackGroup* trackGroup, int32_t reserved, int32_t* in, int32_t* out,
                      uint8_t useMarks);

// The crumbs of a kind that overlap [start, end), as a new list owned by the
// caller; null for a null component.
class ACrumbList : public AObject {
public:
    std::vector<Crumb_t> crumbs;
};
ACrumbList* CMGetCrumbRange(AComponent* component, int32_t start, int32_t end, int32_t kind);

// Named timecodes: 2 the group's start, 5 the frame at its IN mark (a time of
// day: it wraps at midnight to 00:00:00:00). *failed is
// set when the group has no start timecode (or no IN mark for 5); the answer is
// then TCGetDefault(0).
constexpr int32_t kNamedTCStart = 2;
constexpr int32_t kNamedTCMarkIn = 5;
timecode_t GetNamedTC(ATrackGroup* trackGroup, int32_t which, int32_t reserved1, int32_t reserved2,
                      bool* failed);

// The descriptor of the first video media met in [start, start + length), the
// top video track first; null when there is none. mode and the flag are not used.
AMediaDesc* FindBestMediaDesc(ATrackGroup* trackGroup, int32_t start, int32_t length, int32_t mode,
                              bool flag);
// The vitals of the video media at position (FindBestMediaDesc from there to
// the end); false, and *vitals untouched, when there is none.
bool FindVideoVitals(ATrackGroup* trackGroup, int32_t position, videoVitals_t* vitals,
                     void* reserved);
// Vitals of the compression in a video format: the format's raster (the
// target format's raster for kVideoFormat_Other), its field count, the id.
void fillVideoVitals(videoVitals_t* vitals, uint32_t compressionId, videoFormat_t videoFormat,
                     int32_t sourceFormat);

// The state of a group's media: every media online, some offline, or some
// at hand only as a proxy (and none offline).
constexpr int32_t kOfflineStatusOnline = 0;
constexpr int32_t kOfflineStatusOffline = 1;
constexpr int32_t kOfflineStatusProxyOnly = 2;
// `reserved` is not used.
int32_t GetOfflineStatus(ATrackGroup* trackGroup, void* reserved);

// A walk over the components of a group. Each visit answers whether the walk
// stops there.
class ComponentVisitor : public AObject {
public:
    virtual bool VisitFiller(AFiller*) { return false; }
    virtual bool VisitSourceClip(ASourceClip*) { return false; }
};
// Visits every segment of every track (in track order) that overlaps
// [start, end); a source clip of a sequence is followed into the sequence's
// track over the clip's range, after the clip's own visit.
void CMVisitComponents(ATrackGroup* trackGroup, ComponentVisitor& visitor, int32_t start,
                       int32_t end);

// Visits the media of a range and tells whether all of it is online.
class OnlineSourceVisitor {
public:
    explicit OnlineSourceVisitor(int32_t mode) : m_mode(mode) {}
    bool AllOnline() const { return m_offline == 0; }
    int32_t OfflineCount() const { return m_offline; }
    void Visit(const AMediaDesc& media);

private:
    int32_t m_mode;
    int32_t m_offline = 0;
};
// Lets the visitor see every media of every track in [start, end).
void CMVisitSources(ATrackGroup* trackGroup, OnlineSourceVisitor& visitor, int32_t start,
                    int32_t end);

// The compression ids of the video media that the group's video tracks show
// in [in, out), each once, in the order met (tracks in order). The two
// reserved flags and `flag` are recorded only.
void GetVideoTypes(std::vector<uint32_t>& compressionIds, ATrackGroup* trackGroup, int32_t in,
                   int32_t out, bool reserved1, bool reserved2, bool flag);
