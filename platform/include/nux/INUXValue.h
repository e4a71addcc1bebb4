#pragma once

// A typed value of the component framework: a type id, a byte size and a data
// block. Plug-in parameters, component attributes and the host's answers
// travel in value objects, made by the component factory (CreateValue).
//
// Data block of each type (native byte order, in memory):
//   NUXTypeID_Boolean, NUXTypeID_SInt32, NUXTypeID_UInt32: the 32-bit number.
//   NUXTypeID_UTF8String: a 32-bit byte length, then that many bytes of text
//     (the terminating NUL counted when there is one).
//   NUXTypeID_Array32: a 32-bit byte count, then the 32-bit values.
//   NUXTypeID_UID: the 16 bytes of a _nuxUID in its field form.
// The sizes and lengths are the supplier's word: readers check them.

#include "nux/INUXUnknown.h"

inline constexpr _nuxUID IID_INUXValue = NUXUIDFromString("F9EA0EB0-7FD3-11D6-BEF9-00306542A024");

inline constexpr _nuxUID NUXTypeID_Boolean =
    NUXUIDFromString("27A179D8-7103-11D6-94F7-0030658A6504");
inline constexpr _nuxUID NUXTypeID_SInt32 =
    NUXUIDFromString("52B99EB7-7103-11D6-A663-0030658A6504");
inline constexpr _nuxUID NUXTypeID_UInt32 =
    NUXUIDFromString("4EB1A950-7103-11D6-A663-0030658A6504");
inline constexpr _nuxUID NUXTypeID_UTF8String =
    NUXUIDFromString("219A99CC-2C8B-4224-86FE-C05794055E1D");
inline constexpr _nuxUID NUXTypeID_Array32 =
    NUXUIDFromString("06576FE2-7964-11D6-B742-00306542A024");
inline constexpr _nuxUID NUXTypeID_UID = NUXUIDFromString("905DBB84-7104-11D6-AED3-0030658A6504");

class INUXValue : public INUXUnknown {
public:
    // Replaces type and data with a copy of size bytes from data; flags are 0.
    virtual int32_t SetValue(const _nuxUID& typeId, const void* data, uint32_t size,
                             uint32_t flags) = 0;
    virtual int32_t GetTypeID(_nuxUID* typeId) = 0;
    virtual uint32_t GetSize() = 0;
    // The data block (GetSize() bytes); valid until the value changes.
    virtual const void* GetData() = 0;

protected:
    ~INUXValue() = default;
};
