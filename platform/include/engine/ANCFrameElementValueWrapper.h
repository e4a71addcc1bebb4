#pragma once

// The engine's reader of a SMPTE ST 436 ANC frame element value (the packet
// count and the packets back to back, without the key and length): a walk
// over its packets that reads nothing outside the value it was given.
//
//   auto reader = ANCFrameElementValueWrapper::New(value, length);
//   reader->Rewind();
//   do { if (reader->IsPacketPresent()) use(reader->ReadPacketHeader(), reader->Pos()); }
//   while (reader->Next());

#include <cstddef>
#include <cstdint>
#include <memory>

#include "ancsdk/ADPPacket.h"

// The position of a walk over the packets of a frame.
class ADPFrameWrapper {
public:
    virtual ~ADPFrameWrapper() = default;
    // Offset of the current packet's first byte within the value (2 for the first).
    size_t Pos() const { return m_pos; }

protected:
    size_t m_pos = 2;
};

class ANCFrameElementValueWrapper : public ADPFrameWrapper {
public:
    // Null when the value cannot hold a packet count.
    static std::unique_ptr<ANCFrameElementValueWrapper> New(const unsigned char* value,
                                                            size_t length);

    uint16_t NumberOfPackets() const { return m_count; }
    // Back on the first packet.
    void Rewind();
    // The current packet's header lies whole within the value.
    bool IsPacketPresent() const;
    // The current packet's header; only for a present packet.
    ADPPacketHeader ReadPacketHeader() const;
    uint16_t LineNumber() const { return ReadPacketHeader().lineNumber; }
    uint8_t WrappingType() const { return ReadPacketHeader().wrappingType; }
    uint8_t PayloadSampleCoding() const { return ReadPacketHeader().payloadSampleCoding; }
    uint16_t PayloadSampleCount() const { return ReadPacketHeader().payloadSampleCount; }
    uint32_t PayloadArrayElementCount() const {
        return ReadPacketHeader().payloadArrayElementCount;
    }
    uint32_t PayloadArrayElementSize() const { return ReadPacketHeader().payloadArrayElementSize; }
    // On to the next packet; false when there is none (past the count, or the
    // current packet does not lead to one inside the value).
    bool Next();

private:
    ANCFrameElementValueWrapper(const unsigned char* value, size_t length);

    const unsigned char* mp_value;
    size_t m_length;
    uint16_t m_count;
    uint16_t m_index = 0;
};
