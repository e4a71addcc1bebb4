#pragma once

// Result codes of the component framework: 32-bit, negative on failure.

#include <cstdint>

inline constexpr int32_t NUX_S_OK = 0;
inline constexpr int32_t NUX_E_OUTOFMEMORY = int32_t(0x80000002);
// A required pointer is null.
inline constexpr int32_t NUX_E_POINTER = int32_t(0x80000003);
inline constexpr int32_t NUX_E_NOINTERFACE = int32_t(0x80000004);
// A counted reference that must hold an object is empty; thrown as an int32_t
// by NUXPtr.
inline constexpr int32_t NUX_E_NULLOBJECT = int32_t(0x80000005);
inline constexpr int32_t NUX_E_INDEX_OUT_OF_RANGE = int32_t(0x8000000C);
inline constexpr int32_t NUX_E_UNEXPECTED = int32_t(0x8000FFFF);
inline constexpr int32_t NUX_E_NOAGGREGATION = int32_t(0x80040110);
inline constexpr int32_t NUX_E_FAIL = int32_t(0x80004005);
inline constexpr int32_t NUX_E_CLASS_NOT_REGISTERED = int32_t(0x80040154);
inline constexpr int32_t NUX_E_INVALIDARG = int32_t(0x80070057);

constexpr bool NUXSUCCEEDED(int32_t result) { return result >= 0; }
constexpr bool NUXFAILED(int32_t result) { return result < 0; }
