#pragma once

// The dump texts of the library: items formatted one by one into a
// 200-character buffer (a longer item is cut there) and gathered into a newly
// allocated BSTR, and the time-stamp text shared by the dumps.

#include <cstdint>
#include <string>

#include "win/Bstr.h"

namespace NS_ParseTS3 {

class BstrText {
public:
    static constexpr uint32_t kItemChars = 200;

    void Item(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Null when the BSTR cannot be allocated.
    BSTR Allocate() const;

private:
    std::u16string m_text;
};

// The separator a caller gave, as the formats take it (UTF-8); empty for null.
std::string SeparatorText(const char16_t* separator);

// "DTS=%lld PTS=%lld (%lfms %lfms)", "PTS=%lld(%lfms)", "DTS=%lld(%lfms)" by
// the stamps given (90 kHz, shown also in milliseconds); empty with neither.
std::string TimestampText(const uint64_t* pts, const uint64_t* dts);

}  // namespace NS_ParseTS3
