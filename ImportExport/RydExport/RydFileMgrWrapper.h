#pragma once

// One RYD file written through the file-manager library: the wrapper opens
// the file manager for the export's video standard, tracks and compression,
// fills pooled buffers with coded pictures (track 0), ANC packets (track 4,
// ten per buffer) and interleaved stereo PCM (tracks 8 to 15, one per pair of
// channels) and hands them over. The file manager gives each buffer back
// through RecordCallback on its own threads; the buffers' pools are the only
// state the two sides share (see RydBufferManager).
//
// Every failure raises an XError; the exporter then sets the abort flag.
// The file is complete only once Close has succeeded: the file manager writes
// in the background and reports a failed write only there. A wrapper
// destroyed without a successful Close closes the file as aborted.

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "engine/ExactEditRate.h"
#include "engine/ProjectType.h"
#include "engine/VideoVitals.h"
#include "filemgr/FileMgr.h"

#include "ImportExport/RydExport/RydAudioCache.h"
#include "ImportExport/RydExport/RydBufferManager.h"

struct RydVideoParams {
    videoFormat_t videoFormat = kVideoFormat_None;
    ExactEditRate_t editRate;
    int32_t bitRate = 0;     // bits per second
    int32_t formatCode = 0;  // MPEG-2: 2 and 3 choose the compression type
    int32_t gopLength = 0;
    int32_t width = 0;
};

struct RydAudioParams {
    int32_t bytesPerSample = 0;
    int32_t sampleRate = 0;
    int32_t channelCount = 0;  // 0: no audio
};

// The ANC packet: 16424 bytes of which 16384 carry the frame's data.
inline constexpr uint32_t kRydAncPacketBytes = 16424;
inline constexpr uint32_t kRydAncDataBytes = 16384;
inline constexpr int32_t kRydAncPacketsPerBuffer = 10;
inline constexpr int32_t kRydMaxAudioPairs = 8;

class RydFileMgrWrapper {
public:
    explicit RydFileMgrWrapper(bool consoleMessages);
    // Closes a file that Close did not close as aborted, and frees the file
    // manager before the buffers, so that no callback comes after them.
    ~RydFileMgrWrapper();
    RydFileMgrWrapper(const RydFileMgrWrapper&) = delete;
    RydFileMgrWrapper& operator=(const RydFileMgrWrapper&) = delete;

    void Open(const char16_t* path, const RydVideoParams& video, const RydAudioParams& audio,
              bool hasAnc);

    // One coded picture: data then data2; videoInfo carries the AVC mapper values.
    void AddVideoFrame(const uint8_t* data, int32_t size, const uint8_t* data2, int32_t size2,
                       bool last, const VideoInfo_t& videoInfo);
    // One frame's ANC data, at most 16384 bytes.
    void AddANCData(const uint8_t* data, uint32_t size, uint32_t frame, bool last);
    // Bytes of one channel; channels past the eighth pair are ignored.
    void WriteAudio(int32_t channel, const uint8_t* data, uint32_t bytes);
    // Hands over all audio still held, at the end of the audio.
    void FlushAudio();
    // Ends the file: without the abort flag the ANC packets still being
    // batched go as the track's last buffer, then the file manager writes
    // what it holds and closes the file (with the abort flag, it drops them
    // and deletes the file). Raises "Ryd FileManger Close failed." when the
    // file manager could not write or close it; the abort flag is then set and
    // the file is gone. Nothing is done once closed or when never opened.
    void Close();

    // Whether the engine may deliver more: video while 20 buffers of the video
    // pool are left, audio until every active pair has 50 buffers out, ANC
    // while one is left.
    bool CanAcceptVideo();
    bool CanAcceptAudio();
    bool CanBufferANCData();

    double GetEditRate() const { return m_editRate; }
    int32_t GetMaxAudioChannels() const { return 2 * kRydMaxAudioPairs; }

    void SetAbort(bool abort) { m_abort = abort; }
    bool GetAbort() const { return m_abort; }
    // Samples per channel in each of the engine's audio blocks: a pair's
    // buffer holds two blocks of each side. Raises "Invalid audio block length
    // for Ryd Export." for a length below 1 (WriteAudio does too while none is
    // set), which would make every buffer empty.
    void SetAudioBlockLength(int32_t samples);

    double GetVideoTime() const { return m_videoTime; }
    double GetAudioTime() const { return m_audioTime; }
    // The pools, once open (null before).
    RydBufferManager* GetBufferManager() { return m_bufferManager.get(); }

    // Given to the file manager: releases the record's buffer to the buffer
    // manager that `context` is (nothing without one).
    static void RecordCallback(void* context, uint32_t ignored, MEMBUF* record);

private:
    struct FileMgrDeleter {
        void operator()(CFileMgrBase* manager) const { CFileMgrBase::DestroyFileMgr(manager); }
    };

    RydBufferManager& Buffers();
    MEMBUF* Acquire(uint32_t size, int32_t pool, const char* failure);
    void Submit(uint8_t track, MEMBUF* record);
    void OpenTracks(const RydVideoParams& video, bool hasAnc, int32_t pairs);
    uint64_t AudioChunkBytes() const;

    // Hands the ANC buffer being filled to the file manager; false (and the
    // buffer still pending) when it refuses it.
    bool SendAncBuffer(bool last);
    void SubmitPendingAnc();

    std::unique_ptr<CFileMgrBase, FileMgrDeleter> m_fileMgr;
    bool m_closed = false;
    bool m_videoFirst = true;
    bool m_ancFirst = true;
    bool m_abort = false;
    bool m_consoleMessages;
    std::unique_ptr<RydBufferManager> m_bufferManager;
    double m_editRate = 0;
    MEMBUF* m_ancBuffer = nullptr;
    int32_t m_ancPacketCount = 0;
    RydAudioCache m_audioCache;
    std::array<uint8_t, kRydMaxAudioPairs + 1> m_pairTrack{};
    std::array<uint32_t, kRydMaxAudioPairs + 1> m_pairOpenBit{};
    std::array<int32_t, kRydMaxAudioPairs + 1> m_pairPool{};
    std::array<bool, kRydMaxAudioPairs + 1> m_pairFirst{};
    std::map<int32_t, MEMBUF*> m_pendingAudio;
    RydAudioParams m_audio;
    double m_audioTime = 0;
    double m_videoTime = 0;
    int32_t m_firstPair = 1;
    bool m_isMpeg2 = false;
    bool m_isType13 = false;
    bool m_isType14 = false;
    int32_t m_audioBlockLength = 0;
};
