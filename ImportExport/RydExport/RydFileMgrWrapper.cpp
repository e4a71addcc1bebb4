/*
 * Opens a RYD file for one video standard and rate class, then turns coded pictures, ANC data and
 * per-channel PCM into pooled MEMBUF records that go to the file manager. Open must succeed before
 * data is added, and the audio block length must be set before WriteAudio. At the end, FlushAudio
 * has to run before Close, because Close submits a part-filled ANC buffer but no held audio. A
 * record belongs to this code until AddBuffer accepts it; from then on the file manager may return
 * it through RecordCallback at any moment. A refused ANC or audio record stays available for
 * another attempt, while a refused picture returns to its pool.
 */
#include "ImportExport/RydExport/RydFileMgrWrapper.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include <unicode/unistr.h>

#include "core/Assert.h"
#include "core/Console.h"
#include "core/XError.h"
#include "engine/AWinFileSystemObject.h"
#include "threads/TimeAPI.h"
#include "win/WinTypes.h"

#include "ImportExport/MpegExport/Mpeg2PictureInfo.h"
#include "base/ByteOrder.h"
#include "base/ErrorBoundary.h"
#include "base/LogicAssert.h"

namespace {

constexpr int32_t kClipFormat = 1;
constexpr uint32_t kAncBufferBytes = kRydAncPacketBytes * kRydAncPacketsPerBuffer;  // 164240
// The low half, 0x4028, is 16424, so this tag has to change together with kRydAncPacketBytes.
constexpr uint32_t kAncPacketTag = 0x00034028;  // 3 << 16 | the packet length
constexpr uint8_t kPcmCompressionType = 32;
constexpr uint8_t kType13 = 13;
constexpr uint8_t kType14 = 14;
constexpr int32_t kMaxMpeg2GopLength = 23;
constexpr int64_t kVideoHeadroom = 20;
constexpr int64_t kAudioBacklog = 50;
constexpr int64_t kWarningIntervalMicroseconds = 5000000;
constexpr const char* kAudioAcquireFailed =
    "Could not acquire buffer for Audio data for Ryd Export.";
constexpr const char* kAddBufferFailed = "Ryd FileManger AddBuffer failed.";
constexpr const char* kBadBlockLength = "Invalid audio block length for Ryd Export.";

// The bit rates of compression types 13 and 14 and the bandwidth (Mbit/s) the
// file manager is told for each.
struct RateClass {
    int32_t bitRate;
    int32_t bandwidth;
};
// Rates are compared exactly, so each bandwidth is listed once with its round rate and once with a
// slightly lower one: 17999872 and 18000000 both give 12, while 17999999 matches nothing.
constexpr RateClass kType13Rates[] = {{17999872, 12}, {18000000, 12}, {37499904, 25},
                                      {37500000, 25}, {74999808, 50}, {75000000, 50}};
// Type 14: the rates as the compression tables give them win over a GOP length,
// the round ones do not.
constexpr RateClass kType14ExactRates[] = {{24999936, 25}, {34996224, 35}, {49999872, 50}};
// Open tries these after the GOP length check: 50000000 with a GOP length of 15 becomes MPEG-2,
// and with a GOP length of 0 it becomes type 14.
constexpr RateClass kType14PlainRates[] = {{25000000, 25}, {35000000, 35}, {50000000, 50}};

// Answers a pointer into the constant table, so it never dangles, or null when no entry has
// exactly this bit rate.
template <size_t N>
const RateClass* FindRate(const RateClass (&table)[N], int32_t bitRate) {
    const auto it =
        std::find_if(table, table + N, [&](const RateClass& c) { return c.bitRate == bitRate; });
    return it != table + N ? it : nullptr;
}

struct StandardEntry {
    videoFormat_t format;
    ExactEditRate_t rate;
    int32_t standard;
};
// Format and edit rate must match in the same entry: 1080i at 25 gives 5, while 1080i at 50
// matches none and raises the error.
constexpr StandardEntry kVideoStandards[] = {{kVideoFormat_1080i, ER_29_97, 4},
                                             {kVideoFormat_1080i, ER_25, 5},
                                             {kVideoFormat_720p, ER_59_940, 2},
                                             {kVideoFormat_720p, ER_50, 3}};

int32_t VideoStandard(const RydVideoParams& video) {
    for (const StandardEntry& e : kVideoStandards) {
        if (e.format == video.videoFormat && EqualExactEditRate(e.rate, video.editRate)) {
            return e.standard;
        }
    }
    +XError("unrecognized video format");
}

// The unary plus is what raises an XError; building one without it would let the code carry on.
void Require(bool ok, const char* failure) {
    if (!ok) +XError(failure);
}

// The host path as the current code page (UTF-8 here) spells it.
std::string NarrowPath(const char16_t* path) {
    std::string narrow;
    // UnicodeString reads up to the terminating zero. A null path gives an empty string, so the
    // error text can still be built.
    if (path != nullptr) icu::UnicodeString(path).toUTF8String(narrow);
    return narrow;
}

// A buffer taken from the pools and given back unless it was handed on, so
// that a failure leaves the pools as they were.
class BufferLease {
public:
    BufferLease(RydBufferManager& buffers, MEMBUF* record) : m_buffers(buffers), m_record(record) {}
    ~BufferLease() {
        // Runs during unwinding too, so an error between acquiring a buffer and handing it on does
        // not shrink the pool.
        if (m_record != nullptr) m_buffers.ReleaseBuffer(m_record);
    }
    BufferLease(const BufferLease&) = delete;
    BufferLease& operator=(const BufferLease&) = delete;
    MEMBUF& Get() { return *m_record; }
    // Leaves null behind, so the destructor has nothing to release once the buffer belongs to
    // someone else.
    MEMBUF* HandOn() { return std::exchange(m_record, nullptr); }

private:
    RydBufferManager& m_buffers;
    MEMBUF* m_record;
};

// The back-pressure warnings are paced process-wide.
struct StallWarning {
    // Atomic because exporters in the same process share these two values. Video and audio each
    // have their own pair, so a stall in one does not silence the other's warning.
    std::atomic<double> lastSeen{0};
    std::atomic<int64_t> lastWarning{0};
};
StallWarning g_videoStall;
StallWarning g_audioStall;

// Warns when the refused stream's time has not moved since its previous
// refusal and the last warning is more than five seconds old.
void WarnWhenStalled(StallWarning& stall, double time, const char* text, double videoTime,
                     double audioTime) {
    const int64_t now = Threads::TimeAPI::Now();
    // Example: a refusal at 3.2 s after one at 3.0 s only stores 3.2. The next refusal still at
    // 3.2 s warns, provided that more than 5000000 microseconds have passed since the last
    // warning.
    if (time != stall.lastSeen.load() ||
        now - stall.lastWarning.load() <= kWarningIntervalMicroseconds) {
        stall.lastSeen.store(time);
        return;
    }
    stall.lastWarning.store(now);
    dprintf1("%s", text);
    char line[128];
    std::snprintf(line, sizeof line, "video time %5.3f sec, audio time %5.3f sec\n",
                  float(videoTime), float(audioTime));
    dprintf1("%s", line);
    dprintf1("%s", "RydFileMgrWrapper diagnostic: \n");
    dprintf1("%s", "\n");
}

}  // namespace

