#include <algorithm>

#include "qelsim/Anc.h"

namespace qelsim {
namespace {

constexpr uint8_t kANCElementKey[16] = {0x06, 0x0E, 0x2B, 0x34, 0x01, 0x02, 0x01, 0x01,
                                        0x0D, 0x01, 0x03, 0x01, 0x17, 0x01, 0x02, 0x01};
constexpr uint8_t kTagMagic[4] = {'Q', 'T', 'A', 'G'};

void PutBE(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint32_t GetBE(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
    return value;
}

}  // namespace

std::vector<uint8_t> MakeANCElement(const std::vector<ANCPacket>& packets) {
    std::vector<uint8_t> value;
    PutBE(value, static_cast<uint32_t>(packets.size()), 2);
    for (const ANCPacket& packet : packets) {
        PutBE(value, packet.line, 2);
        value.push_back(packet.wrappingType);
        value.push_back(packet.sampleCoding);
        PutBE(value, static_cast<uint32_t>(packet.payload.size()), 2);
        PutBE(value, static_cast<uint32_t>(packet.payload.size()), 4);
        PutBE(value, 1, 4);
        value.insert(value.end(), packet.payload.begin(), packet.payload.end());
    }
    std::vector<uint8_t> element(std::begin(kANCElementKey), std::end(kANCElementKey));
    element.push_back(0x83);
    PutBE(element, static_cast<uint32_t>(value.size()), 3);
    element.insert(element.end(), value.begin(), value.end());
    return element;
}

std::vector<uint8_t> MakeANCTagElement(uint32_t sourceId, int32_t frame) {
    ANCPacket packet;
    packet.payload.assign(std::begin(kTagMagic), std::end(kTagMagic));
    PutBE(packet.payload, sourceId, 4);
    PutBE(packet.payload, static_cast<uint32_t>(frame), 4);
    return MakeANCElement({packet});
}

std::optional<ANCTag> ReadANCTag(const uint8_t* element, size_t size) {
    if (element == nullptr) return std::nullopt;
    const uint8_t* value = element;
    size_t length = size;
    if (size >= 20 && std::equal(std::begin(kANCElementKey), std::end(kANCElementKey), element)) {
        value = element + 20;
        length = size - 20;
    }
    // One packet of 12 one-byte elements: count(2) + header(14) + payload(12).
    constexpr size_t kTagValueSize = 2 + 14 + 12;
    if (length != kTagValueSize || GetBE(value, 2) != 1) return std::nullopt;
    const uint8_t* payload = value + 2 + 14;
    if (!std::equal(std::begin(kTagMagic), std::end(kTagMagic), payload)) return std::nullopt;
    return ANCTag{GetBE(payload + 4, 4), static_cast<int32_t>(GetBE(payload + 8, 4))};
}

}  // namespace qelsim
