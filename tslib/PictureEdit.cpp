#include "tslib/PictureEdit.h"

#include <cstdio>
#include <cstring>

#include "base/ByteOrder.h"
#include "tslib/StartCode.h"

namespace NS_ParseTS3 {

namespace {

constexpr uint8_t kPictureCodingExtensionId = 8;

void Patch(uint8_t& byte, uint8_t bit, uint8_t flag) {
    if (flag == kFlagClear) byte &= uint8_t(~bit);
    if (flag == kFlagSet) byte |= bit;
}

bool IsType(char c) { return c == 'I' || c == 'P' || c == 'B'; }

}  // namespace

HRESULT SetFrameRateCode(uint8_t* seq, uint32_t n, uint32_t code) {
    if (!seq) return E_POINTER;
    if (n < 8 || code > 15) return E_INVALIDARG;
    if (GetBE32(seq) != kSequenceHeaderCode) return E_FAIL;
    seq[7] = uint8_t((seq[7] & 0xF0) | code);
    return S_OK;
}

HRESULT SetProgressiveSequence(uint8_t* seq, uint32_t n, bool on) {
    if (!seq) return E_POINTER;
    uint32_t length = 0;
    const HRESULT hr = SequenceHeaderLength(seq, n, &length);
    if (hr != S_OK) return hr;
    if (length + 8 > n || !IsSequenceExtension(seq + length, n - length)) return E_FAIL;
    Patch(seq[length + 5], 0x08, on ? kFlagSet : kFlagClear);
    return S_OK;
}

uint8_t* FindPictureCodingExtension(uint8_t* data, uint32_t n, uint32_t* remaining) {
    if (!data) return nullptr;
    const uint8_t* found = FindExtensionStartCode(data, n);
    if (!found) return nullptr;
    const uint32_t left = n - uint32_t(found - data);
    if (left < 8 || GetBE32(found) != kExtensionStartCode ||
        (found[4] >> 4) != kPictureCodingExtensionId) {
        return nullptr;
    }
    if (remaining) *remaining = left;
    return data + (found - data);
}

HRESULT PatchPictureCodingExtension(uint8_t* e, uint32_t n, const uint8_t flags[4]) {
    if (!e || !flags) return E_POINTER;
    if (n < 9) return E_INVALIDARG;
    Patch(e[7], 0x80, flags[0]);  // top_field_first
    Patch(e[7], 0x02, flags[1]);  // repeat_first_field
    Patch(e[8], 0x80, flags[2]);  // progressive_frame
    Patch(e[7], 0x40, flags[3]);  // frame_pred_frame_dct
    return S_OK;
}

uint64_t PictureDuration27MHz(const MPEG2SequenceInfo& seq, const MPEG2PictureInfo& pic) {
    const uint64_t period = GetFramePeriod27MHz(seq);
    if (period == 0) return ~uint64_t(0);
    const bool extension = (pic.Flags & kPictureHasCodingExtension) != 0;
    const bool rff = extension && (pic.Flags & kPictureRepeatFirstField);
    const bool tff = extension && (pic.Flags & kPictureTopFieldFirst);
    if (seq.HasSequenceExtension && seq.ProgressiveSequence) {
        return period * (rff ? (tff ? 3 : 2) : 1);
    }
    const bool progressiveFrame = extension && (pic.Flags & kPictureProgressiveFrame);
    return period + (progressiveFrame && rff ? period / 2 : 0);
}

uint64_t PictureDuration100ns(const MPEG2SequenceInfo& seq, const MPEG2PictureInfo& pic) {
    const uint64_t ticks = PictureDuration27MHz(seq, pic);
    if (ticks == ~uint64_t(0)) return ticks;
    return (ticks * 10 + 13) / 27;
}

namespace {

// Display numbers in decode order, handed to `emit` (decode position,
// display number) as they become known.
template <typename Emit>
HRESULT WalkDisplayOrder(const char* types, Emit&& emit) {
    uint32_t next = 0;
    int64_t anchor = -1;
    uint32_t i = 0;
    for (; types[i]; ++i) {
        if (!IsType(types[i])) return E_INVALIDARG;
        if (types[i] == 'B') {
            if (emit(i, next++)) return S_OK;
            continue;
        }
        if (anchor >= 0 && emit(uint32_t(anchor), next++)) return S_OK;
        anchor = i;
    }
    if (anchor >= 0 && emit(uint32_t(anchor), next++)) return S_OK;
    return S_FALSE;  // walked to the end
}

}  // namespace

HRESULT DisplayIndexFromTypes(const char* types, uint32_t* out, uint32_t capacity) {
    if (!types || !out) return E_POINTER;
    if (std::strlen(types) > capacity) return E_INVALIDARG;
    const HRESULT hr = WalkDisplayOrder(types, [&](uint32_t at, uint32_t d) {
        out[at] = d;
        return false;
    });
    return hr == E_INVALIDARG ? hr : S_OK;
}

HRESULT DecodeIndexFromDisplay(const char* types, uint32_t d, uint32_t* out) {
    if (!types || !out) return E_POINTER;
    const size_t length = std::strlen(types);
    for (size_t i = 0; i < length; ++i)
        if (!IsType(types[i])) return E_INVALIDARG;
    if (d > length || (length == 0 && d != 0)) return E_INVALIDARG;
    bool found = false;
    WalkDisplayOrder(types, [&](uint32_t at, uint32_t shown) {
        if (shown != d) return false;
        *out = at;
        found = true;
        return true;
    });
    return found ? S_OK : E_FAIL;
}

HRESULT BPicturesAfterI(const char* types, uint32_t* out) {
    if (!types || !out) return E_POINTER;
    if (types[0] != 'I') return E_INVALIDARG;
    uint32_t b = 0;
    for (const char* p = types + 1; *p && *p != 'P'; ++p) {
        if (*p != 'B') return E_INVALIDARG;
        ++b;
    }
    *out = b;
    return S_OK;
}

void SwapBytes(void* a, void* b, uint32_t n) {
    if (a == b) return;
    auto* x = static_cast<uint8_t*>(a);
    auto* y = static_cast<uint8_t*>(b);
    uint32_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint8_t t[4];
        std::memcpy(t, x + i, 4);
        std::memcpy(x + i, y + i, 4);
        std::memcpy(y + i, t, 4);
    }
    for (; i < n; ++i) {
        const uint8_t t = x[i];
        x[i] = y[i];
        y[i] = t;
    }
}

