/*
 * Answers questions about a track group: its tracks, marks, timecodes, crumbs, and the media or
 * components it uses over a range. Media questions walk each track with ResolveTrack and jump
 * ahead by the run it returns, so a long clip costs one step. They pass no chooser and so see the
 * precomputes of policy 0. Component questions go through VisitRange instead, which follows the
 * structure itself and does not consult precomputes. Ranges are half-open, and a null group gives
 * a neutral answer such as null, false or no mark.
 */
#include "engine/SequenceQueries.h"

#include <algorithm>

#include "engine/DIDDescriptor.h"
#include "engine/ProjectGlobals.h"
#include "engine/VCInfo.h"
#include "qelsim/Media.h"

#include "EngineState.h"
#include "Resolve.h"

using qelsim::engine::ResolveTrack;

// The caller receives a new list in track order. It is null only for a null group; a group without
// matching tracks gives an empty list.
ATrackLabelList* CMGetTracks(ATrackGroup* trackGroup, int32_t mode) {
    if (trackGroup == nullptr) return nullptr;
    ATrackLabelList* list = ATrackLabelList::New();
    for (int32_t i = 0; i < trackGroup->GetNumTracks(); ++i) {
        const ATrack* track = trackGroup->GetTrack(i);
        if ((mode & kCMTracksEnabledOnly) != 0 && !track->IsEnabled()) continue;
        list->Add(track->GetLabel());
    }
    return list;
}

// False covers a disabled track, an unknown label and a null group alike.
bool CMGetTrackEnable(ATrackGroup* trackGroup, _TrackLabel_t label) {
    const ATrack* track = trackGroup != nullptr ? trackGroup->FindTrackByLabel(label) : nullptr;
    return track != nullptr && track->IsEnabled();
}

bool CMGetTrackMonitor(ATrackGroup* trackGroup, _TrackLabel_t label) {
    const ATrack* track = trackGroup != nullptr ? trackGroup->FindTrackByLabel(label) : nullptr;
    return track != nullptr && track->IsMonitored();
}

// Not the opposite of an enabled check for null: a missing track is not reported as disabled.
bool IsTrackDisabled(const ATrack* track) { return track != nullptr && track->IsDisabled(); }

int32_t CMGetMarkIn(ATrackGroup* trackGroup) {
    return trackGroup != nullptr ? trackGroup->GetMarkIn() : kNoMark;
}

int32_t CMGetMarkOut(ATrackGroup* trackGroup) {
    return trackGroup != nullptr ? trackGroup->GetMarkOut() : kNoMark;
}

void CMSetMarkIn(ATrackGroup* trackGroup, int32_t mark) {
    if (trackGroup != nullptr) trackGroup->SetMarkIn(mark);
}

void CMSetMarkOut(ATrackGroup* trackGroup, int32_t mark) {
    if (trackGroup != nullptr) trackGroup->SetMarkOut(mark);
}

// Without marks the range is the whole group. The out mark is clamped to lie no earlier than the
// in point: with a length of 100, in 20 and out 10 give 20 to 20, an empty range.
void GetExportOffsets(ATrackGroup* trackGroup, int32_t, int32_t* in, int32_t* out,
                      uint8_t useMarks) {
    const int32_t length = trackGroup != nullptr ? trackGroup->GetLength() : 0;
    int32_t first = 0;
    int32_t last = length;
    if (useMarks != 0 && trackGroup != nullptr) {
        if (trackGroup->GetMarkIn() != kNoMark)
            first = std::clamp(trackGroup->GetMarkIn(), 0, length);
        if (trackGroup->GetMarkOut() != kNoMark)
            last = std::clamp(trackGroup->GetMarkOut(), first, length);
    }
    if (in != nullptr) *in = first;
    if (out != nullptr) *out = last;
}