RydFileMgrWrapper::RydFileMgrWrapper(bool consoleMessages) : m_consoleMessages(consoleMessages) {}

// The explicit order matters. Members are destroyed in reverse order of declaration, which would
// free m_bufferManager before m_fileMgr and leave the record callback with a dangling context.
RydFileMgrWrapper::~RydFileMgrWrapper() {
    if (m_fileMgr) {
        // A file never closed here was never confirmed as written: it is not
        // kept. The answer adds nothing to that.
        if (!m_closed) m_fileMgr->Close(true);
        // Once destroyed the file manager has given every buffer back.
        m_fileMgr.reset();
    }
    m_bufferManager.reset();
}

void RydFileMgrWrapper::Close() {
    if (!m_fileMgr || m_closed) return;
    // This can raise before m_closed is set. The file then still counts as open, and the
    // destructor closes it as aborted.
    if (!m_abort) SubmitPendingAnc();
    // Set before the call, so that a failed close is not tried a second time by the destructor.
    m_closed = true;
    if (!m_fileMgr->Close(m_abort)) {
        m_abort = true;
        +XError("Ryd FileManger Close failed.");
    }
}

void RydFileMgrWrapper::SetAudioBlockLength(int32_t samples) {
    if (samples < 1) +XError(kBadBlockLength);
    m_audioBlockLength = samples;
}