void SortRecords(void* array, uint32_t count, uint32_t size, void* context,
                 int32_t (*compare)(void* context, const void* a, const void* b)) {
    if (!array || !compare || count < 2) return;
    auto* base = static_cast<uint8_t*>(array);
    for (uint32_t end = count - 1; end > 0; --end) {
        uint32_t largest = 0;
        for (uint32_t i = 1; i <= end; ++i) {
            if (compare(context, base + size_t(i) * size, base + size_t(largest) * size) > 0) {
                largest = i;
            }
        }
        SwapBytes(base + size_t(largest) * size, base + size_t(end) * size, size);
    }
}

int32_t FormatAppend(char* buffer, uint32_t size, uint32_t offset, uint32_t* newOffset,
                     const char* format, ...) {
    va_list args;
    va_start(args, format);
    int32_t needed = 0;
    if (buffer && offset < size) {
        needed = std::vsnprintf(buffer + offset, size - offset, format, args);
        if (newOffset) {
            *newOffset = needed >= 0 && uint32_t(needed) < size - offset ? offset + uint32_t(needed)
                                                                         : size - 1;
        }
    } else {
        needed = std::vsnprintf(nullptr, 0, format, args);
        if (newOffset) *newOffset = offset;
    }
    va_end(args);
    return needed;
}

}  // namespace NS_ParseTS3
