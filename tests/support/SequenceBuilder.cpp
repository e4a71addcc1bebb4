#include "SequenceBuilder.h"

#include <stdexcept>

#include "engine/SequenceQueries.h"

namespace qeltest {

Sequence::~Sequence() {
    // The sequence's clips point into the mobs: it goes first.
    m_sequence.reset();
}

SequenceBuilder::TrackBuilder& SequenceBuilder::TrackBuilder::Clip(AComposition* media,
                                                                   int32_t sourceStart,
                                                                   int32_t length,
                                                                   int16_t sourceTrack) {
    // Audio master tracks play audio media.
    const int16_t kind = mp_track->GetLabel().kind;
    const _TrackLabel_t label =
        NewTrackLabel(kind == kTrackKindMasterAudio ? kTrackKindAudio : kind, sourceTrack);
    if (media == nullptr || media->FindTrackByLabel(label) == nullptr) {
        throw std::invalid_argument("SequenceBuilder: the media has no such track");
    }
    mp_track->GetComponent()->Append(ASourceClip::New(m_rate, length, media, label, sourceStart));
    return *this;
}

SequenceBuilder::TrackBuilder& SequenceBuilder::TrackBuilder::Filler(int32_t length) {
    mp_track->GetComponent()->Append(AFiller::New(m_rate, length));
    return *this;
}

SequenceBuilder::TrackBuilder& SequenceBuilder::TrackBuilder::Enabled(bool on) {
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
    AComposition* out = master.get();
    m_result.m_mobs.push_back(std::move(file));
    m_result.m_mobs.push_back(std::move(master));
    return out;
}

AComposition* SequenceBuilder::VideoMedia(int32_t length) {
    AMediaDesc* desc = AMediaDesc::New(kTrackKindVideo, m_rate, length);
    desc->SetVideoVitals(m_vitals);
    return NewMedia(kTrackKindVideo, 1, length, desc);
}

AComposition* SequenceBuilder::AudioMedia(int32_t length, int16_t channels, int32_t sampleRate) {
    AMediaDesc* desc = AMediaDesc::New(kTrackKindAudio, m_rate, length);
    desc->SetAudioVitals(audioVitals_t{2, sampleRate, channels, 0, 0});
    return NewMedia(kTrackKindAudio, channels, length, desc);
}

AComposition* SequenceBuilder::DataMedia(int32_t length) {
    return NewMedia(kTrackKindData, 1, length, AMediaDesc::New(kTrackKindData, m_rate, length));
}

AMediaDesc* SequenceBuilder::MediaOf(AComposition* master, int16_t track) {
    for (int32_t i = 0; master != nullptr && i < master->GetNumTracks(); ++i) {
        const ATrack* t = master->GetTrack(i);
        if (t->GetLabel().number != track) continue;
        const auto* clip = dynamic_cast<const ASourceClip*>(t->GetComponent()->GetComponent(0));
        if (clip != nullptr && clip->GetSourceMob() != nullptr)
            return clip->GetSourceMob()->GetMediaDesc();
    }
    return nullptr;
}

SequenceBuilder::TrackBuilder SequenceBuilder::NewTrack(int16_t kind, int16_t number) {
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
    Sequence out = std::move(m_result);
    m_result = Sequence{};
    m_result.m_sequence.reset(AComposition::New(AComposition::kCompositionMob, m_rate));
    return out;
}

Sequence SequenceBuilder::Simple(int32_t frames, int16_t audioTracks, bool data,
                                 ExactEditRate_t rate) {
    SequenceBuilder b(rate);
    b.Video(1).Clip(b.VideoMedia(frames), 0, frames);
    for (int16_t n = 1; n <= audioTracks; ++n) b.Audio(n).Clip(b.AudioMedia(frames), 0, frames);
    if (data) b.Data(1).Clip(b.DataMedia(frames), 0, frames);
    return b.Build();
}

}  // namespace qeltest