void RydFileMgrWrapper::Open(const char16_t* path, const RydVideoParams& video,
                             const RydAudioParams& audio, bool hasAnc) {
    m_editRate = EditRateFromExactEditRate(video.editRate);
    m_audio = audio;
    // Negative values are clamped to 0 before the cast, since they would otherwise turn into huge
    // unsigned sizes.
    m_audioCache.Setup(uint32_t(std::max(audio.bytesPerSample, 0)),
                       uint32_t(std::max(audio.channelCount, 0)),
                       uint32_t(std::max(audio.sampleRate, 0)));
    // These three tables are indexed by pair, counted from 1. Pair 3 (channels 4 and 5) has track
    // 10, open bit 0x400 and pool 4. Each open bit is 1 shifted left by the track number, so the
    // two tables must change together.
    m_pairTrack = {0, 8, 9, 10, 11, 12, 13, 14, 15};
    m_pairOpenBit = {0, 0x100, 0x200, 0x400, 0x800, 0x1000, 0x2000, 0x4000, 0x8000};
    m_pairPool = {11, 2, 3, 4, 5, 6, 7, 8, 9};  // pair 0 is never used
    m_pairFirst.fill(true);
    m_bufferManager = std::make_unique<RydBufferManager>();

    const int32_t standard = VideoStandard(video);

    m_isMpeg2 = m_isType13 = m_isType14 = false;
    // The order of these tests decides the type. A listed type 13 or exact type 14 rate wins
    // whatever the GOP length is; a GOP length of 1 to 23 then means MPEG-2, and the round type 14
    // rates come last.
    if (FindRate(kType13Rates, video.bitRate) != nullptr) {
        m_isType13 = true;
    } else if (FindRate(kType14ExactRates, video.bitRate) != nullptr) {
        m_isType14 = true;
    } else if (video.gopLength >= 1 && video.gopLength <= kMaxMpeg2GopLength) {
        m_isMpeg2 = true;
    } else if (FindRate(kType14PlainRates, video.bitRate) != nullptr) {
        m_isType14 = true;
    } else {
        +XError("unrecognized video bit rate");
    }

    m_fileMgr.reset(CFileMgrBase::CreateFileMgr(kClipFormat, standard));
    Require(m_fileMgr != nullptr, "Ryd FileManger CreateFileMgr failed.");
    Require(m_fileMgr->SetBackgroundWriting(true), "Ryd FileManger SetBackgroundWriting failed.");

    // Rounds an odd channel count up to a whole pair and caps the result: 5 channels give 3 pairs,
    // 16 give 8 and 20 also give 8. The test for 0 is needed because (0 - 1) / 2 + 1 would be 1.
    const int32_t pairs =
        audio.channelCount <= 0 ? 0 : std::min((audio.channelCount - 1) / 2 + 1, kRydMaxAudioPairs);
    uint32_t openFlags = kFMOpenVideo;
    if (hasAnc) openFlags |= kFMOpenAnc;
    // Three pairs add 0x100, 0x200 and 0x400. OpenTracks must configure the same set of tracks, so
    // it is given the same pair count.
    for (int32_t pair = m_firstPair; pair <= pairs; ++pair)
        openFlags |= m_pairOpenBit[size_t(pair)];
    if (!m_fileMgr->Open(path, 1, openFlags)) {
        const std::string narrow = NarrowPath(path);
        // The name is checked only after a failed open, to choose the more helpful of the two
        // messages.
        const char* text = AWinFileSystemObject::IsValidFilename(narrow.c_str(), 2)
                               ? "Ryd FileManger Open failed."
                               : "Ryd FileManager: Invalid tape ID or file name";
        +XError(text).AddParam("str path", narrow);
    }
    // The file manager keeps a raw pointer to the pools as the callback's context, so the pools
    // must outlive it.
    Require(m_fileMgr->AttachRecordCallback(&RecordCallback, m_bufferManager.get()),
            "Ryd FileManger AttachRecordCallback failed.");
    OpenTracks(video, hasAnc, pairs);
}