// Copies whole crumbs that overlap the range, without trimming them: a crumb at 10 with length 5
// is found when start is 14 but not when it is 15. The caller receives a new list, empty when
// nothing matches.
ACrumbList* CMGetCrumbRange(AComponent* component, int32_t start, int32_t end, int32_t kind) {
    if (component == nullptr) return nullptr;
    auto* list = new ACrumbList;
    for (const Crumb_t& crumb : component->GetCrumbs()) {
        if (crumb.kind == kind && crumb.start < end && crumb.start + crumb.length > start) {
            list->crumbs.push_back(crumb);
        }
    }
    return list;
}

timecode_t GetNamedTC(ATrackGroup* trackGroup, int32_t which, int32_t, int32_t, bool* failed) {
    const auto fail = [failed] {
        if (failed != nullptr) *failed = true;
        return TCGetDefault(0);
    };
    if (failed != nullptr) *failed = false;
    // A frame rate of 0 marks a group without a start timecode. Checking it here also keeps day
    // from being 0 in the modulo below.
    if (trackGroup == nullptr || trackGroup->GetStartTimecode().fps == 0) return fail();
    timecode_t tc = trackGroup->GetStartTimecode();
    if (which == kNamedTCMarkIn) {
        if (trackGroup->GetMarkIn() == kNoMark) return fail();
        // A time of day: past midnight it counts from 00:00:00:00 again.
        const int32_t fps = int32_t(tc.fps);
        const bool drop = (tc.flags & kTimecodeDropFrame) != 0 && fps % 30 == 0;
        // Drop-frame counting skips fps / 15 numbers in each minute except every tenth, that is in
        // 1440 - 144 = 1296 minutes of the day. At 30 this gives 2592000 - 2592 = 2589408 frames,
        // so a start of 2589400 with a mark in at 20 wraps to 12.
        const int32_t day = 86400 * fps - (drop ? fps / 15 * (1440 - 144) : 0);
        tc.frames = (tc.frames + trackGroup->GetMarkIn()) % day;
    } else if (which != kNamedTCStart) {
        return fail();
    }
    return tc;
}

// Takes the first video media found, trying the highest track index first and then going forward
// in time; no qualities are compared. A length of 0 or less searches nothing.
AMediaDesc* FindBestMediaDesc(ATrackGroup* trackGroup, int32_t start, int32_t length, int32_t,
                              bool) {
    if (trackGroup == nullptr) return nullptr;
    const int32_t end = start + std::max(0, length);
    for (int32_t i = trackGroup->GetNumTracks() - 1; i >= 0; --i) {
        const ATrack* track = trackGroup->GetTrack(i);
        if (track->GetLabel().kind != kTrackKindVideo) continue;
        for (int32_t position = std::max(0, start); position < end;) {
            const auto resolved = ResolveTrack(*track, position, nullptr);
            if (resolved.media != nullptr && resolved.media->GetKind() == kTrackKindVideo) {
                return const_cast<AMediaDesc*>(resolved.media);
            }
            // Beyond the track's end each step would resolve to filler with a run of 1, so the
            // walk would creep to end one position at a time.
            if (position >= track->GetLength()) break;
            position += std::max(1, resolved.run);
        }
    }
    return nullptr;
}

// Searches from position to the group's end, so the vitals may come from media that start later or
// lie on a lower track. vitals is written only on success.
bool FindVideoVitals(ATrackGroup* trackGroup, int32_t position, videoVitals_t* vitals, void*) {
    if (trackGroup == nullptr || vitals == nullptr) return false;
    const auto* media = dynamic_cast<const VideoMediaDesc*>(
        FindBestMediaDesc(trackGroup, position, trackGroup->GetLength() - position, 0, false));
    if (media == nullptr) return false;
    *vitals = media->GetVideoVitals();
    return true;
}

namespace {

struct FormatRaster {
    videoFormat_t format;
    int16_t width;
    int16_t fieldHeight;
    uint8_t fieldCount;
};

// Used when VCInfo has no entry for the compression. Heights are for one field: PAL has 2 fields
// of 288, which makes 576 lines.
constexpr FormatRaster kFormatRasters[] = {
    {kVideoFormat_NTSC, 720, 243, 2},    {kVideoFormat_PAL, 720, 288, 2},
    {kVideoFormat_1080i, 1920, 540, 2},  {kVideoFormat_720p, 1280, 720, 1},
    {kVideoFormat_1080p, 1920, 1080, 1},
};

}  // namespace

