#include "engine/ANCFrameElementValueWrapper.h"

namespace {

constexpr size_t kPacketHeaderSize = 14;

uint32_t GetBE(const unsigned char* p, int bytes) {
    uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | p[i];
    return value;
}

}  // namespace

ANCFrameElementValueWrapper::ANCFrameElementValueWrapper(const unsigned char* value, size_t length)
    : mp_value(value), m_length(length), m_count(uint16_t(GetBE(value, 2))) {}

std::unique_ptr<ANCFrameElementValueWrapper> ANCFrameElementValueWrapper::New(
    const unsigned char* value, size_t length) {
    if (value == nullptr || length < 2) return nullptr;
    return std::unique_ptr<ANCFrameElementValueWrapper>(
        new ANCFrameElementValueWrapper(value, length));
}

void ANCFrameElementValueWrapper::Rewind() {
    m_index = 0;
    m_pos = 2;
}

bool ANCFrameElementValueWrapper::IsPacketPresent() const {
    return m_index < m_count && m_pos <= m_length && m_length - m_pos >= kPacketHeaderSize;
}

ADPPacketHeader ANCFrameElementValueWrapper::ReadPacketHeader() const {
    const unsigned char* p = mp_value + m_pos;
    ADPPacketHeader header;
    header.lineNumber = uint16_t(GetBE(p, 2));
    header.wrappingType = p[2];
    header.payloadSampleCoding = p[3];
    header.payloadSampleCount = uint16_t(GetBE(p + 4, 2));
    header.payloadArrayElementCount = GetBE(p + 6, 4);
    header.payloadArrayElementSize = GetBE(p + 10, 4);
    return header;
}

bool ANCFrameElementValueWrapper::Next() {
    if (!IsPacketPresent() || m_index + 1 >= m_count) return false;
    const ADPPacketHeader header = ReadPacketHeader();
    const uint64_t next =
        uint64_t(m_pos) + kPacketHeaderSize +
        uint64_t(header.payloadArrayElementCount) * header.payloadArrayElementSize;
    if (next >= m_length) return false;
    ++m_index;
    m_pos = size_t(next);
    return true;
}
