#pragma once

// Argument checks that raise instead of reporting to the core library: a
// failed check throws the logic error "Assertion failed: " and the condition
// as written, which the module's boundaries turn into an XError.

#include <stdexcept>

#define QEL_LOGIC_ASSERT(condition)                                                \
    do {                                                                           \
        if (!(condition)) throw std::logic_error("Assertion failed: " #condition); \
    } while (0)
