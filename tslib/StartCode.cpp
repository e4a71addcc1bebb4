#include "tslib/StartCode.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "win/System.h"

#include "base/ByteOrder.h"
#include "tslib/BitReader.h"
#include "tslib/Mpeg2Video.h"

namespace NS_ParseTS3 {

namespace {

// The first prefix that begins at an offset in [from, to) and whose code byte
// lies inside the n bytes.
const uint8_t* ScanBytes(const uint8_t* data, uint32_t n, uint32_t from, uint32_t to) {
    if (n < 4) return nullptr;
    to = std::min(to, n - 3);
    for (uint32_t i = from; i < to; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) return data + i;
    }
    return nullptr;
}

// 0x80 in every byte of w that is zero, exactly (no borrow between bytes).
constexpr uint64_t ZeroBytes(uint64_t w) {
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    return ~(((w & kLow7) + kLow7) | w | kLow7);
}

// Slice rows of pictures up to 2,800 lines (the slice start codes alone
// address them), plus the row one past the last that is still accepted.
constexpr uint32_t kMaxVerticalSize = 2800;
constexpr uint32_t kSliceMapBits = kMaxVerticalSize / 16 + 1;

template <typename Wanted>
const uint8_t* FindCode(const uint8_t* data, uint32_t n, Wanted wanted) {
    if (!data) return nullptr;
    const uint8_t* const end = data + n;
    const uint8_t* cur = data;
    while (end - cur >= 4) {
        const uint8_t* p = ScanStartCode(cur, uint32_t(end - cur));
        if (!p) return nullptr;
        if (wanted(p[3])) return p;
        cur = p + 3;  // 00 00 01 00 00 01 xx: the next prefix may begin at the code byte
    }
    return nullptr;
}

constexpr bool IsAccessUnitCode(uint8_t c) { return c == 0xB3 || c == 0xB8 || c == 0x00; }

}  // namespace

const uint8_t* ScanStartCodePortable(const uint8_t* data, uint32_t n) {
    if (!data || n < 4) return nullptr;
    if (n < 12) return ScanBytes(data, n, 0, n);
    // Bytes up to the first aligned word one by one, then whole aligned
    // 64-bit words: a prefix can only begin in a word with two adjacent zero
    // bytes, or whose last byte is zero.
    const uint32_t head = uint32_t((8 - (reinterpret_cast<uintptr_t>(data) & 7)) & 7);
    if (const uint8_t* p = ScanBytes(data, n, 0, head)) return p;
    uint32_t i = head;
    auto word = [data](uint32_t at) {
        uint64_t w;
        std::memcpy(&w, data + at, 8);
        return w;
    };
    while (i + 8 <= n) {
        const uint64_t w = word(i);
        if (w == 0) {
            // Zero stuffing: inside a run of zero words a prefix can only begin
            // in the run's last two bytes.
            do {
                i += 8;
            } while (i + 8 <= n && word(i) == 0);
            if (const uint8_t* p = ScanBytes(data, n, i - 2, i)) return p;
            continue;
        }
        const uint64_t zeros = ZeroBytes(w);
        // The byte at the word's last address is the top one (little-endian)
        // or the bottom one (big-endian).
        if ((zeros & (zeros >> 8)) | (zeros >> 63) | (zeros & 0x80)) {
            if (const uint8_t* p = ScanBytes(data, n, i, i + 8)) return p;
        }
        i += 8;
    }
    return ScanBytes(data, n, i, n);
}

#if defined(__SSE2__)
const uint8_t* ScanStartCodeSSE2(const uint8_t* data, uint32_t n) {
    if (!data || n < 4) return nullptr;
    // Prefixes at offsets [b, b + 16) are found from three loads: the zeros at
    // b and b + 1 and the ones at b + 2. A block of 64 offsets is first asked
    // only whether it holds a 01 byte at all.
    const __m128i zero = _mm_setzero_si128();
    const __m128i one = _mm_set1_epi8(1);
    auto load = [data](uint32_t at) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at));
    };
    auto prefixes = [&](uint32_t b) {
        const __m128i z0 = _mm_cmpeq_epi8(load(b), zero);
        const __m128i z1 = _mm_cmpeq_epi8(load(b + 1), zero);
        const __m128i o = _mm_cmpeq_epi8(load(b + 2), one);
        return uint32_t(_mm_movemask_epi8(_mm_and_si128(_mm_and_si128(z0, z1), o)));
    };
    auto found = [&](uint32_t b, uint32_t mask) -> const uint8_t* {
        const uint32_t j = b + uint32_t(__builtin_ctz(mask));
        return j + 4 <= n ? data + j : nullptr;
    };
    uint32_t b = 0;
    for (; b + 64 + 2 <= n; b += 64) {
        const __m128i ones = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(load(b + 2), one), _mm_cmpeq_epi8(load(b + 18), one)),
            _mm_or_si128(_mm_cmpeq_epi8(load(b + 34), one), _mm_cmpeq_epi8(load(b + 50), one)));
        if (!_mm_movemask_epi8(ones)) continue;
        for (uint32_t k = 0; k < 64; k += 16) {
            if (const uint32_t mask = prefixes(b + k)) return found(b + k, mask);
        }
    }
    for (; b + 16 + 2 <= n; b += 16) {
        if (const uint32_t mask = prefixes(b)) return found(b, mask);
    }
    return ScanBytes(data, n, b, n);
}
#else
const uint8_t* ScanStartCodeSSE2(const uint8_t* data, uint32_t n) {
    return ScanStartCodePortable(data, n);
}
#endif