void RydFileMgrWrapper::OpenTracks(const RydVideoParams& video, bool hasAnc, int32_t pairs) {
    constexpr const char* kCompressionFailed = "Ryd FileManger SetCompressionType failed.";
    constexpr const char* kBandwidthFailed = "Ryd FileManger SetExpectedBandwidth failed.";
    constexpr const char* kByteRateFailed = "Ryd FileManger SetByteRate failed.";
    constexpr const char* kSampleSizeFailed = "Ryd FileManger SetSampleSize failed.";

    uint8_t type = 0;
    uint8_t subKind = 0;
    double bandwidth = 0;
    if (m_isMpeg2) {
        type = video.formatCode == 2 ? 2 : video.formatCode == 3 ? 1 : 0;
        // The division is done in integers, so a fraction of a megabit is dropped: 19500000 gives
        // 19.
        bandwidth = double(video.bitRate / 1000000);
        subKind = video.videoFormat == kVideoFormat_1080i && video.width == 1440 ? 1 : 0;
    } else {
        // The lookups repeat those in Open on the same tables, so rate cannot be null when it is
        // read below. A new rate class has to be added in both places.
        const RateClass* rate = m_isType13 ? FindRate(kType13Rates, video.bitRate) : nullptr;
        if (m_isType14) {
            rate = FindRate(kType14ExactRates, video.bitRate);
            if (rate == nullptr) rate = FindRate(kType14PlainRates, video.bitRate);
        }
        type = m_isType13 ? kType13 : kType14;
        bandwidth = rate->bandwidth;
        subKind = 2;
    }
    FMCompressionParams params;
    // The GOP length is the one entry that depends on the video; the others are fixed.
    const uint8_t entries[] = {3, 1, 3, 3, 2, uint8_t(video.gopLength), 3, 3, 1};
    std::copy(std::begin(entries), std::end(entries), params.entries);
    params.used = sizeof entries;
    Require(m_fileMgr->SetCompressionType(type, kFMVideoTrack, subKind, &params, params.used),
            kCompressionFailed);
    Require(m_fileMgr->SetExpectedBandwidth(bandwidth, kFMVideoTrack), kBandwidthFailed);

    if (hasAnc) {
        // One packet per frame, whatever the amount of data in it: at 25 frames per second this is
        // 410600 bytes per second.
        Require(m_fileMgr->SetByteRate(m_editRate * double(kRydAncPacketBytes), kFMAncTrack),
                kByteRateFailed);
        Require(m_fileMgr->SetSampleSize(kRydAncPacketBytes, kFMAncTrack), kSampleSizeFailed);
    }

    // Leaving here keeps an export without audio from failing on its sample size of 0 bytes.
    if (pairs == 0) return;
    uint8_t pcmFormat = 0;
    if (m_audio.bytesPerSample == 2) {
        pcmFormat = 1;
    } else if (m_audio.bytesPerSample == 3) {
        pcmFormat = 2;
    } else {
        +XError("Invalid bytes per sample.");
    }
    // One sample of both channels: 6 bytes at 24 bits, which at 48000 Hz makes 288000 bytes per
    // second for each pair.
    const uint32_t frameBytes = uint32_t(m_audio.bytesPerSample) * 2;
    for (int32_t pair = m_firstPair; pair <= pairs; ++pair) {
        const uint8_t track = m_pairTrack[size_t(pair)];
        Require(m_fileMgr->SetCompressionType(kPcmCompressionType, track, pcmFormat, nullptr, 0),
                kCompressionFailed);
        Require(m_fileMgr->SetByteRate(double(m_audio.sampleRate) * frameBytes, track),
                kByteRateFailed);
        Require(m_fileMgr->SetSampleSize(frameBytes, track), kSampleSizeFailed);
    }
}

RydBufferManager& RydFileMgrWrapper::Buffers() {
    QEL_LOGIC_ASSERT(m_bufferManager != nullptr && m_fileMgr != nullptr);
    return *m_bufferManager;
}

// The caller owns the record it gets and must lease it, keep it as pending or submit it; otherwise
// it is lost to the pool.
MEMBUF* RydFileMgrWrapper::Acquire(uint32_t size, int32_t pool, const char* failure) {
    MEMBUF* record = nullptr;
    Require(Buffers().AcquireBuffer(size, &record, pool) == kRydBufferOK, failure);
    return record;
}

