#pragma once

// The component framework's 16-byte identifier of plug-ins, classes,
// interfaces and attributes: a 32-bit, two 16-bit and an 8-byte part, held in
// memory in that field form and compared field by field.

#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

struct _nuxUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

constexpr bool operator==(const _nuxUID& a, const _nuxUID& b) {
    if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
    for (int i = 0; i < 8; ++i) {
        if (a.Data4[i] != b.Data4[i]) return false;
    }
    return true;
}

namespace nux_detail {

constexpr uint32_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return uint32_t(c - '0');
    if (c >= 'A' && c <= 'F') return uint32_t(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return uint32_t(c - 'a' + 10);
    throw std::invalid_argument("not a hexadecimal digit in a UID");
}

constexpr uint32_t Hex(std::string_view text, size_t pos, size_t digits) {
    uint32_t v = 0;
    for (size_t i = 0; i < digits; ++i) v = (v << 4) | HexDigit(text[pos + i]);
    return v;
}

}  // namespace nux_detail

// "1718A226-7FD0-11D6-BD1D-00306542A024", with or without braces. Declaring a
// constant with it checks the text at compile time.
constexpr _nuxUID NUXUIDFromString(std::string_view text) {
    if (text.size() == 38 && text.front() == '{' && text.back() == '}') {
        text = text.substr(1, 36);
    }
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' ||
        text[23] != '-') {
        throw std::invalid_argument("malformed UID text");
    }
    _nuxUID id{nux_detail::Hex(text, 0, 8),
               uint16_t(nux_detail::Hex(text, 9, 4)),
               uint16_t(nux_detail::Hex(text, 14, 4)),
               {}};
    id.Data4[0] = uint8_t(nux_detail::Hex(text, 19, 2));
    id.Data4[1] = uint8_t(nux_detail::Hex(text, 21, 2));
    for (int i = 0; i < 6; ++i) id.Data4[2 + i] = uint8_t(nux_detail::Hex(text, 24 + 2 * i, 2));
    return id;
}

// "{1718A226-7FD0-11D6-BD1D-00306542A024}", for messages and test output.
inline std::string NUXUIDToString(const _nuxUID& id) {
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  unsigned(id.Data1), unsigned(id.Data2), unsigned(id.Data3), unsigned(id.Data4[0]),
                  unsigned(id.Data4[1]), unsigned(id.Data4[2]), unsigned(id.Data4[3]),
                  unsigned(id.Data4[4]), unsigned(id.Data4[5]), unsigned(id.Data4[6]),
                  unsigned(id.Data4[7]));
    return text;
}

inline constexpr _nuxUID NUXUID_Null{};
