#pragma once

// SMPTE ST 436 ANC frame elements, KL-wrapped: the 16-byte ANC data element
// key, 0x83 and a three-byte value length L, then the value: a packet count
// and the packets back to back, each a 14-byte header (line number, wrapping
// type, payload sample coding, payload sample count, payload array element
// count and size) followed by element count x element size payload bytes.
// Every multi-byte field is big-endian. Written from and read into the
// caption plug-ins' packet records; also the caption frame-rate codes that
// both caption directions hand to their plug-ins.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "ancsdk/ADPPacket.h"
#include "engine/ANCFrameElementValueWrapper.h"
#include "engine/ExactEditRate.h"
#include "engine/ProjectType.h"

inline constexpr size_t kANCElementKLSize = 20;
inline constexpr size_t kANCPacketHeaderSize = 14;
// The largest value length the three length bytes can carry.
inline constexpr uint32_t kANCMaxValueLength = 0xFFFFFF;

// Bytes of the whole element (L + 20) for these packet headers. An element
// whose value length does not fit the three length bytes raises
// "ANC_ELEMENT_TOO_LARGE".
size_t ANCFrameElementSize(const ADPPacketHeader* headers, uint16_t count);

// Writes the element of `count` packets into buffer. Each packet carries
// element count x element size payload bytes: at most the store's 259, zeros
// beyond. A buffer smaller than ANCFrameElementSize raises
// "ANC_ELEMENT_BUFFER_TOO_SMALL" before anything is written.
void WriteANCFrameElement(const ADPPacketHeader* headers, const ADPPacketPayload* payloads,
                          uint16_t count, uint8_t* buffer, size_t bufferSize);

// One frame buffer as the engine delivers it: with its key and length, or
// (klRemoved) the value alone. A buffer without a usable value reads as an
// element with no packets; a value length larger than the bytes that follow
// is held to those bytes.
class ANCFrameReader {
public:
    ANCFrameReader(const uint8_t* data, size_t size, bool klRemoved);

    uint16_t PacketCount() const { return mp_reader->NumberOfPackets(); }

    using PacketSink =
        std::function<void(uint16_t index, ADPPacketHeader& header, ADPPacketPayload& payload)>;
    // Hands each present packet to sink with its index and the store holding
    // its first payload sample count x element size bytes (at most 259). The
    // store is cleared from its fourth byte once, before the first packet, so
    // a shorter packet leaves a longer one's bytes behind its own. A packet
    // whose payload runs past the buffer, or whose element size is above 1,
    // raises "CAPTIONEXPORT_CONSISTENCY_CHECK" and ends the walk.
    void ForEachPacket(ADPPacketPayload& store, const PacketSink& sink);

private:
    const uint8_t* mp_data;
    size_t m_size;
    size_t m_klSkip;
    std::unique_ptr<ANCFrameElementValueWrapper> mp_reader;
};

// Caption frame-rate codes: 1 = 23.976, 2 = 24, 3 = 25, 4 = 29.97, 5 = 30,
// 6 = 50, 7 = 59.94, 8 = 60 frames per second; 0 from the project types of no
// caption rate. Any other rate or type gives 5.
int32_t CaptionFrameRateCodeFromEditRate(ExactEditRate_t rate);
int32_t CaptionFrameRateCodeFromProjectType(projType_t projectType);
