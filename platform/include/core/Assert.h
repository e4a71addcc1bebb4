#pragma once

// The core library's assertions. A failed assertion is reported with its
// condition text, file and line; the core library answers whether the caller
// must abort.

#include <cstdint>
#include <cstdlib>

// Reports a failed assertion. True: the caller must abort. The stand-in may
// also raise (see qelsim/Assert.h).
bool __FtlAssertFailed(const char* condition, const char* file, int32_t line);

// FTL_ASSERT(m_pExportSetting != NULL): reports "m_pExportSetting != NULL"
// when the condition is false.
#define FTL_ASSERT(condition)                                                    \
    do {                                                                         \
        if (!(condition) && __FtlAssertFailed(#condition, __FILE__, __LINE__)) { \
            std::abort();                                                        \
        }                                                                        \
    } while (false)
