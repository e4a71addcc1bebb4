/*
 * Reads typed values out of a raw byte block in stages: RequireType settles that there is a value
 * of the right type, Data that its block is long enough, and then the bytes are copied out. The
 * 32-bit readers share this path through Read32, the array readers through ArrayBytes and
 * AssignArray. Data uses the value pointer unchecked, so RequireType has to run first.
 */
#include "ixautil/NUXValueGetter.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "core/Assert.h"

#include "componentbase/NUXCall.h"

namespace {

constexpr uint32_t kLengthSize = 4;

[[noreturn]] void ThrowMalformed(const std::string& what) {
    throw std::logic_error("NUX value malformed: " + what);
}

// Copies instead of casting the pointer, since nothing here promises that the block is aligned for
// 32-bit reads. The bytes are taken in the machine's own order.
uint32_t Load32(const uint8_t* bytes) {
    uint32_t v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

// Fills a separate vector and swaps it in at the end, so a failed allocation leaves values
// untouched. A byteCount of 12 gives three values, from offsets 0, 4 and 8; ArrayBytes has already
// refused counts that are not multiples of 4.
template <class T>
void AssignArray(std::vector<T>& values, const uint8_t* bytes, uint32_t byteCount) {
    std::vector<T> read(byteCount / 4);
    for (size_t i = 0; i < read.size(); ++i) read[i] = T(Load32(bytes + 4 * i));
    values.swap(read);
}

}  // namespace

_nuxUID NUXValueGetter::GetType() const {
    _nuxUID paramType{};
    if (!m_pValue) return paramType;
    NUX_CALL(m_pValue->GetTypeID(&paramType));
    return paramType;
}

void NUXValueGetter::RequireType(const _nuxUID& expected, const char* assertion) const {
    if (m_pValue && GetType() == expected) return;
    // Reported as the assertion it is (a missing value has no type either);
    // reading on would read another type, or nothing.
    if (__FtlAssertFailed(assertion, __FILE__, __LINE__)) std::abort();
    if (!m_pValue) throw int32_t(NUX_E_NULLOBJECT);
    throw std::logic_error(assertion);
}

const uint8_t* NUXValueGetter::Data(uint32_t size) const {
    const uint32_t have = m_pValue->GetSize();
    if (have < size) {
        ThrowMalformed(std::to_string(have) + " bytes where " + std::to_string(size) +
                       " are needed");
    }
    const auto* data = static_cast<const uint8_t*>(m_pValue->GetData());
    if (!data && size != 0) ThrowMalformed("no data block");
    return data;
}

uint32_t NUXValueGetter::Read32(const _nuxUID& expected, const char* assertion) const {
    RequireType(expected, assertion);
    return Load32(Data(4));
}

uint32_t NUXValueGetter::GetBoolean() const {
    return Read32(NUXTypeID_Boolean, "NUXTypeID_Boolean == GetType()");
}

int32_t NUXValueGetter::GetSInt32() const {
    // Keeps the bit pattern: 0xFFFFFFFF is read as -1.
    return int32_t(Read32(NUXTypeID_SInt32, "NUXTypeID_SInt32 == GetType()"));
}

uint32_t NUXValueGetter::GetUInt32() const {
    return Read32(NUXTypeID_UInt32, "NUXTypeID_UInt32 == GetType()");
}

_nuxUID NUXValueGetter::GetUID() const {
    RequireType(NUXTypeID_UID, "NUXTypeID_UID == GetType()");
    // 16 bytes are the fields laid end to end: 4 at offset 0, 2 at 4, 2 at 6 and 8 at 8.
    const uint8_t* data = Data(16);
    _nuxUID id{};
    id.Data1 = Load32(data);
    std::memcpy(&id.Data2, data + 4, sizeof id.Data2);
    std::memcpy(&id.Data3, data + 6, sizeof id.Data3);
    std::memcpy(id.Data4, data + 8, sizeof id.Data4);
    return id;
}

IXA::IXAString NUXValueGetter::GetUTF8String() const {
    RequireType(NUXTypeID_UTF8String, "NUXTypeID_UTF8String == GetType()");
    const uint8_t* data = Data(kLengthSize);
    const uint32_t length = Load32(data);
    // Cannot wrap below zero, because Data has just shown that the block holds the 4 length bytes.
    // A block of 10 bytes has room for 6: a length of 6 passes, 7 raises.
    const uint32_t room = m_pValue->GetSize() - kLengthSize;
    if (length > room) {
        ThrowMalformed("a text of " + std::to_string(length) + " bytes in " + std::to_string(room));
    }
    // The text ends at its length or at a NUL within it, whichever comes first.
    const char* text = reinterpret_cast<const char*>(data + kLengthSize);
    // The text in the block need not be terminated; strnlen stays within length, and the temporary
    // string supplies the NUL that IXAString needs.
    return IXA::IXAString(std::string(text, strnlen(text, length)).c_str());
}

const uint8_t* NUXValueGetter::ArrayBytes(uint32_t& byteCount) const {
    RequireType(NUXTypeID_Array32,
                "NUXValueGetter_private::nuxUIDResolver<T>::GetID() == GetType()");
    const uint8_t* data = Data(kLengthSize);
    // Set before the checks, so it counts only when the function returns. With 8 bytes of room, 8
    // passes as two values, 6 fails the first check and 12 the second.
    byteCount = Load32(data);
    const uint32_t room = m_pValue->GetSize() - kLengthSize;
    if (byteCount % 4 != 0) {
        ThrowMalformed("an array of " + std::to_string(byteCount) +
                       " bytes is not of 32-bit values");
    }
    if (byteCount > room) {
        ThrowMalformed("an array of " + std::to_string(byteCount) + " bytes in " +
                       std::to_string(room));
    }
    return data + kLengthSize;
}

void NUXValueGetter::GetArray(std::vector<uint32_t>& values) const {
    uint32_t byteCount = 0;
    const uint8_t* bytes = ArrayBytes(byteCount);
    AssignArray(values, bytes, byteCount);
}

void NUXValueGetter::GetArray(std::vector<int32_t>& values) const {
    uint32_t byteCount = 0;
    const uint8_t* bytes = ArrayBytes(byteCount);
    AssignArray(values, bytes, byteCount);
}
