/*
 * Formats printf-style arguments into a string, which is either recorded as an engine call or
 * returned.
 */
#include "Log.h"

#include <cstdio>
#include <vector>

#include "qelsim/Engine.h"

namespace qelsim::engine {
namespace {

std::string VFormat(const char* format, va_list args) {
    va_list copy;
    // vsnprintf uses up its va_list, so the measuring pass works on a copy and args stays fresh
    // for the writing pass.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A formatting error and an empty result both give an empty string.
    if (n <= 0) return {};
    std::vector<char> buffer(static_cast<size_t>(n) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<size_t>(n));
}

}  // namespace

void Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    RecordEngineCall(VFormat(format, args));
    va_end(args);
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string out = VFormat(format, args);
    va_end(args);
    return out;
}

}  // namespace qelsim::engine
