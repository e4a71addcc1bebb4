#pragma once

// Builds sequences for tests and the example host: media (a master mob over a
// file mob with its descriptor, per kind), tracks of source clips and fillers
// with their switches, marks, start timecode and name.
//
//   qeltest::SequenceBuilder b(ER_25);
//   b.SetRaster(64, 24, 2);                       // small two-field pictures
//   AComposition* v = b.VideoMedia(100);
//   b.Video(1).Clip(v, 10, 30).Filler(5);         // V1: frames 10..39 of v, then 5 of filler
//   b.Audio(1).Clip(b.AudioMedia(100), 0, 35);
//   qeltest::Sequence seq = b.Build();            // owns the sequence and every mob
//
// or, for the common case, qeltest::SequenceBuilder::Simple(frames, audioTracks, data).
//
// Segments of the open graph: transitions, nested groups and effects with
// their precomputes, and subclips:
//
//   AComposition* w = b.VideoMedia(100);
//   b.Video(2).Transition(v, 40, w, 0, 10, 4);    // v from 40 before the cut at 4, w after
//   auto nested = b.Nested();
//   nested.Video(1).Clip(w, 20, 8);
//   auto effect = b.Effect("Blur");
//   effect.Video(1).Clip(v, 0, 12);                // input A
//   AMediaDesc* r = effect.Rendered(0, 2, 6);      // policy 0's precompute renders 2..7
//   b.Video(3).Group(nested).Group(effect).Clip(b.Subclip(v, 50, 20), 5, 3);

#include <cstdint>
#include <string>
#include <vector>

#include "engine/AComposition.h"
#include "engine/ExactEditRate.h"
#include "engine/Timecode.h"
#include "engine/VideoVitals.h"
#include "qelsim/Engine.h"

namespace qeltest {

class Sequence {
public:
    Sequence() = default;
    Sequence(Sequence&&) noexcept = default;
    Sequence& operator=(Sequence&&) noexcept = default;
    ~Sequence();

    AComposition* get() const { return m_sequence.get(); }
    AComposition* operator->() const { return m_sequence.get(); }
    operator AComposition*() const { return m_sequence.get(); }

private:
    friend class SequenceBuilder;
    qelsim::Owned<AComposition> m_sequence;
    std::vector<qelsim::Owned<AComposition>> m_mobs;  // the master and file mobs
};

class SequenceBuilder {
public:
    class GroupBuilder;

    class TrackBuilder {
    public:
        // `length` frames of `media` (a master mob of this builder) from
        // `sourceStart`, taken from its track of this kind numbered sourceTrack.
        TrackBuilder& Clip(AComposition* media, int32_t sourceStart, int32_t length,
                           int16_t sourceTrack = 1);
        TrackBuilder& Filler(int32_t length);
        // A transition of `length` frames: `outgoing` from outStart before the
        // cut, `incoming` from inStart from the cut on (both master mobs of
        // this builder, their tracks numbered sourceTrack).
        TrackBuilder& Transition(AComposition* outgoing, int32_t outStart, AComposition* incoming,
                                 int32_t inStart, int32_t length, int32_t cut,
                                 int16_t sourceTrack = 1);
        // Places the group (taken over from the group builder) as the next segment.
        TrackBuilder& Group(GroupBuilder& group);
        TrackBuilder& Enabled(bool on);
        TrackBuilder& Monitored(bool on);
        TrackBuilder& Disabled(bool on);
        ATrack* get() const { return mp_track; }

    private:
        friend class SequenceBuilder;
        TrackBuilder(ATrack* track, ExactEditRate_t rate) : mp_track(track), m_rate(rate) {}
        ASourceClip* NewClip(AComposition* media, int32_t sourceStart, int32_t length,
                             int16_t sourceTrack) const;
        ATrack* mp_track;
        ExactEditRate_t m_rate;
    };

    // A nested group or an effect, placed into a track with TrackBuilder::Group
    // (tracks and rendered ranges may still be added after); a group never
    // placed is disposed of with its group builder.
    class GroupBuilder {
    public:
        TrackBuilder Video(int16_t number) { return Track(kTrackKindVideo, number); }
        TrackBuilder Audio(int16_t number) { return Track(kTrackKindAudio, number); }
        TrackBuilder Data(int16_t number) { return Track(kTrackKindData, number); }
        TrackBuilder Track(int16_t kind, int16_t number);
        // Adds to the precompute of `policy` the rendered range [start, start +
        // length) of the group, as new video media; answers its descriptor.
        // Ranges of one policy go in order.
        AMediaDesc* Rendered(int32_t policy, int32_t start, int32_t length);
        // The same with media of the caller's descriptor (taken over).
        AMediaDesc* Rendered(int32_t policy, int32_t start, int32_t length, AMediaDesc* media);
        ATrackGroup* get() const { return mp_group; }

    private:
        friend class SequenceBuilder;
        GroupBuilder(SequenceBuilder& builder, ATrackGroup* group)
            : mp_builder(&builder), mp_group(group), m_group(group) {}
        SequenceBuilder* mp_builder;
        ATrackGroup* mp_group;               // placed or not
        qelsim::Owned<ATrackGroup> m_group;  // until placed
    };

    explicit SequenceBuilder(ExactEditRate_t rate = ER_25);
    ExactEditRate_t GetRate() const { return m_rate; }

    // The raster of the video media made from here on (default: the target
    // format's, through fillVideoVitals).
    SequenceBuilder& SetRaster(int16_t width, int16_t fieldHeight, uint8_t fieldCount);
    SequenceBuilder& SetVideoCompression(uint32_t compressionId);

    // Media; each answers the master mob that clips take.
    AComposition* VideoMedia(int32_t length);
    AComposition* AudioMedia(int32_t length, int16_t channels = 1, int32_t sampleRate = 48000);
    AComposition* DataMedia(int32_t length);
    // A master mob whose tracks are `length` frames of media's (a master mob of
    // this builder) from `start`.
    AComposition* Subclip(AComposition* media, int32_t start, int32_t length);
    // Media of a descriptor the caller made, of any kind of the hierarchy
    // (engine/DIDDescriptor.h), with `tracks` tracks of the descriptor's kind
    // (one per channel for sound); the sequence owns it from here.
    AComposition* Media(AMediaDesc* desc, int16_t tracks = 1);
    // The descriptor under a master mob (or subclip) made here.
    static AMediaDesc* MediaOf(AComposition* master, int16_t track = 1);

    GroupBuilder Nested();
    GroupBuilder Effect(std::string effectID);

    // A new track of the sequence (tracks stand in the order they are made).
    TrackBuilder Video(int16_t number);
    TrackBuilder Audio(int16_t number);
    TrackBuilder MasterAudio(int16_t number);
    TrackBuilder Data(int16_t number);

    SequenceBuilder& Marks(int32_t in, int32_t out);
    SequenceBuilder& StartTimecode(const timecode_t& tc);
    SequenceBuilder& Name(std::string name);

    Sequence Build();

    // V1 with one clip of `frames`, A1..An with one mono clip each, and D1 with
    // one ANC clip when asked; every track enabled and monitored.
    static Sequence Simple(int32_t frames, int16_t audioTracks = 2, bool data = false,
                           ExactEditRate_t rate = ER_25);

private:
    AComposition* NewMedia(int16_t kind, int16_t tracks, int32_t length, AMediaDesc* first);
    AMediaDesc* NewVideoDesc(int32_t length) const;
    TrackBuilder NewTrack(int16_t kind, int16_t number);

    ExactEditRate_t m_rate;
    videoVitals_t m_vitals;
    Sequence m_result;
};

}  // namespace qeltest
