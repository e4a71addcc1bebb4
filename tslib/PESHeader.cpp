#include "tslib/PESHeader.h"

#include <cinttypes>
#include <string>

#include "tslib/TSText.h"
#include "tslib/TSUtil.h"

namespace NS_ParseTS3 {

namespace {

// A 33-bit stamp behind its 4-bit prefix, with its three marker bits.
bool ReadTimestamp(const uint8_t* p, uint8_t prefix, uint64_t* out) {
    if ((p[0] >> 4) != prefix || !(p[0] & 1) || !(p[2] & 1) || !(p[4] & 1)) return false;
    *out = uint64_t((p[0] >> 1) & 7) << 30 | uint64_t(p[1]) << 22 | uint64_t(p[2] >> 1) << 15 |
           uint64_t(p[3]) << 7 | uint64_t(p[4] >> 1);
    return true;
}

}  // namespace

void PESHeaderInfo::Clear() { *this = PESHeaderInfo{}; }

bool PESHeaderInfo::GetPTS(uint64_t* out) const {
    if (!IsValid() || PTS == kNoTimestamp) return false;
    if (out) *out = PTS;
    return true;
}

bool PESHeaderInfo::GetDTS(uint64_t* out) const {
    if (!IsValid() || DTS == kNoTimestamp) return false;
    if (out) *out = DTS;
    return true;
}

bool PESHeaderInfo::GetPTS27MHz(uint64_t* out) const {
    uint64_t v = 0;
    if (!GetPTS(&v)) return false;
    if (out) *out = v * 300;
    return true;
}

bool PESHeaderInfo::GetDTS27MHz(uint64_t* out) const {
    uint64_t v = 0;
    if (!GetDTS(&v)) return false;
    if (out) *out = v * 300;
    return true;
}

uint32_t GetStreamClass(uint8_t id) {
    if ((id & 0xE0) == 0xC0) return 1;
    if ((id & 0xF0) == 0xE0) return 0;
    switch (id) {
        case 0xBC:
        case 0xBE:
        case 0xBF:
        case 0xF0:
        case 0xF1:
        case 0xF2:
        case 0xF8:
        case 0xFF:
            return 3;
        default:
            return 2;
    }
}

HRESULT ParsePESHeader(PESHeaderInfo* info, const uint8_t* data, uint32_t n) {
    if (!info) return E_POINTER;
    if (!data || n < 6 || data[0] != 0 || data[1] != 0 || data[2] != 1) return E_INVALIDARG;
    info->Clear();
    info->StreamId = uint16_t(0x100 | data[3]);
    if (GetStreamClass(data[3]) == 3) return S_OK;
    if (n < 9 || (data[6] >> 6) != 2) return E_INVALIDARG;
    const uint8_t flags = data[7];
    const uint32_t headerLength = uint32_t(data[8]) + 9;
    // A field is read only when it is in the data and in the header's own
    // length; a header whose flags claim more than it holds is refused.
    const auto holds = [&](uint32_t at, uint32_t bytes) {
        return at + bytes <= n && at + bytes <= headerLength;
    };
    uint32_t at = 9;
    switch (flags >> 6) {  // PTS_DTS_flags
        case 0:
            break;
        case 2:
            if (!holds(at, 5) || !ReadTimestamp(data + 9, 0x2, &info->PTS)) return E_INVALIDARG;
            at += 5;
            break;
        case 3:
            if (!holds(at, 10) || !ReadTimestamp(data + 9, 0x3, &info->PTS) ||
                !ReadTimestamp(data + 14, 0x1, &info->DTS)) {
                return E_INVALIDARG;
            }
            at += 10;
            break;
        default:
            return E_INVALIDARG;
    }
    info->HasTrickMode = 0;
    if (flags & 0x08) {             // DSM_trick_mode_flag
        if (flags & 0x20) at += 6;  // ESCR
        if (flags & 0x10) at += 3;  // ES_rate
        if (!holds(at, 1)) return E_INVALIDARG;
        info->TrickModeByte = data[at];
        info->HasTrickMode = 1;
    }
    info->HeaderLength = uint16_t(headerLength);
    info->Valid = 1;
    return S_OK;
}

void MakePESHeaderInfo(PESHeaderInfo* info, const uint64_t* pts, const uint64_t* dts) {
    if (!info) return;
    info->Clear();
    info->Valid = 1;
    if (pts) info->PTS = *pts;
    if (dts) info->DTS = *dts;
}

bool IsTopBitsAtMost100(uint8_t byte) { return (byte >> 5) <= 4; }

void SetTransportPosition(StreamPosition* position, uint64_t packet, uint64_t filePosition) {
    if (!position) return;
    position->Kind = kPositionTransportPacket;
    position->PacketNumber = packet;
    position->FilePosition = filePosition;
}

void SetStreamPosition(StreamPosition* position, uint64_t packet, uint64_t filePosition) {
    if (!position) return;
    position->Kind = kPositionStreamPacket;
    position->PacketNumber = packet;
    position->FilePosition = filePosition;
}

bool IsPositionValid(const StreamPosition& position) {
    return position.Kind == kPositionTransportPacket || position.Kind == kPositionStreamPacket;
}

bool IsPositionSet(const StreamPosition& position) { return position.Kind != kPositionNone; }

int32_t StreamPositionText(const StreamPosition& position, char* buffer, uint32_t count) {
    switch (position.Kind) {
        case kPositionTransportPacket:
            return FormatA(buffer, count, "TSP->Pkt#=%" PRIu64 " FilePos=%" PRIu64,
                           position.PacketNumber, position.FilePosition);
        case kPositionStreamPacket:
            return FormatA(buffer, count, "SP->Pkt#=%" PRIu64 " FilePos=%" PRIu64,
                           position.PacketNumber, position.FilePosition);
        default:
            return FormatA(buffer, count, "<INVALID>");
    }
}

int32_t PESHeaderInfoText(const PESHeaderInfo& info, char* buffer, uint32_t count) {
    if (!info.IsValid()) return FormatA(buffer, count, "<INVALID>");
    auto stamp = [](bool has, uint64_t v) {
        return has ? std::to_string(v) : std::string("<not set>");
    };
    uint64_t pts = 0, dts = 0;
    const bool hasPts = info.GetPTS(&pts);
    const bool hasDts = info.GetDTS(&dts);
    return FormatA(buffer, count, "DTS: %s PTS: %s", stamp(hasDts, dts).c_str(),
                   stamp(hasPts, pts).c_str());
}

static std::string StampsOf(const PESHeaderInfo& info) {
    uint64_t pts = 0, dts = 0;
    const bool hasPts = info.GetPTS(&pts);
    const bool hasDts = info.GetDTS(&dts);
    const std::string text = TimestampText(hasPts ? &pts : nullptr, hasDts ? &dts : nullptr);
    return text.empty() ? "<neither PTS not DTS>" : text;
}

int32_t PESTimestampText(const PESHeaderInfo& info, char* buffer, uint32_t count) {
    return FormatA(buffer, count, "%s", StampsOf(info).c_str());
}

int32_t PESTimestampText(const PESHeaderInfo& info, char16_t* buffer, uint32_t count) {
    return FormatW(buffer, count, "%s", StampsOf(info).c_str());
}

}  // namespace NS_ParseTS3