const uint8_t* FindStartCodeDispatch(const uint8_t* data, uint32_t n) {
    StartCodeScanner scanner = ScanStartCodePortable;
#if defined(__SSE2__)
    if (IsProcessorFeaturePresent(PF_XMMI64_INSTRUCTIONS_AVAILABLE)) scanner = ScanStartCodeSSE2;
#endif
    g_scanStartCode.store(scanner, std::memory_order_relaxed);
    return scanner(data, n);
}

std::atomic<StartCodeScanner> g_scanStartCode{FindStartCodeDispatch};

void ResetStartCodeScanner() { g_scanStartCode.store(FindStartCodeDispatch); }

const uint8_t* FindStartCode(const uint8_t* data, uint32_t n) {
    if (const uint8_t* p = ScanStartCode(data, n)) return p;
    if (data && TrailingStartCodePrefix(data, n) == 3) return data + n - 3;
    return nullptr;
}

const uint8_t* FindPictureStartCode(const uint8_t* data, uint32_t n) {
    return FindCode(data, n, [](uint8_t c) { return c == 0x00; });
}

const uint8_t* FindSliceStartCode(const uint8_t* data, uint32_t n) {
    return FindCode(data, n, [](uint8_t c) { return c >= 0x01 && c <= 0xAF; });
}

const uint8_t* FindExtensionStartCode(const uint8_t* data, uint32_t n) {
    return FindCode(data, n, [](uint8_t c) { return c == 0xB5; });
}

const uint8_t* FindGOPOrPictureStartCode(const uint8_t* data, uint32_t n) {
    return FindCode(data, n, [](uint8_t c) { return c == 0xB8 || c == 0x00; });
}

const uint8_t* FindAccessUnitStartCode(const uint8_t* data, uint32_t n) {
    return FindCode(data, n, IsAccessUnitCode);
}

const uint8_t* FindAccessUnitOrEndStartCode(const uint8_t* data, uint32_t n) {
    return FindAccessUnitOrEndStartCodeValue(data, n, nullptr);
}

const uint8_t* FindAccessUnitOrEndStartCodeValue(const uint8_t* data, uint32_t n, uint32_t* code) {
    const uint8_t* p =
        FindCode(data, n, [](uint8_t c) { return IsAccessUnitCode(c) || c == 0xB7; });
    if (p && code) *code = 0x100u | p[3];
    return p;
}

uint32_t TrailingStartCodePrefix(const uint8_t* data, uint32_t n) {
    if (!data || n == 0) return 0;
    const uint8_t* e = data + n;
    if (n >= 3 && e[-3] == 0 && e[-2] == 0 && e[-1] == 1) return 3;
    if (n >= 2 && e[-2] == 0 && e[-1] == 0) return 2;
    return e[-1] == 0 ? 1 : 0;
}

bool EndsWithStartCodePrefix(const uint8_t* data, uint32_t n) {
    return TrailingStartCodePrefix(data, n) != 0;
}

uint32_t TrailingZeroCount(const uint8_t* data, uint32_t n) {
    if (!data || n == 0 || data[n - 1] != 0) return 0;
    if (n >= 2 && data[n - 2] == 0) return 2;
    return 1;
}

const uint8_t* FindZeroRunOrStartCode(const uint8_t* data, uint32_t n) {
    if (!data || n < 3) return nullptr;
    for (uint32_t i = 0; i + 3 <= n; ++i) {
        if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] <= 1) return data + i;
    }
    return nullptr;
}

HRESULT SequenceHeaderCodedLength(const uint8_t* data, uint32_t n, uint32_t* length) {
    if (!length) return E_POINTER;
    if (!data || n < 12 || GetBE32(data) != kSequenceHeaderCode) return E_INVALIDARG;
    uint32_t bytes = 12;
    bool nonIntra = (data[11] & 0x01) != 0;
    if (data[11] & 0x02) {  // load_intra_quantiser_matrix
        if (n < 76) return E_INVALIDARG;
        bytes += 64;
        nonIntra = (data[75] & 0x01) != 0;
    }
    if (nonIntra) bytes += 64;
    *length = bytes;
    return S_OK;
}

