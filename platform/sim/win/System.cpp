/*
 * Answers three unrelated kinds of Windows call: scaled division, processor feature queries and
 * message texts. A feature query looks first in a mutex-guarded map, which SetProcessorFeature
 * changes and a reset empties, and then asks the real processor. MulDiv and FormatMessageA keep no
 * state between calls.
 */
#include "win/System.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "qelsim/Sim.h"
#include "qelsim/Win.h"

int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator) {
    if (denominator == 0) return -1;
    // The product of two 32-bit values is at most 2^62 in size, so neither it nor its negation
    // overflows 64 bits.
    const int64_t product = int64_t{number} * numerator;
    const bool negative = (product < 0) != (denominator < 0);
    const uint64_t magnitude = product < 0 ? uint64_t(-product) : uint64_t(product);
    const uint64_t divisor =
        denominator < 0 ? uint64_t(-int64_t{denominator}) : uint64_t(denominator);
    // Adding half the divisor rounds halves away from zero: 5 * 3 / 2 gives (15 + 1) / 2 = 8, and
    // -5 * 3 / 2 gives -8.
    const uint64_t rounded = (magnitude + divisor / 2) / divisor;
    // The negative side reaches one further, to INT32_MIN. The -1 for failure can also be a true
    // result, as for 1 * -1 / 1.
    if (negative ? rounded > uint64_t{INT32_MAX} + 1 : rounded > uint64_t{INT32_MAX}) return -1;
    return negative ? static_cast<int32_t>(-static_cast<int64_t>(rounded))
                    : static_cast<int32_t>(rounded);
}

namespace {

struct FeatureOverrides {
    std::mutex mutex;
    std::map<uint32_t, bool> present;
};

FeatureOverrides& overrides() {
    static FeatureOverrides o;
    return o;
}

qelsim::ResetRegistrar g_reset([] {
    std::lock_guard lock(overrides().mutex);
    overrides().present.clear();
});

bool processorHas(DWORD feature) {
#if defined(__x86_64__) || defined(__i386__)
    // __builtin_cpu_supports takes only a string literal, hence a case for each feature.
    switch (feature) {
        case PF_XMMI_INSTRUCTIONS_AVAILABLE:
            return __builtin_cpu_supports("sse");
        case PF_XMMI64_INSTRUCTIONS_AVAILABLE:
            return __builtin_cpu_supports("sse2");
        case PF_SSE3_INSTRUCTIONS_AVAILABLE:
            return __builtin_cpu_supports("sse3");
        default:
            return false;
    }
#else
    return false;
#endif
}

struct SystemMessage {
    HRESULT code;
    const char* text;
};

constexpr SystemMessage kMessages[] = {
    {S_OK, "The operation succeeded.\r\n"},
    {E_NOTIMPL, "The operation is not implemented.\r\n"},
    {E_NOINTERFACE, "The interface is not supported.\r\n"},
    {E_POINTER, "A required pointer is null.\r\n"},
    {E_ABORT, "The operation was aborted.\r\n"},
    {E_FAIL, "The operation failed.\r\n"},
    {E_UNEXPECTED, "An unexpected failure occurred.\r\n"},
    {E_OUTOFMEMORY, "There is not enough memory for the operation.\r\n"},
    {E_INVALIDARG, "An argument is not valid.\r\n"},
};

const char* systemMessage(DWORD id) {
    for (const auto& m : kMessages) {
        // Compared as DWORD, since a failure code is negative as a signed HRESULT while the id is
        // unsigned.
        if (static_cast<DWORD>(m.code) == id) return m.text;
    }
    return nullptr;
}

}  // namespace

BOOL IsProcessorFeaturePresent(DWORD feature) {
    {
        std::lock_guard lock(overrides().mutex);
        const auto it = overrides().present.find(feature);
        if (it != overrides().present.end()) return it->second ? TRUE : FALSE;
    }
    return processorHas(feature) ? TRUE : FALSE;
}

DWORD FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, char* buffer, DWORD size,
                     void*) {
    if (buffer == nullptr || size == 0 || (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0) return 0;
    buffer[0] = '\0';
    // Naming a string or module source as well makes the call return 0 and leave an empty buffer.
    const bool fromSystem = (flags & (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_FROM_STRING |
                                      FORMAT_MESSAGE_FROM_HMODULE)) == FORMAT_MESSAGE_FROM_SYSTEM;
    const char* text = fromSystem ? systemMessage(messageId) : nullptr;
    if (text == nullptr) return 0;
    // One byte is kept for the terminator, which the result does not count: with a size of 5 the
    // E_FAIL text is cut to "The " and the result is 4.
    const size_t n = std::min<size_t>(std::strlen(text), size - 1);
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

void qelsim::SetProcessorFeature(uint32_t feature, std::optional<bool> present) {
    std::lock_guard lock(overrides().mutex);
    if (present) {
        overrides().present[feature] = *present;
    } else {
        // With the entry gone, the next query asks the real processor again.
        overrides().present.erase(feature);
    }
}