void fillVideoVitals(videoVitals_t* vitals, uint32_t compressionId, videoFormat_t videoFormat,
                     int32_t) {
    if (vitals == nullptr) return;
    videoVitals_t v;
    v.compressionId = compressionId;
    v.videoFormat = videoFormat;
    if (const VCInfo* info = VCInfo::Get(compressionId, videoFormat)) {
        // The table's heights are those of one field for interlaced compressions.
        v.width = static_cast<int16_t>(info->GetStoredWidth());
        v.fieldHeight = static_cast<int16_t>(info->GetStoredHeight());
        v.fieldCount = info->IsProgressive() ? 1 : 2;
        *vitals = v;
        return;
    }
    const auto* raster =
        std::find_if(std::begin(kFormatRasters), std::end(kFormatRasters),
                     [videoFormat](const FormatRaster& r) { return r.format == videoFormat; });
    if (raster != std::end(kFormatRasters)) {
        v.width = raster->width;
        v.fieldHeight = raster->fieldHeight;
        v.fieldCount = raster->fieldCount;
    } else {
        const QelTargetFormat& target = Qel_gTargetFormat();
        v.width = static_cast<int16_t>(target.rasterWidth);
        v.fieldCount = target.scanKind == 1 ? 1 : 2;
        // The target's height is that of the full frame, so it is divided by the field count: 1080
        // lines in 2 fields give 540.
        v.fieldHeight = static_cast<int16_t>(target.rasterHeight / v.fieldCount);
    }
    *vitals = v;
}

namespace {

// Calls visit(media) for the media a track shows at each run of [start, end).
template <class Visit>
void ForEachMedia(ATrackGroup* trackGroup, int32_t start, int32_t end, Visit visit) {
    if (trackGroup == nullptr) return;
    for (int32_t i = 0; i < trackGroup->GetNumTracks(); ++i) {
        const ATrack* track = trackGroup->GetTrack(i);
        const int32_t last = std::min(end, track->GetLength());
        for (int32_t position = std::max(0, start); position < last;) {
            const auto resolved = ResolveTrack(*track, position, nullptr);
            if (resolved.media != nullptr) visit(*resolved.media);
            position += std::max(1, resolved.run);
        }
    }
}

// Visits what of `component` overlaps [start, end) of its timeline.
bool VisitRange(AComponent& component, ComponentVisitor& visitor, int32_t start, int32_t end,
                int depth) {
    if (depth > qelsim::engine::kMaxResolveDepth) qelsim::engine::RaiseNestedTooDeep(depth);
    start = std::max(start, 0);
    end = std::min(end, component.GetLength());
    // Callers may pass a range that is partly or wholly outside the component. It is clipped
    // above, and an empty result visits nothing and does not stop the walk.
    if (start >= end) return false;
    switch (component.GetClass()) {
        case AComponent::kFiller:
            return visitor.VisitFiller(static_cast<AFiller*>(&component));
        case AComponent::kSourceClip: {
            auto* clip = static_cast<ASourceClip*>(&component);
            if (visitor.VisitSourceClip(clip)) return true;
            // A clip of a sequence is followed into the sequence.
            const AComposition* mob = clip->GetSourceMob();
            if (mob == nullptr || !mob->IsSequence()) return false;
            const ATrack* inner = mob->FindTrackByLabel(clip->GetSourceTrack());
            // The range moves into the source's timeline: a clip that starts at 100 and is visited
            // over 5 to 15 looks at 105 to 115 there.
            return inner != nullptr &&
                   VisitRange(*inner->GetComponent(), visitor, clip->GetStartTime() + start,
                              clip->GetStartTime() + end, depth + 1);
        }
        case AComponent::kSequence: {
            const auto& sequence = static_cast<const ASequence&>(component);
            int32_t segmentStart = 0;
            for (int32_t i = 0; i < sequence.GetNumComponents() && segmentStart < end; ++i) {
                AComponent* segment = sequence.GetComponent(i);
                const int32_t from = segmentStart;
                segmentStart += segment->GetLength();
                // For segments of 10 and 20 and a range of 5 to 15, the first is visited over 5 to
                // 10. The second gets -5 to 5, which is clipped to 0 to 5.
                if (segmentStart > start &&
                    VisitRange(*segment, visitor, start - from, end - from, depth + 1)) {
                    return true;
                }
            }
            return false;
        }
        case AComponent::kTransition: {
            // Each side where it plays: side 0 before the cut, side 1 from it.
            const auto& transition = static_cast<const ATransition&>(component);
            const int32_t cut = transition.GetCutPoint();
            AComponent* outgoing = transition.GetSide(0);
            AComponent* incoming = transition.GetSide(1);
            return (outgoing != nullptr &&
                    VisitRange(*outgoing, visitor, start, std::min(end, cut), depth + 1)) ||
                   (incoming != nullptr &&
                    VisitRange(*incoming, visitor, std::max(start, cut), end, depth + 1));
        }
        case AComponent::kTrackGroup: {
            const auto& group = static_cast<const ATrackGroup&>(component);
            // All tracks are visited, including every input of an effect group, whereas resolving
            // an unrendered effect follows only its first track.
            for (int32_t i = 0; i < group.GetNumTracks(); ++i) {
                if (VisitRange(*group.GetTrack(i)->GetComponent(), visitor, start, end,
                               depth + 1)) {
                    return true;
                }
            }
            return false;
        }
    }
    return false;
}

}  // namespace

