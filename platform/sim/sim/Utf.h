#pragma once

// UTF-8 <-> UTF-16 for the stand-ins' host strings.

#include "../include/qelsim/StandIn.h"  // a stand-in header: not for module code

#include <string>
#include <string_view>

#include <unicode/unistr.h>

namespace qelsim::detail {

inline std::string ToUtf8(std::u16string_view text) {
    std::string out;
    icu::UnicodeString(text.data(), int32_t(text.size())).toUTF8String(out);
    return out;
}

inline std::u16string ToUtf16(std::string_view text) {
    icu::UnicodeString u =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), int32_t(text.size())));
    return std::u16string(u.getBuffer(), size_t(u.length()));
}

}  // namespace qelsim::detail
