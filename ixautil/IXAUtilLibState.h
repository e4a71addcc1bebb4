#pragma once

// The utility library's process-wide state, shared by its own files (and
// reset by the test host between tests).

#include <atomic>
#include <mutex>

#include "nux/INUXClassFactory.h"
#include "nux/INUXComponentFactory.h"
#include "nux/INUXTraceSink.h"
#include "nux/NUXPtr.h"

struct IXAUtilLibState {
    // Serialises initialisation and teardown with the reading of the
    // references, so that no user sees them half set.
    std::mutex mutex;
    std::atomic<int32_t> useCount{0};
    NUXPtr<INUXComponentFactory> host;
    NUXPtr<INUXClassFactory> stringFactory;
    NUXPtr<INUXTraceSink> traceSink;
};

IXAUtilLibState& IXAUtilLibGetState();
