#pragma once

// The KLV layer of the XDCAM MXF writer: a bounded byte writer, KLV items
// with 4-byte BER lengths (0x83 and three bytes), KLV fill, local sets, and
// the partition pack, primer pack and index table segment that every XDCAM
// variant composes its partitions from. All numbers are big-endian.

#include <cstddef>
#include <cstdint>
#include <span>

#include "ImportExport/XdcamExport/NvMxfLabels.h"

namespace NvGenericXDCAM_MXF {

constexpr uint32_t kKAGSize = 512;
// A key and a 4-byte BER length: the smallest KLV item, and so the smallest
// gap a fill item can close.
constexpr uint32_t kKLSize = 20;
// The largest length a 4-byte BER length can state.
constexpr uint32_t kMaxKLVLength = 0xFFFFFF;

// Writes into a caller's block and never past its capacity: a write that does
// not fit is dropped and leaves the writer failed (Ok() false) for good, so a
// builder can compose a whole item and check once.
class ByteWriter {
public:
    ByteWriter(uint8_t* data, size_t capacity, size_t pos = 0)
        : mp_data(data), m_capacity(data ? capacity : 0), m_pos(pos), m_ok(pos <= m_capacity) {}

    void U8(uint8_t v);
    void U16(uint16_t v);
    void U24(uint32_t v);
    void U32(uint32_t v);
    void U64(uint64_t v);
    void Bytes(const void* data, size_t count);
    void Label(const UL& ul) { Bytes(ul.data(), ul.size()); }
    void Zeros(size_t count);
    // 0x83 and the length in three bytes; a length above kMaxKLVLength fails.
    void BER4(uint32_t length);
    void KL(const UL& key, uint32_t length) {
        Label(key);
        BER4(length);
    }
    // One fill item of exactly `total` bytes, key and length included; fails
    // for fewer than kKLSize bytes.
    void Fill(uint32_t total);
    // Fails the writer (a value the caller found it cannot write).
    void Fail() { m_ok = false; }

    bool Ok() const { return m_ok; }
    size_t Pos() const { return m_pos; }
    size_t Capacity() const { return m_capacity; }
    uint8_t* Data() const { return mp_data; }

private:
    // Room for `count` more bytes at the position, or null (and failed).
    uint8_t* Take(size_t count);

    uint8_t* mp_data;
    size_t m_capacity;
    size_t m_pos;
    bool m_ok;
};

// A local set with 2-byte tags and lengths: the key and a length that End
// fills in once the items are written.
class LocalSet {
public:
    LocalSet(ByteWriter& writer, const UL& key);

    // The tag and the value's length; the caller writes the value.
    ByteWriter& Item(uint16_t tag, size_t length);
    void U8(uint16_t tag, uint8_t v) { Item(tag, 1).U8(v); }
    void U16(uint16_t tag, uint16_t v) { Item(tag, 2).U16(v); }
    void U32(uint16_t tag, uint32_t v) { Item(tag, 4).U32(v); }
    void U64(uint16_t tag, uint64_t v) { Item(tag, 8).U64(v); }
    void Label(uint16_t tag, const UL& ul) { Item(tag, 16).Label(ul); }
    // A 16-byte identifier.
    void UID(uint16_t tag, const uint8_t* uid) { Item(tag, 16).Bytes(uid, 16); }
    // A rational as two u32.
    void Rational(uint16_t tag, uint32_t numerator, uint32_t denominator);
    // A 32-byte UMID: the 16-byte prefix and an identifier.
    void UMID(uint16_t tag, const UL& prefix, const uint8_t* uid);
    // A batch's header (count, item size); the caller writes the items.
    ByteWriter& Batch(uint16_t tag, uint32_t count, uint32_t itemSize);
    // A batch of 16-byte identifiers or labels.
    void UIDBatch(uint16_t tag, std::span<const uint8_t* const> uids);
    void LabelBatch(uint16_t tag, std::span<const UL> labels);

    // Fills in the set's length.
    void End();

    ByteWriter& Writer() { return m_writer; }

private:
    ByteWriter& m_writer;
    size_t m_start;
};

// A partition pack's values (SMPTE 377M): version 1.2, KAGSize 512, OP1a.
struct PartitionPack {
    PartitionKind kind = PartitionKind::Header;
    uint64_t thisPartition = 0;
    uint64_t previousPartition = 0;
    uint64_t footerPartition = 0;
    uint64_t headerByteCount = 0;
    uint64_t indexByteCount = 0;
    uint32_t indexSID = 0;
    uint64_t bodyOffset = 0;
    uint32_t bodySID = 0;
    std::span<const UL> essenceContainers{};
};

// Bytes of a partition pack with `containers` essence container labels (124
// with one, 156 with three), key and length included.
constexpr uint32_t PartitionPackSize(size_t containers) {
    return kKLSize + 88 + 16 * uint32_t(containers);
}
void PutPartitionPack(ByteWriter& writer, const PartitionPack& pack);

// One entry of the primer pack: a local tag and the UL it stands for.
struct PrimerEntry {
    uint16_t tag;
    UL ul;
};
// The primer pack of `entries` followed by `more`.
void PutPrimerPack(ByteWriter& writer, std::span<const PrimerEntry> entries,
                   std::span<const PrimerEntry> more = {});

// Index table segments (SMPTE 377M): the constant part alone (a constant
// edit-unit size), or with the slice count and the delta and index entry
// arrays when there are delta entries.
struct DeltaEntry {
    int8_t posTableIndex;
    uint8_t slice;
    uint32_t elementDelta;
};
struct IndexEntry {
    int8_t temporalOffset;
    int8_t keyFrameOffset;
    uint8_t flags;
    uint64_t streamOffset;
    uint32_t sliceOffset;
};
struct IndexTableSegment {
    const uint8_t* instanceUID = nullptr;  // 16 bytes
    uint32_t editRateNumerator = 0;
    uint32_t editRateDenominator = 1;
    int64_t startPosition = 0;
    int64_t duration = 0;
    uint32_t editUnitByteCount = 0;
    uint32_t indexSID = 1;
    uint32_t bodySID = 2;
    uint8_t sliceCount = 0;
    std::span<const DeltaEntry> deltaEntries{};
    std::span<const IndexEntry> indexEntries{};
};
void PutIndexTableSegment(ByteWriter& writer, const IndexTableSegment& segment);

}  // namespace NvGenericXDCAM_MXF
