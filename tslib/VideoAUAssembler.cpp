/*
 * Cuts an MPEG video elementary stream, pushed in pieces of any size, into access units and hands
 * each to a callback. SetCallbacks must come first; Push then alternates between an idle state,
 * which looks for a start code, and an open unit, whose bytes are copied to a buffer obtained from
 * the caller. A start code split between two pushes is bridged by m_carry, the number of prefix
 * bytes held back. Flush delivers the last unit, Clear returns its buffer as cleared, and Reset
 * drops it without a callback.
 */
#include "tslib/VideoAUAssembler.h"

#include <cstring>

#include "tslib/StartCode.h"

namespace NS_ParseTS3 {

namespace {

// Held bytes are always the beginning of this pattern, so their count alone is enough to restore
// them.
constexpr uint8_t kPrefix[3] = {0x00, 0x00, 0x01};

// Bits of m_attached, telling which stamps the open unit received; a value without its bit is not
// reported.
constexpr uint8_t kAttachPTS = 0x1;
constexpr uint8_t kAttachDTS = 0x2;
constexpr uint8_t kAttachTrickMode = 0x4;
constexpr uint8_t kAttachPosition = 0x8;

// Picture (0x00), sequence header (0xB3) and group of pictures (0xB8) bound a unit. With
// pictureOnly the two headers are passed over, as they still belong to the unit before its
// picture.
bool IsWanted(uint8_t code, bool pictureOnly) {
    return code == 0x00 || (!pictureOnly && (code == 0xB3 || code == 0xB8));
}

// The value for m_openedBy: 1 for a sequence header, 2 for a picture, 3 for a group. 0 is kept for
// the idle state.
uint32_t OpenedByFor(uint8_t code) { return code == 0xB3 ? 1u : code == 0xB8 ? 3u : 2u; }

}  // namespace

const char* AUResultStatusName(uint32_t status) {
    switch (status) {
        case kAUResultPacketOK:
            return "PacketOK";
        case kAUResultFlushed:
            return "Flushed";
        case kAUResultPacketBufferOverflow:
            return "PacketBufferOverflow";
        case kAUResultPacketInvalid:
            return "PacketInvalid";
        case kAUResultCleared:
            return "Cleared";
        default:
            return "invalid";
    }
}

// Clear may still call Deliver, so the callback contexts must outlive the assembler.
VideoAUAssembler::~VideoAUAssembler() { Clear(); }

HRESULT VideoAUAssembler::SetCallbacks(const VideoAUAssemblerCallbacks* callbacks) {
    if (!callbacks) return E_POINTER;
    if ((!callbacks->GetBuffer && !callbacks->GetBufferEx) || !callbacks->Deliver)
        return E_INVALIDARG;
    m_callbacks = *callbacks;
    m_hasCallbacks = true;
    return S_OK;
}

// The first append of a unit asks for its buffer. m_offered counts all bytes wanted and m_stored
// those kept; a difference between them is what Deliver reports as overflow.
void VideoAUAssembler::Append(const uint8_t* data, uint32_t n) {
    if (!m_open) {
        m_open = true;
        m_buffer = nullptr;
        m_capacity = 0;
        m_cookie = 0;
        if (m_callbacks.GetBufferEx)
            m_callbacks.GetBufferEx(&m_buffer, &m_capacity, &m_cookie, m_callbacks.Context);
        else
            m_callbacks.GetBuffer(&m_buffer, &m_capacity, m_callbacks.Context);
    }
    // Saturating: a count that wrapped would hide the overflow.
    m_offered = uint64_t(m_offered) + n > 0xFFFFFFFFu ? 0xFFFFFFFFu : m_offered + n;
    // A piece is kept whole or not at all, and the buffer is never filled completely: with
    // capacity 100 and 90 stored, 9 bytes fit and 10 are refused.
    if (uint64_t(m_stored) + n >= m_capacity) return;
    if (m_buffer && n) std::memcpy(m_buffer + m_stored, data, n);
    m_stored += n;
}

void VideoAUAssembler::AppendPrefix(uint32_t n) {
    if (n) Append(kPrefix, n);
}

// Holds back a tail that may begin a start code: data ending in 12 00 00 leaves 2 bytes in
// m_carry. It overwrites the carry, so earlier held bytes must be flushed first.
void VideoAUAssembler::KeepBackAppend(const uint8_t* data, uint32_t n) {
    const uint32_t held = TrailingStartCodePrefix(data, n);
    if (n > held) Append(data, n - held);
    m_carry = held;
}

void VideoAUAssembler::FlushCarry() {
    AppendPrefix(m_carry);
    m_carry = 0;
}

VideoAUAssembler::Boundary VideoAUAssembler::MatchBoundary(const uint8_t* data, uint32_t n,
                                                           bool pictureOnly) const {
    // The held bytes and up to three bytes of the data; a start code that
    // begins at held byte `lead` needs lead + 4 - carry bytes of the data.
    uint8_t joined[6] = {};
    std::memcpy(joined, kPrefix, m_carry);
    const uint32_t take = n < 3 ? n : 3;
    if (take) std::memcpy(joined + m_carry, data, take);
    const uint32_t len = m_carry + take;
    Boundary b;
    for (uint32_t lead = 0; lead < m_carry; ++lead) {
        if (lead + 4 > len) break;
        if (joined[lead] == 0 && joined[lead + 1] == 0 && joined[lead + 2] == 1 &&
            IsWanted(joined[lead + 3], pictureOnly)) {
            b.Match = true;
            b.Lead = lead;
            // Used counts only bytes of the new data. Held 00 00 followed by 00 01 B3 match at
            // lead 1 and use 1 + 4 - 2 = 3.
            b.Used = lead + 4 - m_carry;
            b.Code = joined[lead + 3];
            return b;
        }
    }
    return b;
}

// For fewer than three new bytes, which may leave a start code still incomplete. Held 00 00 plus a
// new 00 keep 2 bytes held and release one, which is appended to the open unit or, when idle,
// dropped.
void VideoAUAssembler::HoldShort(const uint8_t* data, uint32_t n, bool append) {
    uint8_t joined[6] = {};
    std::memcpy(joined, kPrefix, m_carry);
    if (n) std::memcpy(joined + m_carry, data, n);
    const uint32_t len = m_carry + n;
    const uint32_t held = TrailingStartCodePrefix(joined, len);
    if (append && len > held) Append(joined, len - held);
    m_carry = held;
}

void VideoAUAssembler::Open(uint8_t code, Stamps& stamps) {
    m_openedBy = OpenedByFor(code);
    m_pictureSeen = 0;
    m_attached = 0;
    if (stamps.PTS) {
        m_pts = *stamps.PTS;
        m_attached |= kAttachPTS;
    }
    if (stamps.DTS) {
        m_dts = *stamps.DTS;
        m_attached |= kAttachDTS;
    }
    if (stamps.TrickMode != kNoTrickMode) {
        m_trickMode = stamps.TrickMode;
        m_attached |= kAttachTrickMode;
    }
    if (stamps.Position) {
        m_position = *stamps.Position;
        m_attached |= kAttachPosition;
    }
    // The stamps go to the first unit that starts in a push; further units of the same push get
    // none.
    stamps = Stamps{nullptr, nullptr, kNoTrickMode, nullptr};
    const uint8_t startCode[4] = {0x00, 0x00, 0x01, code};
    Append(startCode, 4);
}

// Moves the unit out and leaves no buffer behind, so it cannot be delivered twice. m_openedBy and
// m_carry are left to the caller.
VideoAUResult VideoAUAssembler::TakeUnit(uint32_t status) {
    VideoAUResult result;
    result.Status = status;
    result.Buffer = m_buffer;
    result.Capacity = m_capacity;
    result.Stored = m_stored;
    result.Offered = m_offered;
    result.Cookie = m_cookie;
    m_open = false;
    m_buffer = nullptr;
    m_capacity = 0;
    m_cookie = 0;
    m_stored = 0;
    m_offered = 0;
    m_attached = 0;
    return result;
}

void VideoAUAssembler::Deliver(bool flushing) {
    uint32_t status = flushing ? kAUResultFlushed : kAUResultPacketOK;
    // A later finding replaces an earlier one: overflow hides flushed, and a failed parse hides
    // both.
    if (m_offered > m_stored) status = kAUResultPacketBufferOverflow;
    const bool parse = m_buffer != nullptr;
    if (parse) {
        const uint64_t* pts = (m_attached & kAttachPTS) ? &m_pts : nullptr;
        const uint64_t* dts = (m_attached & kAttachDTS) ? &m_dts : nullptr;
        const uint8_t* trick = (m_attached & kAttachTrickMode) ? &m_trickMode : nullptr;
        m_info.Clear();
        if (FAILED(m_info.Parse(m_buffer, m_stored, pts, dts, trick)))
            status = kAUResultPacketInvalid;
    }
    // Read before TakeUnit, which clears m_attached.
    const bool withPosition = (m_attached & kAttachPosition) != 0;
    VideoAUResult result = TakeUnit(status);
    // Info points to a member that the next parsed unit overwrites, and the result itself is a
    // local, so the callback must copy what it wants to keep.
    if (parse) result.Info = &m_info;
    if (withPosition) result.Position = m_position;
    m_callbacks.Deliver(&result, m_callbacks.DeliverContext);
}

HRESULT VideoAUAssembler::Push(const uint8_t* data, uint32_t n, const uint64_t* pts,
                               const uint64_t* dts, uint8_t trickMode,
                               const StreamPosition* position) {
    if (!m_hasCallbacks) return E_UNEXPECTED;
    if (!data && n) return E_POINTER;
    Stamps stamps{pts, dts, trickMode, position};
    const uint8_t* p = data;
    uint32_t left = n;
    while (left) {
        if (m_openedBy == 0) {
            if (m_carry) {
                const Boundary b = MatchBoundary(p, left, false);
                if (b.Match) {
                    // Held bytes in front of the start code belong to no unit.
                    m_carry = 0;
                    Open(b.Code, stamps);
                    p += b.Used;
                    left -= b.Used;
                    continue;
                }
                // With three or more new bytes, any start code beginning in the held bytes would
                // have matched, so the carry can be given up. With fewer it may still be completed
                // by the next push.
                if (left < 3) {
                    HoldShort(p, left, false);
                    return S_OK;
                }
            }
            const uint8_t* sc = FindAccessUnitStartCode(p, left);
            if (!sc) {
                m_carry = TrailingStartCodePrefix(p, left);
                return S_OK;
            }
            m_carry = 0;
            Open(sc[3], stamps);
            left -= uint32_t(sc + 4 - p);
            p = sc + 4;
            continue;
        }

        // A unit opened by a sequence or group header runs through its first picture start code;
        // only after that does the next wanted start code end it.
        const bool lookForPicture = m_openedBy != 2 && !m_pictureSeen;
        if (m_carry) {
            const Boundary b = MatchBoundary(p, left, lookForPicture);
            if (b.Match && lookForPicture) {
                FlushCarry();
                Append(p, b.Used);
                m_pictureSeen = 1;
                p += b.Used;
                left -= b.Used;
                continue;
            }
            if (b.Match) {
                // The held bytes in front of the start code end this unit;
                // the idle round completes the start code from the rest.
                AppendPrefix(b.Lead);
                // With 00 00 held and 00 01 B3 arriving, one zero goes to the old unit and one
                // stays held. The idle round joins it to the three new bytes and opens the next
                // unit.
                m_carry -= b.Lead;
                Deliver(false);
                m_openedBy = 0;
                m_pictureSeen = 0;
                continue;
            }
            if (left < 3) {
                HoldShort(p, left, true);
                return S_OK;
            }
            FlushCarry();
        }
        if (lookForPicture) {
            const uint8_t* sc = FindPictureStartCode(p, left);
            if (!sc) {
                KeepBackAppend(p, left);
                return S_OK;
            }
            const uint32_t through = uint32_t(sc + 4 - p);
            // The picture start code itself is included, so that the following search does not
            // take it for the start of the next unit.
            Append(p, through);
            m_pictureSeen = 1;
            p += through;
            left -= through;
        } else {
            const uint8_t* sc = FindAccessUnitStartCode(p, left);
            if (!sc) {
                KeepBackAppend(p, left);
                return S_OK;
            }
            const uint32_t before = uint32_t(sc - p);
            Append(p, before);
            Deliver(false);
            m_openedBy = 0;
            m_pictureSeen = 0;
            // The start code is not consumed here; the idle round finds it again and opens the
            // next unit with it.
            p = sc;
            left -= before;
        }
    }
    return S_OK;
}

HRESULT VideoAUAssembler::PushPES(const VideoAUPushRecord* record) {
    // The locals live long enough because Open copies the stamps during Push.
    if (!record) return E_POINTER;
    uint64_t pts = 0, dts = 0;
    const PESHeaderInfo* h = record->PESHeader;
    const bool hasPTS = h && h->GetPTS(&pts);
    const bool hasDTS = h && h->GetDTS(&dts);
    const uint8_t trick =
        h && h->IsValid() && h->GetHasTrickMode() ? h->GetTrickModeByte() : kNoTrickMode;
    return Push(record->Data, record->Length, hasPTS ? &pts : nullptr, hasDTS ? &dts : nullptr,
                trick, record->Position);
}

HRESULT VideoAUAssembler::Flush() {
    if (!m_open) {
        m_carry = 0;
        m_openedBy = 0;
        m_pictureSeen = 0;
        return S_OK;
    }
    // No more data can complete a start code, so the held bytes belong to this unit.
    FlushCarry();
    Deliver(true);
    m_openedBy = 0;
    m_pictureSeen = 0;
    return S_OK;
}

void VideoAUAssembler::Forget() {
    TakeUnit(0);
    m_openedBy = 0;
    m_pictureSeen = 0;
    m_pts = 0;
    m_dts = 0;
    m_trickMode = 0;
    m_position.Clear();
    m_carry = 0;
}

void VideoAUAssembler::Clear() {
    const bool open = m_open && m_hasCallbacks;
    // Taken before Forget wipes the unit. The callback comes last, when the assembler is already
    // idle, and gives the buffer back with its cookie.
    const VideoAUResult result = TakeUnit(kAUResultCleared);
    Forget();
    if (open) m_callbacks.Deliver(&result, m_callbacks.DeliverContext);
}

void VideoAUAssembler::Reset() { Forget(); }

// Answers for the open unit only. A stamp the unit did not receive is reported as kNoTimestamp,
// not as an old value.
HRESULT VideoAUAssembler::GetTimestamps(uint64_t* pts, uint64_t* dts) const {
    if (!m_open) return E_FAIL;
    if (pts) *pts = (m_attached & kAttachPTS) ? m_pts : kNoTimestamp;
    if (dts) *dts = (m_attached & kAttachDTS) ? m_dts : kNoTimestamp;
    return S_OK;
}

}  // namespace NS_ParseTS3
