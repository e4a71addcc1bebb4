/*
 * Assembles small sequences and the mobs behind them. Media calls make a descriptor, wrap it in a
 * file mob and a master mob, and store both in m_result; track calls append segments to m_result's
 * composition, with clips pointing at those stored mobs. Nested groups and effects are filled
 * through a group builder and then handed to a track. Track and group builders are thin handles
 * over raw pointers, so they depend on the sequence being alive, and group builders also on the
 * sequence builder. Build moves the whole result out and starts an empty one.
 */
#include "SequenceBuilder.h"

#include <stdexcept>

#include "engine/DIDDescriptor.h"
#include "engine/SequenceQueries.h"

namespace qeltest {

// The explicit reset is needed because members are destroyed in reverse order of declaration,
// which would take m_mobs before m_sequence.
Sequence::~Sequence() {
    // The sequence's clips point into the mobs: it goes first.
    m_sequence.reset();
}

ASourceClip* SequenceBuilder::TrackBuilder::NewClip(AComposition* media, int32_t sourceStart,
                                                    int32_t length, int16_t sourceTrack) const {
    // Audio master tracks play audio media.
    const int16_t kind = mp_track->GetLabel().kind;
    // The lookup needs kind and number together: a clip on audio master track 1 with sourceTrack 2
    // asks the media for audio track 2. Checking here makes a wrong kind or number fail at the
    // call that caused it.
    const _TrackLabel_t label =
        NewTrackLabel(kind == kTrackKindMasterAudio ? kTrackKindAudio : kind, sourceTrack);
    if (media == nullptr || media->FindTrackByLabel(label) == nullptr) {
        throw std::invalid_argument("SequenceBuilder: the media has no such track");
    }
    return ASourceClip::New(m_rate, length, media, label, sourceStart);
}

SequenceBuilder::TrackBuilder& SequenceBuilder::TrackBuilder::Clip(AComposition* media,
                                                                   int32_t sourceStart,
                                                                   int32_t length,
                                                                   int16_t sourceTrack) {
    mp_track->GetComponent()->Append(NewClip(media, sourceStart, length, sourceTrack));
    return *this;
}

SequenceBuilder::TrackBuilder& SequenceBuilder::TrackBuilder::Transition(
    AComposition* outgoing, int32_t outStart, AComposition* incoming, int32_t inStart,
    int32_t length, int32_t cut, int16_t sourceTrack) {
    // Held as owned until both exist: if making the incoming clip throws, the outgoing one is
    // still freed. Both clips run for the transition's full length, not only for their own side of
    // the cut.
    qelsim::Owned<ASourceClip> out(NewClip(outgoing, outStart, length, sourceTrack));
    qelsim::Owned<ASourceClip> in(NewClip(incoming, inStart, length, sourceTrack));
    mp_track->GetComponent()->Append(
        ATransition::New(m_rate, length, cut, out.release(), in.release()));
    return *this;
}

SequenceBuilder::TrackBuilder& SequenceBuilder::TrackBuilder::Group(GroupBuilder& group) {
    // Placing empties m_group, so an empty one means a second placement, which would put one group
    // under two owners.
    if (!group.m_group) throw std::invalid_argument("SequenceBuilder: the group is placed already");
    mp_track->GetComponent()->Append(group.m_group.release());
    return *this;
}

SequenceBuilder::TrackBuilder SequenceBuilder::GroupBuilder::Track(int16_t kind, int16_t number) {
    // Goes through mp_group, which stays set after the group is placed, so tracks can be added
    // before or after.
    ATrack* track = mp_group->AddTrack(NewTrackLabel(kind, number));
    if (track == nullptr) throw std::invalid_argument("SequenceBuilder: no such group track");
    return TrackBuilder(track, mp_builder->m_rate);
}

AMediaDesc* SequenceBuilder::GroupBuilder::Rendered(int32_t policy, int32_t start,
                                                    int32_t length) {
    // The new descriptor is as long as the rendered range, not as the group, and takes the raster
    // and compression set on the builder at this moment.
    return Rendered(policy, start, length, mp_builder->NewVideoDesc(length));
}

AMediaDesc* SequenceBuilder::GroupBuilder::Rendered(int32_t policy, int32_t start,
                                                    int32_t length, AMediaDesc* media) {
    // One precompute serves each policy: the first range makes and attaches it, and later calls
    // with that policy find it again and add to it.
    const PrecomputeChooser chooser(policy);
    auto* precompute = static_cast<APrecompute*>(mp_group->GetPrecompute(&chooser));
    if (precompute == nullptr) {
        precompute = APrecompute::New(mp_builder->m_rate);
        mp_group->SetPrecompute(policy, precompute);
    }
    if (!precompute->AddRendered(start, length, media)) {
        throw std::invalid_argument("SequenceBuilder: rendered ranges go in order");
    }
    return media;
}

SequenceBuilder::TrackBuilder& SequenceBuilder::TrackBuilder::Filler(int32_t length) {
    mp_track->GetComponent()->Append(AFiller::New(m_rate, length));
    return *this;
}

SequenceBuilder::TrackBuilder& SequenceBuilder::TrackBuilder::Enabled(bool on) {
    // A switch of the whole track, not of the segment appended last, so its place in a chain of
    // calls makes no difference. The same holds for Monitored and Disabled.
    mp_track->SetEnabled(on);
    return *this;
}

SequenceBuilder::TrackBuilder& SequenceBuilder::TrackBuilder::Monitored(bool on) {
    mp_track->SetMonitored(on);
    return *this;
}

SequenceBuilder::TrackBuilder& SequenceBuilder::TrackBuilder::Disabled(bool on) {
    mp_track->SetDisabled(on);
    return *this;
}

SequenceBuilder::SequenceBuilder(ExactEditRate_t rate) : m_rate(rate) {
    // The global formats are read once, here; a test that wants other defaults must set them
    // before it makes the builder.
    fillVideoVitals(&m_vitals, 0, Qel_gVideoFormat(), Qel_gSourceFormat());
    m_result.m_sequence.reset(AComposition::New(AComposition::kCompositionMob, rate));
}

SequenceBuilder& SequenceBuilder::SetRaster(int16_t width, int16_t fieldHeight,
                                            uint8_t fieldCount) {
    m_vitals.width = width;
    m_vitals.fieldHeight = fieldHeight;
    m_vitals.fieldCount = fieldCount;
    return *this;
}

SequenceBuilder& SequenceBuilder::SetVideoCompression(uint32_t compressionId) {
    m_vitals.compressionId = compressionId;
    return *this;
}

// Both mobs get tracks numbered 1 to `tracks` with equal labels, and each master track is one clip
// over the file track of its own label. Two audio channels give A1 and A2 on the file mob, and
// master A2 plays file A2. The file tracks hold only filler of the full length, as the content is
// told by the descriptor.
AComposition* SequenceBuilder::NewMedia(int16_t kind, int16_t tracks, int32_t length,
                                        AMediaDesc* desc) {
    qelsim::Owned<AComposition> file(AComposition::New(AComposition::kFileMob, m_rate));
    qelsim::Owned<AComposition> master(AComposition::New(AComposition::kMasterMob, m_rate));
    file->SetMediaDesc(desc);
    for (int16_t n = 1; n <= tracks; ++n) {
        const _TrackLabel_t label = NewTrackLabel(kind, n);
        file->AddTrack(label)->GetComponent()->Append(AFiller::New(m_rate, length));
        master->AddTrack(label)->GetComponent()->Append(
            ASourceClip::New(m_rate, length, file.get(), label, 0));
    }
    // Taken before the move, which leaves `master` empty. The pointer stays good when m_mobs
    // grows, since the vector moves the owners and not the mobs.
    AComposition* out = master.get();
    m_result.m_mobs.push_back(std::move(file));
    m_result.m_mobs.push_back(std::move(master));
    return out;
}

AMediaDesc* SequenceBuilder::NewVideoDesc(int32_t length) const {
    DCDCIDescriptor* desc = DCDCIDescriptor::New(m_rate, length);
    desc->SetVideoVitals(m_vitals);
    return desc;
}

AComposition* SequenceBuilder::VideoMedia(int32_t length) {
    return NewMedia(kTrackKindVideo, 1, length, NewVideoDesc(length));
}

AComposition* SequenceBuilder::Subclip(AComposition* media, int32_t start, int32_t length) {
    if (media == nullptr) throw std::invalid_argument("SequenceBuilder: no media");
    qelsim::Owned<AComposition> sub(AComposition::New(AComposition::kMasterMob, m_rate));
    // Every track of the media is carried over under its own label, so a subclip can stand
    // wherever its media could. Offsets add up: frame 5 of Subclip(v, 50, 20) is frame 55 of v.
    for (int32_t i = 0; i < media->GetNumTracks(); ++i) {
        const _TrackLabel_t label = media->GetTrackLabel(i);
        sub->AddTrack(label)->GetComponent()->Append(
            ASourceClip::New(m_rate, length, media, label, start));
    }
    AComposition* out = sub.get();
    m_result.m_mobs.push_back(std::move(sub));
    return out;
}

SequenceBuilder::GroupBuilder SequenceBuilder::Nested() {
    return GroupBuilder(*this, ATrackGroup::New(m_rate));
}

SequenceBuilder::GroupBuilder SequenceBuilder::Effect(std::string effectID) {
    return GroupBuilder(*this, AEffectGroup::New(m_rate, std::move(effectID)));
}

AComposition* SequenceBuilder::AudioMedia(int32_t length, int16_t channels, int32_t sampleRate) {
    PCMAudioDescriptor* desc = PCMAudioDescriptor::New(m_rate, length);
    // The leading 2 is bytes per sample, so this media is described as 16-bit.
    desc->SetAudioVitals(audioVitals_t{2, sampleRate, channels, 0, 0});
    return NewMedia(kTrackKindAudio, channels, length, desc);
}

AComposition* SequenceBuilder::DataMedia(int32_t length) {
    return NewMedia(kTrackKindData, 1, length, DDataDescriptor::New(m_rate, length));
}

AComposition* SequenceBuilder::Media(AMediaDesc* desc, int16_t tracks) {
    if (desc == nullptr) throw std::invalid_argument("SequenceBuilder: no descriptor");
    // Kind and length come from the descriptor, so the tracks cannot disagree with it.
    return NewMedia(desc->GetKind(), tracks, desc->GetLength(), desc);
}

AMediaDesc* SequenceBuilder::MediaOf(AComposition* master, int16_t track) {
    // Down the chain of master mobs (a subclip's leads to its media's) to the file mob.
    for (int hops = 0; master != nullptr && hops < 8; ++hops) {
        // Plain media gets here on the second pass, a subclip on the third. The limit of eight
        // mobs ends the walk even if the clips form a loop; the answer is then null, as it is for
        // a missing track.
        if (master->GetMobKind() == AComposition::kFileMob) return master->GetMediaDesc();
        AComposition* next = nullptr;
        for (int32_t i = 0; i < master->GetNumTracks() && next == nullptr; ++i) {
            const ATrack* t = master->GetTrack(i);
            // Only the number is compared, not the kind. The first track with that number whose
            // first component is a source clip leads on.
            if (t->GetLabel().number != track) continue;
            const auto* clip =
                dynamic_cast<const ASourceClip*>(t->GetComponent()->GetComponent(0));
            if (clip != nullptr) next = clip->GetSourceMob();
        }
        master = next;
    }
    return nullptr;
}

SequenceBuilder::TrackBuilder SequenceBuilder::NewTrack(int16_t kind, int16_t number) {
    // A null track is taken to mean that the label is in use already, so each kind and number can
    // be made once per sequence.
    ATrack* track = m_result.m_sequence->AddTrack(NewTrackLabel(kind, number));
    if (track == nullptr) throw std::invalid_argument("SequenceBuilder: the track exists already");
    return TrackBuilder(track, m_rate);
}

SequenceBuilder::TrackBuilder SequenceBuilder::Video(int16_t number) {
    return NewTrack(kTrackKindVideo, number);
}
SequenceBuilder::TrackBuilder SequenceBuilder::Audio(int16_t number) {
    return NewTrack(kTrackKindAudio, number);
}
SequenceBuilder::TrackBuilder SequenceBuilder::MasterAudio(int16_t number) {
    return NewTrack(kTrackKindMasterAudio, number);
}
SequenceBuilder::TrackBuilder SequenceBuilder::Data(int16_t number) {
    return NewTrack(kTrackKindData, number);
}

SequenceBuilder& SequenceBuilder::Marks(int32_t in, int32_t out) {
    // Marks, like the timecode and name below, belong to the composition being built; the one
    // started by Build does not inherit them.
    m_result.m_sequence->SetMarkIn(in);
    m_result.m_sequence->SetMarkOut(out);
    return *this;
}

SequenceBuilder& SequenceBuilder::StartTimecode(const timecode_t& tc) {
    m_result.m_sequence->SetStartTimecode(tc);
    return *this;
}

SequenceBuilder& SequenceBuilder::Name(std::string name) {
    m_result.m_sequence->SetName(std::move(name));
    return *this;
}

Sequence SequenceBuilder::Build() {
    // Mobs made so far leave with the result. Clips of a later sequence from this builder may
    // still point at them, but only while the returned Sequence lives.
    Sequence out = std::move(m_result);
    // A moved-from vector has no guaranteed content, so a fresh Sequence is assigned before the
    // next composition is made. Rate, raster and compression carry over.
    m_result = Sequence{};
    m_result.m_sequence.reset(AComposition::New(AComposition::kCompositionMob, m_rate));
    return out;
}

Sequence SequenceBuilder::Simple(int32_t frames, int16_t audioTracks, bool data,
                                 ExactEditRate_t rate) {
    SequenceBuilder b(rate);
    b.Video(1).Clip(b.VideoMedia(frames), 0, frames);
    // Each audio track gets media of its own rather than a shared one. Simple(10) makes V1, A1 and
    // A2 with one ten-frame clip each, over three master mobs and three file mobs.
    for (int16_t n = 1; n <= audioTracks; ++n) b.Audio(n).Clip(b.AudioMedia(frames), 0, frames);
    if (data) b.Data(1).Clip(b.DataMedia(frames), 0, frames);
    return b.Build();
}

}  // namespace qeltest
