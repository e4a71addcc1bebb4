#pragma once

// The core library's microsecond clock (monotonic; the threads library's).

#include <cstdint>

int64_t NvMicroseconds();
