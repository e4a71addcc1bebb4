/*
 * Fetches one writer parameter at a time and copies it out as a fixed-size value. Read has to
 * succeed before a Fixed call, and the caller's writer pointer, held by reference, has to outlive
 * the reader.
 */
#include "ImportExport/IXAExport/WriterParameter.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "core/Assert.h"

bool WriterParameter::Read(const _nuxUID& parameter) {
    // Dropped first, so the previous parameter's value cannot be mistaken for this one.
    m_pValue.Release();
    return NUXSUCCEEDED(m_writer->GetParameter(parameter, m_pValue.Out()));
}

const uint8_t* WriterParameter::FixedBytes(uint32_t size) const {
    static constexpr const char* kSizeCheck = "sizeof(T) == m_pValue->GetSize()";
    if (m_pValue->GetSize() != size) {
        // Reported as the assertion it is; reading on would read past the value.
        if (__FtlAssertFailed(kSizeCheck, __FILE__, __LINE__)) std::abort();
        throw std::logic_error(std::string("Assertion failed: ") + kSizeCheck);
    }
    const auto* data = static_cast<const uint8_t*>(m_pValue->GetData());
    if (data == nullptr) throw std::logic_error("NUX value malformed: no data block");
    return data;
}

uint32_t WriterParameter::Fixed32() const {
    uint32_t value;
    // Copying avoids any alignment demand on the plug-in's data.
    std::memcpy(&value, FixedBytes(sizeof value), sizeof value);
    return value;
}

// Fields sit at offsets 0, 4, 6 and 8 and keep the machine's byte order: bytes 01 02 03 04 give
// Data1 0x04030201 on a little-endian machine.
_nuxUID WriterParameter::Fixed16() const {
    const uint8_t* data = FixedBytes(16);
    _nuxUID id{};
    std::memcpy(&id.Data1, data, sizeof id.Data1);
    std::memcpy(&id.Data2, data + 4, sizeof id.Data2);
    std::memcpy(&id.Data3, data + 6, sizeof id.Data3);
    std::memcpy(id.Data4, data + 8, sizeof id.Data4);
    return id;
}
