// The framework's string object: holds its text as UTF-16 and hands out UTF-8
// and UTF-16 buffers; every SetText is recorded as given.

#include <unicode/unistr.h>

#include "nux/SimNux.h"
#include "nux/SimObject.h"

namespace qelsim::nuxsim {
namespace {

// The length is an upper limit, not a promise: a NUL inside it ends the text early, so "ab", NUL,
// "c" with length 4 gives "ab". With length 0 the pointer is never read.
template <class Char>
std::basic_string<Char> UpToNul(const Char* text, uint32_t length) {
    std::basic_string<Char> out;
    for (uint32_t i = 0; i < length && text[i] != Char(0); ++i) out.push_back(text[i]);
    return out;
}

class SimString : public SimObject<INUXString> {
public:
    // Decoding comes first so that the record has the text even when a scripted result replaces
    // the real one. A scripted result, success or failure, leaves the stored text as it was, and
    // so does a failed decode, which is recorded with empty text.
    int32_t SetText(uint32_t encoding, const void* text, uint32_t length) override {
        std::u16string decoded;
        int32_t result = Decode(encoding, text, length, decoded);
        RecordStringText(encoding, length, decoded);
        if (auto scripted = TakeScripted(NuxCall::StringSetText)) return *scripted;
        if (NUXSUCCEEDED(result)) Store(std::move(decoded));
        return result;
    }

    int32_t Compare(INUXString* other, uint32_t flags, int32_t* order) override {
        if (!other || !order) return NUX_E_POINTER;
        const char16_t* text = nullptr;
        int32_t result = other->GetUTF16(&text);
        if (NUXFAILED(result)) return result;
        // The order is by UTF-16 code units, so case counts. A null text from the other string
        // compares as empty.
        int c = m_utf16.compare(text ? text : u"");
        *order = c < 0 ? -1 : (c > 0 ? 1 : 0);
        return NUX_S_OK;
    }

    int32_t Assign(INUXString* other) override {
        if (!other) return NUX_E_POINTER;
        const char16_t* text = nullptr;
        int32_t result = other->GetUTF16(&text);
        if (NUXFAILED(result)) return result;
        // The argument becomes a separate string before Store replaces the member, so assigning a
        // string to itself works.
        Store(text ? text : u"");
        return NUX_S_OK;
    }

    // The caller gets a pointer into this object, not a copy. It holds until the next successful
    // SetText or Assign, or the object's end.
    int32_t GetUTF16(const char16_t** text) override {
        if (!text) return NUX_E_POINTER;
        *text = m_utf16.c_str();
        return NUX_S_OK;
    }

    int32_t GetUTF8(const char** text) override {
        if (!text) return NUX_E_POINTER;
        *text = m_utf8.c_str();
        return NUX_S_OK;
    }

private:
    static int32_t Decode(uint32_t encoding, const void* text, uint32_t length,
                          std::u16string& out) {
        // Null with length 0 passes as empty text, though the encoding must still be a known one.
        if (!text && length != 0) return NUX_E_POINTER;
        if (encoding == NUXStringEncoding_UTF8) {
            // The length counts bytes here, but 16-bit units in the UTF-16 branch.
            std::string bytes = length ? UpToNul(static_cast<const char*>(text), length) : "";
            icu::UnicodeString u = icu::UnicodeString::fromUTF8(bytes);
            out.assign(u.getBuffer(), size_t(u.length()));
            return NUX_S_OK;
        }
        if (encoding == NUXStringEncoding_UTF16) {
            out = length ? UpToNul(static_cast<const char16_t*>(text), length) : u"";
            return NUX_S_OK;
        }
        return NUX_E_INVALIDARG;
    }

    // This is the one place that changes the text, which keeps both forms in step. The clear is
    // needed because toUTF8String appends to its target.
    void Store(std::u16string text) {
        m_utf16 = std::move(text);
        m_utf8.clear();
        icu::UnicodeString(m_utf16.data(), int32_t(m_utf16.size())).toUTF8String(m_utf8);
    }

    std::u16string m_utf16;
    std::string m_utf8;
};

}  // namespace

NUXPtr<INUXClassFactory> NewStringClassFactory() {
    return NUXPtr<INUXClassFactory>(new SimClassFactory<SimString>(NuxCall::StringCreate));
}

}  // namespace qelsim::nuxsim