// When this raises, the file manager has not taken the record and the caller still owns it.
void RydFileMgrWrapper::Submit(uint8_t track, MEMBUF* record) {
    Require(m_fileMgr->AddBuffer(track, record), kAddBufferFailed);
}

void RydFileMgrWrapper::AddVideoFrame(const uint8_t* data, int32_t size, const uint8_t* data2,
                                      int32_t size2, bool last, const VideoInfo_t& videoInfo) {
    QEL_LOGIC_ASSERT(size >= 0 && size2 >= 0);
    const uint32_t length = uint32_t(size) + uint32_t(size2);
    BufferLease lease(
        Buffers(),
        Acquire(length, kRydVideoPool, "Could not acquire buffer for Video data for Ryd Export."));
    MEMBUF& record = lease.Get();
    // The tests keep memcpy from being called with a null pointer when one of the two parts is
    // empty.
    if (size > 0) std::memcpy(record.data, data, size_t(size));
    if (size2 > 0) std::memcpy(record.data + size, data2, size_t(size2));
    record.length = length;
    record.current = record.data;
    if (m_videoFirst) record.flags |= kFMBufferFirst;
    if (last) record.flags |= kFMBufferLast;

    if (m_isMpeg2) {
        // Parses the joined copy rather than the two parts, so a header split between data and
        // data2 is seen whole. A picture that is neither P nor B is marked as a key picture.
        const Mpeg2PictureInfo picture = GetMpeg2PictureInfo(record.data, int32_t(length));
        record.flags |= picture.pictureCodingType == kMpeg2PictureP   ? kFMBufferP
                        : picture.pictureCodingType == kMpeg2PictureB ? kFMBufferB
                                                                      : kFMBufferKey;
        record.pictureByte = uint8_t(picture.temporalReference);
    } else {
        FTL_ASSERT(videoInfo.m_mapperInfoValid);
        // Only the low two bits choose the flag: a value of 6 gives 2, a P picture. The whole
        // value is still stored in the record below.
        switch (videoInfo.m_pictureType & 0x3) {
            case 0:
                record.flags |= kFMBufferKey;
                break;
            case 2:
                record.flags |= kFMBufferP;
                break;
            case 3:
                record.flags |= kFMBufferB;
                break;
            default:
                FTL_ASSERT(FALSE);
                record.flags |= kFMBufferKey;
                break;
        }
        record.mapperPictureType = videoInfo.m_pictureType;
        record.mapperValue1 = videoInfo.m_mapperValue1;
        record.mapperValue2 = videoInfo.m_mapperValue2;
        record.pictureByte = videoInfo.m_mapperByte;
    }
    record.flags |= kFMBufferPictureInfo;

    Submit(kFMVideoTrack, &record);
    // The lease lets go only after Submit has succeeded, so a refused picture returns to its pool.
    // From here on the record must not be touched, as the file manager may already have released
    // it.
    lease.HandOn();
    // Cleared after the picture was accepted, so that a refused first picture leaves the flag for
    // the next one.
    m_videoFirst = false;
    m_videoTime += 1.0 / m_editRate;
}

