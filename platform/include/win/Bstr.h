#pragma once

// BSTRs: UTF-16 texts with a 32-bit byte-length prefix before the first
// character and a terminator after the last; the pointer is to the first
// character. Free them with SysFreeString only.

#include "win/WinTypes.h"

using BSTR = char16_t*;

// A copy of a terminated text; null for a null text or without memory.
BSTR SysAllocString(const char16_t* text);

// length characters from text, or length zeros when text is null; null
// without memory or when the length does not fit the prefix.
BSTR SysAllocStringLen(const char16_t* text, uint32_t length);

// Null is accepted.
void SysFreeString(BSTR text);

// Characters and bytes from the prefix; 0 for null.
uint32_t SysStringLen(BSTR text);
uint32_t SysStringByteLen(BSTR text);
