#pragma once

// QTExportState: the record of one QuickTime export, shared by the export's
// writers, its video strategy, the engine's QuickTime audio writer and the
// data callback. Its fields are public; the per-track buffers hand one sample
// at a time from a strategy (or the audio writer) to the data callback.
//
// Tracks are known by their movie track id; the state keeps, per track it
// was told of (AddTrackIndex), an index 0..kQTMaxTracks-1 into players,
// lastFrame, mediaTypes and endOfData, and a buffer with its data size.

#include <cstdint>
#include <vector>

#include "nux/NUXPtr.h"
#include "qtwrapper/QTWrapper.h"

class AObject;
class APlayContext;
class AudioExportMixWriter;
class GenVideoExpConsumer;
class IExportProgress;
class IExportSetting;
class SoundMasterConsumer;

inline constexpr int32_t kQTMaxTracks = 100;

class QTExportState {
public:
    // manager: the export's manager (a reference is kept); audioPass: the
    // initial audioPassActive.
    QTExportState(const NUXPtr<QTWrapper::IQTExportManager>& manager, bool audioPass);
    // Disposes of the track objects of trackHacks; nothing else is owned.
    ~QTExportState();
    QTExportState(const QTExportState&) = delete;
    QTExportState& operator=(const QTExportState&) = delete;

    const NUXPtr<QTWrapper::IQTExportManager>& Manager() const { return m_manager; }

    // The index of trackId (-1 when the state was not told of it).
    int32_t GetTrackIndex(int32_t trackId) const;
    // Gives trackId the next free index and answers it (its index when it
    // has one already); -1 when every index is taken.
    int32_t AddTrackIndex(int32_t trackId);
    // The lowest track id above every id the state knows (1 at first).
    int32_t GetNextTrackID() const;

    // The buffer of trackId holds at least size bytes afterwards (its bytes
    // are kept; it only grows, so a buffer asked for again with the same
    // size is not allocated again). False for a negative size.
    bool MakeBuffer(int32_t size, int32_t trackId);
    // The buffer of trackId (null without one) and the bytes of it that hold data.
    char* GetBuffer(int32_t trackId);
    int32_t GetBufferSize(int32_t trackId) const;
    // False when size is negative or more than the buffer holds.
    bool SetDataSize(int32_t size, int32_t trackId);
    int32_t GetDataSize(int32_t trackId) const;
    // The data size back to 0: the buffer is free for the next sample.
    void ClearData(int32_t trackId);

    // Per track index.
    APlayContext* players[kQTMaxTracks] = {};
    int32_t lastFrame[kQTMaxTracks];  // -1: none yet
    uint32_t mediaTypes[kQTMaxTracks] = {};
    bool endOfData[kQTMaxTracks] = {};

    GenVideoExpConsumer* videoConsumer = nullptr;
    AudioExportMixWriter* audioWriter = nullptr;
    SoundMasterConsumer* soundMasterConsumer = nullptr;
    IExportSetting* exportSetting = nullptr;
    IExportProgress* progress = nullptr;

    int32_t videoTrackID = -1;  // -1: no video track yet
    int32_t audioTrackIDs[kQTMaxTracks] = {};
    int32_t audioTrackIDCount = 0;
    int32_t audioTrackCount = 0;  // sound tracks to make; set by the audio writer

    int32_t duration = 0;   // frames of the export (out - in)
    int32_t timeScale = 0;  // the movie time scale, 1000 units per frame
    uint32_t exportType = 0;

    // The export's rendered video tracks (QTTrackHack), at most kQTMaxTracks;
    // owned by the state.
    AObject* trackHacks[kQTMaxTracks] = {};
    int32_t trackHackCount = 0;

    int32_t audioProgressCounter = 0;  // advanced by the audio writer
    int32_t sampleDescriptionCount = 0;
    bool audioPassActive = false;
    int32_t hostFlag = 0;

private:
    struct TrackBuffer {
        int32_t trackId = 0;
        std::vector<char> bytes;
        int32_t dataSize = 0;
    };
    TrackBuffer* Find(int32_t trackId);
    const TrackBuffer* Find(int32_t trackId) const;

    NUXPtr<QTWrapper::IQTExportManager> m_manager;
    int32_t m_trackIds[kQTMaxTracks] = {};
    int32_t m_trackCount = 0;
    std::vector<TrackBuffer> m_buffers;
};
