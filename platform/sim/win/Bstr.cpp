/*
 * Allocates strings as one malloc block: a 32-bit length in bytes, the characters, then a
 * terminator. Callers get a pointer to the characters, and freeing or measuring steps back over
 * the prefix. Both allocators pass through SysAllocStringLen, where planned failures are counted.
 */
#include "win/Bstr.h"

#include <cstdlib>
#include <cstring>

#include "qelsim/Sim.h"
#include "qelsim/Win.h"
#include "sim/Kit.h"

namespace {

constexpr size_t kPrefixBytes = sizeof(uint32_t);

// True when this allocation is the one a test asked to fail.
bool scriptedFailure() { return qelsim::detail::CountCall("win", "SysAllocString").has_value(); }

char* blockOf(BSTR text) { return reinterpret_cast<char*>(text) - kPrefixBytes; }

}  // namespace

BSTR SysAllocStringLen(const char16_t* text, uint32_t length) {
    // Keeps the whole block's size within 32 bits. Refused lengths return before the count, so
    // they do not use up a planned failure.
    if (length > (UINT32_MAX - kPrefixBytes - sizeof(char16_t)) / sizeof(char16_t)) return nullptr;
    if (scriptedFailure()) return nullptr;
    const uint32_t bytes = length * static_cast<uint32_t>(sizeof(char16_t));
    auto* block = static_cast<char*>(std::malloc(kPrefixBytes + bytes + sizeof(char16_t)));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &bytes, kPrefixBytes);
    auto* chars = reinterpret_cast<char16_t*>(block + kPrefixBytes);
    if (text != nullptr) {
        std::memcpy(chars, text, bytes);
    } else {
        std::memset(chars, 0, bytes);
    }
    // The terminator is not part of the stored length: 3 characters store 6 and take a block of 12
    // bytes.
    chars[length] = u'\0';
    return chars;
}

BSTR SysAllocString(const char16_t* text) {
    // Null returns before any allocation is counted.
    if (text == nullptr) return nullptr;
    size_t length = 0;
    while (text[length] != u'\0') ++length;
    if (length > UINT32_MAX) return nullptr;
    return SysAllocStringLen(text, static_cast<uint32_t>(length));
}

void SysFreeString(BSTR text) {
    if (text != nullptr) std::free(blockOf(text));
}

uint32_t SysStringByteLen(BSTR text) {
    if (text == nullptr) return 0;
    uint32_t bytes = 0;
    std::memcpy(&bytes, blockOf(text), kPrefixBytes);
    return bytes;
}

uint32_t SysStringLen(BSTR text) {
    return SysStringByteLen(text) / static_cast<uint32_t>(sizeof(char16_t));
}

void qelsim::FailBstrAllocation(uint32_t nth) {
    // Replaces an earlier plan; 1 fails the next allocation and 0 cancels.
    PlanFault("win", "SysAllocString", nth, {}, FaultCounting::OnlyFromNow);
}
