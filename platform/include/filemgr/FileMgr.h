#pragma once

// The file-manager library: writes one RYD clip file from buffers that the
// caller fills and hands over track by track.
//
// The caller makes a manager (CFileMgrBase::CreateFileMgr), opens the file with
// the tracks it will write, describes each track, attaches a record callback
// and then submits buffers with AddBuffer. The manager writes every buffer on
// its own threads and gives it back through the record callback, also on its
// own threads: a buffer belongs to the manager from AddBuffer until the
// callback returns it. Close writes what is still queued (or, aborting, drops
// it) and returns before it, after the last callback.

#include <cstddef>
#include <cstdint>

// Tracks: 0 video, 4 ancillary data, 8 to 15 audio (one stereo pair each).
inline constexpr uint8_t kFMVideoTrack = 0;
inline constexpr uint8_t kFMAncTrack = 4;
inline constexpr uint8_t kFMFirstAudioTrack = 8;
inline constexpr uint8_t kFMLastAudioTrack = 15;

// Open flags: the tracks the file will hold.
inline constexpr uint32_t kFMOpenVideo = 0x1;         // track 0
inline constexpr uint32_t kFMOpenAnc = 0x10;          // track 4
inline constexpr uint32_t kFMOpenFirstAudio = 0x100;  // track 8; 0x200 track 9 ... 0x8000 track 15

// Buffer flags.
inline constexpr uint32_t kFMBufferKey = 0x1;  // I picture, or a buffer of audio or ANC data
inline constexpr uint32_t kFMBufferFirst = 0x8;
inline constexpr uint32_t kFMBufferLast = 0x10;
inline constexpr uint32_t kFMBufferP = 0x100;
inline constexpr uint32_t kFMBufferB = 0x200;
inline constexpr uint32_t kFMBufferPictureInfo = 0x400;

// One buffer, as the library keeps it: 160 bytes. The caller fills the named
// fields and leaves the others zero.
struct MEMBUF {
    uint8_t* data = nullptr;        // 0
    uint32_t capacity = 0;          // 8: bytes at data
    uint32_t reserved12 = 0;        // 12
    uint8_t* current = nullptr;     // 16: where the bytes to write start
    uint32_t length = 0;            // 24: bytes to write
    uint32_t flags = 0;             // 28: kFMBuffer*
    uint8_t reserved32[24] = {};    // 32
    uint8_t pictureByte = 0;        // 56: MPEG-2 temporal reference, AVC mapper byte
    uint8_t reserved57[87] = {};    // 57
    uint32_t mapperValue2 = 0;      // 144: AVC
    uint32_t mapperValue1 = 0;      // 148: AVC
    uint8_t mapperPictureType = 0;  // 152: AVC
    uint8_t reserved153[7] = {};    // 153
};
static_assert(sizeof(MEMBUF) == 160);
static_assert(offsetof(MEMBUF, current) == 16 && offsetof(MEMBUF, length) == 24 &&
              offsetof(MEMBUF, flags) == 28 && offsetof(MEMBUF, pictureByte) == 56 &&
              offsetof(MEMBUF, mapperValue2) == 144 && offsetof(MEMBUF, mapperValue1) == 148 &&
              offsetof(MEMBUF, mapperPictureType) == 152);

// Status handed to the record callback.
inline constexpr uint32_t kFMRecordWritten = 0;
inline constexpr uint32_t kFMRecordDropped = 1;  // not written: the file was closed as aborted

// Gives a buffer back; called on one of the manager's threads, never on the
// thread that submitted the buffer. It must not call the manager.
using FMRecordCallback = void (*)(void* context, uint32_t status, MEMBUF* record);

// A track's compression parameters: entries of [length = data bytes + 2, tag,
// data] in `entries`, `used` bytes of them.
struct FMCompressionParams {
    uint8_t entries[64] = {};
    uint32_t used = 0;
};

class CFileMgrBase {
public:
    // A manager for one clip of this format (1) and video standard (2 to 5);
    // null for any other.
    static CFileMgrBase* CreateFileMgr(int32_t clipFormat, int32_t videoStandard);
    // Closes an open file as aborted, then frees the manager; null is allowed.
    static void DestroyFileMgr(CFileMgrBase* manager);

    // Slots in order. Every operation answers true on success.
    virtual ~CFileMgrBase() = default;
    // Creates the file (mode 1: a new file) with the tracks of the open flags.
    virtual bool Open(const char16_t* path, int32_t mode, uint32_t openFlags) = 0;
    // Writes or (aborting) drops the queued buffers, gives them all back and
    // closes the file. A file closed as aborted is deleted. Buffers are
    // written in the background: a write that failed there is reported only
    // here, as false (and the file is deleted as if aborted).
    virtual bool Close(bool abort) = 0;
    virtual bool Reserved3() = 0;
    virtual bool Reserved4() = 0;
    virtual bool AttachRecordCallback(FMRecordCallback callback, void* context) = 0;
    // Queues the buffer for the track: `length` bytes from `current`, which
    // must lie inside the buffer's capacity.
    virtual bool AddBuffer(uint8_t track, MEMBUF* record) = 0;
    // params: an FMCompressionParams or null; length: its used bytes.
    virtual bool SetCompressionType(uint8_t type, uint8_t track, uint8_t subKind,
                                    const void* params, uint32_t length) = 0;
    virtual bool Reserved8() = 0;
    virtual bool SetExpectedBandwidth(double megabitsPerSecond, uint8_t track) = 0;
    virtual bool Reserved10() = 0;
    virtual bool SetByteRate(double bytesPerSecond, uint8_t track) = 0;
    virtual bool Reserved12() = 0;
    virtual bool SetSampleSize(uint32_t bytesPerUnit, uint8_t track) = 0;
    virtual bool Reserved14() = 0;
    virtual bool Reserved15() = 0;
    virtual bool Reserved16() = 0;
    // Background writing: buffers are written and given back on the manager's
    // own threads. It is the only mode this library has: true answers true,
    // false answers false and changes nothing.
    virtual bool SetBackgroundWriting(bool on) = 0;

protected:
    CFileMgrBase() = default;
    CFileMgrBase(const CFileMgrBase&) = delete;
    CFileMgrBase& operator=(const CFileMgrBase&) = delete;
};
