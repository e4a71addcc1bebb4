/*
 * Sizes, writes and reads ANC frame elements and maps frame rates to caption codes.
 * ANCFrameElementSize is the one place that computes and bounds the length; the writer calls it
 * again before touching the buffer. ANCFrameReader lets the engine's wrapper walk the packets but
 * copies payload bytes from the original buffer, so it converts between positions in the value and
 * in the whole element.
 */
#include "ImportExport/CaptionExport/ANCFrameElement.h"

#include <algorithm>
#include <cstring>

#include "core/XError.h"

#include "ImportExport/common/ANCElementKey.h"
#include "base/ByteOrder.h"

namespace {

constexpr uint8_t kBERLongForm3 = 0x83;
// The value read when a frame brings no usable element: no packets.
constexpr uint8_t kEmptyElementValue[4] = {0, 0, 0, 0};

uint64_t PayloadArrayBytes(const ADPPacketHeader& header) {
    // The cast comes before the multiplication, so the product is formed in 64 bits.
    return uint64_t(header.payloadArrayElementCount) * header.payloadArrayElementSize;
}

}  // namespace

size_t ANCFrameElementSize(const ADPPacketHeader* headers, uint16_t count) {
    // 64-bit sums: a header's count x size alone may pass 32 bits.
    uint64_t length = 2;
    // Stopping at the first sum above the limit keeps the total from wrapping. One packet of 80
    // one-byte elements gives 2 + 14 + 80 = 96, and the whole element is 116 bytes.
    for (uint16_t i = 0; i < count && length <= kANCMaxValueLength; ++i)
        length += kANCPacketHeaderSize + PayloadArrayBytes(headers[i]);
    if (length > kANCMaxValueLength)
        +XError("ANC_ELEMENT_TOO_LARGE").AddParam("size_t valueLength", length);
    return size_t(length) + kANCElementKLSize;
}

void WriteANCFrameElement(const ADPPacketHeader* headers, const ADPPacketPayload* payloads,
                          uint16_t count, uint8_t* buffer, size_t bufferSize) {
    const size_t size = ANCFrameElementSize(headers, count);
    if (bufferSize < size)
        +XError("ANC_ELEMENT_BUFFER_TOO_SMALL")
             .AddParam("size_t bytesNeeded", uint64_t(size))
             .AddParam("size_t bufferSize", uint64_t(bufferSize));

    // Fixed layout: key at 0 to 15, 0x83 at 16, value length at 17 to 19, packet count at 20 and
    // 21, first packet at 22.
    std::memcpy(buffer, kANC436MElementKey.data(), kANC436MElementKey.size());
    buffer[16] = kBERLongForm3;
    PutBE24(buffer + 17, uint32_t(size - kANCElementKLSize));
    PutBE16(buffer + 20, count);
    uint8_t* p = buffer + 22;
    for (uint16_t i = 0; i < count; ++i) {
        const ADPPacketHeader& h = headers[i];
        PutBE16(p, h.lineNumber);
        p[2] = h.wrappingType;
        p[3] = h.payloadSampleCoding;
        PutBE16(p + 4, h.payloadSampleCount);
        PutBE32(p + 6, h.payloadArrayElementCount);
        PutBE32(p + 10, h.payloadArrayElementSize);
        p += kANCPacketHeaderSize;
        const size_t n = size_t(PayloadArrayBytes(h));
        // The cursor moves by the full declared size even when the store holds less, so the next
        // header lands where the length field implies. A declared 300 bytes become 259 stored and
        // 41 zeros.
        const size_t stored = std::min<size_t>(n, ADPPacketPayload::kSize);
        std::memcpy(p, payloads[i].bytes, stored);
        std::memset(p + stored, 0, n - stored);
        p += n;
    }
}

ANCFrameReader::ANCFrameReader(const uint8_t* data, size_t size, bool klRemoved)
    : mp_data(data),
      m_size(data == nullptr ? 0 : size),
      m_klSkip(klRemoved ? 0 : kANCElementKLSize) {
    const uint8_t* value = mp_data;
    size_t length = m_size;
    if (!klRemoved) {
        // The key and the 0x83 are taken on trust; the length is held to the
        // bytes that really follow it.
        length = m_size < kANCElementKLSize ? 0 : GetBE24(mp_data + 17);
        if (length != 0) {
            value = mp_data + kANCElementKLSize;
            // A 60-byte buffer that states a length of 100 is read as 40 bytes.
            length = std::min(length, m_size - kANCElementKLSize);
        }
    }
    if (length != 0) mp_reader = ANCFrameElementValueWrapper::New(value, length);
    // Also reached when New gives no reader for the real value, so the other methods can use
    // mp_reader without a test.
    if (!mp_reader)
        mp_reader = ANCFrameElementValueWrapper::New(kEmptyElementValue, sizeof kEmptyElementValue);
}

void ANCFrameReader::ForEachPacket(ADPPacketPayload& store, const PacketSink& sink) {
    std::memset(store.bytes + 3, 0, ADPPacketPayload::kSize - 3);
    const uint16_t count = mp_reader->NumberOfPackets();
    mp_reader->Rewind();
    bool advanced = true;
    for (uint16_t i = 0; i < count && advanced; ++i) {
        // An absent packet is stepped over without a call, so the indexes given to sink can have
        // gaps.
        if (mp_reader->IsPacketPresent()) {
            ADPPacketHeader header = mp_reader->ReadPacketHeader();
            // The samples only: fill bytes at the end of the array are not handed on.
            const uint64_t n = uint64_t(header.payloadSampleCount) * header.payloadArrayElementSize;
            // The wrapper's position counts from the value, while mp_data may still begin with the
            // key; m_klSkip bridges the two, and 14 more bytes pass the packet header.
            const uint64_t offset = m_klSkip + mp_reader->Pos() + kANCPacketHeaderSize;
            if (offset + n > m_size || header.payloadArrayElementSize > 1)
                +XError("CAPTIONEXPORT_CONSISTENCY_CHECK");
            std::memcpy(store.bytes, mp_data + offset,
                        std::min<uint64_t>(n, ADPPacketPayload::kSize));
            // The same store is refilled for the next packet, so sink has to copy what it wants to
            // keep.
            sink(i, header, store);
        }
        advanced = mp_reader->Next();
    }
}

int32_t CaptionFrameRateCodeFromEditRate(ExactEditRate_t rate) {
    struct Entry {
        ExactEditRate_t rate;
        int32_t code;
    };
    static constexpr Entry kTable[] = {{ER_23_976, 1}, {ER_24, 2}, {ER_25, 3},     {ER_29_97, 4},
                                       {ER_30, 5},     {ER_50, 6}, {ER_59_940, 7}, {ER_60, 8}};
    for (const Entry& e : kTable)
        if (EqualExactEditRate(rate, e.rate)) return e.code;
    return 5;
}

int32_t CaptionFrameRateCodeFromProjectType(projType_t projectType) {
    // Indexed by the project type's number, 0 to 25.
    static constexpr int8_t kCodes[] = {5, 1, 2, 4, 2, 3, 3, 1, 7, 1, 2, 3, 4,
                                        0, 0, 0, 3, 3, 4, 0, 3, 4, 4, 6, 6, 7};
    const int32_t n = int32_t(projectType);
    // The range is checked before indexing: type 8 gives 7, while type 26 lies past the table and
    // gives 5.
    if (n < 0 || n >= int32_t(std::size(kCodes))) return 5;
    return kCodes[n];
}
