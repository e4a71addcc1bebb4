/*
 * Builds dump texts: items are formatted into a fixed buffer and joined in one UTF-16 string,
 * which is finally copied to a BSTR, and time stamps are turned into narrow text.
 */
#include "tslib/TSText.h"

#include <cinttypes>
#include <cstdarg>
#include <cstdio>

#include <unicode/unistr.h>

#include "tslib/TSUtil.h"

namespace NS_ParseTS3 {

void BstrText::Item(const char* format, ...) {
    char16_t item[kItemChars];
    va_list args;
    va_start(args, format);
    // The formatter terminates the buffer even when it cuts the item, so the append below stops
    // inside it.
    VFormatW(item, kItemChars, format, args);
    va_end(args);
    m_text += item;
}

BSTR BstrText::Allocate() const {
    // The caller owns the BSTR and frees it with SysFreeString.
    return SysAllocStringLen(m_text.data(), uint32_t(m_text.size()));
}

std::string SeparatorText(const char16_t* separator) {
    std::string out;
    if (separator) icu::UnicodeString(separator).toUTF8String(out);
    return out;
}

std::string TimestampText(const uint64_t* pts, const uint64_t* dts) {
    char text[128];
    if (pts && dts) {
        // 90 ticks make a millisecond, so 90000 is shown as 1000.000000ms.
        std::snprintf(text, sizeof text, "DTS=%" PRId64 " PTS=%" PRId64 " (%lfms %lfms)",
                      int64_t(*dts), int64_t(*pts), double(*dts) / 90.0, double(*pts) / 90.0);
    } else if (pts) {
        std::snprintf(text, sizeof text, "PTS=%" PRId64 "(%lfms)", int64_t(*pts),
                      double(*pts) / 90.0);
    } else if (dts) {
        std::snprintf(text, sizeof text, "DTS=%" PRId64 "(%lfms)", int64_t(*dts),
                      double(*dts) / 90.0);
    } else {
        text[0] = 0;
    }
    return text;
}

}  // namespace NS_ParseTS3
