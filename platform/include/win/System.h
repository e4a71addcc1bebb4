#pragma once

// Small system services: arithmetic, processor features, system messages.

#include "win/WinTypes.h"

// number × numerator / denominator through 64 bits, rounded to the nearest
// integer (halves away from zero); -1 when the denominator is 0 or the result
// does not fit 32 bits.
int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator);

constexpr DWORD PF_XMMI_INSTRUCTIONS_AVAILABLE = 6;     // SSE
constexpr DWORD PF_XMMI64_INSTRUCTIONS_AVAILABLE = 10;  // SSE2
constexpr DWORD PF_SSE3_INSTRUCTIONS_AVAILABLE = 13;

// Answers for SSE, SSE2 and SSE3 from the processor; FALSE for any other
// feature. Tests may override the answer (qelsim/Win.h).
BOOL IsProcessorFeaturePresent(DWORD feature);

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;

constexpr DWORD MAKELANGID(WORD primary, WORD sub) { return (DWORD(sub) << 10) | primary; }
constexpr WORD LANG_NEUTRAL = 0;
constexpr WORD SUBLANG_DEFAULT = 1;

// Only the system's own messages (FORMAT_MESSAGE_FROM_SYSTEM) for the result
// codes of win/WinTypes.h, in English whatever the language, ending with
// "\r\n" as the system's do; inserts are never expanded. The text is cut to
// fit size - 1 characters and always terminated. Answers the characters
// written, or 0 (with an empty text when there is room) for an unknown code,
// another source or FORMAT_MESSAGE_ALLOCATE_BUFFER. The last argument (the
// inserts) is not read.
DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId,
                     char* buffer, DWORD size, void* arguments);
