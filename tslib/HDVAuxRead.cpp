/*
 * Decodes auxiliary data carried beside HDV video and audio, and answers questions about the
 * decoded records. Free functions turn raw bytes into a record that is cleared first, and small
 * parser classes wrap them: they find the payload, decode it into local variables and hand a
 * result to a registered callback. That callback runs inside Parse, so the record pointers in a
 * result die when Parse returns and a receiver has to copy what it keeps. Getters then work on the
 * records: they check a valid flag or presence bit before reading a field, and the date, time and
 * continuity functions build on those getters.
 */
#include "tslib/HDVAuxRead.h"

#include <cstring>

#include "base/ByteOrder.h"
#include "tslib/HDVAux.h"

namespace NS_ParseTS3 {

namespace {

// Both the least payload accepted for an AUX-V pack and the offset at which the camera pack list
// starts behind it.
constexpr uint32_t kAuxVBytes = 59;
constexpr uint32_t kAuxABytes = 17;
constexpr uint8_t kPrivateStream2 = 0xBF;

bool TopBits(uint8_t b) { return (b & 0xC0) == 0xC0; }
bool Bit7(uint8_t b) { return (b & 0x80) != 0; }

// Reads little-endian by walking from the last byte down, so bytes 01 02 03 give 0x030201. At most
// 8 bytes fit the result.
uint64_t GetLE(const uint8_t* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// Walks packs of five bytes, an id and four data bytes. The caller guarantees that block holds 5 *
// packs bytes. When an id occurs twice the later pack overwrites the earlier one in its slot.
void ParseCameraBlock(const uint8_t* block, uint32_t packs, CameraPackSet* set) {
    // Local to one block: a 0xF1 pack counts only if a matching 0xF0 pack came before it in the
    // same block, since its meaning depends on the maker named there.
    bool makerKnown = false;
    for (uint32_t k = 0; k < packs; ++k) {
        const uint8_t* p = block + 5 * k;
        int slot = -1;
        uint8_t bit = 0;
        if ((p[0] == 0x70 || p[0] == 0x71) && TopBits(p[1])) {
            slot = p[0] == 0x70 ? 0 : 1;
            bit = p[0] == 0x70 ? CameraPack::Camera1 : CameraPack::Camera2;
        } else if (p[0] == 0x7F) {
            slot = 2;
            bit = CameraPack::Shutter;
        } else if (p[0] == 0xF0 && p[1] == 0xDC && (p[3] & 0x7C) == 0x40 && p[4] == 0) {
            makerKnown = true;
        } else if (p[0] == 0xF1 && makerKnown && p[2] == 0xFF && p[3] == 0xFF &&
                   (p[4] & 0x7F) == 0x7F) {
            slot = 3;
            bit = CameraPack::MakerOption;
        }
        // Reached with slot -1 for unknown ids, for packs whose fixed bits do not match, and for
        // the 0xF0 pack, which only sets makerKnown and is not stored.
        if (slot < 0) continue;
        std::memcpy(set->Packs[slot], p, 5);
        set->Mask |= bit;
    }
}

// A private_stream_2 PES packet whose PES_packet_length holds at least
// `least` bytes and lies within n: its length; 0 when it is one but too
// short; -1 when it is no such packet.
int64_t PrivateStream2Length(const uint8_t* data, uint32_t n, uint32_t least) {
    // The six header bytes must be present before the length field at offset 4 can be read.
    if (n < 6 || data[0] != 0 || data[1] != 0 || data[2] != 1 || data[3] != kPrivateStream2) {
        return -1;
    }
    const uint32_t length = GetBE16(data + 4);
    // Zero can stand for "too short" only because callers pass a nonzero least. With least 59, a
    // length field of 60 needs n of at least 66; with n 65 the result is 0.
    return length >= least && length + 6 <= n ? int64_t(length) : 0;
}

}  // namespace

HRESULT ParseAuxVPack(AuxVRecord* r, const uint8_t* d, uint32_t n) {
    // This return comes before the record is cleared, so a short buffer leaves the caller's record
    // as it was. The later E_INVALIDARG return leaves a cleared one with Valid 0.
    if (!r || !d || n < kAuxVBytes) return E_POINTER;
    *r = AuxVRecord{};
    // Fills four neighbouring one-byte fields at once, from TTCFrames to TTCHours; the same is
    // done for the RecTime fields below. Both groups must stay adjacent and in this order in
    // AuxVRecord.
    std::memset(&r->TTCFrames, kAuxNone, 4);
    r->RecDateTimeZone = r->RecDateDay = r->RecDateMonth = r->RecDateYear = r->RecDateWeekday =
        kAuxNone;
    std::memset(&r->RecTimeFrames, kAuxNone, 4);
    if (d[0] != 0x44 || d[1] != 0x39 || d[6] > 15) return E_INVALIDARG;
    r->Counter = uint32_t(GetLE(d + 2, 3));
    r->V5 = d[5];
    r->PictureKind = d[6];
    r->V7 = uint16_t(GetLE(d + 7, 2));
    r->V9 = d[9];
    r->PTS = GetLE(d + 10, 5);
    r->V15 = d[15];
    r->AspectRatio = uint8_t(d[21] >> 4);
    r->FrameRateCode = uint8_t(d[21] & 0x0F);
    // Bits 0, 1 and 2 announce the time code, the recording date and the recording time. A group
    // is read only if its marker bits are set too; otherwise its fields keep kAuxNone and the pack
    // is still valid.
    const uint8_t present = d[30];
    if ((present & 1) && Bit7(d[32]) && Bit7(d[33]) && TopBits(d[34])) {
        r->TTCDropFrame = (d[31] >> 6) & 1;
        r->TTCBit7 = d[31] >> 7;
        // The mask strips the two flag bits above the BCD digits: 0xD9 & 0x3F is 0x19, which gives
        // 19 frames.
        r->TTCFrames = AuxBcd(d[31], 0x3F);
        r->TTCSeconds = AuxBcd(d[32], 0x7F);
        r->TTCMinutes = AuxBcd(d[33], 0x7F);
        r->TTCHours = AuxBcd(d[34], 0x3F);
    }
    if ((present & 2) && TopBits(d[36])) {
        r->DS = d[35] >> 7;
        r->TM = (d[35] >> 6) & 1;
        r->RecDateTimeZone = AuxBcd(d[35], 0x3F);
        r->RecDateDay = AuxBcd(d[36], 0x3F);
        r->RecDateMonth = AuxBcd(d[37], 0x1F);
        r->RecDateYear = AuxBcd(d[38], 0xFF);
        // Byte 37 is shared: the top three bits hold the weekday, the low five the BCD month.
        r->RecDateWeekday = d[37] >> 5;
    }
    if ((present & 4) && TopBits(d[39]) && TopBits(d[42]) && Bit7(d[40]) && Bit7(d[41])) {
        // Unlike the date above, a time field may be marked unknown by itself with all ones, so
        // some of these can be kAuxNone while others hold values.
        r->RecTimeFrames = AuxBcdOrNone(d[39], 0x3F);
        r->RecTimeSeconds = AuxBcdOrNone(d[40], 0x7F);
        r->RecTimeMinutes = AuxBcdOrNone(d[41], 0x7F);
        r->RecTimeHours = AuxBcdOrNone(d[42], 0x3F);
    }
    r->Valid = 1;
    return S_OK;
}

HRESULT ParseAuxAPack(AuxARecord* r, const uint8_t* d, uint32_t n) {
    if (!r || !d) return E_POINTER;
    *r = AuxARecord{};
    // The size test follows the clearing, so short input leaves an empty record here, unlike in
    // ParseAuxVPack.
    if (n < kAuxABytes || d[0] != 0x40 || d[1] != 0x0F) return E_INVALIDARG;
    r->Counter = uint32_t(GetLE(d + 2, 3));
    r->MuteFrames = d[5] >> 4;
    r->AAUCount = d[5] & 0x0F;
    r->PTS = GetLE(d + 6, 5);
    // In the byte order the pack writer uses, so that a pack reads back as written.
    r->AudioCompensation = uint16_t(GetLE(d + 11, 2));
    r->Valid = 1;
    return S_OK;
}

HRESULT ParseCameraPacks(const uint8_t* d, uint32_t n, CameraPackSet* set) {
    if (!set) return E_POINTER;
    *set = CameraPackSet{};
    if (!d) return E_FAIL;
    uint32_t i = 0;
    // The position i never passes n, because a step is taken only after the bytes it covers were
    // found to be there. That keeps the unsigned n - i from wrapping.
    while (n - i >= 2) {
        const uint8_t first = d[i];
        if (first < 0x40) {  // a 5-byte pack outside a block
            if (n - i < 5) break;
            i += 5;
            continue;
        }
        // A byte above 0x7F ends the list. Packs stored before this or another early stop are kept
        // and still lead to S_OK.
        if (first > 0x7F) break;
        const uint32_t length = d[i + 1];
        if (n - i - 2 < length) break;
        // Only types 0x48 to 0x4B with a whole number of packs are decoded; other blocks are
        // stepped over by their length. For 0x48 0x0A, two packs are read and i moves on by 12.
        if (first >= 0x48 && first <= 0x4B && length > 0 && length % 5 == 0) {
            ParseCameraBlock(d + i + 2, length / 5, set);
        }
        i += 2 + length;
    }
    return set->Mask ? S_OK : E_FAIL;
}

// The parser fills the four fields together with AuxBcd, whose largest result is 15 * 10 + 15 =
// 165 and so never kAuxNone. The test therefore tells whether the whole time-code group was
// accepted.
bool HasTTC(const AuxVRecord& r) {
    return r.Valid && r.TTCFrames != kAuxNone && r.TTCSeconds != kAuxNone &&
           r.TTCMinutes != kAuxNone && r.TTCHours != kAuxNone;
}

bool HasRecDate(const AuxVRecord& r) {
    return r.Valid && r.RecDateTimeZone != kAuxNone && r.RecDateDay != kAuxNone &&
           r.RecDateMonth != kAuxNone && r.RecDateWeekday != kAuxNone;
}

// One known field is enough here, so a true result does not mean that hours, minutes and seconds
// are all known.
bool HasRecTime(const AuxVRecord& r) {
    return r.Valid && (r.RecTimeFrames != kAuxNone || r.RecTimeSeconds != kAuxNone ||
                       r.RecTimeMinutes != kAuxNone || r.RecTimeHours != kAuxNone);
}

namespace {

// Shared by the four getters below, which differ in clock and integer width. One frame at 25 Hz is
// 27000000 / 25 = 1080000 ticks, at 29.97 Hz 27000000 * 1001 / 30000 = 900900; on the 90 kHz clock
// these are 3600 and 3003.
template <typename T>
bool FramePeriod(const AuxVRecord& r, T* period, T at25, T at2997) {
    if (!r.Valid || (r.FrameRateCode != 3 && r.FrameRateCode != 4)) return false;
    if (period) *period = r.FrameRateCode == 3 ? at25 : at2997;
    return true;
}

}  // namespace

bool GetFramePeriod27MHz(const AuxVRecord& r, uint64_t* p) {
    return FramePeriod<uint64_t>(r, p, 1080000, 900900);
}
bool GetFramePeriod27MHz(const AuxVRecord& r, uint32_t* p) {
    return FramePeriod<uint32_t>(r, p, 1080000, 900900);
}
bool GetFramePeriod90kHz(const AuxVRecord& r, uint64_t* p) {
    return FramePeriod<uint64_t>(r, p, 3600, 3003);
}
bool GetFramePeriod90kHz(const AuxVRecord& r, uint32_t* p) {
    return FramePeriod<uint32_t>(r, p, 3600, 3003);
}

// The outputs are written only once everything has been checked, so a false result leaves them
// untouched. The drop-frame flag has no effect at 25 Hz.
bool GetTTCFromAuxV(const AuxVRecord* r, uint32_t* hours, uint32_t* minutes, uint32_t* seconds,
                    uint32_t* frames, uint32_t* mode) {
    if (!r || !hours || !minutes || !seconds || !frames || !mode || !HasTTC(*r)) return false;
    uint32_t m = 0;
    if (r->FrameRateCode == 3) {
        m = TimeCodeMode::Fps25;
    } else if (r->FrameRateCode == 4) {
        m = r->TTCDropFrame ? TimeCodeMode::Fps29_97Drop : TimeCodeMode::Fps30;
    } else {
        return false;
    }
    *hours = r->TTCHours;
    *minutes = r->TTCMinutes;
    *seconds = r->TTCSeconds;
    *frames = r->TTCFrames;
    *mode = m;
    return true;
}

// Codes outside the known ones are folded into one "other" value. With p[2] = 0x6E, the high
// nibble 6 becomes AEMode 5 and the low nibble 14 becomes AGC 15.
bool GetCameraPack1(const CameraPackSet& set, CameraPack1Values* out) {
    const uint8_t* p = set.Packs[0];
    if (!out || !(set.Mask & CameraPack::Camera1) || p[0] != 0x70) return false;
    const uint32_t ae = p[2] >> 4, wbMode = p[3] >> 5, wb = p[3] & 0x1F, agc = p[2] & 0x0F;
    out->AEMode = (ae <= 4 || ae == 15) ? ae : 5;
    out->WBMode = (wbMode <= 3 || wbMode == 7) ? wbMode : 4;
    out->WhiteBalance = (wb <= 6 || wb == 31) ? wb : 7;
    out->FocusMode = (p[4] & 0x80) ? 1 : 0;
    out->Iris = p[1] & 0x3F;
    out->AGC = uint8_t(agc <= 13 ? agc : 15);
    out->Focus = p[4] & 0x7F;
    return true;
}

bool GetCameraPack2(const CameraPackSet& set, CameraPack2Values* out) {
    const uint8_t* p = set.Packs[1];
    if (!out || !(set.Mask & CameraPack::Camera2) || p[0] != 0x71) return false;
    out->VerticalPanning = p[1] & 0x1F;
    out->VerticalDirection = (p[1] >> 5) & 1;
    out->HorizontalPanning = p[2] & 0x3F;
    out->HorizontalDirection = (p[2] >> 6) & 1;
    // The stabilizer and electronic zoom bits are inverted in the pack: a set bit means off.
    out->StabilizerOn = (p[2] & 0x80) ? 0 : 1;
    out->FocalLength = p[3];
    out->ElectronicZoomOn = (p[4] & 0x80) ? 0 : 1;
    const uint8_t zoom = p[4] & 0x7F;
    // The two special codes must be tested before the BCD conversion, which would turn 0x7F into
    // 85. An ordinary 0x25 gives 25, a zoom of 2.5.
    out->ZoomFactor = zoom == 0x7E ? 80 : zoom == 0x7F ? 0xFF : AuxBcd(p[4], 0x7F);
    return true;
}

bool GetShutterValue(const CameraPackSet& set, uint16_t* value) {
    const uint8_t* p = set.Packs[2];
    if (!value || !(set.Mask & CameraPack::Shutter) || p[0] != 0x7F) return false;
    // The value is 15 bits with the low byte first: p[3] = 0xF4 and p[4] = 0x81 give 1 * 256 + 244
    // = 500. Bit 7 of p[4] is a marker and is masked off.
    if (p[1] != 0xFF || p[2] != 0xFF || !Bit7(p[4])) return false;
    *value = uint16_t((p[4] & 0x7F) * 256 + p[3]);
    return true;
}

// Also serves GetImagingFrameRate as the list of valid codes, so a new rate needs only a case
// here. The 0xFE value is 27000000 * 1001 / 24000.
uint32_t ImagingFramePeriod(uint8_t rate) {
    switch (rate) {
        case 0xFB:
            return 900900;
        case 0xFD:
            return 1080000;
        case 0xFE:
            return 1126125;
        default:
            return 0;
    }
}

bool GetImagingFrameRate(const CameraPackSet& set, uint8_t* rate) {
    const uint8_t* p = set.Packs[3];
    if (!rate || !(set.Mask & CameraPack::MakerOption) || p[0] != 0xF1) return false;
    // Repeats the fixed-byte tests made when the pack was stored, since a set can also be filled
    // by a caller, and adds the check of the rate code, which ParseCameraBlock does not look at.
    if (p[2] != 0xFF || p[3] != 0xFF || (p[4] & 0x7F) != 0x7F || !ImagingFramePeriod(p[1])) {
        return false;
    }
    *rate = p[1];
    return true;
}

HRESULT ParsePrivateStream2Aux::SetCallback(void (*function)(const AuxVParseResult*, void*),
                                            void* context) {
    // A null function is refused and leaves an earlier callback in place.
    if (!function) return E_POINTER;
    m_callback = {function, context};
    return S_OK;
}

HRESULT ParsePrivateStream2Aux::Parse(const uint8_t* data, uint32_t n) {
    if (!data) return E_POINTER;
    AuxVRecord record{};
    CameraPackSet packs{};
    AuxVParseResult result{kAuxNotParsed, nullptr, 0, nullptr, nullptr};
    const int64_t length = PrivateStream2Length(data, n, kAuxVBytes);
    if (length > 0) {
        const bool parsed = ParseAuxVPack(&record, data + 6, uint32_t(length)) == S_OK;
        bool packsParsed = false;
        // The camera list is optional and needs at least one byte behind the 59 of the pack. It is
        // tried even when the pack itself did not parse.
        if (length >= kAuxVBytes + 1) {
            packsParsed = ParseCameraPacks(data + 6 + kAuxVBytes, uint32_t(length) - kAuxVBytes,
                                           &packs) == S_OK;
        }
        // Here Data is the whole packet with its header, while a packet that is too short reports
        // the bytes after the header. Record is set even if the pack was rejected, so receivers
        // must look at Status first.
        result = {parsed ? kAuxParsed : kAuxNotParsed, data, n, &record,
                  packsParsed ? &packs : nullptr};
    } else if (length == 0) {
        result.Data = data + 6;
        result.Size = n - 6;
    }
    if (m_callback.Function) m_callback.Function(&result, m_callback.Context);
    return S_OK;
}

HRESULT AuxAPESParser::SetCallback(void (*function)(const AuxAParseResult*, void*), void* context) {
    if (!function) return E_POINTER;
    m_callback = {function, context};
    return S_OK;
}

HRESULT AuxAPESParser::Parse(const uint8_t* data, uint32_t n) {
    if (!data) return E_POINTER;
    AuxARecord record{};
    AuxAParseResult result{kAuxNotParsed, nullptr, 0, nullptr};
    const int64_t length = PrivateStream2Length(data, n, kAuxABytes);
    HRESULT hr = S_FALSE;
    if (length > 0) {
        const bool parsed = ParseAuxAPack(&record, data + 6, uint32_t(length)) == S_OK;
        result = {parsed ? kAuxParsed : kAuxNotParsed, data + 6, n - 6, &record};
        // S_OK says that a long enough packet was found, not that its pack was accepted; Status
        // carries that. Short packets and foreign data return S_FALSE.
        hr = S_OK;
    } else if (length == 0) {
        result.Data = data + 6;
        result.Size = n - 6;
    }
    if (m_callback.Function) m_callback.Function(&result, m_callback.Context);
    return hr;
}

// Runs the callback parser once and catches its result in a local sink. The copies are needed
// because the result points at locals of Parse, and the sink's flag is needed because Parse
// returns S_OK even when nothing was parsed. On failure out is not changed.
HRESULT ParseAuxVFromPES(const uint8_t* data, uint32_t n, AuxVPESRecord* out) {
    if (!data || !out) return E_POINTER;
    struct Sink {
        AuxVPESRecord* out;
        bool parsed;
    } sink{out, false};
    ParsePrivateStream2Aux parser;
    parser.SetCallback(
        [](const AuxVParseResult* r, void* context) {
            auto* s = static_cast<Sink*>(context);
            if (r->Status != kAuxParsed) return;
            s->out->Record = *r->Record;
            s->out->Packs = r->Packs ? *r->Packs : CameraPackSet{};
            s->parsed = true;
        },
        &sink);
    parser.Parse(data, n);
    return sink.parsed ? S_OK : E_FAIL;
}

// ---- Embedded packs ----

HRESULT ParseEmbeddedPacks(EmbeddedPackRecord* r, const uint8_t* d, uint32_t n) {
    if (!r || !d) return E_POINTER;
    *r = EmbeddedPackRecord{};
    if (n < kEmbeddedPackBytes || d[0] != 0xFF || d[1] < 0xFE) return E_INVALIDARG;
    // The low bit of d[1], which is 0xFE or 0xFF, is bit 32 of the value. A start of FF FF 00 00
    // 00 01 gives 4294967297.
    r->TimeValue = uint64_t(GetBE32(d + 2)) + ((d[1] & 1) ? (uint64_t(1) << 32) : 0);
    // Packs sit at fixed places, id 0x11 at offset 11 up to id 0x16 at 11 + 5 * 5 = 36. A pack
    // with a wrong id or marker bits only leaves its Mask bit clear; the result is still S_OK.
    const uint8_t* p = d + 11;  // id 0x11, then one pack each 5 bytes
    if (p[0] == 0x11 && (p[1] & 0xE0) == 0xE0 && p[2] == 0xFF && p[3] == 0xFF && p[4] == 0xFF) {
        r->Pack11 = p[1];
        r->Mask |= EmbeddedPack::Pack11;
    }
    p = d + 16;
    if (p[0] == 0x12 && TopBits(p[2])) {
        std::memcpy(r->RecDate, p + 1, 4);
        r->Mask |= EmbeddedPack::RecDate;
    }
    p = d + 21;
    if (p[0] == 0x13 && TopBits(p[1]) && TopBits(p[4]) && Bit7(p[2]) && Bit7(p[3])) {
        std::memcpy(r->RecTime, p + 1, 4);
        r->Mask |= EmbeddedPack::RecTime;
    }
    p = d + 26;
    if (p[0] == 0x14 && TopBits(p[1])) {
        std::memcpy(r->Pack14, p + 1, 4);
        r->Mask |= EmbeddedPack::Pack14;
    }
    p = d + 31;
    if (p[0] == 0x15 && TopBits(p[1])) {
        std::memcpy(r->Pack15, p + 1, 4);
        r->Mask |= EmbeddedPack::Pack15;
    }
    p = d + 36;
    if (p[0] == 0x16 && p[1] == 0xFF && p[2] == 0xFF && Bit7(p[4])) {
        r->Shutter = uint16_t((p[4] & 0x7F) * 256 + p[3]);
        r->Mask |= EmbeddedPack::Shutter;
    }
    return S_OK;
}

// ---- "DVPK" pack lists ----

HRESULT ParseDVPKList(DVPKRecord* r, const uint8_t* d, uint32_t n) {
    if (!r || !d) return E_POINTER;
    *r = DVPKRecord{};
    // A list of just the five header bytes is accepted and yields a record with no presence bits.
    if (n < 5 || (n - 5) % 5 != 0 || std::memcmp(d, "DVPK", 4) != 0 || (d[4] & 0x1F) != 0x1F) {
        return E_INVALIDARG;
    }
    // Reverses the order of the top three bits: 0xBF has bits 7 and 5 set, giving 1 | 4 = 5.
    r->Flags = uint8_t(((d[4] >> 7) & 1) | (((d[4] >> 6) & 1) << 1) | (((d[4] >> 5) & 1) << 2));
    // Only remembered during the walk, because the binary group is kept only if a time code exists
    // and the two packs may come in either order. The last pack of an id wins.
    const uint8_t* timeCode = nullptr;
    const uint8_t* binaryGroup = nullptr;
    auto allOnes = [](const uint8_t* q) {
        return q[0] == 0xFF && q[1] == 0xFF && q[2] == 0xFF && q[3] == 0xFF;
    };
    for (uint32_t i = 5; i < n; i += 5) {
        const uint8_t* p = d + i;
        // A date or time pack of four 0xFF bytes carries no information and must not set its
        // presence bit or replace an earlier one.
        if (p[0] == 0x92 && TopBits(p[2]) && !allOnes(p + 1)) {
            std::memcpy(r->RecDate, p + 1, 4);
            r->Presence |= DVPKPresence::RecDate;
        } else if (p[0] == 0x93 && !allOnes(p + 1)) {
            std::memcpy(r->RecTime, p + 1, 4);
            r->Presence |= DVPKPresence::RecTime;
        } else if (p[0] == 0x13) {
            timeCode = p + 1;
        } else if (p[0] == 0x14) {
            binaryGroup = p + 1;
        }
    }
    if (timeCode) {
        std::memcpy(r->TimeCode, timeCode, 4);
        if (binaryGroup) std::memcpy(r->BinaryGroup, binaryGroup, 4);
        r->HasBinaryGroup = binaryGroup ? 1 : 0;
        r->Presence |= DVPKPresence::TimeCode;
    }
    return S_OK;
}

// A null function is accepted here and switches the callback off.
HRESULT EmbeddedPackParser::SetCallback(void (*function)(const EmbeddedParseResult*, void*),
                                        void* context) {
    m_callback = {function, context};
    return S_OK;
}

HRESULT EmbeddedPackParser::Parse(const uint8_t* data, uint32_t n) {
    if (!data) return E_POINTER;
    EmbeddedPackRecord record{};
    EmbeddedParseResult result{kAuxNotParsed, nullptr, data, n};
    HRESULT hr = S_OK;
    if (n != kEmbeddedPackBytes) {
        // A wrong size is the only content error shown in the return value; 181 bytes with a wrong
        // start give S_OK and kAuxNotParsed. The callback is told in both cases, with a null
        // Record.
        hr = E_INVALIDARG;
    } else if (ParseEmbeddedPacks(&record, data, n) == S_OK) {
        result.Status = kAuxParsed;
        result.Record = &record;
    }
    if (m_callback.Function) m_callback.Function(&result, m_callback.Context);
    return hr;
}

HRESULT DVPKListParser::SetCallback(void (*function)(const DVPKParseResult*, void*),
                                    void* context) {
    if (!function) return E_POINTER;
    m_callback = {function, context};
    return S_OK;
}

HRESULT DVPKListParser::Parse(const uint8_t* data, uint32_t n) {
    if (!data) return E_POINTER;
    DVPKRecord record{};
    const bool parsed = ParseDVPKList(&record, data, n) == S_OK;
    const DVPKParseResult result{parsed ? kAuxParsed : kAuxNotParsed, nullptr, data, n,
                                 parsed ? &record : nullptr};
    if (m_callback.Function) m_callback.Function(&result, m_callback.Context);
    return S_OK;
}

// ---- Recording date and time ----

namespace {

// The four REC DATE bytes of the DV-style packs: time zone, day, weekday
// and month, year; the four REC TIME bytes: frames, seconds, minutes, hours.
void DateTimeFromPacks(const uint8_t date[4], const uint8_t time[4], AuxDateTime* out) {
    out->Year = AuxBcdOrNone(date[3], 0xFF);
    // The 0x1F mask drops the weekday bits that share the month byte. Fields of all ones become
    // kAuxNone one by one, so a partly known date and time can result.
    out->Month = AuxBcdOrNone(date[2], 0x1F);
    out->Day = AuxBcdOrNone(date[1], 0x3F);
    out->Hours = AuxBcdOrNone(time[3], 0x3F);
    out->Minutes = AuxBcdOrNone(time[2], 0x7F);
    out->Seconds = AuxBcdOrNone(time[1], 0x7F);
}

uint8_t NoneAsZero(uint8_t v) { return v == kAuxNone ? 0 : v; }

HRESULT SystemTimeOf(const AuxDateTime& t, bool noneAsZero, uint32_t lastOfThe2000s,
                     SYSTEMTIME* out) {
    auto field = [&](uint8_t v) { return WORD(noneAsZero ? NoneAsZero(v) : v); };
    *out = SYSTEMTIME{};
    const uint32_t year = field(t.Year);
    // Two-digit years up to the pivot belong to the 2000s. With pivot 89, 89 is 2089 and 90 is
    // 1990; with pivot 90, 90 is 2090 and 91 is 1991. An unknown year turned to zero becomes 2000.
    out->wYear = WORD(year + (year <= lastOfThe2000s ? 2000 : 1900));
    out->wMonth = field(t.Month);
    out->wDay = field(t.Day);
    out->wHour = field(t.Hours);
    out->wMinute = field(t.Minutes);
    out->wSecond = field(t.Seconds);
    return S_OK;
}

// The system time is taken by reference, so it is read after GetRecSystemTime has filled it, and
// not at all if that failed. Out-of-range fields, such as month 0 or an unknown hour left at 255,
// are refused by the conversion and give E_FAIL.
HRESULT FileTimeOf(HRESULT got, const SYSTEMTIME& st, FILETIME* out) {
    if (got != S_OK) return got;
    return SystemTimeToFileTime(&st, out) ? S_OK : E_FAIL;
}

}  // namespace

void ClearAuxDateTime(AuxDateTime* v) {
    // Works because every field is a single byte and kAuxNone is the fill byte.
    if (v) std::memset(v, kAuxNone, sizeof *v);
}

// Checks only that the fields are known, not that they are in range; month 13 passes.
bool IsAuxDateTimeValid(const AuxDateTime& v) {
    return v.Year != kAuxNone && v.Month != kAuxNone && v.Day != kAuxNone && v.Hours != kAuxNone &&
           v.Minutes != kAuxNone && v.Seconds != kAuxNone;
}

// S_OK can still come with single time fields at kAuxNone, since HasRecTime asks for only one.
// Callers that do arithmetic need IsAuxDateTimeValid as well.
HRESULT GetAuxDateTime(const AuxVRecord& r, AuxDateTime* out) {
    if (!out) return E_POINTER;
    ClearAuxDateTime(out);
    if (!HasRecDate(r) || !HasRecTime(r)) return E_FAIL;
    *out = {r.RecDateYear,  r.RecDateMonth,   r.RecDateDay,
            r.RecTimeHours, r.RecTimeMinutes, r.RecTimeSeconds};
    return S_OK;
}

HRESULT GetAuxDateTime(const EmbeddedPackRecord& r, AuxDateTime* out) {
    if (!out) return E_POINTER;
    ClearAuxDateTime(out);
    if (!(r.Mask & EmbeddedPack::RecDate) || !(r.Mask & EmbeddedPack::RecTime)) return E_FAIL;
    DateTimeFromPacks(r.RecDate, r.RecTime, out);
    return S_OK;
}

HRESULT GetAuxDateTime(const DVPKRecord& r, AuxDateTime* out) {
    if (!out) return E_POINTER;
    ClearAuxDateTime(out);
    if (!(r.Presence & DVPKPresence::RecDate) || !(r.Presence & DVPKPresence::RecTime))
        return E_FAIL;
    DateTimeFromPacks(r.RecDate, r.RecTime, out);
    return S_OK;
}

HRESULT GetRecSystemTime(const AuxVRecord& r, SYSTEMTIME* out) {
    if (!out) return E_POINTER;
    AuxDateTime t;
    const HRESULT hr = GetAuxDateTime(r, &t);
    return hr == S_OK ? SystemTimeOf(t, false, 89, out) : hr;
}

HRESULT GetRecSystemTime(const EmbeddedPackRecord& r, SYSTEMTIME* out) {
    if (!out) return E_POINTER;
    AuxDateTime t;
    const HRESULT hr = GetAuxDateTime(r, &t);
    return hr == S_OK ? SystemTimeOf(t, true, 90, out) : hr;
}

HRESULT GetRecSystemTime(const DVPKRecord& r, SYSTEMTIME* out) {
    if (!out) return E_POINTER;
    AuxDateTime t;
    const HRESULT hr = GetAuxDateTime(r, &t);
    return hr == S_OK ? SystemTimeOf(t, true, 90, out) : hr;
}

HRESULT GetRecFileTime(const AuxVRecord& r, FILETIME* out) {
    if (!out) return E_POINTER;
    SYSTEMTIME st;
    return FileTimeOf(GetRecSystemTime(r, &st), st, out);
}

HRESULT GetRecFileTime(const EmbeddedPackRecord& r, FILETIME* out) {
    if (!out) return E_POINTER;
    SYSTEMTIME st;
    return FileTimeOf(GetRecSystemTime(r, &st), st, out);
}

HRESULT GetRecFileTime(const DVPKRecord& r, FILETIME* out) {
    if (!out) return E_POINTER;
    SYSTEMTIME st;
    return FileTimeOf(GetRecSystemTime(r, &st), st, out);
}

// Does not look for kAuxNone, which would count as 255; check validity first. 01:02:03 gives 3723.
uint32_t SecondsOfDay(const AuxDateTime& v) {
    return (uint32_t(v.Hours) * 60 + v.Minutes) * 60 + v.Seconds;
}

uint64_t SecondsSince1900(const AuxDateTime& v) {
    RecDate date{};
    date.Day = v.Day;
    date.Month = v.Month;
    date.Year = v.Year;
    return uint64_t(int64_t(DateToDayNumber(date))) * 86400 + SecondsOfDay(v);
}

// Equal dates give S_OK and different ones S_FALSE, both success codes, so results must be
// compared by value and not with SUCCEEDED.
HRESULT DatesDiffer(const AuxDateTime& a, const AuxDateTime& b) {
    if (!IsAuxDateTimeValid(a) || !IsAuxDateTimeValid(b)) return E_FAIL;
    return a.Year != b.Year || a.Month != b.Month || a.Day != b.Day ? S_FALSE : S_OK;
}

HRESULT HasTimeGap(const AuxDateTime& a, const AuxDateTime& b) {
    const HRESULT differ = DatesDiffer(a, b);
    if (differ == E_FAIL) return E_FAIL;
    // On the same date the unsigned difference catches backward steps too: b five seconds before a
    // wraps to 4294967291 and counts as a gap. Over a date change the day numbers are included, so
    // 23:59:59 to 00:00:00 on the next day is a step of 1.
    const uint64_t step = differ == S_OK ? uint64_t(uint32_t(SecondsOfDay(b) - SecondsOfDay(a)))
                                         : SecondsSince1900(b) - SecondsSince1900(a);
    return step <= 1 ? S_OK : S_FALSE;
}

// ---- Title time-code continuity ----

HRESULT CheckTTCContinuity(const TTCContinuityRequest* q, TTCGapReport* report) {
    if (!q || !q->Previous || !q->Current) return E_POINTER;
    if (q->Previous->Status != 1 || q->Current->Status != 1) return E_NOTIMPL;
    uint32_t ph, pm, ps, pf, pmode, ch, cm, cs, cf, cmode;
    if (!GetTTCFromAuxV(&q->Previous->Record, &ph, &pm, &ps, &pf, &pmode) ||
        !GetTTCFromAuxV(&q->Current->Record, &ch, &cm, &cs, &cf, &cmode) || pmode < 1 ||
        pmode > 3 || cmode < 1 || cmode > 3) {
        return E_FAIL;
    }
    // Frame counts of different modes cannot be compared, so a mode change is a discontinuity by
    // itself; the report is not written in this case.
    if (pmode != cmode) return S_FALSE;
    const uint32_t a = TimeCodeToFrames(0, ph, pm, ps, pf, pmode);
    const uint32_t b = TimeCodeToFrames(0, ch, cm, cs, cf, cmode);
    auto pulledDown = [](const AuxVRecord& r) { return r.FrameRateCode == 4 && (r.V15 & 7) == 1; };
    uint32_t advance = q->Pictures;
    if (q->Pulldown == 1 && pulledDown(q->Previous->Record) && pulledDown(q->Current->Record)) {
        // Under pulldown four coded pictures fill five frames, so 8 pictures advance the time code
        // by 10. The division rounds down: 3 pictures add nothing. Both records must show the
        // pattern.
        advance += q->Pictures / 4;
    }
    const uint32_t day = TimeCodeToFrames(1, 0, 0, 0, 0, pmode);
    // The second comparison allows for one wrap at midnight: in the 25 Hz mode, 23:59:59:24 plus
    // one picture reaches a full day and matches 00:00:00:00.
    if (a + advance == b || a + advance == b + day) return S_OK;
    if (report) {
        *report = TTCGapReport{};
        uint32_t eh = 0, em = 0, es = 0, ef = 0;
        // The expected code is worked out from the previous one in its own mode, which equals the
        // current mode at this point.
        FramesToTimeCode(a + advance, pmode, &eh, &em, &es, &ef);
        *report = {uint8_t(ph), uint8_t(pm), uint8_t(ps), uint8_t(pf), uint8_t(pmode),
                   uint8_t(eh), uint8_t(em), uint8_t(es), uint8_t(ef), uint8_t(pmode),
                   uint8_t(ch), uint8_t(cm), uint8_t(cs), uint8_t(cf), uint8_t(cmode)};
    }
    return S_FALSE;
}

}  // namespace NS_ParseTS3
