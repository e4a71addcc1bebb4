/*
 * Builds the PAT, PMT and SIT payloads that describe an HDV transport stream. BuildHDVPSI lets one
 * plan function per kind check the streams and collect descriptors, then passes the plan to the
 * table builders, which write their sections and have FinishPayload add the CRC and stuffing. A
 * table must fit into a single payload, since nothing here splits a section. The caller's state is
 * replaced after the tables have been built, and GetPSIPayload then gives access to them.
 */
#include "tslib/HDVPSI.h"

#include <cstring>
#include <initializer_list>

#include "base/ByteOrder.h"
#include "tslib/Crc.h"
#include "tslib/HDVAux.h"

namespace NS_ParseTS3 {

namespace {

constexpr uint16_t kSITPID = 0x1F;
constexpr uint16_t kPMTPID = 0x6E;
// Kind 3 puts its PMT on this PID; the other kinds keep kPMTPID.
constexpr uint16_t k1080iPMTPID = 0x81;
constexpr uint32_t kMaxSectionBytes = kPSIPayloadBytes - 1;  // behind the pointer_field

// A descriptor loop of at most 100 bytes.
class Descriptors {
public:
    // A block is added whole or not at all. The overflow flag stays set once raised, so the plan
    // functions can add without checking and BuildHDVPSI tests the flag at the end. Null or empty
    // blocks are skipped without an error.
    void Add(const uint8_t* data, uint32_t n) {
        if (!data || n == 0) return;
        if (m_length + n > PMTBuilder::kMaxInfoBytes) {
            m_overflow = true;
            return;
        }
        std::memcpy(m_bytes + m_length, data, n);
        m_length += n;
    }
    void Add(const PSIBlock& block) { Add(block.Data, block.Length); }
    void Add(std::initializer_list<uint8_t> bytes) { Add(bytes.begin(), uint32_t(bytes.size())); }
    const uint8_t* Data() const { return m_bytes; }
    uint32_t Length() const { return m_length; }
    bool Overflow() const { return m_overflow; }

private:
    uint8_t m_bytes[PMTBuilder::kMaxInfoBytes] = {};
    uint32_t m_length = 0;
    bool m_overflow = false;
};

// 0xC0 and a 22-bit value, big-endian in three bytes.
void Add22Bits(Descriptors& d, uint32_t value) {
    // The value is cut to 22 bits and the two bits above it are set: 62500 is 0x00F424 and becomes
    // C0 F4 24.
    d.Add({uint8_t(0xC0 | ((value >> 16) & 0x3F)), uint8_t(value >> 8), uint8_t(value)});
}

void AddMTRMRegistration(Descriptors& d) {
    d.Add({0x05, 0x0A, 'M', 'T', 'R', 'M', 0x09, 0x10, 0xFF, 0xFF, 0xFF, 0xFF});
}

// The frame rate family is bit 0x80 of the last byte: 0x88 for 25 Hz, otherwise 0x08.
void AddTSMVRegistration(Descriptors& d, bool is25Hz) {
    d.Add({0x05, 0x05, 'T', 'S', 'M', 'V', uint8_t((is25Hz ? 0x80 : 0x00) | 0x08)});
}

// Rates are given in units of 50 bytes per second, which is 400 bits per second, and rounded down:
// 25000000 becomes 62500. Without a known mux rate the descriptor is left out.
void AddMaximumBitrate(Descriptors& d, uint32_t muxRate) {
    if (muxRate == kNoMuxRate) return;
    d.Add({0x0E, 0x03});
    Add22Bits(d, muxRate / 400);
}

void AddPrivate88(Descriptors& d) { d.Add({0x88, 0x04, 0x0F, 0xFF, 0xFC, 0xFC}); }

void AddPartialTS(Descriptors& d, uint32_t muxRate) {
    if (muxRate == kNoMuxRate) return;
    // 1504 is the number of bits in a 188-byte packet, so this is again the rate in units of 50
    // bytes per second, but rounded to nearest. A rate of 19850300 gives 49626 here and 49625 in
    // AddMaximumBitrate.
    const double peak = double(muxRate) / 1504.0 * 188.0 / 50.0 + 0.5;
    // A peak that needs more than 22 bits drops the descriptor, because Add22Bits would cut it to
    // a wrong number.
    if (peak >= double(1u << 22)) return;
    d.Add({0x63, 0x08});
    Add22Bits(d, uint32_t(peak));
    d.Add({0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
}

// The frame rate code is a parameter of its own because the plans may state another rate than the
// sequence has. Code 7 gives 0x3A, and chroma format 1 gives 0x5F as the last byte.
void AddVideoStream(Descriptors& d, const MPEG2SequenceInfo& seq, uint8_t frameRateCode) {
    d.Add({0x02, 0x03, uint8_t((frameRateCode << 3) | 0x02), seq.ProfileAndLevel,
           uint8_t((seq.ChromaFormat << 6) | 0x1F)});
}

void AddStreamIdentifier(Descriptors& d, uint8_t componentTag) {
    d.Add({0x52, 0x01, componentTag});
}

// The whole payload: pointer_field, the section with its CRC, 0xFF stuffing.
HRESULT FinishPayload(uint8_t* section, uint32_t lengthBeforeCrc, uint8_t* out, uint32_t* length) {
    // The section buffer must have room for four more bytes behind lengthBeforeCrc, as the CRC is
    // written in place.
    if (lengthBeforeCrc + 4 > kMaxSectionBytes) return E_FAIL;
    // The CRC covers everything from the table id on, so the length fields must be final before
    // this call.
    PutBE32(section + lengthBeforeCrc, Crc32Mpeg2(section, lengthBeforeCrc));
    std::memset(out, 0xFF, kPSIPayloadBytes);
    // A pointer_field of 0 means that the section starts right behind it.
    out[0] = 0;
    std::memcpy(out + 1, section, lengthBeforeCrc + 4);
    *length = kPSIPayloadBytes;
    return S_OK;
}

// Requires a parsed Layer II header with channel mode 0, one of the listed sampling rates and a
// bit rate within the limits, both included. Equal limits ask for exactly one bit rate.
bool AudioIs(const MPEGAudioHeader& h, std::initializer_list<uint32_t> rates, uint32_t minBitRate,
             uint32_t maxBitRate) {
    uint32_t layer = 0, mode = 0, rate = 0, bitRate = 0;
    if (h.Parsed != 1 || !GetAudioLayer(h, &layer) || layer != 2) return false;
    if (!GetChannelMode(h, &mode) || mode != 0) return false;
    if (!GetAudioSampleRate(h, &rate) || !GetAudioBitRate(h, &bitRate)) return false;
    bool rateOk = false;
    for (uint32_t r : rates) rateOk = rateOk || r == rate;
    return rateOk && bitRate >= minBitRate && bitRate <= maxBitRate;
}

bool Matches(VideoFormatTableId id, const MPEG2SequenceInfo& seq) {
    const VideoFormatTable t = GetVideoFormatTable(id);
    return MatchVideoFormat(t.Rows, t.Count, seq);
}

bool CodeIn(uint8_t code, std::initializer_list<uint8_t> codes) {
    for (uint8_t c : codes)
        if (c == code) return true;
    return false;
}

// What a kind makes of the streams: the descriptors and the tables.
struct KindPlan {
    // Both flags are worked out even for a stream that is absent; BuildHDVPSI looks at them just
    // for the streams that have a PID.
    bool videoOk = false;
    bool audioOk = false;
    Descriptors programInfo;
    Descriptors videoInfo;
    Descriptors audioInfo;
    Descriptors sitInfo;
    bool buildSIT = false;
    // Goes into the SIT only; the PAT and PMT use programNumber, and the two may differ.
    uint16_t serviceId = 1;
    uint16_t programNumber = 1;
    uint16_t pmtPID = kPMTPID;
    // Stays true for kind 2 even when SITFlag is 0; kind 3 ties it to buildSIT.
    bool patHasSIT = true;
    bool auxStreams = false;        // kind 3: 0xA0 / 0xA1
    bool privateAuxStream = false;  // kinds 2 and 5: 0xA2
};

// Frame rate codes 3 and 6 are 25 and 50 Hz in MPEG-2 video.
bool Is25HzFamily(uint8_t code) { return code == 3 || code == 6; }

// Standard definition: main profile at main level, 720x576 with a period of 1080000 ticks of 27
// MHz (25 Hz) or 720x480 with 900900 (29.97 Hz). The audio must be 48 kHz at exactly 256 kbit/s.
// The streams get no descriptors of their own, and the program number stays 1.
void PlanKind1(const HDVPSIConfig& c, KindPlan& p) {
    const MPEG2SequenceInfo& s = c.Sequence;
    const uint64_t period = GetFramePeriod27MHz(s);
    p.videoOk = GetProfile(s) == 4 && GetLevel(s) == 8 &&
                ((period == 1080000 && s.HorizontalSize == 720 && s.VerticalSize == 576) ||
                 (period == 900900 && s.HorizontalSize == 720 && s.VerticalSize == 480));
    p.audioOk = AudioIs(c.Audio, {48000}, 256000, 256000);
    AddTSMVRegistration(p.programInfo, s.FrameRateCode == 3);
    p.buildSIT = true;
    p.serviceId = 1;
    AddPartialTS(p.sitInfo, c.MuxRate);
}

void PlanKind2(const HDVPSIConfig& c, KindPlan& p) {
    const MPEG2SequenceInfo& s = c.Sequence;
    const uint8_t code = s.FrameRateCode;
    uint8_t statedCode = code;
    // The frame rate code picks the format table, so a 50 Hz code is not compared with the 60 Hz
    // formats or the other way round.
    p.videoOk = (CodeIn(code, {4, 7}) && Matches(VideoFormatTableId::Hz60, s)) ||
                (CodeIn(code, {3, 6}) && Matches(VideoFormatTableId::Hz50, s));
    // Flagged 23.976 and 25 Hz video is carried at 59.94 and 50 Hz, and its
    // sequence headers say so: the descriptor states that rate.
    bool flagged = false;
    // Tried after the regular formats have failed, and only with the caller's flag, so the flags
    // never change how a regular stream is described.
    if (!p.videoOk && (c.FormatFlags & PSIFormat::Allow23_976) &&
        Matches(VideoFormatTableId::Progressive23_976, s)) {
        p.videoOk = flagged = true;
        statedCode = 7;
    } else if (!p.videoOk && (c.FormatFlags & PSIFormat::Allow25) &&
               Matches(VideoFormatTableId::Progressive25, s)) {
        p.videoOk = flagged = true;
        statedCode = 6;
    }
    p.audioOk = IsHDVAudio(c.Audio);
    p.programNumber = c.ProgramNumber;
    // These two mux types copy prepared blocks from the configuration, while the others build the
    // same kinds of descriptors from the sequence and mux rate.
    const bool fromTable = c.MuxType == 4 || c.MuxType == 12;
    if (fromTable) {
        p.programInfo.Add(c.Registration);
        if (c.MuxRate != kNoMuxRate) p.programInfo.Add(c.MaximumBitrate);
        p.programInfo.Add(c.Private88);
        // The prepared video block has a fixed frame rate byte, so flagged video gets a built
        // descriptor that carries statedCode.
        if (flagged) {
            AddVideoStream(p.videoInfo, s, statedCode);
            AddStreamIdentifier(p.videoInfo, 0x00);
        } else {
            p.videoInfo.Add(c.VideoStream);
            p.videoInfo.Add(c.VideoStreamId);
        }
        p.audioInfo.Add(c.AudioStreamId);
        p.sitInfo.Add(c.PartialTS);
    } else {
        AddMTRMRegistration(p.programInfo);
        AddMaximumBitrate(p.programInfo, c.MuxRate);
        AddPrivate88(p.programInfo);
        AddVideoStream(p.videoInfo, s, statedCode);
        AddStreamIdentifier(p.videoInfo, 0x00);
        AddStreamIdentifier(p.audioInfo, 0x10);
        AddPartialTS(p.sitInfo, c.MuxRate);
    }
    // The "DVPK" lists are listed as the kind 5 types' are.
    p.privateAuxStream = c.PrivateAuxPID != kNoPID;
    // A SIT is optional for this kind; without SITFlag its length stays as the state was
    // initialised.
    p.buildSIT = c.SITFlag != 0;
    p.serviceId = 2;
}

// The 1080i kind. Two format flags relax the video check on bit rate and VBV size, and the audio
// must be 48 kHz at exactly 384 kbit/s. Descriptors come from the configured blocks alone, so the
// mux rate is not used, and BuildHDVPSI adds an aux stream for each main stream present.
void PlanKind3(const HDVPSIConfig& c, KindPlan& p) {
    const bool lower = c.FormatFlags & PSIFormat::AllowLowerBitRate;
    const bool smaller = c.FormatFlags & PSIFormat::AllowSmallerVBV;
    p.videoOk = IsHDV1080i30Video(c.Sequence, lower, smaller) ||
                IsHDV1080i25Video(c.Sequence, lower, smaller);
    p.audioOk = AudioIs(c.Audio, {48000}, 384000, 384000);
    p.programInfo.Add(c.Registration);
    p.programNumber = c.ProgramNumber;
    p.pmtPID = k1080iPMTPID;
    p.auxStreams = true;
    p.buildSIT = c.SITFlag != 0;
    p.patHasSIT = p.buildSIT;
    p.serviceId = 100;
    p.sitInfo.Add(c.PartialTS);
}

// Has the widest audio check: three sampling rates and 32 to 384 kbit/s. Its descriptors are all
// built here, and an unknown mux rate has already been estimated by BuildHDVPSI where possible.
void PlanKind4(const HDVPSIConfig& c, KindPlan& p) {
    const MPEG2SequenceInfo& s = c.Sequence;
    const uint8_t code = s.FrameRateCode;
    p.videoOk = (CodeIn(code, {1, 2, 4, 5, 7}) && Matches(VideoFormatTableId::Large60Hz, s)) ||
                (CodeIn(code, {3, 6}) && Matches(VideoFormatTableId::Large50Hz, s));
    p.audioOk = AudioIs(c.Audio, {48000, 44100, 32000}, 32000, 384000);
    AddMTRMRegistration(p.programInfo);
    AddMaximumBitrate(p.programInfo, c.MuxRate);
    AddVideoStream(p.videoInfo, s, code);
    AddStreamIdentifier(p.videoInfo, 0x00);
    AddStreamIdentifier(p.audioInfo, 0x10);
    p.buildSIT = true;
    p.serviceId = 1;
    AddPartialTS(p.sitInfo, c.MuxRate);
}

void PlanKind5(const HDVPSIConfig& c, KindPlan& p) {
    const MPEG2SequenceInfo& s = c.Sequence;
    const uint8_t code = s.FrameRateCode;
    uint8_t statedCode = code;
    p.videoOk = (CodeIn(code, {1, 4, 7}) && Matches(VideoFormatTableId::Short60Hz, s)) ||
                (CodeIn(code, {3, 6}) && Matches(VideoFormatTableId::Short50Hz, s));
    // Same fallback as in kind 2: accepted 23.976 Hz video is stated with code 7 and 25 Hz video
    // with code 6.
    if (!p.videoOk && (c.FormatFlags & PSIFormat::Allow23_976) &&
        Matches(VideoFormatTableId::Progressive23_976, s)) {
        p.videoOk = true;
        statedCode = 7;
    } else if (!p.videoOk && (c.FormatFlags & PSIFormat::Allow25) &&
               Matches(VideoFormatTableId::Progressive25, s)) {
        p.videoOk = true;
        statedCode = 6;
    }
    p.audioOk = IsHDVAudio(c.Audio);
    p.programNumber = c.ProgramNumber;
    AddMTRMRegistration(p.programInfo);
    AddMaximumBitrate(p.programInfo, c.MuxRate);
    AddPrivate88(p.programInfo);
    const bool fromTable = c.MuxType == 9;
    // Tests the stated code, not the original one. For type 9, flagged 23.976 Hz video is stated
    // as 7 and uses the prepared block, while flagged 25 Hz video is stated as 6 and gets a built
    // descriptor.
    if (fromTable && !Is25HzFamily(statedCode)) {
        p.videoInfo.Add(c.VideoStream);
        p.videoInfo.Add(c.VideoStreamId);
    } else {
        AddVideoStream(p.videoInfo, s, statedCode);
        AddStreamIdentifier(p.videoInfo, 0x00);
    }
    if (fromTable) {
        p.audioInfo.Add(c.AudioStreamId);
        p.sitInfo.Add(c.PartialTS);
    } else {
        AddStreamIdentifier(p.audioInfo, 0x10);
        AddPartialTS(p.sitInfo, c.MuxRate);
    }
    p.privateAuxStream = c.PrivateAuxPID != kNoPID;
    p.buildSIT = true;
    p.serviceId = 2;
}

HRESULT BuildSIT(const KindPlan& p, uint8_t* out, uint32_t* length) {
    uint8_t section[kMaxSectionBytes];
    const uint32_t loop = p.sitInfo.Length();
    // Ten header bytes, the descriptor loop, four bytes for the one service and four for the CRC.
    // A loop of 10 bytes makes 28, and the length field then says 25, as it does not count the
    // first three bytes.
    const uint32_t total = 18 + loop;
    if (total > kMaxSectionBytes) return E_FAIL;
    section[0] = 0x7F;
    section[1] = 0xF0;
    // One byte is enough: the loop has at most 100 bytes, so the length is at most 115 and its
    // upper bits in section[1] stay 0.
    section[2] = uint8_t(total - 3);
    PutBE16(section + 3, 0xFFFF);
    section[5] = 0xC1;
    section[6] = 0x00;
    section[7] = 0x00;
    section[8] = uint8_t(0xF0 | ((loop >> 8) & 0x0F));
    section[9] = uint8_t(loop);
    std::memcpy(section + 10, p.sitInfo.Data(), loop);
    PutBE16(section + 10 + loop, p.serviceId);
    // The single service has an empty descriptor loop.
    section[12 + loop] = 0x80;
    section[13 + loop] = 0x00;
    return FinishPayload(section, 14 + loop, out, length);
}

}  // namespace

// Entries keep the order of the calls; a full list returns E_FAIL and is not changed.
HRESULT PATBuilder::AddProgram(uint16_t programNumber, uint16_t pid) {
    if (m_count == kMaxPrograms) return E_FAIL;
    m_number[m_count] = programNumber;
    m_pid[m_count] = pid;
    ++m_count;
    return S_OK;
}

HRESULT PATBuilder::Payload(uint8_t* out, uint32_t* length) const {
    if (!out || !length) return E_POINTER;
    uint8_t section[kMaxSectionBytes];
    // Counts from behind the length field: five header bytes, four per program and the CRC. Two
    // programs give 17.
    const uint32_t sectionLength = 9 + 4 * m_count;
    section[0] = 0x00;
    section[1] = uint8_t(0xB0 | (sectionLength >> 8));
    section[2] = uint8_t(sectionLength);
    PutBE16(section + 3, 0x0001);
    section[5] = 0xC1;
    section[6] = 0x00;
    section[7] = 0x00;
    // FinishPayload checks the size after these writes, so kMaxPrograms has to stay small enough
    // for the entries to fit into the section array.
    for (uint32_t i = 0; i < m_count; ++i) {
        PutBE16(section + 8 + 4 * i, m_number[i]);
        // A PID has 13 bits; the three bits above it are reserved and set, so PID 0x81 is written
        // as E0 81.
        section[10 + 4 * i] = uint8_t(0xE0 | ((m_pid[i] >> 8) & 0x1F));
        section[11 + 4 * i] = uint8_t(m_pid[i]);
    }
    return FinishPayload(section, 8 + 4 * m_count, out, length);
}

// Replaces earlier program info. The checks come before the copy, so a refused call leaves the old
// info in place.
HRESULT PMTBuilder::SetProgramInfo(const uint8_t* info, uint32_t n) {
    if (n > kMaxInfoBytes) return E_INVALIDARG;
    if (n && !info) return E_POINTER;
    if (n) std::memcpy(m_info, info, n);
    m_infoLength = n;
    return S_OK;
}

// The error tells the cause: E_FAIL for a full stream list, E_OUTOFMEMORY for too much info,
// E_POINTER for a length without data. The count goes up last, so a refused call adds no stream.
HRESULT PMTBuilder::AddStream(uint8_t streamType, uint16_t pid, const uint8_t* info, uint32_t n) {
    if (m_count == kMaxStreams) return E_FAIL;
    if (n > kMaxInfoBytes) return E_OUTOFMEMORY;
    if (n && !info) return E_POINTER;
    Stream& s = m_streams[m_count];
    s.Type = streamType;
    s.PID = pid;
    if (n) std::memcpy(s.Info, info, n);
    s.InfoLength = n;
    ++m_count;
    return S_OK;
}

HRESULT PMTBuilder::Payload(uint8_t* out, uint32_t* length) const {
    if (!out || !length) return E_POINTER;
    // Twelve header bytes and the CRC, then five bytes per stream plus its info. Program info of
    // 23 bytes, video info of 8 and audio info of 3 make 16 + 23 + 13 + 8 = 60, and a section
    // length of 57.
    uint32_t total = 16 + m_infoLength;
    for (uint32_t i = 0; i < m_count; ++i) total += 5 + m_streams[i].InfoLength;
    // The section writer has no room beyond one payload.
    if (total > kMaxSectionBytes) return E_FAIL;
    uint8_t section[kMaxSectionBytes];
    const uint32_t sectionLength = total - 3;
    section[0] = 0x02;
    section[1] = uint8_t(0xB0 | (sectionLength >> 8));
    section[2] = uint8_t(sectionLength);
    PutBE16(section + 3, m_programNumber);
    section[5] = 0xC1;
    section[6] = 0x00;
    section[7] = 0x00;
    section[8] = uint8_t(0xE0 | ((m_pcrPID >> 8) & 0x1F));
    section[9] = uint8_t(m_pcrPID);
    section[10] = uint8_t(0xF0 | ((m_infoLength >> 8) & 0x0F));
    section[11] = uint8_t(m_infoLength);
    uint32_t at = 12;
    std::memcpy(section + at, m_info, m_infoLength);
    at += m_infoLength;
    for (uint32_t i = 0; i < m_count; ++i) {
        const Stream& s = m_streams[i];
        section[at] = s.Type;
        section[at + 1] = uint8_t(0xE0 | ((s.PID >> 8) & 0x1F));
        section[at + 2] = uint8_t(s.PID);
        // The upper length bits can stay 0 since AddStream limits the info to kMaxInfoBytes.
        section[at + 3] = 0xF0;
        section[at + 4] = uint8_t(s.InfoLength);
        std::memcpy(section + at + 5, s.Info, s.InfoLength);
        at += 5 + s.InfoLength;
    }
    return FinishPayload(section, at, out, length);
}

// Checks the request, plans, then builds. Errors in the request or an unsuitable stream give
// E_INVALIDARG; descriptors or sections that do not fit give E_FAIL.
HRESULT BuildHDVPSI(HDVPSIState* state, const HDVPSIConfig& c, uint32_t* muxRate) {
    if (!state) return E_POINTER;
    const bool hasVideo = c.VideoPID != kNoPID;
    const bool hasAudio = c.AudioPID != kNoPID;
    if (c.VideoPID == c.AudioPID) return E_INVALIDARG;  // also both absent
    if (c.Kind < 1 || c.Kind > 5) return E_INVALIDARG;

    // A copy, so that an estimated mux rate reaches both the plan and the caller's muxRate without
    // touching the input.
    HDVPSIConfig config = c;
    if (config.Kind == 4 && config.MuxRate == kNoMuxRate) {
        uint64_t rate = 0;
        // The estimate allows 20 percent on top of the video bit rate and a flat 1600000 for
        // audio: 20000000 with audio gives 25600000. If the sum is 0 or too large, the rate stays
        // unknown and the rate descriptors are left out.
        if (hasVideo) rate += uint64_t(1.2 * double(GetBitRate(config.Sequence)));
        if (hasAudio) rate += 1600000;
        config.MuxRate = rate > 0 && rate < kNoMuxRate ? uint32_t(rate) : kNoMuxRate;
    }

    KindPlan plan;
    switch (config.Kind) {
        case 1:
            PlanKind1(config, plan);
            break;
        case 2:
            PlanKind2(config, plan);
            break;
        case 3:
            PlanKind3(config, plan);
            break;
        case 4:
            PlanKind4(config, plan);
            break;
        // Kind 5, as the range was checked above.
        default:
            PlanKind5(config, plan);
            break;
    }
    if (hasVideo && !plan.videoOk) return E_INVALIDARG;
    if (hasAudio && !plan.audioOk) return E_INVALIDARG;
    // Checked once here for the four lists; a dropped descriptor fails the build instead of giving
    // an incomplete table.
    if (plan.programInfo.Overflow() || plan.videoInfo.Overflow() || plan.audioInfo.Overflow() ||
        plan.sitInfo.Overflow())
        return E_FAIL;

    PATBuilder pat;
    // Program number 0 is the PAT entry that MPEG-2 Systems reserves for the network PID; here it
    // points to the SIT.
    if (plan.patHasSIT) pat.AddProgram(0, kSITPID);
    pat.AddProgram(plan.programNumber, plan.pmtPID);

    PMTBuilder pmt;
    pmt.SetProgramNumber(plan.programNumber);
    pmt.SetPCRPID(config.PCRPID);
    HRESULT hr = pmt.SetProgramInfo(plan.programInfo.Data(), plan.programInfo.Length());
    if (hr == S_OK && hasVideo)
        hr = pmt.AddStream(0x02, config.VideoPID, plan.videoInfo.Data(), plan.videoInfo.Length());
    if (hr == S_OK && hasAudio)
        hr = pmt.AddStream(0x03, config.AudioPID, plan.audioInfo.Data(), plan.audioInfo.Length());
    // Each aux stream needs its main stream: 0xA0 is listed with audio and 0xA1 with video. The
    // private 0xA2 stream depends on its own PID alone.
    if (hr == S_OK && plan.auxStreams && hasAudio) hr = pmt.AddStream(0xA0, config.AuxAudioPID);
    if (hr == S_OK && plan.auxStreams && hasVideo) hr = pmt.AddStream(0xA1, config.AuxVideoPID);
    if (hr == S_OK && plan.privateAuxStream) hr = pmt.AddStream(0xA2, config.PrivateAuxPID);
    if (FAILED(hr)) return hr;

    // Built in a local object, so a failure in one table leaves the caller's state as it was.
    HDVPSIState built;
    built.Kind = config.Kind;
    if (FAILED(pat.Payload(built.PAT, &built.PATLength))) return E_FAIL;
    if (FAILED(pmt.Payload(built.PMT, &built.PMTLength))) return E_FAIL;
    if (plan.buildSIT && FAILED(BuildSIT(plan, built.SIT, &built.SITLength))) return E_FAIL;
    *state = built;
    // Returns the rate in use, which may be the estimate or still kNoMuxRate.
    if (muxRate) *muxRate = config.MuxRate;
    return S_OK;
}

// Table 0 is the PAT, 1 the PMT and 2 the SIT. The pointer leads into the state itself, so it is
// good while the state lives, and the next successful build changes the bytes behind it. Either
// output may be null.
bool GetPSIPayload(const HDVPSIState& state, uint32_t tableIndex, const uint8_t** payload,
                   uint32_t* length) {
    const uint8_t* data = nullptr;
    uint32_t n = 0;
    switch (tableIndex) {
        case 0:
            data = state.PAT, n = state.PATLength;
            break;
        case 1:
            data = state.PMT, n = state.PMTLength;
            break;
        case 2:
            data = state.SIT, n = state.SITLength;
            break;
        default:
            return false;
    }
    // A length of 0 means that the table was not built, so a stream without a SIT gives false for
    // index 2.
    if (n == 0) return false;
    if (payload) *payload = data;
    if (length) *length = n;
    return true;
}

}  // namespace NS_ParseTS3
