#pragma once

// Typed readers of the framework's value objects (what writer plug-ins and the
// plug-in host answer): each checks the value's type, then reads its data
// block (layouts in nux/INUXValue.h), trusting no length that the supplier
// gives beyond the block's size.
//
// A null value fails the reader's type assertion and then raises
// NUX_E_NULLOBJECT as an int32_t; a failing GetTypeID a NUXCallError; a value
// of another type (after its assertion), or whose data do not hold what its
// type needs, a std::logic_error.

#include <cstdint>
#include <vector>

#include "nux/INUXValue.h"

#include "ixautil/IXAString.h"

class NUXValueGetter {
public:
    explicit NUXValueGetter(INUXValue* value) noexcept : m_pValue(value) {}

    // The value's type id; the empty id for a null value.
    _nuxUID GetType() const;

    uint32_t GetBoolean() const;
    int32_t GetSInt32() const;
    uint32_t GetUInt32() const;
    IXA::IXAString GetUTF8String() const;
    _nuxUID GetUID() const;
    // Replaces the contents of values; left as they were on failure.
    void GetArray(std::vector<uint32_t>& values) const;
    void GetArray(std::vector<int32_t>& values) const;

private:
    void RequireType(const _nuxUID& expected, const char* assertion) const;
    // The data block, which must hold at least size bytes.
    const uint8_t* Data(uint32_t size) const;
    uint32_t Read32(const _nuxUID& expected, const char* assertion) const;
    // The bytes of the array's values, checked against the block.
    const uint8_t* ArrayBytes(uint32_t& byteCount) const;

    INUXValue* m_pValue;
};
