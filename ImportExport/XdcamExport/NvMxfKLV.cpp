/*
 * Composes big-endian KLV data in a block of memory that the caller owns. The ByteWriter methods
 * get their space from Take, which moves the position or marks the writer failed, so errors
 * collect in one flag that the caller reads at the end. LocalSet reserves its length when
 * constructed and End patches it in, so sets on one writer must be closed before the next one
 * opens. The partition and primer packs compute their length up front instead, and their size
 * formulas must match the fields written.
 */
#include "ImportExport/XdcamExport/NvMxfKLV.h"

#include <cstring>

#include "base/ByteOrder.h"

namespace NvGenericXDCAM_MXF {

uint8_t* ByteWriter::Take(size_t count) {
    // Subtracting cannot wrap, because the position is within the capacity as long as the writer
    // is ok. With capacity 100 and position 98, a request for 4 fails and stays at 98, and a later
    // single byte is refused too, so no gap can go unnoticed.
    if (!m_ok || count > m_capacity - m_pos) {
        m_ok = false;
        return nullptr;
    }
    uint8_t* p = mp_data + m_pos;
    m_pos += count;
    return p;
}

void ByteWriter::U8(uint8_t v) {
    if (uint8_t* p = Take(1)) *p = v;
}
void ByteWriter::U16(uint16_t v) {
    if (uint8_t* p = Take(2)) PutBE16(p, v);
}
void ByteWriter::U24(uint32_t v) {
    if (uint8_t* p = Take(3)) PutBE24(p, v);
}
void ByteWriter::U32(uint32_t v) {
    if (uint8_t* p = Take(4)) PutBE32(p, v);
}
void ByteWriter::U64(uint64_t v) {
    if (uint8_t* p = Take(8)) PutBE64(p, v);
}
void ByteWriter::Bytes(const void* data, size_t count) {
    // An empty write is valid even with a null pointer, so this test has to come before the null
    // check.
    if (count == 0) return;
    if (data == nullptr) {
        m_ok = false;
        return;
    }
    if (uint8_t* p = Take(count)) std::memcpy(p, data, count);
}
void ByteWriter::Zeros(size_t count) {
    if (count == 0) return;
    if (uint8_t* p = Take(count)) std::memset(p, 0, count);
}

void ByteWriter::BER4(uint32_t length) {
    if (length > kMaxKLVLength) {
        m_ok = false;
        return;
    }
    U8(0x83);
    U24(length);
}

void ByteWriter::Fill(uint32_t total) {
    if (total < kKLSize) {
        m_ok = false;
        return;
    }
    // KL adds the 20 bytes itself: a total of 512 states a length of 492 and writes as many zeros,
    // and a total of 20 is a bare key with length 0.
    KL(kFillKey, total - kKLSize);
    Zeros(total - kKLSize);
}

LocalSet::LocalSet(ByteWriter& writer, const UL& key) : m_writer(writer) {
    m_writer.Label(key);
    // Marks the length field, not the key. The 0 written next is a placeholder that holds the four
    // bytes for End.
    m_start = m_writer.Pos();
    m_writer.BER4(0);
}

ByteWriter& LocalSet::Item(uint16_t tag, size_t length) {
    // A longer value would be cut to its low 16 bits and mislead a reader of the set, so the
    // writer fails instead.
    if (length > 0xFFFF) m_writer.Fail();
    m_writer.U16(tag);
    m_writer.U16(uint16_t(length));
    return m_writer;
}

void LocalSet::Rational(uint16_t tag, uint32_t numerator, uint32_t denominator) {
    Item(tag, 8).U32(numerator);
    m_writer.U32(denominator);
}

void LocalSet::UMID(uint16_t tag, const UL& prefix, const uint8_t* uid) {
    Item(tag, 32).Label(prefix);
    m_writer.Bytes(uid, 16);
}

ByteWriter& LocalSet::Batch(uint16_t tag, uint32_t count, uint32_t itemSize) {
    // Widened to size_t so that a large product reaches the limit check in Item intact. With
    // 16-byte items the limit is 4095, as 8 + 4096 * 16 exceeds 65535.
    Item(tag, 8 + size_t(count) * itemSize).U32(count);
    m_writer.U32(itemSize);
    return m_writer;
}

void LocalSet::UIDBatch(uint16_t tag, std::span<const uint8_t* const> uids) {
    Batch(tag, uint32_t(uids.size()), 16);
    for (const uint8_t* uid : uids) m_writer.Bytes(uid, 16);
}

void LocalSet::LabelBatch(uint16_t tag, std::span<const UL> labels) {
    Batch(tag, uint32_t(labels.size()), 16);
    for (const UL& ul : labels) m_writer.Label(ul);
}

void LocalSet::End() {
    // After a failure the reserved field may not have been written, so there may be nothing to
    // patch.
    if (!m_writer.Ok()) return;
    // The 4 is the length field itself. For a set at position 0 with one UID item, m_start is 16
    // and the position 40, which leaves 20: tag, length and 16 bytes. The patch below skips the
    // 0x83 byte.
    const size_t length = m_writer.Pos() - m_start - 4;
    if (length > kMaxKLVLength) {
        m_writer.Fail();
        return;
    }
    PutBE24(m_writer.Data() + m_start + 1, uint32_t(length));
}

void PutPartitionPack(ByteWriter& w, const PartitionPack& pack) {
    // The fixed fields below add up to 88 bytes, and one label makes the stated length 104. A
    // field added here must also be added to PartitionPackSize.
    w.KL(PartitionPackKey(pack.kind), PartitionPackSize(pack.essenceContainers.size()) - kKLSize);
    w.U16(1);  // major version
    w.U16(2);  // minor version
    w.U32(kKAGSize);
    w.U64(pack.thisPartition);
    w.U64(pack.previousPartition);
    w.U64(pack.footerPartition);
    w.U64(pack.headerByteCount);
    w.U64(pack.indexByteCount);
    w.U32(pack.indexSID);
    w.U64(pack.bodyOffset);
    w.U32(pack.bodySID);
    w.Label(kOP1aLabel);
    w.U32(uint32_t(pack.essenceContainers.size()));
    w.U32(16);
    for (const UL& ul : pack.essenceContainers) w.Label(ul);
}

void PutPrimerPack(ByteWriter& w, std::span<const PrimerEntry> entries,
                   std::span<const PrimerEntry> more) {
    const uint32_t count = uint32_t(entries.size() + more.size());
    // A count and an item size, then 18 bytes per entry for the tag and its UL: 82 entries give
    // 1484, and 4 more give 1556.
    w.KL(kPrimerPackKey, 8 + 18 * count);
    w.U32(count);
    w.U32(18);
    for (auto list : {entries, more}) {
        for (const PrimerEntry& e : list) {
            w.U16(e.tag);
            w.Label(e.ul);
        }
    }
}

void PutIndexTableSegment(ByteWriter& w, const IndexTableSegment& s) {
    LocalSet set(w, kIndexTableSegmentKey);
    set.UID(0x3c0a, s.instanceUID);
    set.Rational(0x3f0b, s.editRateNumerator, s.editRateDenominator);
    set.U64(0x3f0c, uint64_t(s.startPosition));
    set.U64(0x3f0d, uint64_t(s.duration));
    set.U32(0x3f05, s.editUnitByteCount);
    set.U32(0x3f06, s.indexSID);
    set.U32(0x3f07, s.bodySID);
    // Index entries are written only along with delta entries; without those they are left out.
    if (!s.deltaEntries.empty()) {
        set.U8(0x3f08, s.sliceCount);
        // The item size is the sum of the writes in the loop, 1 + 1 + 4; for the index entries
        // below it is 1 + 1 + 1 + 8 + 4 = 15.
        set.Batch(0x3f09, uint32_t(s.deltaEntries.size()), 6);
        for (const DeltaEntry& d : s.deltaEntries) {
            w.U8(uint8_t(d.posTableIndex));
            w.U8(d.slice);
            w.U32(d.elementDelta);
        }
        // An empty entry array states an item size of 0, as XDCAM's
        // constant-size segments do.
        set.Batch(0x3f0a, uint32_t(s.indexEntries.size()), s.indexEntries.empty() ? 0 : 15);
        for (const IndexEntry& e : s.indexEntries) {
            w.U8(uint8_t(e.temporalOffset));
            w.U8(uint8_t(e.keyFrameOffset));
            w.U8(e.flags);
            w.U64(e.streamOffset);
            w.U32(e.sliceOffset);
        }
    }
    set.End();
}

}  // namespace NvGenericXDCAM_MXF
