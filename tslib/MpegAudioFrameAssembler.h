#pragma once

// Cuts an MPEG-1 audio byte stream that arrives in chunks of any size into
// frames. A frame is delivered once the header behind it has been seen and
// matches; Flush hands over the last frame of the stream.

#include <cstdint>

#include "win/WinTypes.h"

#include "tslib/MpegAudio.h"
#include "tslib/PESHeader.h"

namespace NS_ParseTS3 {

// One delivered frame. The PES header and position records are those that
// came with the data in which the frame's header was completed, the first
// such frame of that data (cleared when none did).
struct MPEGAudioFrameRecord {
    PESHeaderInfo PESHeader;
    StreamPosition Position;
    uint8_t Valid = 1;
    uint32_t HeaderWord = 0;  // the frame's first four bytes, big-endian
    const uint8_t* Data = nullptr;
    uint32_t Length = 0;
};

// position is the frame's position record, null when none travelled with it.
using MPEGAudioFrameCallback = void (*)(const MPEGAudioFrameRecord* frame, void* context,
                                        const StreamPosition* position);

struct MPEGAudioPushRecord {
    const uint8_t* Data = nullptr;
    uint32_t Length = 0;
    const PESHeaderInfo* PESHeader = nullptr;
    const StreamPosition* Position = nullptr;
};

class MPEGAudioFrameAssembler {
public:
    // The largest MPEG-1 frame (Layer II, 384 kbit/s at 32 kHz, padded) and
    // the header behind it.
    static constexpr uint32_t kBufferBytes = 1729 + 4;

    void SetCallback(MPEGAudioFrameCallback callback, void* context);

    // 0 when the data is used up; E_FAIL when the frame needs more data. Bytes
    // before a frame header are dropped; a header may end in later data. A
    // frame not followed by a matching header is dropped, and the frames are
    // looked for again from where that header should have been.
    HRESULT Push(const uint8_t* data, uint32_t n, const PESHeaderInfo* pesHeader,
                 const StreamPosition* position);
    // A PES header record made from the stamps when either is given.
    HRESULT PushWithTimestamps(const uint8_t* data, uint32_t n, const uint64_t* pts,
                               const uint64_t* dts);
    HRESULT PushRecord(const MPEGAudioPushRecord* record);
    // Delivers the frame being collected when all of its bytes are there,
    // then forgets what is buffered.
    HRESULT Flush();
    // Forgets everything, the count of delivered frames too.
    void Reset();

    uint64_t FramesDelivered() const { return m_frames; }

private:
    void Restart();
    bool HuntInHeld(const uint8_t* data, uint32_t n, uint32_t& at);
    bool Hunt(const uint8_t* data, uint32_t n, uint32_t& at);
    void Resynchronise(uint32_t from);
    void Attach(const PESHeaderInfo* pesHeader, const StreamPosition* position);
    void Deliver(uint32_t length);

    uint8_t m_buffer[kBufferBytes] = {};
    uint32_t m_fill = 0;
    MPEGAudioHeader m_header{};
    uint32_t m_state = 0;  // 0 looking for a frame header, 1 inside a frame
    uint64_t m_frames = 0;
    bool m_hasRecords = false;
    PESHeaderInfo m_pesHeader;
    StreamPosition m_position;
    uint64_t m_recordsFrame = 0;  // the frame the records belong to
    MPEGAudioFrameCallback m_callback = nullptr;
    void* m_context = nullptr;
};

}  // namespace NS_ParseTS3
