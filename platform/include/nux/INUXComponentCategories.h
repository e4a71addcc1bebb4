#pragma once

// Component categories of the plug-in host: the definitions of the plug-ins
// of one category (caption producers, ...), walked one at a time, each read
// through its attributes by size and value. Reached by QueryInterface of the
// component factory for IID_INUXComponentCategories.

#include "nux/INUXUnknown.h"

inline constexpr _nuxUID IID_INUXComponentCategories =
    NUXUIDFromString("7C1E8D52-3F0A-4B6E-9D21-5A4C3B2E1F07");
inline constexpr _nuxUID IID_INUXEnumDefinitions =
    NUXUIDFromString("7C1E8D52-3F0A-4B6E-9D21-5A4C3B2E1F08");
// The interface of a definition met in a walk.
inline constexpr _nuxUID IID_INUXDefinitionAttributes =
    NUXUIDFromString("E51741F1-7FCF-11D6-AAC3-00306542A024");

// Definition attributes and their value types.
inline constexpr _nuxUID NUXAttrID_ClassID =
    NUXUIDFromString("6262D680-7FD1-11D6-86E6-00306542A024");
inline constexpr _nuxUID NUXValueType_UID =
    NUXUIDFromString("905DBB84-7104-11D6-AED3-0030658A6504");
// Text: bytes of UTF-8, the terminating NUL counted in the size.
inline constexpr _nuxUID NUXValueType_Text =
    NUXUIDFromString("BAC7F4C7-7EEB-4898-BE2C-085F07113CC5");

class INUXDefinitionAttributes : public INUXUnknown {
public:
    // The size in bytes of the attribute's value of that type; a failure when
    // the definition has no such attribute.
    virtual int32_t GetAttributeSize(const _nuxUID& attribute, const _nuxUID& valueType,
                                     uint32_t* size) = 0;
    // Copies the value into buffer; a failure when it is larger than size.
    virtual int32_t GetAttributeValue(const _nuxUID& attribute, const _nuxUID& valueType,
                                      void* buffer, uint32_t size) = 0;

protected:
    ~INUXDefinitionAttributes() = default;
};

class INUXEnumDefinitions : public INUXUnknown {
public:
    // The next definition as interface iid; a failure after the last.
    virtual int32_t Next(const _nuxUID& iid, void** out) = 0;

protected:
    ~INUXEnumDefinitions() = default;
};

class INUXComponentCategories : public INUXUnknown {
public:
    // A walk over the definitions registered in category, in the order they
    // were registered.
    virtual int32_t EnumerateCategory(const _nuxUID& category, INUXEnumDefinitions** out) = 0;

protected:
    ~INUXComponentCategories() = default;
};
