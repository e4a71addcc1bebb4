#pragma once

// The IXA utility library: keeps, for the whole process, the plug-in host's
// component factory, the class factory of the framework's string object and
// the host's trace sink, so that media-access code can make IXA::IXAStrings.
// Each IXA_Exporter initialises it once; the library counts its users and,
// once up, stays up for the life of the process.

#include <cstdint>

#include "nux/INUXComponentFactory.h"

// A second initialisation: only the use count changed.
inline constexpr int32_t IXAUTIL_E_ALREADY_INITIALIZED = int32_t(0xA0000066);
// The library is not initialised, or a string has no object.
inline constexpr int32_t IXAUTIL_E_NOT_INITIALIZED = int32_t(0xA0000068);

// IXAUtilLibInitialize(host, 0).
int32_t IXAUtilLibInit(INUXComponentFactory* host);
// 0 when this call brought the library up; a failure leaves it down, uncounted.
int32_t IXAUtilLibInitialize(INUXComponentFactory* host, uint32_t flags);
// Gives back the trace sink, the string factory and the host; the use count
// stays as it is.
void IXAUtilLibUninitialize();
