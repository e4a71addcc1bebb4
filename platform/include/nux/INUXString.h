#pragma once

// The framework's string object: texts cross to plug-ins and wrapper
// components in it. Made by the component factory (CLSID_NUXString) or by the
// class factory of its implementation class.

#include "nux/INUXUnknown.h"

inline constexpr _nuxUID CLSID_NUXString = NUXUIDFromString("6920B1B9-0A9F-40DB-8DEA-6BD845CF8AD2");
inline constexpr _nuxUID IID_INUXString = NUXUIDFromString("3D11F1B5-C5D5-4A0D-8347-57BD8525B6DE");

// Encoding tags of SetText: UTF-8 with the length in bytes, UTF-16 with the
// length in code units; both lengths count the terminator.
inline constexpr uint32_t NUXStringEncoding_UTF8 = 1;
inline constexpr uint32_t NUXStringEncoding_UTF16 = 2;

// Comparison flag of Compare: exact, code unit by code unit.
inline constexpr uint32_t NUXStringCompare_Exact = 1;

// A string literal of the component framework: NUL-terminated UTF-16.
using nuxStringLiteralRef = const char16_t*;

class INUXString : public INUXUnknown {
public:
    // The text is the first length units of text, up to a NUL among them.
    virtual int32_t SetText(uint32_t encoding, const void* text, uint32_t length) = 0;
    // *order < 0, 0 or > 0 as this text sorts before, equal to or after other's.
    virtual int32_t Compare(INUXString* other, uint32_t flags, int32_t* order) = 0;
    // Takes the text of other.
    virtual int32_t Assign(INUXString* other) = 0;
    // NUL-terminated buffers of the text, valid until it changes.
    virtual int32_t GetUTF16(const char16_t** text) = 0;
    virtual int32_t GetUTF8(const char** text) = 0;

protected:
    ~INUXString() = default;
};
