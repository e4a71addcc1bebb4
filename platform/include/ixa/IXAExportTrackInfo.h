#pragma once

// Which writer tracks a track-group export feeds: the writer's track index of
// the video track, of the first of the consecutive audio tracks and of the
// data track of the output master mob. kNoIXATrack marks a kind the writer
// gets no track of.

#include <cstdint>
#include <vector>

class AComposition;

inline constexpr int32_t kNoIXATrack = 999999;

class IXAExportTrackInfo {
public:
    // trackIndices[i] is the writer's index of track i of the master mob (in
    // the mob's order of tracks); a mob track beyond the list takes i + 1.
    IXAExportTrackInfo(AComposition* outputMasterMob, const std::vector<int32_t>& trackIndices);

    bool HasVideo() const { return m_video != kNoIXATrack; }
    bool HasAudio() const { return m_firstAudio != kNoIXATrack && m_numAudio > 0; }
    bool HasData() const { return m_data != kNoIXATrack; }

    int32_t GetVideoTrackIndex() const { return m_video; }
    int32_t GetFirstAudioTrackIndex() const { return m_firstAudio; }
    int32_t GetNumAudioTracks() const { return m_numAudio; }
    int32_t GetDataTrackIndex() const { return m_data; }

    void SetVideoTrackIndex(int32_t index) { m_video = index; }
    void SetFirstAudioTrackIndex(int32_t index) { m_firstAudio = index; }
    void SetDataTrackIndex(int32_t index) { m_data = index; }

private:
    int32_t m_video = kNoIXATrack;
    int32_t m_firstAudio = kNoIXATrack;
    int32_t m_numAudio = 0;
    int32_t m_data = kNoIXATrack;
};
