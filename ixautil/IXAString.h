#pragma once

// IXA::IXAString: a text in the framework's string object, as media-access
// plug-ins take and return texts. Made through the utility library's string
// factory (ixautil/IXAUtilLib.h). Failures are raised as int32_t result codes:
// IXAUTIL_E_NOT_INITIALIZED without the library or the object, else the
// object's own failure code.

#include "nux/INUXString.h"
#include "nux/NUXPtr.h"

namespace IXA {

class IXAString {
public:
    // From a NUL-terminated text; a null text is the empty text.
    explicit IXAString(const char* utf8);
    explicit IXAString(const char16_t* utf16);
    IXAString(IXAString&& other) noexcept = default;
    IXAString& operator=(IXAString&& other) noexcept = default;
    IXAString(const IXAString&) = delete;
    IXAString& operator=(const IXAString&) = delete;
    virtual ~IXAString();

    bool IsEqual(const IXAString& other) const;
    // Takes the text of value.
    void Set(const IXAString& value);
    // The object's buffers, valid until its text changes.
    const char16_t* GetUTF16() const;
    const char* GetUTF8() const;
    INUXString* GetInterface() const;

private:
    NUXPtr<INUXString> m_string;
    bool m_owned = true;
};

}  // namespace IXA