// The frame number is ignored: packets are stored in the order of the calls. A part-filled buffer
// stays in m_ancBuffer between calls until it is full, last is set or Close submits it.
void RydFileMgrWrapper::AddANCData(const uint8_t* data, uint32_t size, uint32_t, bool last) {
    if (size > kRydAncDataBytes) +XError("RydExporter::Ancillary Data size is too big.");
    RydBufferManager& buffers = Buffers();
    const bool fresh = m_ancBuffer == nullptr;
    if (fresh) {
        m_ancBuffer = Acquire(kAncBufferBytes, kRydAncPool,
                              "Could not acquire buffer for ANC data for Ryd Export.");
        m_ancPacketCount = 0;
    }
    MEMBUF& record = *m_ancBuffer;
    // Copies the record's fields, not its data, so that flags and length can be put back if the
    // full buffer is refused.
    const MEMBUF before = record;

    // The data block is reused: every byte of the packet is written.
    uint8_t* packet = record.data + size_t(m_ancPacketCount) * kRydAncPacketBytes;
    std::memset(packet, 0, kRydAncPacketBytes);
    PutLE32(packet, kAncPacketTag);
    PutLE32(packet + 4, 1);
    // The true size is stored because the packet length is fixed and the rest of it is zeros. Data
    // starts at byte 40, and 40 + 16384 fills the 16424 bytes exactly.
    PutLE32(packet + 36, size);
    if (size > 0) std::memcpy(packet + 40, data, size);
    if (m_ancFirst) record.flags |= kFMBufferFirst;
    ++m_ancPacketCount;
    if (m_ancPacketCount < kRydAncPacketsPerBuffer && !last) return;
    if (SendAncBuffer(last)) return;
    // As before this frame: its packet is added again by the next call.
    if (fresh) {
        buffers.ReleaseBuffer(m_ancBuffer);
        m_ancBuffer = nullptr;
    } else {
        record = before;
    }
    // Applies to both cases: a fresh buffer goes from 1 back to 0, and a full one from 10 to 9, so
    // the next packet overwrites the refused one.
    --m_ancPacketCount;
    +XError(kAddBufferFailed);
}

bool RydFileMgrWrapper::SendAncBuffer(bool last) {
    MEMBUF& record = *m_ancBuffer;
    if (last) record.flags |= kFMBufferLast;
    // Counts only the packets filled: 3 packets make 49272 bytes of the 164240 acquired.
    record.length = uint32_t(m_ancPacketCount) * kRydAncPacketBytes;
    record.current = record.data;
    record.flags |= kFMBufferKey;
    if (!m_fileMgr->AddBuffer(kFMAncTrack, &record)) return false;
    // The pointer is dropped at once because the buffer is no longer ours. m_ancFirst changes only
    // here, after acceptance, so a refused first buffer is still marked as first when sent again.
    m_ancBuffer = nullptr;
    m_ancFirst = false;
    return true;
}

void RydFileMgrWrapper::SubmitPendingAnc() {
    if (m_ancBuffer == nullptr) return;
    // A refusal puts the fields back and leaves the buffer pending, with its packets intact.
    const MEMBUF before = *m_ancBuffer;
    if (SendAncBuffer(true)) return;
    *m_ancBuffer = before;
    +XError(kAddBufferFailed);
}

// The bytes of one channel in two engine blocks. With 800 samples of 3 bytes this is 4800, and the
// stereo buffer takes twice that, 9600. The 64-bit arithmetic keeps the product from overflowing.
uint64_t RydFileMgrWrapper::AudioChunkBytes() const {
    return uint64_t(std::max(m_audioBlockLength, 0)) *
           uint64_t(std::max(m_audio.bytesPerSample, 0)) * 2;
}

void RydFileMgrWrapper::WriteAudio(int32_t channel, const uint8_t* data, uint32_t bytes) {
    if (channel < 0) return;
    // Channel 5 gives pair 3, and its low bit makes it side 1 of that pair. Channel 16 would give
    // pair 9 and is ignored.
    const int32_t pair = channel / 2 + 1;
    if (pair > kRydMaxAudioPairs) return;
    const size_t p = size_t(pair);
    const uint64_t chunk = AudioChunkBytes();
    if (chunk == 0) +XError(kBadBlockLength);

    m_audioCache.AddData(pair, channel & 1, data, bytes);
    // Every whole chunk held goes now: the engine's blocks may be longer than
    // a chunk, and what stayed behind would pile up in the cache. A buffer the
    // file manager refused stays pending and goes first.
    for (;;) {
        if (m_pendingAudio.count(pair) == 0) {
            // The usual way out of the loop: less than a chunk is left, and it waits for more data
            // or for FlushAudio.
            if (!m_audioCache.HasEnoughData(pair, chunk)) return;
            BufferLease lease(Buffers(),
                              Acquire(uint32_t(2 * chunk), m_pairPool[p], kAudioAcquireFailed));
            MEMBUF& record = lease.Get();
            record.flags = kFMBufferKey;
            record.current = record.data;
            if (m_pairFirst[p]) record.flags |= kFMBufferFirst;
            m_audioCache.RetrieveData(pair, chunk, record);
            // The audio has left the cache by now, so the buffer becomes pending before it is
            // submitted. If Submit raises, the samples are kept and sent first by the next call.
            m_pendingAudio[pair] = lease.HandOn();
            // Can be cleared before acceptance because the pending buffer itself carries the first
            // flag.
            m_pairFirst[p] = false;
        }
        const auto pending = m_pendingAudio.find(pair);
        Submit(m_pairTrack[p], pending->second);
        m_pendingAudio.erase(pending);
        // The first pair's chunks count the seconds written.
        if (pair == m_firstPair && m_audio.sampleRate > 0) {
            // A chunk covers two blocks: 800 samples at 48000 Hz add 1600 / 48000, about 0.033 s.
            // Counting every pair would make the time run too fast.
            m_audioTime += 2.0 * m_audioBlockLength / m_audio.sampleRate;
        }
    }
}

