/*
 * Wraps a framework string object and turns its failure codes into exceptions. Each text
 * constructor first gets an object from the factory kept in the shared library state, so that
 * state must be set up before a string is made; the other methods go through GetInterface, which
 * throws when there is no object.
 */
#include "ixautil/IXAString.h"

#include <cstring>

#include "componentbase/NUXCall.h"
#include "ixautil/IXAUtilLib.h"
#include "ixautil/IXAUtilLibState.h"

namespace IXA {
namespace {

NUXPtr<INUXString> NewStringObject() {
    NUXPtr<INUXComponentFactory> host;
    NUXPtr<INUXClassFactory> factory;
    {
        // The mutex covers only the copying of the pointers, so CreateInstance runs without it.
        IXAUtilLibState& state = IXAUtilLibGetState();
        std::lock_guard lock(state.mutex);
        host = state.host;
        factory = state.stringFactory;
    }
    if (!factory) throw int32_t(IXAUTIL_E_NOT_INITIALIZED);
    NUXPtr<INUXString> string;
    NUXThrowIfFailed(
        factory->CreateInstance(host.Get(), nullptr, IID_INUXString, string.OutVoid()));
    if (!string) throw int32_t(IXAUTIL_E_NOT_INITIALIZED);
    return string;
}

size_t Length(const char16_t* text) {
    size_t n = 0;
    while (text[n] != u'\0') ++n;
    return n;
}

}  // namespace

IXAString::IXAString(const char* utf8) : m_string(NewStringObject()) {
    const char* text = utf8 ? utf8 : "";
    // The length includes the terminator: "ab" passes 3. Null is taken as empty text.
    NUXThrowIfFailed(
        m_string->SetText(NUXStringEncoding_UTF8, text, uint32_t(std::strlen(text) + 1)));
}

IXAString::IXAString(const char16_t* utf16) : m_string(NewStringObject()) {
    const char16_t* text = utf16 ? utf16 : u"";
    // Counted in 16-bit units, not bytes, again with the terminator.
    NUXThrowIfFailed(m_string->SetText(NUXStringEncoding_UTF16, text, uint32_t(Length(text) + 1)));
}

IXAString::~IXAString() {
    // Detach empties the pointer, so its destructor releases nothing that this string doesn't own.
    if (!m_owned) m_string.Detach();
}

INUXString* IXAString::GetInterface() const {
    if (!m_string) throw int32_t(IXAUTIL_E_NOT_INITIALIZED);
    return m_string.Get();
}

bool IXAString::IsEqual(const IXAString& other) const {
    // Starts unequal, so only a zero written by Compare counts as a match.
    int32_t order = 1;
    NUXThrowIfFailed(GetInterface()->Compare(other.GetInterface(), NUXStringCompare_Exact, &order));
    return order == 0;
}

void IXAString::Set(const IXAString& value) {
    NUXThrowIfFailed(GetInterface()->Assign(value.GetInterface()));
}

const char16_t* IXAString::GetUTF16() const {
    const char16_t* text = nullptr;
    NUXThrowIfFailed(GetInterface()->GetUTF16(&text));
    return text;
}

const char* IXAString::GetUTF8() const {
    const char* text = nullptr;
    NUXThrowIfFailed(GetInterface()->GetUTF8(&text));
    return text;
}

}  // namespace IXA