void CMVisitSources(ATrackGroup* trackGroup, OnlineSourceVisitor& visitor, int32_t start,
                    int32_t end) {
    if (trackGroup == nullptr) return;
    ForEachMedia(trackGroup, start, end, [&](const AMediaDesc& media) { visitor.Visit(media); });
    // Scripted offline media count their walks down.
    for (auto& [media, walks] : qelsim::engine::State().offlineWalks) {
        if (walks > 0) --walks;
    }
}

// Offline outranks proxy-only, whichever is met first. A null group counts as online. Unlike
// CMVisitSources, this walk does not reduce the scripted counts.
int32_t GetOfflineStatus(ATrackGroup* trackGroup, void*) {
    bool offline = false;
    bool proxyOnly = false;
    ForEachMedia(trackGroup, 0, trackGroup != nullptr ? trackGroup->GetLength() : 0,
                 [&](const AMediaDesc& media) {
                     offline = offline || !qelsim::IsOnline(&media);
                     proxyOnly = proxyOnly || qelsim::IsProxyOnly(&media);
                 });
    if (offline) return kOfflineStatusOffline;
    return proxyOnly ? kOfflineStatusProxyOnly : kOfflineStatusOnline;
}

void CMVisitComponents(ATrackGroup* trackGroup, ComponentVisitor& visitor, int32_t start,
                       int32_t end) {
    if (trackGroup == nullptr) return;
    for (int32_t i = 0; i < trackGroup->GetNumTracks(); ++i) {
        // A stop request ends the whole visit, including the tracks still to come.
        if (VisitRange(*trackGroup->GetTrack(i)->GetComponent(), visitor, start, end, 0)) return;
    }
}

void GetVideoTypes(std::vector<uint32_t>& compressionIds, ATrackGroup* trackGroup, int32_t in,
                   int32_t out, bool, bool, bool) {
    // Cleared even when the group is null, so old ids never remain. Each id then appears once, in
    // the order in which the walk first meets it.
    compressionIds.clear();
    ForEachMedia(trackGroup, in, out, [&](const AMediaDesc& media) {
        const auto* video = dynamic_cast<const VideoMediaDesc*>(&media);
        if (video == nullptr) return;
        const uint32_t id = video->GetVideoVitals().compressionId;
        if (std::find(compressionIds.begin(), compressionIds.end(), id) == compressionIds.end()) {
            compressionIds.push_back(id);
        }
    });
}