void RydFileMgrWrapper::FlushAudio() {
    for (auto it = m_pendingAudio.begin(); it != m_pendingAudio.end();) {
        MEMBUF& record = *it->second;
        const uint32_t flags = record.flags;
        // A pending buffer is older than what the cache holds. It is the pair's last one only if
        // the cache is empty; otherwise the remainder sent below carries the flag.
        if (m_audioCache.GetFill(it->first) == 0) record.flags |= kFMBufferLast;
        if (!m_fileMgr->AddBuffer(m_pairTrack[size_t(it->first)], &record)) {
            // The last flag is taken off again, since more audio may be added to the pair before
            // the next attempt.
            record.flags = flags;
            +XError(kAddBufferFailed);
        }
        it = m_pendingAudio.erase(it);
    }
    for (int32_t pair = m_firstPair; pair <= kRydMaxAudioPairs; ++pair) {
        const size_t p = size_t(pair);
        const uint64_t fill = m_audioCache.GetFill(pair);
        if (fill == 0) continue;
        // Sends a remainder shorter than a chunk: a fill of 1200 bytes per side takes a buffer of
        // 2400.
        BufferLease lease(Buffers(),
                          Acquire(uint32_t(2 * fill), m_pairPool[p], kAudioAcquireFailed));
        MEMBUF& record = lease.Get();
        m_audioCache.RetrieveAll(pair, record);
        if (m_pairFirst[p]) record.flags |= kFMBufferFirst;
        m_pairFirst[p] = false;
        record.flags |= kFMBufferKey | kFMBufferLast;
        record.current = record.data;
        // Out of the cache now: should the file manager refuse it, it waits as
        // the pair's pending buffer.
        m_pendingAudio[pair] = lease.HandOn();
        Submit(m_pairTrack[p], &record);
        m_pendingAudio.erase(pair);
    }
}

bool RydFileMgrWrapper::CanAcceptVideo() {
    // Before Open there are no pools, so the engine is told to wait. The warning below is purely
    // diagnostic and does not change the answer.
    if (m_bufferManager == nullptr) return false;
    if (m_bufferManager->HasRoom(kRydVideoPool, kVideoHeadroom)) return true;
    if (m_consoleMessages) {
        WarnWhenStalled(g_videoStall, m_videoTime, "video buffers too full.\n", m_videoTime,
                        m_audioTime);
    }
    return false;
}

bool RydFileMgrWrapper::CanAcceptAudio() {
    if (m_bufferManager == nullptr) return false;
    if (!m_bufferManager->AudioPoolsFull(kAudioBacklog)) return true;
    if (m_consoleMessages) {
        WarnWhenStalled(g_audioStall, m_audioTime, "audio buffers too full.\n", m_videoTime,
                        m_audioTime);
    }
    return false;
}

bool RydFileMgrWrapper::CanBufferANCData() {
    // Asks for a free buffer even while a part-filled one could still take the packet.
    return m_bufferManager != nullptr && m_bufferManager->HasRoom(kRydAncPool, 1);
}

void RydFileMgrWrapper::RecordCallback(void* context, uint32_t, MEMBUF* record) {
    // The context is the buffer manager given in Open, not the wrapper, so this thread never
    // touches the wrapper's own members.
    if (context == nullptr) return;
    // Called on the file manager's thread: nothing may escape into it, and
    // what is caught is logged. The answer does not matter: an unknown record
    // is not ours to free.
    QEL_GUARD([&] { static_cast<RydBufferManager*>(context)->ReleaseBuffer(record); });
}
