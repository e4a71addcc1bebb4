#pragma once

// MPEG start codes (the prefix 00 00 01 and the code byte after it): the
// process-wide scanner, searches for particular codes, and the small MPEG-2
// video header measurements built on them. Every search takes a pointer and a
// byte count and answers a pointer into the same buffer or null; no byte
// outside [data, data + n) is read.

#include <atomic>
#include <cstdint>

#include "win/WinTypes.h"

namespace NS_ParseTS3 {

struct MPEG2SequenceInfo;

inline constexpr uint32_t kPictureStartCode = 0x00000100;
inline constexpr uint32_t kSequenceHeaderCode = 0x000001B3;
inline constexpr uint32_t kExtensionStartCode = 0x000001B5;
inline constexpr uint32_t kSequenceEndCode = 0x000001B7;
inline constexpr uint32_t kGroupStartCode = 0x000001B8;

using StartCodeScanner = const uint8_t* (*)(const uint8_t* data, uint32_t n);

// The first 00 00 01 whose code byte lies in the buffer (its first byte at an
// offset <= n - 4); null when there is none or n < 4. Both forms answer the
// same; the SSE2 form needs the processor feature.
const uint8_t* ScanStartCodePortable(const uint8_t* data, uint32_t n);
const uint8_t* ScanStartCodeSSE2(const uint8_t* data, uint32_t n);

// Chooses the scanner for this processor (IsProcessorFeaturePresent(10),
// SSE2), keeps it in the process-wide pointer and scans with it.
const uint8_t* FindStartCodeDispatch(const uint8_t* data, uint32_t n);

// The process-wide scanner: FindStartCodeDispatch until the first scan has
// chosen. Every thread that chooses stores the same value.
extern std::atomic<StartCodeScanner> g_scanStartCode;

inline const uint8_t* ScanStartCode(const uint8_t* data, uint32_t n) {
    return g_scanStartCode.load(std::memory_order_relaxed)(data, n);
}

// Lets the next scan choose again (after a test changed the processor's
// answer).
void ResetStartCodeScanner();

// ScanStartCode, and when that finds nothing, the last three bytes when the
// buffer ends with 00 00 01.
const uint8_t* FindStartCode(const uint8_t* data, uint32_t n);

const uint8_t* FindPictureStartCode(const uint8_t* data, uint32_t n);          // 00
const uint8_t* FindSliceStartCode(const uint8_t* data, uint32_t n);            // 01..AF
const uint8_t* FindExtensionStartCode(const uint8_t* data, uint32_t n);        // B5
const uint8_t* FindGOPOrPictureStartCode(const uint8_t* data, uint32_t n);     // B8, 00
const uint8_t* FindAccessUnitStartCode(const uint8_t* data, uint32_t n);       // B3, B8, 00
const uint8_t* FindAccessUnitOrEndStartCode(const uint8_t* data, uint32_t n);  // and B7
// As above, and the code found as 0x000001xx when code is not null.
const uint8_t* FindAccessUnitOrEndStartCodeValue(const uint8_t* data, uint32_t n, uint32_t* code);

// 3 when the buffer ends 00 00 01, 2 when it ends 00 00, 1 when it ends 00,
// else 0.
uint32_t TrailingStartCodePrefix(const uint8_t* data, uint32_t n);
bool EndsWithStartCodePrefix(const uint8_t* data, uint32_t n);
// 2 when the buffer ends 00 00, 1 when only its last byte is 0, else 0.
uint32_t TrailingZeroCount(const uint8_t* data, uint32_t n);
// The first 00 00 00 or 00 00 01; null when n < 3 or none.
const uint8_t* FindZeroRunOrStartCode(const uint8_t* data, uint32_t n);

// The length of the sequence header at data: 12, 76 or 140 by its
// quantiser-matrix flags. E_INVALIDARG when data does not start with
// 00 00 01 B3, n < 12 or the header is longer than n.
HRESULT SequenceHeaderLength(const uint8_t* data, uint32_t n, uint32_t* length);
// The length as the header's flags give it, not checked against n (only the
// byte that holds the second flag must be inside).
HRESULT SequenceHeaderCodedLength(const uint8_t* data, uint32_t n, uint32_t* length);
// n >= 10, 00 00 01 B5, extension identifier 1 and its marker bit set.
bool IsSequenceExtension(const uint8_t* data, uint32_t n);
// SequenceHeaderLength, plus 10 when a sequence extension follows directly.
HRESULT SequenceHeaderLengthWithExtension(const uint8_t* data, uint32_t n, uint32_t* length,
                                          uint8_t* hasExtension);

// The bit offset, from the picture start code at data, of the next start code
// behind the picture header (its extra information skipped).
HRESULT PictureHeaderBitLength(const uint8_t* data, uint32_t n, uint32_t* bits);

// The first picture header parses and is followed by a slice start code with
// at least 50 bytes from it to the end; else E_FAIL (or the parse error).
HRESULT CheckPictureHasSlices(const uint8_t* data, uint32_t n);

// Every slice row 0 .. VerticalSize / 16 - 1 has a slice in the buffer; a
// slice below the last row is E_FAIL. E_INVALIDARG for a null sequence info
// or a VerticalSize above 2,800.
HRESULT CheckAllSliceRows(const MPEG2SequenceInfo* sequence, const uint8_t* data, uint32_t n);

// Rewrites the time code of the GOP header at header in place, keeping
// closed_gop, broken_link and the bits after them.
HRESULT WriteGOPTimeCode(uint8_t* header, uint32_t n, uint32_t hours, uint32_t minutes,
                         uint32_t seconds, uint32_t pictures, uint32_t dropFrame);

}  // namespace NS_ParseTS3