HRESULT SequenceHeaderLength(const uint8_t* data, uint32_t n, uint32_t* length) {
    uint32_t bytes = 0;
    const HRESULT hr = SequenceHeaderCodedLength(data, n, &bytes);
    if (FAILED(hr)) return hr;
    if (bytes > n) return E_INVALIDARG;
    *length = bytes;
    return S_OK;
}

bool IsSequenceExtension(const uint8_t* data, uint32_t n) {
    if (!data || n < 10 || GetBE32(data) != kExtensionStartCode) return false;
    return (data[4] >> 4) == 1 && (data[7] & 0x01) != 0;
}

HRESULT SequenceHeaderLengthWithExtension(const uint8_t* data, uint32_t n, uint32_t* length,
                                          uint8_t* hasExtension) {
    uint32_t bytes = 0;
    const HRESULT hr = SequenceHeaderLength(data, n, &bytes);
    if (FAILED(hr)) return hr;
    const bool extension = IsSequenceExtension(data + bytes, n - bytes);
    *length = bytes + (extension ? 10 : 0);
    if (hasExtension) *hasExtension = extension ? 1 : 0;
    return S_OK;
}

HRESULT PictureHeaderBitLength(const uint8_t* data, uint32_t n, uint32_t* bits) {
    if (!bits) return E_POINTER;
    if (!data || n < 8 || GetBE32(data) != kPictureStartCode) return E_INVALIDARG;
    uint32_t skip = 0;
    switch ((data[5] >> 3) & 7) {  // picture_coding_type
        case 1:
            skip = 0;
            break;
        case 2:
            skip = 4;
            break;  // full_pel_forward_vector, forward_f_code
        case 3:
            skip = 8;
            break;  // and the backward pair
        default:
            return E_INVALIDARG;
    }
    uint64_t bit = 61 + skip;  // the first extra_bit_picture
    for (;;) {
        if (bit / 8 >= n) return E_INVALIDARG;
        if (!TestStreamBit(data, uint32_t(bit))) break;
        bit += 9;  // extra_bit_picture and extra_information_picture
    }
    const uint32_t byte = uint32_t((bit + 1 + 7) / 8);
    const uint8_t* next = FindStartCode(data + byte, n - byte);
    if (!next) return E_INVALIDARG;
    *bits = uint32_t(next - data) * 8;
    return S_OK;
}

HRESULT CheckPictureHasSlices(const uint8_t* data, uint32_t n) {
    const uint8_t* picture = FindPictureStartCode(data, n);
    if (!picture) return E_FAIL;
    const uint8_t* const end = data + n;
    MPEG2PictureInfo info;
    const HRESULT hr = ParsePictureHeader(picture, uint32_t(end - picture), &info);
    if (FAILED(hr)) return hr;
    const uint8_t* slice = FindSliceStartCode(picture + 4, uint32_t(end - picture - 4));
    if (!slice || end - slice < 50) return E_FAIL;
    return S_OK;
}

HRESULT CheckAllSliceRows(const MPEG2SequenceInfo* sequence, const uint8_t* data, uint32_t n) {
    if (!sequence || sequence->VerticalSize > kMaxVerticalSize) return E_INVALIDARG;
    const uint32_t rows = sequence->VerticalSize / 16u;
    uint8_t map[(kSliceMapBits + 7) / 8] = {};
    if (data) {
        const uint8_t* const end = data + n;
        const uint8_t* cur = data;
        while (const uint8_t* slice = FindSliceStartCode(cur, uint32_t(end - cur))) {
            const uint32_t row = slice[3] - 1u;
            if (row > rows) return E_FAIL;
            SetMapBit(map, row);
            cur = slice + 4;
        }
    }
    return AllMapBitsSet(map, rows) ? S_OK : E_FAIL;
}

HRESULT WriteGOPTimeCode(uint8_t* header, uint32_t n, uint32_t hours, uint32_t minutes,
                         uint32_t seconds, uint32_t pictures, uint32_t dropFrame) {
    if (n < 8) return E_INVALIDARG;
    if (!header) return E_POINTER;
    if (GetBE32(header) != kGroupStartCode) return E_INVALIDARG;
    const uint32_t kept = GetBE32(header + 4) & 0x7Fu;  // closed_gop, broken_link, 5 bits
    const uint32_t word = (dropFrame == 1 ? 1u << 31 : 0u) | (hours & 0x1F) << 26 |
                          (minutes & 0x3F) << 20 | 1u << 19 | (seconds & 0x3F) << 13 |
                          (pictures & 0x3F) << 7 | kept;
    PutBE32(header + 4, word);
    return S_OK;
}

}  // namespace NS_ParseTS3
