/*
 * Converts a caption path from UTF-16 to UTF-8 through ICU and asks the plug-in host for its
 * component factory.
 */
#include "ImportExport/CaptionExport/CaptionPluginAccess.h"

#include <unicode/ustring.h>

#include "nux/NUXPluginHost.h"

std::optional<std::string> CaptionPathToUTF8(const char16_t* path) {
    if (path == nullptr || *path == u'\0') return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    int32_t length = 0;
    // The first pass only measures: without a buffer ICU reports an overflow yet still sets
    // length, so that status is no failure here.
    u_strToUTF8(nullptr, 0, &length, reinterpret_cast<const UChar*>(path), -1, &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return std::nullopt;
    if (length == 0) return std::nullopt;
    std::string out(size_t(length), '\0');
    // ICU does nothing when handed a failing status, so the overflow of the first pass must be
    // cleared.
    status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), length, nullptr, reinterpret_cast<const UChar*>(path), -1, &status);
    if (U_FAILURE(status)) return std::nullopt;
    return out;
}

NUXPtr<INUXComponentFactory> GetCaptionComponentFactory(int32_t* result) {
    NUXPtr<INUXComponentFactory> factory;
    *result = NUXGetHostInterface(IID_INUXComponentFactory, factory.OutVoid());
    if (NUXSUCCEEDED(*result) && !factory) throw NUX_E_NULLOBJECT;
    return factory;
}
