/*
 * Holds constant rows for the mux setup and hands them out by number. The blocks point to static
 * byte arrays, the table rows refer to those blocks, and the two getters return pointers into the
 * rows. Nothing is allocated or changed at run time, so callers share the rows and must not free
 * them.
 */
#include "tslib/HDVTSMuxContext.h"

// The parameter tables of the HDV formats and the mux types: the format's
// constants.

namespace NS_ParseTS3 {

namespace {

constexpr uint8_t kMTRMRegistration[] = {0x05, 0x0A, 0x4D, 0x54, 0x52, 0x4D,
                                         0xFF, 0x10, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kTSHVRegistration2997[] = {0x05, 0x0B, 0x54, 0x53, 0x48, 0x56, 0xFF,
                                             0x10, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kTSHVRegistration25[] = {0x05, 0x0B, 0x54, 0x53, 0x48, 0x56, 0xFF,
                                           0x10, 0x80, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kPartialTS[] = {0x63, 0x08, 0xC0, 0xC0, 0x7B, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
constexpr uint8_t kMaximumBitrate[] = {0x0E, 0x03, 0xC0, 0xC0, 0xF8};
constexpr uint8_t kPrivate88[] = {0x88, 0x04, 0x0F, 0xFF, 0xFC, 0xFC};
constexpr uint8_t kVideoStream25[] = {0x02, 0x03, 0x1A, 0x46, 0x5F};
constexpr uint8_t kVideoStream2997[] = {0x02, 0x03, 0x22, 0x46, 0x5F};
constexpr uint8_t kVideoStream50[] = {0x02, 0x03, 0x32, 0x46, 0x5F};
constexpr uint8_t kVideoStream5994[] = {0x02, 0x03, 0x3A, 0x46, 0x5F};
constexpr uint8_t kVideoStreamId[] = {0x52, 0x01, 0x00};
constexpr uint8_t kAudioStreamId[] = {0x52, 0x01, 0x10};

// The length comes from the array type, so it follows when bytes are added. The block keeps a
// pointer and no copy, so the array must have static lifetime.
template <size_t N>
constexpr HDVMuxBlock Block(const uint8_t (&bytes)[N]) {
    return {bytes, uint32_t(N)};
}
// Null and zero together mark a block that a format does not supply.
constexpr HDVMuxBlock kEmpty{nullptr, 0};

// The values are positional and must follow the member order of HDVMuxParameterTable. The four
// 720p rows differ in the video stream block alone.
constexpr HDVMuxParameterTable Table720p(HDVMuxBlock videoStream) {
    return {11,
            11,
            1,
            91,
            Block(kMTRMRegistration),
            0,
            0,
            0,
            19750329,
            Block(kPartialTS),
            0x1F,
            1,
            0x6E,
            0xFFF,
            91,
            Block(kMaximumBitrate),
            Block(kPrivate88),
            0x810,
            videoStream,
            Block(kVideoStreamId),
            {0, 0},
            0x1002,
            Block(kAudioStreamId)};
}

// The two 1080i rows differ in the registration block alone.
constexpr HDVMuxParameterTable Table1080i(HDVMuxBlock registration) {
    return {8,      8,      0,      0,      registration, 1,     0x811, 0x815,
            0,      kEmpty, 0,      100,    0x81,         0x134, 33,    kEmpty,
            kEmpty, 0x810,  kEmpty, kEmpty, {1, 1},       0x814, kEmpty};
}

// The position is the numeric value of HDVMuxTableId, so rows and enumerators have to be changed
// together.
constexpr HDVMuxParameterTable kTables[] = {
    Table720p(Block(kVideoStream25)),
    Table720p(Block(kVideoStream2997)),
    Table720p(Block(kVideoStream50)),
    Table720p(Block(kVideoStream5994)),
    Table1080i(Block(kTSHVRegistration2997)),
    Table1080i(Block(kTSHVRegistration25)),
    {91,   91,    1,  91,     kEmpty, 0,     0,      0,      0,      kEmpty, 0x1F,  1,
     0x6E, 0xFFF, 91, kEmpty, kEmpty, 0x810, kEmpty, kEmpty, {0, 0}, 0x1002, kEmpty},
};

// Row n belongs to mux type n + 1: type 9 is the row at index 8, {5, 19830000, 6330000, 450450}.
// Inserting a row in the middle would renumber the types behind it.
constexpr HDVMuxTypeRow kMuxTypes[] = {
    {1, 12784000, 20250000, 0},
    {1, 12784000, 20250000, 0},
    {2, 19850000, 7591800, 540000},
    {2, 19830000, 6330000, 450450},
    {3, 27000000, 6896400, 0},
    {3, 27000000, 6896400, 0},
    {4, 0, 20250000, 0},
    {4, 0, 20250000, 0},
    {5, 19830000, 6330000, 450450},
    {5, 19850000, 7591800, 540000},
    {2, 19850000, 5657100, 1080000},
    {2, 19830000, 4710600, 900900},
};

}  // namespace

// An id beyond the last row gives null, so callers have to test the result.
const HDVMuxParameterTable* GetHDVMuxParameterTable(HDVMuxTableId id) {
    const auto i = size_t(id);
    return i < std::size(kTables) ? &kTables[i] : nullptr;
}

// Mux types count from 1; 0 and numbers above 12 give null.
const HDVMuxTypeRow* GetHDVMuxTypeRow(uint32_t muxType) {
    return muxType >= 1 && muxType <= std::size(kMuxTypes) ? &kMuxTypes[muxType - 1] : nullptr;
}

}  // namespace NS_ParseTS3
