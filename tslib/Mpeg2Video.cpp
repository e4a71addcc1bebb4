/*
 * Turns the sequence, GOP and picture headers of an MPEG-2 video stream into plain records and
 * answers questions about them. VideoAUInfo::Parse is the entry for a whole access unit: it looks
 * at the first start code, runs the matching header parsers and finally records in two masks which
 * headers and optional values are present. The getters consult those masks, so stale data in an
 * absent record is not handed out. The query functions work on a parsed MPEG2SequenceInfo; rates
 * and periods start from one table indexed by frame_rate_code. The text functions are built on the
 * same queries and show their fallback values for unknown codes.
 */
#include "tslib/Mpeg2Video.h"

#include <cinttypes>
#include <string>

#include "base/ByteOrder.h"
#include "tslib/StartCode.h"
#include "tslib/TSText.h"
#include "tslib/TSUtil.h"

namespace NS_ParseTS3 {

namespace {

// One picture period in each clock the library uses. The rounded columns suit a single duration;
// summed over many pictures they drift. At 23.976 Hz the 90 kHz column gives 3754 for 3753.75, one
// tick too many after four pictures, which is why the exact value stands beside it.
struct FrameRateRow {
    double rate;
    uint64_t period27MHz;
    int32_t period90kHz;  // 3753.75 and 1501.5 rounded up
    double period90kHzExact;
    int32_t period100ns;  // rounded to the nearest
    double period100nsExact;
};

// By frame_rate_code 1..8.
constexpr FrameRateRow kFrameRates[8] = {
    {24000.0 / 1001.0, 1126125, 3754, 3753.75, 417083, 1e7 * 1001.0 / 24000.0},
    {24.0, 1125000, 3750, 3750.0, 416667, 1e7 / 24.0},
    {25.0, 1080000, 3600, 3600.0, 400000, 400000.0},
    {30000.0 / 1001.0, 900900, 3003, 3003.0, 333667, 1e7 * 1001.0 / 30000.0},
    {30.0, 900000, 3000, 3000.0, 333333, 1e7 / 30.0},
    {50.0, 540000, 1800, 1800.0, 200000, 200000.0},
    {60000.0 / 1001.0, 450450, 1502, 1501.5, 166833, 1e7 * 1001.0 / 60000.0},
    {60.0, 450000, 1500, 1500.0, 166667, 1e7 / 60.0},
};

// Null for code 0 and for 9 to 15, so callers must test the result before reading a column. Code 4
// selects index 3, the 29.97 Hz row.
const FrameRateRow* FrameRateOf(const MPEG2SequenceInfo& info) {
    const uint32_t code = info.FrameRateCode;
    return (code >= 1 && code <= 8) ? &kFrameRates[code - 1] : nullptr;
}

// The offset must not exceed n, or the remaining length would wrap around. Parse passes the
// position of a start code it has just found inside the data.
HRESULT ParsePictureAt(const uint8_t* data, uint32_t n, uint32_t offset, MPEG2PictureInfo* out) {
    return ParsePictureHeader(data + offset, n - offset, out);
}

}  // namespace

// ---- Picture flags

void MarkPictureCodingExtension(MPEG2PictureInfo& info) {
    info.Flags |= kPictureHasCodingExtension;
}

static void SetFlag(MPEG2PictureInfo& info, uint32_t flag, uint32_t value) {
    info.Flags = value == 1 ? (info.Flags | flag) : (info.Flags & ~flag);
}

void SetProgressiveFrame(MPEG2PictureInfo& info, uint32_t value) {
    SetFlag(info, kPictureProgressiveFrame, value);
}

void SetRepeatFirstField(MPEG2PictureInfo& info, uint32_t value) {
    SetFlag(info, kPictureRepeatFirstField, value);
}

void SetTopFieldFirst(MPEG2PictureInfo& info, uint32_t value) {
    SetFlag(info, kPictureTopFieldFirst, value);
}

void SetPictureStructure(MPEG2PictureInfo& info, uint32_t structure) {
    // The old bits go first, so that a second call cannot leave two structures set. Structure 2
    // then gives 0x10 << 1 = 0x20, the bottom field.
    info.Flags &= ~kPictureStructureMask;
    if (structure >= 1 && structure <= 3) info.Flags |= kPictureTopField << (structure - 1);
}

// ---- Parsers

HRESULT ParseSequenceHeader(const uint8_t* data, uint32_t n, MPEG2SequenceInfo* out) {
    if (!out) return E_POINTER;
    // Twelve bytes cover the start code and the two fixed words read below.
    if (!data || n < 12 || GetBE32(data) != kSequenceHeaderCode) return E_INVALIDARG;
    // The word holds width (12 bits), height (12), aspect ratio (4) and frame rate code (4). For
    // 0x5A043834 this gives 0x5A0 = 1440, 0x438 = 1080, aspect code 3 and rate code 4.
    const uint32_t sizes = GetBE32(data + 4);
    out->HorizontalSize = uint16_t(sizes >> 20);
    out->VerticalSize = uint16_t((sizes >> 8) & 0xFFF);
    out->AspectRatioInformation = uint8_t((sizes >> 4) & 0xF);
    out->FrameRateCode = uint8_t(sizes & 0xF);
    // Bit rate in the top 18 bits, then the marker in bit 13, then the buffer size in bits 12 to
    // 3.
    const uint32_t rates = GetBE32(data + 8);
    out->BitRateValue = rates >> 14;
    out->VBVBufferSize = (rates >> 3) & 0x3FF;  // behind the marker bit
    // Reset before the first early return, so a header without an extension never looks extended.
    // The other extension fields are not touched on that path and keep whatever the record held.
    out->HasSequenceExtension = 0;

    uint32_t length = 0;
    // The quantiser matrices in a sequence header are optional, so its coded length varies and the
    // extension cannot be looked for at a fixed offset.
    const HRESULT hr = SequenceHeaderCodedLength(data, n, &length);
    if (FAILED(hr)) return hr;
    // Only an extension directly behind the header counts.
    if (n < length + 10) return S_OK;
    const uint8_t* ext = data + length;
    // Identifier 1 marks a sequence extension. Anything else here is no error: the base fields
    // stand alone, as in an MPEG-1 header.
    if (GetBE32(ext) != kExtensionStartCode || (ext[4] >> 4) != 1) return S_OK;
    const uint32_t word = GetBE32(ext + 4);
    // Checked before HasSequenceExtension is set, so after this error the base fields are filled
    // but the record still counts as not extended.
    if (!(word & 1)) return E_INVALIDARG;  // marker_bit
    out->HasSequenceExtension = 1;
    // The shift leaves twelve bits, the identifier and the profile and level byte; the cast drops
    // the identifier. 0x146 becomes 0x46, Main profile at High 1440 level.
    out->ProfileAndLevel = uint8_t(word >> 20);
    out->ProgressiveSequence = uint8_t((word >> 19) & 1);
    out->ChromaFormat = uint8_t((word >> 17) & 3);
    // OR-ing is enough because the base parts were freshly assigned above and occupy only the
    // lower bits: 12 for each size, 18 for the bit rate, 10 for the buffer.
    out->HorizontalSize |= uint16_t(((word >> 15) & 3) << 12);
    out->VerticalSize |= uint16_t(((word >> 13) & 3) << 12);
    out->BitRateValue |= uint64_t((word >> 1) & 0xFFF) << 18;
    out->VBVBufferSize |= uint32_t(ext[8]) << 10;
    // Bit 7 of this byte, low_delay, is not kept.
    out->FrameRateExtensionN = uint8_t((ext[9] >> 5) & 3);
    out->FrameRateExtensionD = uint8_t(ext[9] & 0x1F);
    return S_OK;
}

HRESULT ParseGOPHeader(const uint8_t* data, uint32_t n, MPEG2GOPInfo* out) {
    if (!out) return E_POINTER;
    if (!data || n < 8 || GetBE32(data) != kGroupStartCode) return E_INVALIDARG;
    // Time code and flags fill the top 27 bits. 0x04286240 reads as 01:02:03:04 with ClosedGOP 1
    // and the other flags 0. Only the marker is checked; the numbers are stored as coded, so
    // minutes can be as high as 63.
    const uint32_t word = GetBE32(data + 4);
    if (!((word >> 19) & 1)) return E_INVALIDARG;  // marker_bit
    out->DropFrame = uint8_t(word >> 31);
    out->Hours = uint8_t((word >> 26) & 0x1F);
    out->Minutes = uint8_t((word >> 20) & 0x3F);
    out->Seconds = uint8_t((word >> 13) & 0x3F);
    out->Pictures = uint8_t((word >> 7) & 0x3F);
    out->ClosedGOP = uint8_t((word >> 6) & 1);
    out->BrokenLink = uint8_t((word >> 5) & 1);
    return S_OK;
}

HRESULT ParsePictureHeader(const uint8_t* data, uint32_t n, MPEG2PictureInfo* out) {
    if (!out) return E_POINTER;
    if (!data || n < 8 || GetBE32(data) != kPictureStartCode) return E_INVALIDARG;
    *out = {};
    // The ten bits of the temporal reference, the three of the type and the sixteen of the delay
    // run across byte borders. Bytes 00 0F FF F8 give reference 0, type 1 (I) and delay 0xFFFF.
    out->TemporalReference = uint16_t((uint32_t(data[4]) << 2) | (data[5] >> 6));
    out->VBVDelay =
        uint16_t(((data[5] & 7u) << 13) | (uint32_t(data[6]) << 5) | (uint32_t(data[7]) >> 3));
    switch ((data[5] >> 3) & 7) {
        case 1:
            out->PictureType = 'I';
            break;
        case 2:
            out->PictureType = 'P';
            break;
        case 3:
            out->PictureType = 'B';
            break;
        // Covers the D pictures of MPEG-1 (type 4) as well as the forbidden and reserved codes.
        default:
            return E_INVALIDARG;
    }
    // The picture header has a variable length after its first eight bytes, so the extension is
    // searched for.
    const uint8_t* ext = FindExtensionStartCode(data + 8, n - 8);
    // Only the first extension found is examined, and identifier 8 marks the picture coding
    // extension. Otherwise the call still succeeds, with Flags 0; a caller must test
    // kPictureHasCodingExtension before it trusts a cleared flag.
    if (!ext || (data + n) - ext < 10 || (ext[4] >> 4) != 8) return S_OK;
    const uint32_t word = GetBE32(ext + 4);
    MarkPictureCodingExtension(*out);
    SetPictureStructure(*out, (word >> 8) & 3);
    SetTopFieldFirst(*out, (word >> 7) & 1);
    SetRepeatFirstField(*out, (word >> 1) & 1);
    // progressive_frame is the first bit behind the 32-bit word, hence the separate byte.
    SetProgressiveFrame(*out, ext[8] >> 7);
    return S_OK;
}

// ---- VideoAUInfo

void VideoAUInfo::Clear() { *this = VideoAUInfo{}; }

// Decodes the headers from the first start code up to the first picture header. HeaderMask and the
// optional values are written only once everything needed has parsed. After an error the offsets
// may be reset and records half written while the mask still describes the previous unit, so the
// contents should not be used until Clear or a successful Parse.
HRESULT VideoAUInfo::Parse(const uint8_t* data, uint32_t n, const uint64_t* pts,
                           const uint64_t* dts, const uint8_t* trickMode) {
    if (!data) return E_POINTER;
    if (n < 4) return E_INVALIDARG;
    GOPOffset = kNoOffset;
    PictureOffset = kNoOffset;
    HRESULT hr = S_OK;
    switch (GetBE32(data)) {
        case kPictureStartCode:
            FirstHeader = kFirstHeaderPicture;
            hr = ParsePictureHeader(data, n, &Picture);
            if (FAILED(hr)) return hr;
            PictureOffset = 0;
            HeaderMask = VideoAUHeader::Picture;
            break;
        case kSequenceHeaderCode: {
            FirstHeader = kFirstHeaderSequence;
            hr = ParseSequenceHeader(data, n, &Sequence);
            if (FAILED(hr)) return hr;
            // Collected in a local and stored only after the picture has parsed.
            uint32_t mask = VideoAUHeader::Sequence | VideoAUHeader::Picture;
            // The search starts behind the unit's own start code and stops at whichever code comes
            // first. The fourth byte tells them apart: 0xB8 is a group, 0x00 a picture. A group
            // header that does not parse is simply left out here, whereas a unit that starts with
            // one fails.
            const uint8_t* gop = FindGOPOrPictureStartCode(data + 4, n - 4);
            if (gop && gop[3] == 0xB8 &&
                SUCCEEDED(ParseGOPHeader(gop, uint32_t(data + n - gop), &GOP))) {
                GOPOffset = uint32_t(gop - data);
                mask |= VideoAUHeader::GOP;
            }
            // Searched again from the start, since the previous search may have stopped at the
            // group header.
            const uint8_t* picture = FindPictureStartCode(data + 4, n - 4);
            if (!picture) return E_FAIL;
            hr = ParsePictureAt(data, n, uint32_t(picture - data), &Picture);
            if (FAILED(hr)) return hr;
            PictureOffset = uint32_t(picture - data);
            HeaderMask = mask;
            break;
        }
        case kGroupStartCode: {
            FirstHeader = kFirstHeaderGOP;
            hr = ParseGOPHeader(data, n, &GOP);
            if (FAILED(hr)) return hr;
            const uint8_t* picture = FindPictureStartCode(data + 4, n - 4);
            if (!picture) return E_FAIL;
            hr = ParsePictureAt(data, n, uint32_t(picture - data), &Picture);
            if (FAILED(hr)) return hr;
            GOPOffset = 0;
            PictureOffset = uint32_t(picture - data);
            HeaderMask = VideoAUHeader::GOP | VideoAUHeader::Picture;
            break;
        }
        default:
            return E_INVALIDARG;
    }
    // From here on nothing can fail. A null pointer leaves the old value in its field, but without
    // its bit the getter reports it as absent.
    OptionalMask = 0;
    SetPTS(pts);
    SetDTS(dts);
    SetTrickMode(trickMode);
    return S_OK;
}

char VideoAUInfo::GetPictureType() const {
    return (HeaderMask & VideoAUHeader::Picture) ? Picture.PictureType : ' ';
}

namespace {

// The value when its bit is set; a null out only asks.
template <typename T>
bool CopyIfSet(uint32_t mask, uint32_t bit, const T& value, T* out) {
    if (!(mask & bit)) return false;
    if (out) *out = value;
    return true;
}

// Stores the value and sets its bit, or clears the bit for null.
template <typename T>
void StoreOrClear(const T* value, T& field, uint32_t& mask, uint32_t bit) {
    if (!value) {
        // The field itself keeps its old value; only the bit decides whether it counts.
        mask &= ~bit;
        return;
    }
    field = *value;
    mask |= bit;
}

}  // namespace

bool VideoAUInfo::GetSequence(MPEG2SequenceInfo* out) const {
    return CopyIfSet(HeaderMask, VideoAUHeader::Sequence, Sequence, out);
}

bool VideoAUInfo::GetGOP(MPEG2GOPInfo* out) const {
    return CopyIfSet(HeaderMask, VideoAUHeader::GOP, GOP, out);
}

bool VideoAUInfo::GetPicture(MPEG2PictureInfo* out) const {
    return CopyIfSet(HeaderMask, VideoAUHeader::Picture, Picture, out);
}

bool VideoAUInfo::GetPTS(uint64_t* out) const {
    return CopyIfSet(OptionalMask, VideoAUOptional::PTS, PTS, out);
}

bool VideoAUInfo::GetDTS(uint64_t* out) const {
    return CopyIfSet(OptionalMask, VideoAUOptional::DTS, DTS, out);
}

bool VideoAUInfo::GetTrickMode(uint8_t* out) const {
    return CopyIfSet(OptionalMask, VideoAUOptional::TrickMode, TrickMode, out);
}

void VideoAUInfo::SetPTS(const uint64_t* value) {
    StoreOrClear(value, PTS, OptionalMask, VideoAUOptional::PTS);
}

void VideoAUInfo::SetDTS(const uint64_t* value) {
    StoreOrClear(value, DTS, OptionalMask, VideoAUOptional::DTS);
}

void VideoAUInfo::SetTrickMode(const uint8_t* value) {
    StoreOrClear(value, TrickMode, OptionalMask, VideoAUOptional::TrickMode);
}

bool VideoAUInfo::GetGOPOffset(uint32_t* out) const {
    // Both tests matter: a failed Parse resets the offset but can leave an earlier mask in place.
    // GetPictureOffset follows the same rule.
    return GOPOffset != kNoOffset && CopyIfSet(HeaderMask, VideoAUHeader::GOP, GOPOffset, out);
}

bool VideoAUInfo::GetPictureOffset(uint32_t* out) const {
    return PictureOffset != kNoOffset &&
           CopyIfSet(HeaderMask, VideoAUHeader::Picture, PictureOffset, out);
}

// ---- Queries

double GetFrameRate(const MPEG2SequenceInfo& info) {
    const FrameRateRow* row = FrameRateOf(info);
    if (!row) return -1.0;
    double rate = row->rate;
    // Without the extension N and D may be leftovers, so they are ignored. Code 5 (30 Hz) with N =
    // 0 and D = 1 gives 30 * 1 / 2 = 15 Hz.
    if (info.HasSequenceExtension == 1 &&
        (info.FrameRateExtensionN != 0 || info.FrameRateExtensionD != 0)) {
        rate = rate * (info.FrameRateExtensionN + 1) / (info.FrameRateExtensionD + 1);
    }
    return rate;
}

// Derived from GetFrameRate, so unlike the table periods below it follows the extension: in the 15
// Hz example it returns 66.67 ms while GetFramePeriod27MHz stays at 900000.
double GetFramePeriodMs(const MPEG2SequenceInfo& info) {
    const double rate = GetFrameRate(info);
    return rate > 0 ? 1000.0 / rate : 0.0;
}

// Whole ticks for all eight codes, so periods can be summed in this clock without drift.
uint64_t GetFramePeriod27MHz(const MPEG2SequenceInfo& info) {
    const FrameRateRow* row = FrameRateOf(info);
    return row ? row->period27MHz : 0;
}

int32_t GetFramePeriod90kHz(const MPEG2SequenceInfo& info) {
    const FrameRateRow* row = FrameRateOf(info);
    return row ? row->period90kHz : 0;
}

double GetFramePeriod90kHzExact(const MPEG2SequenceInfo& info) {
    const FrameRateRow* row = FrameRateOf(info);
    return row ? row->period90kHzExact : -1.0;
}

int32_t GetFramePeriod100ns(const MPEG2SequenceInfo& info) {
    const FrameRateRow* row = FrameRateOf(info);
    return row ? row->period100ns : 0;
}

double GetFramePeriod100nsExact(const MPEG2SequenceInfo& info) {
    const FrameRateRow* row = FrameRateOf(info);
    return row ? row->period100nsExact : -1.0;
}

// One unit is 400 bit/s, or 50 bytes/s: a value of 62500 means 3,125,000 bytes/s and 25,000,000
// bit/s. The 64-bit field matters, as a 30-bit value times 400 exceeds 32 bits.
uint64_t GetByteRate(const MPEG2SequenceInfo& info) { return info.BitRateValue * 50; }

uint64_t GetBitRate(const MPEG2SequenceInfo& info) { return info.BitRateValue * 400; }

// 16,384 bits are 2048 bytes, so a value of 112 means 229,376 bytes. An 18-bit size stays within
// 32 bits.
uint32_t GetVBVBufferBytes(const MPEG2SequenceInfo& info) { return info.VBVBufferSize * 2048; }

// Bits 4 to 6 hold the profile and bits 0 to 3 the level: 0x44 is profile 4 (Main) and level 4
// (High). A cleared record yields -1 here and in GetLevel, since 0 is neither a profile nor a
// level.
int8_t GetProfile(const MPEG2SequenceInfo& info) {
    if (info.ProfileAndLevel & 0x80) return -1;  // escape bit
    const int8_t profile = int8_t((info.ProfileAndLevel >> 4) & 7);
    return (profile >= 1 && profile <= 5) ? profile : -1;
}

int8_t GetLevel(const MPEG2SequenceInfo& info) {
    if (info.ProfileAndLevel & 0x80) return -1;
    const int8_t level = int8_t(info.ProfileAndLevel & 0xF);
    return (level == 4 || level == 6 || level == 8 || level == 10) ? level : -1;
}

uint8_t GetChromaFormat(const MPEG2SequenceInfo& info) {
    return (info.ChromaFormat >= 1 && info.ChromaFormat <= 3) ? info.ChromaFormat : 0;
}

// Code 1, square samples, also maps to 0 because it names no display ratio.
uint8_t GetAspectRatio(const MPEG2SequenceInfo& info) {
    const uint8_t a = info.AspectRatioInformation;
    return (a >= 2 && a <= 4) ? a : 0;
}

bool IsSequenceInfoEmpty(const MPEG2SequenceInfo& info) {
    return info.HorizontalSize == 0 && info.VerticalSize == 0 && info.BitRateValue == 0;
}

// Stricter than not being empty. A cleared record filled from a header without extension fails for
// lack of a profile, and so does a stream with aspect code 1. The frame rate code is not examined.
bool IsSequenceInfoValid(const MPEG2SequenceInfo& info) {
    return info.HorizontalSize != 0 && info.VerticalSize != 0 && GetProfile(info) != -1 &&
           GetLevel(info) != -1 && GetChromaFormat(info) >= 1 && GetAspectRatio(info) >= 1;
}

// Only the properties in the mask are compared; mask 0 makes any two records equal. Aspect ratios
// are compared after GetAspectRatio, so two unsupported codes match, and frame periods without the
// rate extension. For the progressive flag and the profile, two records that both lack the
// extension count as different.
bool CompareSequenceInfo(const MPEG2SequenceInfo& a, const MPEG2SequenceInfo& b, uint32_t mask) {
    const bool bothExtended = a.HasSequenceExtension && b.HasSequenceExtension;
    if ((mask & kCompareHorizontalSize) && a.HorizontalSize != b.HorizontalSize) return false;
    if ((mask & kCompareVerticalSize) && a.VerticalSize != b.VerticalSize) return false;
    if ((mask & kCompareAspectRatio) && GetAspectRatio(a) != GetAspectRatio(b)) return false;
    if ((mask & kCompareFramePeriod) && GetFramePeriod27MHz(a) != GetFramePeriod27MHz(b)) {
        return false;
    }
    if ((mask & kCompareProgressive) &&
        (!bothExtended || a.ProgressiveSequence != b.ProgressiveSequence)) {
        return false;
    }
    if ((mask & kCompareBitRate) && a.BitRateValue != b.BitRateValue) return false;
    if ((mask & kCompareProfileAndLevel) &&
        (!bothExtended || a.ProfileAndLevel != b.ProfileAndLevel)) {
        return false;
    }
    return true;
}

void ClearSequenceInfo(MPEG2SequenceInfo& info) { info = MPEG2SequenceInfo{}; }

// ---- Texts

const char* ProfileName(int8_t profile) {
    // Expects the result of GetProfile, whose -1 ends in the default. Lower numbers mean higher
    // profiles; the levels below run the same way.
    switch (profile) {
        case 1:
            return "HighProfile";
        case 2:
            return "SpatiallyScalableProfile";
        case 3:
            return "SNR-ScalableProfile";
        case 4:
            return "MainProfile";
        case 5:
            return "SimpleProfile";
        default:
            return "UnknownProfile";
    }
}

const char* LevelName(int8_t level) {
    switch (level) {
        case 4:
            return "HighLevel";
        case 6:
            return "High1440Level";
        case 8:
            return "MainLevel";
        case 10:
            return "LowLevel";
        default:
            return "UnknownLevel";
    }
}

const char* AspectRatioName(uint8_t aspectRatio) {
    switch (aspectRatio) {
        case 2:
            return "4:3";
        case 3:
            return "16:9";
        case 4:
            return "2.21:1";
        default:
            return "unknown";
    }
}

const char* ChromaFormatName(uint8_t chromaFormat) {
    switch (chromaFormat) {
        case 1:
            return "4:2:0";
        case 2:
            return "4:2:2";
        case 3:
            return "4:4:4";
        default:
            return "unknown";
    }
}

BSTR DumpSequenceInfo(const MPEG2SequenceInfo& info, const char16_t* separator) {
    const std::string sep = SeparatorText(separator);
    // Points into sep, which must therefore live until the last item is written.
    const char* s = sep.c_str();
    BstrText text;
    text.Item("W=%u%sH=%u%s", unsigned(info.HorizontalSize), s, unsigned(info.VerticalSize), s);
    text.Item("%s @ %s%s", ProfileName(GetProfile(info)), LevelName(GetLevel(info)), s);
    text.Item("AspectRatio: %s%s", AspectRatioName(GetAspectRatio(info)), s);
    // An unknown frame rate code shows as -1.00 Hz.
    text.Item("%.2lf Hz%s", GetFrameRate(info), s);
    text.Item("%s %s%s", ChromaFormatName(GetChromaFormat(info)),
              info.ProgressiveSequence == 1 ? "Progressive" : "Interlaced", s);
    text.Item("VBV-Buffersize: %u bytes%s", GetVBVBufferBytes(info), s);
    text.Item("bitrate=%" PRIu64 " bit/s%s", GetBitRate(info), s);
    return text.Allocate();
}

BSTR DumpGOPInfo(const MPEG2GOPInfo& gop, const char16_t* separator) {
    const std::string sep = SeparatorText(separator);
    auto yesNo = [](uint8_t v) { return v == 1 ? "yes" : "no"; };
    BstrText text;
    text.Item("%02u:%02u:%02u:%02u (DF=%s ClosedGOP=%s BrokenLink=%s)%s", unsigned(gop.Hours),
              unsigned(gop.Minutes), unsigned(gop.Seconds), unsigned(gop.Pictures),
              yesNo(gop.DropFrame), yesNo(gop.ClosedGOP), yesNo(gop.BrokenLink), sep.c_str());
    return text.Allocate();
}

HRESULT DumpVideoAUInfo(const VideoAUInfo& info, char16_t* buffer, uint32_t count) {
    if (!buffer || count == 0) return E_INVALIDARG;
    uint64_t pts = 0, dts = 0;
    const bool hasPts = info.GetPTS(&pts);
    const bool hasDts = info.GetDTS(&dts);
    // Absent stamps are passed as null, and the blank before the stamps is written only if there
    // is text, so a unit without them reads just "Frame:I".
    const std::string stamps = TimestampText(hasPts ? &pts : nullptr, hasDts ? &dts : nullptr);
    FormatW(buffer, count, "Frame:%c%s%s", info.GetPictureType(), stamps.empty() ? "" : " ",
            stamps.c_str());
    return S_OK;
}

}  // namespace NS_ParseTS3
